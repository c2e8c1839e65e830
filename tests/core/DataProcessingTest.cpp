// Data-processing handlers run as instructions through the step: results, flags, Q and the
// destination rules; bad bit fields through the handlers directly.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "StepFixture.h"
#include "core/Handlers.h"

namespace {

// Flags as bits: N 8, Z 4, C 2, V 1, Q 16.
constexpr uint32_t N = 8, Z = 4, C = 2, V = 1, Q = 16;
// Flag masks run from 0 to 31, so -1 cannot be mistaken for one; this is why flagsOut is signed.
constexpr int kUnchanged = -1;

// One instruction sequence with its inputs and outcome. The code is listed in halfwords in memory
// order, the first halfword of a wide instruction first. Input registers left out are 0.
struct Case {
    const char* what;
    std::vector<uint16_t> code;
    std::array<uint32_t, 4> in;  // R0-R3
    uint32_t flagsIn;
    // Only one register is checked per case, so a 64-bit product needs one case for its low word
    // and one for its high word.
    uint32_t reg;                // the register checked
    uint32_t value;
    int flagsOut;                // kUnchanged: as flagsIn
};

class DataProcessing : public StepFixture {
protected:
    // Writes the code at kCode, loads the registers and flags, then steps until PC reaches the
    // address just after the code. Registers, SP and flags are set again for every case, so cases
    // in a table do not depend on each other.
    void Run(const Case& c) {
        uint32_t at = kCode;
        for (uint16_t h : c.code) {
            core.map.WriteBlock(at, &h, 2);
            at += 2;
        }
        s.WriteCoreRegister(15, kCode);
        // The window is read from the address in R15, so this comes after both the code and PC are
        // in place.
        s.FetchInstructionWindow();
        for (uint32_t r = 0; r < 4; ++r) s.R[r] = c.in[r];
        // Goes through WriteCoreRegister so that the selected MSP or PSP gets the value together
        // with R13.
        s.WriteCoreRegister(13, kStack);
        s.N = c.flagsIn >> 3 & 1;
        s.Z = c.flagsIn >> 2 & 1;
        s.C = c.flagsIn >> 1 & 1;
        s.V = c.flagsIn & 1;
        s.Q = c.flagsIn >> 4 & 1;
        // The limit of 8 steps ends a case whose PC never gets to the end; the ASSERT below then
        // reports it, as it does when PC jumps past the end.
        for (int i = 0; i < 8 && s.R[15] < at; ++i) Step();
        ASSERT_EQ(s.R[15], at) << c.what;
        EXPECT_EQ(s.R[c.reg], c.value) << c.what;
        // Packed in the same layout as flagsIn, so the two can be compared directly when the case
        // expects no change.
        uint32_t flags = s.N << 3 | s.Z << 2 | s.C << 1 | s.V | s.Q << 4;
        uint32_t expected = c.flagsOut == kUnchanged ? c.flagsIn : static_cast<uint32_t>(c.flagsOut);
        EXPECT_EQ(flags, expected) << c.what << " (N 8, Z 4, C 2, V 1, Q 16)";
    }
};

// Logical results set N and Z, leave V, and take C only from a shifter or a rotated immediate. For
// ands.w, 0x80000000 lsl #1 gives 0 and pushes the top bit into C. For mvns.w, 3 lsr #1 gives 1
// with carry 1, and its inverse is 0xFFFFFFFE. An unshifted register leaves C as it was.
TEST_F(DataProcessing, LogicalAndMoves) {
    const Case cases[] = {
        {"16-bit ands leaves C", {0x4008}, {0xF0, 0x0F}, C | V, 0, 0, Z | C | V},
        {"ands.w lsl #1 takes the shifter's carry", {0xEA11, 0x0042}, {0, 0xFFFFFFFF, 0x80000000}, 0, 0, 0, Z | C},
        {"ands.w rotated immediate sets C from bit 31", {0xF011, 0x4000}, {0, 0x80000000}, 0, 0, 0x80000000, N | C},
        {"movs #0", {0x2000}, {7}, N | C | V, 0, 0, Z | C | V},
        {"movs.w rotated immediate", {0xF05F, 0x4000}, {}, 0, 0, 0x80000000, N | C},
        {"mvns", {0x43C8}, {0, 0}, 0, 0, 0xFFFFFFFF, N},
        {"mvn.w #0xff sets no flags", {0xF06F, 0x00FF}, {}, Z, 0, 0xFFFFFF00, kUnchanged},
        {"mvns.w shifted register", {0xEA7F, 0x0051}, {0, 3}, 0, 0, 0xFFFFFFFE, N | C},  // mvns r0, r1, lsr #1
        {"movw then movt", {0xF241, 0x2034, 0xF6CA, 0x30CD}, {0x5678}, 0, 0, 0xABCD1234, kUnchanged},
        {"movt keeps the low half", {0xF6CA, 0x30CD}, {0x5678}, 0, 0, 0xABCD5678, kUnchanged},
        {"mov.w register", {0xEA4F, 0x0001}, {0, 0x80000000}, C, 0, 0x80000000, kUnchanged},
        {"movs.w register keeps C", {0xEA5F, 0x0001}, {1, 0}, C, 0, 0, Z | C},
        {"orn", {0xEA61, 0x0002}, {0, 0xF0, 0xFFFFFF0F}, 0, 0, 0xF0 | 0xF0, kUnchanged},
        {"orns immediate", {0xF071, 0x00FF}, {0, 0x100}, 0, 0, 0xFFFFFF00 | 0x100, N},
        {"bics", {0x4388}, {0xFF, 0x0F}, C, 0, 0xF0, C},
        {"bic.w immediate", {0xF021, 0x0001}, {0, 0xFF}, 0, 0, 0xFE, kUnchanged},
        {"eors", {0x4048}, {0xFF, 0xFF}, N, 0, 0, Z},
        {"eor.w ror #8", {0xEA81, 0x2032}, {0, 0, 0x000000FF}, 0, 0, 0xFF000000, kUnchanged},
    };
    for (const Case& c : cases) Run(c);
}

// These instructions have no destination, so the register check on R0 expects the input value
// back.
TEST_F(DataProcessing, TestsAndCompares) {
    // C after a compare means no borrow: 5 - 5 sets Z and C, 4 - 5 sets N with C clear. For cmn,
    // 0xFFFFFFFF + 1 wraps to 0 and carries, while 0x7FFFFFFF + 1 changes sign and sets V. The
    // teq.w case computes 1 ^ (3 >> 1) = 0 and gets C from the bit shifted out, with V kept.
    const Case cases[] = {
        {"16-bit tst leaves C", {0x4208}, {0x80000000, 0x80000001}, C | V, 0, 0x80000000, N | C | V},
        {"tst.w rotated immediate", {0xF010, 0x4F00}, {0x7FFFFFFF}, 0, 0, 0x7FFFFFFF, Z | C},
        {"teq.w lsr #1 carries bit 0 out", {0xEA90, 0x0F51}, {1, 3}, V, 0, 1, Z | C | V},
        {"teq.w immediate", {0xF090, 0x0FFF}, {0xFF}, N, 0, 0xFF, Z},
        {"cmp equal", {0x2805}, {5}, N | V, 0, 5, Z | C},
        {"cmp below", {0x2805}, {4}, 0, 0, 4, N},
        {"cmp.w shifted", {0xEBB0, 0x0F41}, {4, 2}, 0, 0, 4, Z | C},
        {"cmn", {0x42C8}, {0xFFFFFFFF, 1}, 0, 0, 0xFFFFFFFF, Z | C},
        {"cmn.w immediate", {0xF110, 0x0F01}, {0x7FFFFFFF}, 0, 0, 0x7FFFFFFF, N | V},
    };
    for (const Case& c : cases) Run(c);
}

// The adr case starts with a NOP to put adr at kCode + 2: PC reads as kCode + 6, is aligned down
// to kCode + 4, and the offset 8 is added. A missing alignment would give a result 2 too high.
TEST_F(DataProcessing, AddressArithmetic) {
    const Case cases[] = {
        {"adr aligns PC + 4 down", {0xBF00, 0xA002}, {}, 0, 0, kCode + 4 + 8, kUnchanged},
        {"adr.w subtracts", {0xF2AF, 0x0004}, {}, 0, 0, kCode, kUnchanged},
        {"add r0, sp, #16", {0xA804}, {}, 0, 0, kStack + 16, kUnchanged},
        {"add sp, #8", {0xB002}, {}, 0, 13, kStack + 8, kUnchanged},
        {"sub sp, #8", {0xB082}, {}, 0, 13, kStack - 8, kUnchanged},
        {"add r0, pc reads PC + 4", {0x4478}, {0x10}, 0, 0, kCode + 4 + 0x10, kUnchanged},
        {"addw", {0xF601, 0x70FF}, {0, 1}, 0, 0, 0x1000, kUnchanged},
        {"subw", {0xF6A1, 0x70FF}, {0, 0xFFF}, 0, 0, 0, kUnchanged},
        {"rsbs r0, r1, #0", {0x4248}, {0, 1}, 0, 0, 0xFFFFFFFF, N},
        {"rsbs r0, r1, #0 of 0", {0x4248}, {0, 0}, 0, 0, 0, Z | C},
        {"rsb.w immediate", {0xF1C1, 0x0064}, {0, 30}, 0, 0, 70, kUnchanged},
    };
    for (const Case& c : cases) Run(c);
}

// muls truncates 0x10000 * 0x10000 to 0, so Z is set while C and V stay. The long forms use R1:R0
// as high and low word: for smlal, 0:0xFFFFFFFF plus 1 carries to 1:0. For umlal, the product
// 0xFFFFFFFE00000001 plus 5:2 wraps past 64 bits and leaves 3 in the high word.
TEST_F(DataProcessing, MultiplyAndDivide) {
    // Signed division truncates: -7 / 2 and 7 / -2 both give -3. The quotient of 0x80000000 / -1
    // does not fit in 32 signed bits, which is undefined for a plain C++ division, yet the
    // instruction must return 0x80000000. The divide-by-zero cases start with 9 in R0, so the
    // expected 0 proves that the destination was written.
    const Case cases[] = {
        {"muls sets N and Z only", {0x4348}, {0x10000, 0x10000}, C | V, 0, 0, Z | C | V},
        {"mul.w sets no flags", {0xFB01, 0xF000}, {3, 0xFFFFFFFF}, 0, 0, 0xFFFFFFFD, kUnchanged},
        {"mla", {0xFB01, 0x3002}, {0, 3, 4, 5}, 0, 0, 17, kUnchanged},
        {"mls", {0xFB01, 0x3012}, {0, 3, 4, 5}, 0, 0, 0xFFFFFFF9, kUnchanged},
        {"smull low", {0xFB82, 0x0103}, {0, 0, 0xFFFFFFFE, 3}, 0, 0, 0xFFFFFFFA, kUnchanged},
        {"smull high", {0xFB82, 0x0103}, {0, 0, 0xFFFFFFFE, 3}, 0, 1, 0xFFFFFFFF, kUnchanged},
        {"umull low", {0xFBA2, 0x0103}, {0, 0, 0xFFFFFFFF, 2}, 0, 0, 0xFFFFFFFE, kUnchanged},
        {"umull high", {0xFBA2, 0x0103}, {0, 0, 0xFFFFFFFF, 2}, 0, 1, 1, kUnchanged},
        {"smlal carries into the high word", {0xFBC2, 0x0103}, {0xFFFFFFFF, 0, 1, 1}, 0, 1, 1, kUnchanged},
        {"smlal negative", {0xFBC2, 0x0103}, {0, 0, 0xFFFFFFFF, 1}, 0, 1, 0xFFFFFFFF, kUnchanged},
        {"umlal", {0xFBE2, 0x0103}, {2, 5, 0xFFFFFFFF, 0xFFFFFFFF}, 0, 1, 5 + 0xFFFFFFFE, kUnchanged},
        {"sdiv rounds toward zero", {0xFB91, 0xF0F2}, {0, 0xFFFFFFF9, 2}, 0, 0, 0xFFFFFFFD, kUnchanged},
        {"sdiv by a negative divisor", {0xFB91, 0xF0F2}, {0, 7, 0xFFFFFFFE}, 0, 0, 0xFFFFFFFD, kUnchanged},
        {"sdiv 0x80000000 / -1", {0xFB91, 0xF0F2}, {0, 0x80000000, 0xFFFFFFFF}, 0, 0, 0x80000000, kUnchanged},
        {"sdiv by zero gives 0", {0xFB91, 0xF0F2}, {9, 5, 0}, 0, 0, 0, kUnchanged},
        {"udiv", {0xFBB1, 0xF0F2}, {0, 0xFFFFFFFF, 2}, 0, 0, 0x7FFFFFFF, kUnchanged},
        {"udiv by zero gives 0", {0xFBB1, 0xF0F2}, {9, 7, 0}, 0, 0, 0, kUnchanged},
    };
    for (const Case& c : cases) Run(c);
}

// The byte and halfword extends rotate first and then take the low bits. For uxth.w, 0x34FFFF12
// ror #24 is 0xFFFF1234, so the halfword wraps round the end of the word and a plain right shift
// would lose 0x34. revsh swaps the low halfword, 0x80FF to 0xFF80, and extends its sign; the upper
// input half has no effect.
TEST_F(DataProcessing, BitsBytesAndExtends) {
    const Case cases[] = {
        {"clz 0", {0xFAB1, 0xF081}, {0, 0}, 0, 0, 32, kUnchanged},
        {"clz 1", {0xFAB1, 0xF081}, {0, 1}, 0, 0, 31, kUnchanged},
        {"clz top bit", {0xFAB1, 0xF081}, {0, 0x80000000}, 0, 0, 0, kUnchanged},
        {"rbit", {0xFA91, 0xF0A1}, {0, 0x12345678}, 0, 0, 0x1E6A2C48, kUnchanged},
        {"rev", {0xBA08}, {0, 0x12345678}, 0, 0, 0x78563412, kUnchanged},
        {"rev16", {0xBA48}, {0, 0x12345678}, 0, 0, 0x34127856, kUnchanged},
        {"revsh", {0xBAC8}, {0, 0x000080FF}, 0, 0, 0xFFFFFF80, kUnchanged},
        {"revsh positive", {0xBAC8}, {0, 0xFFFF7F01}, 0, 0, 0x0000017F, kUnchanged},
        {"rev.w", {0xFA91, 0xF081}, {0, 0x12345678}, 0, 0, 0x78563412, kUnchanged},
        {"rev16.w", {0xFA91, 0xF091}, {0, 0x12345678}, 0, 0, 0x34127856, kUnchanged},
        {"revsh.w", {0xFA91, 0xF0B1}, {0, 0x000080FF}, 0, 0, 0xFFFFFF80, kUnchanged},
        {"sxth", {0xB208}, {0, 0x12348000}, 0, 0, 0xFFFF8000, kUnchanged},
        {"sxtb", {0xB248}, {0, 0x1234567F}, 0, 0, 0x7F, kUnchanged},
        {"uxth", {0xB288}, {0, 0xFFFF8001}, 0, 0, 0x8001, kUnchanged},
        {"uxtb", {0xB2C8}, {0, 0xFFFFFF80}, 0, 0, 0x80, kUnchanged},
        {"sxth.w ror #8", {0xFA0F, 0xF091}, {0, 0x00801234}, 0, 0, 0xFFFF8012, kUnchanged},
        {"sxtb.w ror #16", {0xFA4F, 0xF0A1}, {0, 0x00800000}, 0, 0, 0xFFFFFF80, kUnchanged},
        {"uxth.w ror #24", {0xFA1F, 0xF0B1}, {0, 0x34FFFF12}, 0, 0, 0x1234, kUnchanged},
        {"uxtb.w ror #8", {0xFA5F, 0xF091}, {0, 0x0000AB00}, 0, 0, 0xAB, kUnchanged},
        {"uxtb.w", {0xFA5F, 0xF081}, {0, 0x0000ABCD}, 0, 0, 0xCD, kUnchanged},
    };
    for (const Case& c : cases) Run(c);
}

// The fields touch both ends of the word. A width of 32 is the delicate one, as a mask built by
// shifting a 32-bit 1 by 32 is undefined in C++. For sbfx #28, #4, the field of 0x80000000 is
// binary 1000, whose top bit is the sign, so the result is -8.
TEST_F(DataProcessing, BitFields) {
    const Case cases[] = {
        {"bfc #0, #32", {0xF36F, 0x001F}, {0xFFFFFFFF}, 0, 0, 0, kUnchanged},
        {"bfc #4, #8", {0xF36F, 0x100B}, {0xFFFFFFFF}, 0, 0, 0xFFFFF00F, kUnchanged},
        {"bfi #31, #1", {0xF361, 0x70DF}, {0x1, 0xFFFFFFFF}, 0, 0, 0x80000001, kUnchanged},
        {"bfi #0, #32", {0xF361, 0x001F}, {0x1, 0xCAFEF00D}, 0, 0, 0xCAFEF00D, kUnchanged},
        {"ubfx #31, #1", {0xF3C1, 0x70C0}, {0, 0x80000000}, 0, 0, 1, kUnchanged},
        {"ubfx #0, #32", {0xF3C1, 0x001F}, {0, 0xCAFEF00D}, 0, 0, 0xCAFEF00D, kUnchanged},
        {"sbfx #0, #4 of 8", {0xF341, 0x0003}, {0, 8}, 0, 0, 0xFFFFFFF8, kUnchanged},
        {"sbfx #28, #4", {0xF341, 0x7003}, {0, 0x80000000}, 0, 0, 0xFFFFFFF8, kUnchanged},
        {"sbfx #0, #32", {0xF341, 0x001F}, {0, 0x80000001}, 0, 0, 0x80000001, kUnchanged},
    };
    for (const Case& c : cases) Run(c);
}

// ssat #n clamps to -2^(n-1) up to 2^(n-1) - 1, and usat #n to 0 up to 2^n - 1. Thus ssat #1
// allows only -1 and 0, and usat #0 only 0. Q is set when the value is clamped and is never
// cleared by one that fits.
TEST_F(DataProcessing, Saturation) {
    // The shift comes before the clamp: 0x1000 lsl #4 is 0x10000, above 0x7FFF. The right shift is
    // arithmetic, so 0x80000000 asr #4 stays negative and clamps to 0xFFFF8000.
    const Case cases[] = {
        {"ssat #8 of 300", {0xF301, 0x0007}, {0, 300}, 0, 0, 127, Q},
        {"ssat #8 of -300", {0xF301, 0x0007}, {0, static_cast<uint32_t>(-300)}, 0, 0, static_cast<uint32_t>(-128), Q},
        {"ssat #8 in range keeps Q", {0xF301, 0x0007}, {0, static_cast<uint32_t>(-128)}, Q, 0, static_cast<uint32_t>(-128), Q},
        {"ssat #8 in range", {0xF301, 0x0007}, {0, 127}, 0, 0, 127, 0},
        {"ssat #1 of 1", {0xF301, 0x0000}, {0, 1}, 0, 0, 0, Q},
        {"ssat #1 of -1", {0xF301, 0x0000}, {0, 0xFFFFFFFF}, 0, 0, 0xFFFFFFFF, 0},
        {"ssat #1 of -2", {0xF301, 0x0000}, {0, 0xFFFFFFFE}, 0, 0, 0xFFFFFFFF, Q},
        {"ssat #32 never clamps", {0xF301, 0x001F}, {0, 0x80000000}, 0, 0, 0x80000000, 0},
        {"ssat #16 lsl #4", {0xF301, 0x100F}, {0, 0x1000}, 0, 0, 0x7FFF, Q},
        {"ssat #16 asr #4", {0xF321, 0x100F}, {0, 0x80000000}, 0, 0, 0xFFFF8000, Q},
        {"usat #8 of -5", {0xF381, 0x0008}, {0, static_cast<uint32_t>(-5)}, 0, 0, 0, Q},
        {"usat #8 of 300", {0xF381, 0x0008}, {0, 300}, 0, 0, 255, Q},
        {"usat #8 of 255", {0xF381, 0x0008}, {0, 255}, 0, 0, 255, 0},
        {"usat #0", {0xF381, 0x0000}, {0, 5}, 0, 0, 0, Q},
        {"usat #31 of 0x7fffffff", {0xF381, 0x001F}, {0, 0x7FFFFFFF}, 0, 0, 0x7FFFFFFF, 0},
        {"usat #31 of -1", {0xF381, 0x001F}, {0, 0xFFFFFFFF}, 0, 0, 0, Q},
    };
    for (const Case& c : cases) Run(c);
}

TEST_F(DataProcessing, DestinationRules) {
    // mov.w sp, r1 writes the selected stack pointer; adds r0, #1 inside nothing special.
    s.SPSEL = 1;
    // Run first puts kStack into PSP, because SPSEL is already 1, so the value found in PSP
    // afterwards comes from the instruction.
    Run({"mov.w sp, r1 with PSP selected", {0xEA4F, 0x0D01}, {0, 0x20000800}, 0, 13, 0x20000800, kUnchanged});
    EXPECT_EQ(s.PSP, 0x20000800u);
    EXPECT_NE(s.MSP, 0x20000800u);
    // add pc, r1 (16-bit) branches with bit 0 dropped.
    Code({0x448F});
    // Run cannot be used for a branch, since it expects PC to end just after the code. Here the
    // sum kCode + 4 + 0x101 is odd and must land on kCode + 0x104.
    s.WriteCoreRegister(15, kCode);
    s.R[1] = 0x101;
    EXPECT_EQ(Step(), kExecBranch);
    EXPECT_EQ(s.R[15], kCode + 4 + 0x100);
}

// Encodings the decoder never yields (it makes them unpredictable) must still be harmless.
TEST(DataProcessingHandlers, BadBitFieldsWriteNothing) {
    // No fixture and no memory: the handlers are called directly with hand-filled records, because
    // no instruction fetched through the step reaches them with such fields.
    CPUSTATE s{};
    s.R[0] = 0x12345678;
    s.R[1] = 0xFFFFFFFF;
    struct Field {
        uint32_t lsb, width;
    };
    // Each field is empty or runs past bit 31. In the last one, lsb + width wraps to 1 in 32 bits,
    // so a range check on that sum alone would accept it.
    for (Field f : {Field{31, 2}, Field{0, 33}, Field{1, 32}, Field{0, 0}, Field{32, 1}, Field{0xFFFFFFFF, 2}}) {
        DECODEDINSTR d{};
        d.length = 4;
        d.op1 = f.lsb;
        d.op2 = f.width;
        d.op3 = 1;
        d.rd = 0;
        for (ExecHandler h : {ExecUbfx, ExecSbfx, ExecBfi, ExecBfc}) {
            // A rejected field still costs one cycle and leaves the destination as it was, so all
            // four handlers can share one state without a reset between them.
            EXPECT_EQ(h(s, d), kExecBadBitField) << f.lsb << " " << f.width;
            EXPECT_EQ(s.R[0], 0x12345678u);
            EXPECT_EQ(s.lastCycles, 1u);
        }
    }
}

}  // namespace
