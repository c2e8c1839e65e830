// Arithmetic, logical, move, shift, multiply, divide, extend, reverse, bit-field and saturate
// handlers.  Operands come from the record by its form (see DecodedInstr.h); the flags of an S
// instruction are written afterwards from carryOut and overflowOut by ExecuteInstruction, except
// by the compares and tests, which write them here.
#include <cstdint>

#include "core/CNVIC.h"
#include "core/DataProcessingOps.h"

using namespace dpops;

namespace {
constexpr uint32_t kCcrDiv0Trap = 1u << 4;
}  // namespace

// ---- Arithmetic ----

int ExecAdd(CPUSTATE& s, const DECODEDINSTR& d) { return dpops::Add(s, d); }

int ExecAddw(CPUSTATE& s, const DECODEDINSTR& d) { return dpops::Addw(s, d); }

int ExecSub(CPUSTATE& s, const DECODEDINSTR& d) { return dpops::Sub(s, d); }

int ExecSubw(CPUSTATE& s, const DECODEDINSTR& d) { return dpops::Subw(s, d); }

int ExecAdc(CPUSTATE& s, const DECODEDINSTR& d) {
    // The shifter may overwrite this copy. The adder takes s.C itself, so a shifted operand does
    // not disturb the carry that is added in.
    uint32_t carry = s.C;
    Operands o = TwoSources(s, d, carry);
    return Arithmetic(s, d, o.a, o.b, s.C);
}

int ExecSbc(CPUSTATE& s, const DECODEDINSTR& d) {
    uint32_t carry = s.C;
    Operands o = TwoSources(s, d, carry);
    // Adding the complement and C gives b - a - (1 - C): 5 - 3 with C clear is 5 + 0xFFFFFFFC + 0
    // = 1, with a carry out that means no borrow.
    return Arithmetic(s, d, o.b, ~o.a, s.C);
}

int ExecRsb(CPUSTATE& s, const DECODEDINSTR& d) { return dpops::Rsb(s, d); }

int ExecCmp(CPUSTATE& s, const DECODEDINSTR& d) { return dpops::Cmp(s, d); }

int ExecCmn(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    uint32_t carry = s.C;
    // The shifter's carry is dropped here: C and V come from the addition alone, and the sum
    // itself is not stored.
    uint32_t x = CompareOperand(s, d, carry);
    SetNZ(s, AddWithCarry(s, x, Reg(s, d.rd), 0));
    s.C = s.carryOut;
    s.V = s.overflowOut;
    return kExecDone;
}

int ExecTst(CPUSTATE& s, const DECODEDINSTR& d) { return dpops::Tst(s, d); }

int ExecTeq(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    uint32_t carry = s.C;
    uint32_t x = CompareOperand(s, d, carry);
    SetNZ(s, Reg(s, d.rd) ^ x);
    // C is the shifter's or the modified immediate's carry, or its old value where neither
    // applies. V keeps its value, as no addition takes place.
    s.C = carry;
    return kExecDone;
}

// ---- Logical and moves ----

int ExecAnd(CPUSTATE& s, const DECODEDINSTR& d) { return dpops::And(s, d); }
int ExecOrr(CPUSTATE& s, const DECODEDINSTR& d) { return dpops::Orr(s, d); }
int ExecEor(CPUSTATE& s, const DECODEDINSTR& d) { return dpops::Eor(s, d); }
int ExecBic(CPUSTATE& s, const DECODEDINSTR& d) { return dpops::Bic(s, d); }
int ExecOrn(CPUSTATE& s, const DECODEDINSTR& d) {
    return Logical(s, d, [](uint32_t b, uint32_t a) { return b | ~a; });
}

int ExecMov(CPUSTATE& s, const DECODEDINSTR& d) { return dpops::Mov(s, d); }

int ExecMvn(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    uint32_t value;
    // The 16-bit form has no shifter and leaves carryOut as it was, as Mov does.
    if (!Is32(d)) {
        value = Reg(s, d.op1);
    } else if (HasSourceReg(d)) {
        uint32_t carry = s.C;
        value = ShiftWithCarry(InstrShiftType(d), Reg(s, d.op2), d.op1, carry);
        s.carryOut = carry;
    } else {
        value = d.op1;
        s.carryOut = ImmCarry(d);
    }
    return Write(s, d.rd, ~value);
}

int ExecMovw(CPUSTATE& s, const DECODEDINSTR& d) { return dpops::Movw(s, d); }

int ExecMovt(CPUSTATE& s, const DECODEDINSTR& d) { return dpops::Movt(s, d); }

int ExecAdr(CPUSTATE& s, const DECODEDINSTR& d) { return dpops::Adr(s, d); }

// ---- Shifts ----

int ExecLsl(CPUSTATE& s, const DECODEDINSTR& d) { return dpops::Lsl(s, d); }
int ExecLsr(CPUSTATE& s, const DECODEDINSTR& d) { return dpops::Lsr(s, d); }
int ExecAsr(CPUSTATE& s, const DECODEDINSTR& d) { return dpops::Asr(s, d); }
int ExecRor(CPUSTATE& s, const DECODEDINSTR& d) { return Shift<SHIFT_ROR>(s, d); }

