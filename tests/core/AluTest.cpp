// The adder's and the shifter's results and flags, as the instructions that use them see them,
// checked against 64-bit reference arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "StepFixture.h"
#include "core/Alu.h"

namespace {

// Runs single Thumb instructions on the simulated core and compares the destination register and
// the N, Z, C and V flags with results computed independently in 64-bit arithmetic. Run loads the
// operands and the carry, executes one step and collects an Outcome. ReferenceAdd and
// ReferenceShift supply the expected values, and a short table of fixed results backs up the
// adder's reference. ShiftWithCarry is also called directly, apart from any instruction. The
// values here sit at the borders where the sign, the carry or the overflow changes.
constexpr uint32_t kValues[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};

struct Outcome {
    uint32_t result;
    Flags flags;
};

// a + b + carry with the flags from wide signed and unsigned sums.
Outcome ReferenceAdd(uint32_t a, uint32_t b, uint32_t carry) {
    // The sum fits in 33 bits, so bit 32 is the carry out. Overflow shows when the exact signed
    // sum differs from the 32-bit result read as signed: 0x7FFFFFFF + 1 gives +2147483648 against
    // -2147483648, so V is 1 while C is 0.
    uint64_t u = uint64_t{a} + b + carry;
    int64_t v = int64_t{static_cast<int32_t>(a)} + static_cast<int32_t>(b) + carry;
    uint32_t r = static_cast<uint32_t>(u);
    return {r, {r >> 31, r == 0, static_cast<uint32_t>(u >> 32), v != static_cast<int32_t>(r)}};
}

class Alu : public StepFixture {
protected:
    // Runs one instruction with x in R1, y in R2 and the carry flag; returns Rd and the flags.
    Outcome Run(std::initializer_list<uint16_t> code, uint32_t rd, uint32_t x, uint32_t y, uint32_t carry) {
        Code(code);
        // A step moves the program counter on, so it has to be set back to the code before the
        // next instruction is run.
        s.WriteCoreRegister(15, kCode);
        // A recognisable old value in R0 makes an instruction that fails to write its destination
        // stand out.
        s.R[0] = 0xDEADBEEF;
        s.R[1] = x;
        s.R[2] = y;
        SetFlags({0, 0, carry, 0});
        Step();
        return {s.R[rd], GetFlags()};
    }
};

TEST_F(Alu, AdderFlagsOverEdgeValues) {
    enum Kind { Add, Sub, Adc, Sbc, Rsb, Cmp, Cmn };
    struct Form {
        const char* what;
        Kind kind;
        std::vector<uint16_t> code;
        // The register to compare: R0 for the three-operand forms, R1 for the 16-bit adcs and sbcs
        // that overwrite their first operand, and R1 for the compares, where it must come back
        // unchanged.
        uint32_t rd;
    };
    const Form forms[] = {
        {"adds.w", Add, {0xEB11, 0x0002}, 0}, {"adds", Add, {0x1888}, 0},
        {"subs.w", Sub, {0xEBB1, 0x0002}, 0}, {"subs", Sub, {0x1A88}, 0},
        {"adcs.w", Adc, {0xEB51, 0x0002}, 0}, {"adcs", Adc, {0x4151}, 1},
        {"sbcs.w", Sbc, {0xEB71, 0x0002}, 0}, {"sbcs", Sbc, {0x4191}, 1},
        {"rsbs.w", Rsb, {0xEBD1, 0x0002}, 0},
        {"cmp.w", Cmp, {0xEBB1, 0x0F02}, 1},  {"cmp", Cmp, {0x4291}, 1},
        {"cmn.w", Cmn, {0xEB11, 0x0F02}, 1},  {"cmn", Cmn, {0x42D1}, 1},
    };
    for (const Form& f : forms) {
        for (uint32_t x : kValues) {
            for (uint32_t y : kValues) {
                for (uint32_t carry : {0u, 1u}) {
                    Outcome expected;
                    // Subtraction is an addition of the complement plus 1, so C means "no borrow":
                    // 5 - 5 is 5 + 0xFFFFFFFA + 1, which carries out and leaves 0. Adc and Sbc
                    // take the incoming carry in place of the fixed 0 or 1. The other kinds must
                    // give the same answer for both values of carry.
                    switch (f.kind) {
                    case Add: case Cmn: expected = ReferenceAdd(x, y, 0); break;
                    case Sub: case Cmp: expected = ReferenceAdd(x, ~y, 1); break;
                    case Adc: expected = ReferenceAdd(x, y, carry); break;
                    case Sbc: expected = ReferenceAdd(x, ~y, carry); break;
                    case Rsb: expected = ReferenceAdd(y, ~x, 1); break;
                    }
                    if (f.kind == Cmp || f.kind == Cmn) expected.result = x;  // no register written
                    Outcome got;
                    // Run takes an initializer_list, which cannot be built from a vector, so the
                    // one- and two-halfword encodings are spelled out separately.
                    if (f.code.size() == 1)
                        got = Run({f.code[0]}, f.rd, x, y, carry);
                    else
                        got = Run({f.code[0], f.code[1]}, f.rd, x, y, carry);
                    SCOPED_TRACE(::testing::Message() << f.what << std::hex << " x=" << x << " y=" << y
                                                      << " carry=" << carry);
                    EXPECT_EQ(got.result, expected.result);
                    EXPECT_EQ(got.flags, expected.flags);
                }
            }
        }
    }
}

TEST_F(Alu, AdderEdgeCases) {
    struct Case {
        std::vector<uint16_t> code;
        uint32_t x, y, result;
        Flags flags;
    };
    // Written-out results that do not depend on ReferenceAdd, so a mistake made alike in the
    // reference and the core would still show. In the last row y plays no part: negating
    // 0x80000000 overflows back to itself.
    const Case cases[] = {
        {{0x1888}, 0x7FFFFFFF, 1, 0x80000000, {1, 0, 0, 1}},
        {{0x1888}, 0xFFFFFFFF, 1, 0, {0, 1, 1, 0}},
        {{0x1888}, 0x80000000, 0x80000000, 0, {0, 1, 1, 1}},
        {{0x1A88}, 0, 1, 0xFFFFFFFF, {1, 0, 0, 0}},
        {{0x1A88}, 5, 5, 0, {0, 1, 1, 0}},
        {{0x4248}, 0x80000000, 0, 0x80000000, {1, 0, 0, 1}},  // rsbs r0, r1, #0
    };
    for (const Case& c : cases) {
        Outcome got = Run({c.code[0]}, 0, c.x, c.y, 0);
        EXPECT_EQ(got.result, c.result) << std::hex << c.code[0] << " " << c.x << " " << c.y;
        EXPECT_EQ(got.flags, c.flags) << std::hex << c.code[0] << " " << c.x << " " << c.y;
    }
}

// The architecture's shifts, with the register forms' rule that an amount of 0 shifts nothing.
uint32_t ReferenceShift(uint32_t type, uint32_t v, uint32_t n, uint32_t carryIn, uint32_t& carry, bool byRegister) {
    carry = carryIn;
    // A zero amount keeps both value and carry, except for the immediate ROR, where it means RRX:
    // the old carry enters at bit 31 and bit 0 becomes the new carry.
    if (n == 0) {
        if (type != SHIFT_ROR || byRegister) return v;
        carry = v & 1;
        return carryIn << 31 | v >> 1;
    }
    switch (type) {
    case SHIFT_LSL: {
        // The last bit shifted out lands in bit 32. Capping the amount at 40 keeps the 64-bit
        // shift defined for amounts up to 255, and the low word is 0 from 32 on anyway.
        uint64_t wide = uint64_t{v} << std::min(n, 40u);
        carry = n <= 32 ? static_cast<uint32_t>(wide >> 32 & 1) : 0;
        return static_cast<uint32_t>(wide);
    }
    case SHIFT_LSR:
        // Shifting left by one first makes bit n - 1 of v, the last one to leave, end up at bit 0.
        // For n = 32 that is bit 31; beyond 32 nothing but zeros leaves.
        carry = n <= 32 ? static_cast<uint32_t>((uint64_t{v} << 1) >> n & 1) : 0;
        return n >= 32 ? 0 : v >> n;
    case SHIFT_ASR: {
        int64_t sv = static_cast<int32_t>(v);
        // Past 32 the outcome no longer changes, as the sign fills the whole word. 0x80000001
        // shifted by 255 gives 0xFFFFFFFF with carry 1. The amount is at least 1 here, so m - 1
        // cannot go negative.
        uint32_t m = std::min(n, 32u);
        carry = static_cast<uint32_t>(sv >> (m - 1) & 1);
        return static_cast<uint32_t>(sv >> m);
    }
    default: {
        uint32_t m = n % 32;
        // Multiples of 32 are taken apart because v << 32 would be undefined. They return v
        // unchanged yet still set the carry from bit 31. For 33, 0x80000001 rotates by 1 to
        // 0xC0000000 with carry 1.
        uint32_t r = m == 0 ? v : (v >> m | v << (32 - m));
        carry = r >> 31;
        return r;
    }
    }
}

constexpr uint32_t kShiftValues[] = {0x80000001, 0x7FFFFFFE, 0xFFFFFFFF, 0, 0xC0000003};
// Amounts on both sides of 32, where the rules for result and carry change, up to the largest that
// fits in a byte.
constexpr uint32_t kAmounts[] = {0, 1, 31, 32, 33, 255};

TEST(Shifter, EveryTypeAndAmount) {
    for (uint32_t type = 0; type < 4; ++type)
        for (uint32_t n : kAmounts)
            for (uint32_t v : kShiftValues)
                for (uint32_t carryIn : {0u, 1u}) {
                    // carry is passed by reference, as the incoming flag and the outgoing one, so
                    // it needs a fresh start for each combination.
                    uint32_t expectedCarry, carry = carryIn;
                    uint32_t expected = ReferenceShift(type, v, n, carryIn, expectedCarry, false);
                    EXPECT_EQ(ShiftWithCarry(type, v, n, carry), expected) << type << " " << n << " " << std::hex << v;
                    EXPECT_EQ(carry, expectedCarry) << type << " " << n << " " << std::hex << v << " " << carryIn;
                }
}

class Shifts : public Alu {};

TEST_F(Shifts, ByRegister) {
    const uint16_t opc16[] = {2, 3, 4, 7};  // lsls, lsrs, asrs, rors Rdn, Rm
    for (uint32_t type = 0; type < 4; ++type) {
        // The last two amounts have bits above the low byte, which a register shift ignores: 0x101
        // shifts by 1 and 0x120 by 32.
        for (uint32_t amount : {0u, 1u, 31u, 32u, 33u, 255u, 0x101u, 0x120u}) {
            for (uint32_t v : kShiftValues) {
                for (uint32_t carryIn : {0u, 1u}) {
                    uint32_t carry;
                    uint32_t expected = ReferenceShift(type, v, amount & 0xFF, carryIn, carry, true);
                    // V is set before the step and expected to be still set after it, since shifts
                    // leave it alone.
                    Flags flags{expected >> 31, expected == 0, carry, 1};
                    SCOPED_TRACE(::testing::Message() << "type " << type << " amount " << amount << std::hex
                                                      << " value " << v << " carry " << carryIn);
                    // 16-bit: Rdn = R1 shifted by R2.
                    Code({static_cast<uint16_t>(0x4000 | opc16[type] << 6 | 2 << 3 | 1)});
                    s.WriteCoreRegister(15, kCode);
                    s.R[1] = v;
                    s.R[2] = amount;
                    SetFlags({0, 0, carryIn, 1});
                    Step();
                    EXPECT_EQ(s.R[1], expected);
                    EXPECT_EQ(GetFlags(), flags);
                    // 32-bit: R0 = R1 shifted by R2.
                    Code({static_cast<uint16_t>(0xFA10 | type << 5 | 1), 0xF002});
                    s.WriteCoreRegister(15, kCode);
                    // The 16-bit form has overwritten R1 with its result, so the value must be
                    // loaded again. R2 still holds the amount.
                    s.R[1] = v;
                    SetFlags({0, 0, carryIn, 1});
                    Step();
                    EXPECT_EQ(s.R[0], expected);
                    EXPECT_EQ(GetFlags(), flags);
                }
            }
        }
    }
}

TEST_F(Shifts, ByImmediate) {
    struct Shift {
        uint32_t type, amount;
    };
    const Shift shifts[] = {{SHIFT_LSL, 1}, {SHIFT_LSL, 31}, {SHIFT_LSR, 1}, {SHIFT_LSR, 31}, {SHIFT_LSR, 32},
                            {SHIFT_ASR, 1}, {SHIFT_ASR, 31}, {SHIFT_ASR, 32}, {SHIFT_ROR, 1},  {SHIFT_ROR, 31},
                            {SHIFT_ROR, 0}};  // ROR #0: RRX
    for (Shift sh : shifts) {
        // The five-bit field holds 0 for an amount of 32, which LSR and ASR read as 32. ROR reads
        // the same 0 as RRX, so that list entry gives the amount as 0.
        uint32_t imm5 = sh.amount & 31;
        // The 32-bit encoding splits the amount: its upper three bits go to 14:12 and its lower
        // two to 7:6. LSR by 31 gives 0x7000 | 0xC0 | 0x10 | 1 = 0x70D1.
        uint16_t imm3 = static_cast<uint16_t>(imm5 >> 2 << 12), imm2 = static_cast<uint16_t>((imm5 & 3) << 6);
        uint16_t tail = static_cast<uint16_t>(imm3 | imm2 | sh.type << 4 | 1);
        for (uint32_t v : kShiftValues) {
            for (uint32_t carryIn : {0u, 1u}) {
                uint32_t carry;
                uint32_t expected = ReferenceShift(sh.type, v, sh.amount, carryIn, carry, false);
                Flags flags{expected >> 31, expected == 0, carry, 1};
                SCOPED_TRACE(::testing::Message() << "type " << sh.type << " amount " << sh.amount << std::hex
                                                  << " value " << v << " carry " << carryIn);
                std::vector<std::vector<uint16_t>> forms = {
                    {0xEA5F, tail},                             // lsls.w/lsrs.w/asrs.w/rors.w/rrxs r0, r1, #n
                    {0xEA52, tail},                             // orrs.w r0, r2, r1, <shift> (R2 = 0)
                };
                // ROR has no 16-bit immediate form. Its type 3 shifted to bit 11 gives 0x1800, the
                // group in which adds and subs are encoded.
                if (sh.type != SHIFT_ROR)
                    forms.push_back({static_cast<uint16_t>(sh.type << 11 | imm5 << 6 | 1 << 3)});  // 16-bit
                for (const auto& code : forms) {
                    if (code.size() == 1)
                        Code({code[0]});
                    else
                        Code({code[0], code[1]});
                    s.WriteCoreRegister(15, kCode);
                    s.R[0] = 0xDEADBEEF;
                    s.R[1] = v;
                    // With R2 at 0 the OR passes the shifted value through, so both forms share
                    // one expected result, and the logical instruction takes its C from the
                    // shifter.
                    s.R[2] = 0;
                    SetFlags({0, 0, carryIn, 1});
                    Step();
                    EXPECT_EQ(s.R[0], expected) << std::hex << code[0];
                    EXPECT_EQ(GetFlags(), flags) << std::hex << code[0];
                }
            }
        }
    }
}

TEST_F(Shifts, ShiftedOperandOfAnAdd) {
    // adds.w r0, r1, r2, lsr #1: the shifter's carry is not the flag's; the adder's is.
    Outcome got = Run({0xEB11, 0x0052}, 0, 0xFFFFFFFF, 3, 0);
    // 3 shifted right by 1 is 1, and 0xFFFFFFFF + 1 wraps to 0 with a carry out, which sets Z and
    // C.
    EXPECT_EQ(got.result, 0u);
    EXPECT_EQ(got.flags, (Flags{0, 1, 1, 0}));
}

}  // namespace