int ExecRrx(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    uint32_t carry = s.C;
    // ShiftWithCarry takes ROR by 0 as RRX: the old carry enters at bit 31 and bit 0 leaves as the
    // new carry. The value 3 with C set becomes 0x80000001, carry 1.
    uint32_t result = ShiftWithCarry(SHIFT_ROR, Reg(s, d.op2), 0, carry);
    s.carryOut = carry;
    return Write(s, d.rd, result);
}

// ---- Multiply and divide ----

int ExecMul(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    // Without a second source register the destination is also a factor. The low 32 bits of the
    // product are the same for signed and unsigned operands, so one unsigned multiply serves both.
    uint32_t other = HasSourceReg(d) ? Reg(s, d.op2) : Reg(s, d.rd);
    return Write(s, d.rd, Reg(s, d.op1) * other);
}

int ExecMla(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 2;
    // op1 is the addend and op2 and op3 are the factors; the sum wraps modulo 2^32.
    return Write(s, d.rd, Reg(s, d.op1) + Reg(s, d.op2) * Reg(s, d.op3));
}

int ExecMls(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 2;
    return Write(s, d.rd, Reg(s, d.op1) - Reg(s, d.op2) * Reg(s, d.op3));
}

int ExecSmull(CPUSTATE& s, const DECODEDINSTR& d) {
    // Both factors are sign-extended before the multiply, so the full 64-bit product is kept: -1 *
    // 2 puts 0xFFFFFFFF into rd (high) and 0xFFFFFFFE into op3 (low). WritePair also sets the
    // cycle count.
    int64_t product = int64_t{static_cast<int32_t>(Reg(s, d.op1))} * static_cast<int32_t>(Reg(s, d.op2));
    return WritePair(s, d, static_cast<uint64_t>(product));
}

int ExecUmull(CPUSTATE& s, const DECODEDINSTR& d) {
    return WritePair(s, d, uint64_t{Reg(s, d.op1)} * Reg(s, d.op2));
}

int ExecSmlal(CPUSTATE& s, const DECODEDINSTR& d) {
    int64_t product = int64_t{static_cast<int32_t>(Reg(s, d.op1))} * static_cast<int32_t>(Reg(s, d.op2));
    // The accumulator pair is read before WritePair overwrites the same two registers. Adding as
    // unsigned makes an overflow wrap modulo 2^64, where a signed sum would be undefined in C++.
    return WritePair(s, d, Pair(s, d.rd, d.op3) + static_cast<uint64_t>(product));
}

int ExecUmlal(CPUSTATE& s, const DECODEDINSTR& d) {
    return WritePair(s, d, Pair(s, d.rd, d.op3) + uint64_t{Reg(s, d.op1)} * Reg(s, d.op2));
}

// SDIV and UDIV.  A zero divisor gives 0, or UsageFault when CCR.DIV_0_TRP is set; the one
// signed overflow (0x80000000 / -1) gives 0x80000000.
int ExecDivide(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    uint32_t dividend = Reg(s, d.op2), divisor = Reg(s, d.op1);
    if (divisor == 0) {
        // Without a controller the trap cannot be taken and the quotient is 0. When it is taken,
        // rd keeps its value.
        if (s.pNvic != nullptr && (s.pNvic->GetConfigurationControl() & kCcrDiv0Trap) != 0) {
            s.pNvic->RequestException(kExceptionUsageFault);
            return kExecDivideByZero;
        }
        return Write(s, d.rd, 0);
    }
    uint32_t quotient;
    if (d.opcode == OP_UDIV) {
        // Tested ahead of the general case because this quotient does not fit int32_t, and the C++
        // division would be undefined.
        quotient = dividend / divisor;
    } else if (dividend == 0x80000000u && divisor == 0xFFFFFFFFu) {
        quotient = 0x80000000u;
    } else {
        // C++ division truncates toward zero, as SDIV does: -7 / 2 is -3.
        quotient = static_cast<uint32_t>(static_cast<int32_t>(dividend) / static_cast<int32_t>(divisor));
    }
    return Write(s, d.rd, quotient);
}

// ---- Bit operations, reversal, extension ----

int ExecClz(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    // An input of 1 has its highest set bit at 0 and gives 31. CLZ of 0 is 32, which needs
    // FindHighestSetBit to return -1 for it.
    return Write(s, d.rd, static_cast<uint32_t>(31 - FindHighestSetBit(Reg(s, d.op1))));
}

int ExecRbit(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    // Swaps neighbouring bits, then pairs, then nibbles, and last the bytes: 1 becomes 2, 8, 0x80
    // and finally 0x80000000.
    uint32_t v = Reg(s, d.op1);
    v = (v >> 1 & 0x55555555u) | (v & 0x55555555u) << 1;
    v = (v >> 2 & 0x33333333u) | (v & 0x33333333u) << 2;
    v = (v >> 4 & 0x0F0F0F0Fu) | (v & 0x0F0F0F0Fu) << 4;
    return Write(s, d.rd, __builtin_bswap32(v));
}

int ExecRev(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    return Write(s, d.rd, __builtin_bswap32(Reg(s, d.op1)));
}

int ExecRev16(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    uint32_t v = Reg(s, d.op1);
    // The bytes swap within each halfword: 0x11223344 becomes 0x22114433.
    return Write(s, d.rd, (v >> 8 & 0x00FF00FFu) | (v & 0x00FF00FFu) << 8);
}

int ExecRevsh(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    uint32_t v = Reg(s, d.op1);
    // The int16_t makes bit 7 of the source the sign of the result: 0x00000080 swaps to 0x8000 and
    // widens to 0xFFFF8000.
    int16_t swapped = static_cast<int16_t>((v & 0xFFu) << 8 | (v >> 8 & 0xFFu));
    return Write(s, d.rd, static_cast<uint32_t>(int32_t{swapped}));
}

int ExecSxth(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    // The rotation comes before the cut to 16 bits, so a rotation of 8 extends bits 23:8 of the
    // source.
    return Write(s, d.rd, static_cast<uint32_t>(int32_t{static_cast<int16_t>(ExtendSource(s, d))}));
}

int ExecSxtb(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    return Write(s, d.rd, static_cast<uint32_t>(int32_t{static_cast<int8_t>(ExtendSource(s, d))}));
}

int ExecUxth(CPUSTATE& s, const DECODEDINSTR& d) { return dpops::Uxth(s, d); }

int ExecUxtb(CPUSTATE& s, const DECODEDINSTR& d) { return dpops::Uxtb(s, d); }

// ---- Bit fields ----
// A field that does not fit the word (which the decoder never yields for BFC and BFI) is left
// alone: nothing is written and the step moves on.

int ExecBfc(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    if (!FieldFits(d.op1, d.op2)) return kExecBadBitField;
    // op1 is the lowest bit and op2 the width: 4 and 8 clear the bits of mask 0xFF0.
    return Write(s, d.rd, Reg(s, d.rd) & ~FieldMask(d.op1, d.op2));
}

int ExecBfi(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    if (!FieldFits(d.op1, d.op2)) return kExecBadBitField;
    uint32_t mask = FieldMask(d.op1, d.op2);
    // The field is taken from the low end of op3, and the mask drops source bits beyond its width:
    // 0xAB inserted at bit 8 with width 4 contributes 0xB00.
    return Write(s, d.rd, (Reg(s, d.rd) & ~mask) | ((Reg(s, d.op3) << d.op1) & mask));
}

int ExecUbfx(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    if (!FieldFits(d.op1, d.op2)) return kExecBadBitField;
    uint32_t field = Reg(s, d.op3) >> d.op1;
    // A shift of 1u by 32 is undefined, so a full-width field skips the mask; FieldFits allows
    // that width only at bit 0.
    return Write(s, d.rd, d.op2 >= 32 ? field : field & ((1u << d.op2) - 1));
}

int ExecSbfx(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    if (!FieldFits(d.op1, d.op2)) return kExecBadBitField;
    // Move the field's top bit to bit 31, then shift back arithmetically.
    uint32_t up = Reg(s, d.op3) << (32 - d.op1 - d.op2);
    // FieldFits keeps both shift counts within 0 to 31. With lsb 4 and width 4, 0x80 moves up to
    // 0x80000000 and comes back as 0xFFFFFFF8.
    return Write(s, d.rd, static_cast<uint32_t>(static_cast<int32_t>(up) >> (32 - d.op2)));
}

// ---- Saturation ----

int ExecSsat(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    // The clamp keeps the shift counts below within 0 to 31.
    uint32_t n = d.op2 < 1 ? 1 : d.op2 > 32 ? 32 : d.op2;
    int64_t value = SaturationInput(s, d);
    // A width of 8 gives the range -128 to 127. At 32 the range is that of int32_t, so nothing
    // saturates; the 64-bit type lets 1 << 31 stay positive.
    int64_t high = (int64_t{1} << (n - 1)) - 1, low = -(int64_t{1} << (n - 1));
    int64_t result = value > high ? high : value < low ? low : value;
    // Q is sticky: a result that fits does not clear it.
    if (result != value) s.Q = 1;
    return Write(s, d.rd, static_cast<uint32_t>(result));
}

int ExecUsat(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    uint32_t n = d.op2 < 1 ? 1 : d.op2 > 32 ? 32 : d.op2;
    int64_t value = SaturationInput(s, d);
    int64_t high = (int64_t{1} << (n - 1)) - 1;
    // The input is signed, so 0xFFFFFFFF counts as -1 and gives 0, which sets Q below.
    int64_t result = value > high ? high : value < 0 ? 0 : value;
    if (result != value) s.Q = 1;
    return Write(s, d.rd, static_cast<uint32_t>(result));
}
