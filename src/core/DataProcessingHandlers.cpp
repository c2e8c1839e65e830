// Arithmetic, logical, move, shift, multiply, divide, extend, reverse, bit-field and saturate
// handlers.  Operands come from the record by its form (see DecodedInstr.h); the flags of an S
// instruction are written afterwards from carryOut and overflowOut by ExecuteInstruction, except
// by the compares and tests, which write them here.
#include <cstdint>

#include "core/Alu.h"
#include "core/CNVIC.h"
#include "core/Handlers.h"

namespace {
constexpr uint32_t kCcrDiv0Trap = 1u << 4;

inline uint32_t Reg(const CPUSTATE& s, uint32_t n) { return s.ReadCoreRegister(n); }
inline bool Is32(const DECODEDINSTR& d) { return d.length == 4; }
inline bool IsShifted(const DECODEDINSTR& d) { return (d.flags & kFlagShifted) != 0; }
inline bool IsImmediate(const DECODEDINSTR& d) { return (d.flags & kFormImmediateBit) != 0; }
inline bool HasSourceReg(const DECODEDINSTR& d) { return (d.flags & kFormSourceRegBit) != 0; }
inline uint32_t ImmCarry(const DECODEDINSTR& d) { return d.flags >> 13 & 1u; }

// Writes the destination by the register rules; a write of PC is a branch.
inline int Write(CPUSTATE& s, uint32_t rd, uint32_t value) {
    s.WriteCoreRegister(rd, value);
    return rd == 15 ? kExecBranch : kExecDone;
}

// The two operands of the two-source family: a is the second operand (immediate, Rm or the
// shifted Rm), b the first source register.  The shifter's carry goes to carry.
struct Operands {
    uint32_t a, b;
};
inline Operands TwoSources(const CPUSTATE& s, const DECODEDINSTR& d, uint32_t& carry) {
    if (IsShifted(d)) return {ShiftWithCarry(InstrShiftType(d), Reg(s, d.op2), d.op1, carry), Reg(s, d.op3)};
    return {IsImmediate(d) ? d.op1 : Reg(s, d.op1), HasSourceReg(d) ? Reg(s, d.op2) : Reg(s, d.rd)};
}

// Operands of the logical family: the carry-out is the shifter's (32-bit register form), the
// modified immediate's (32-bit immediate form) or the carry flag (16-bit).
inline Operands LogicalSources(CPUSTATE& s, const DECODEDINSTR& d) {
    uint32_t carry = s.C;
    Operands o = TwoSources(s, d, carry);
    s.carryOut = Is32(d) && !IsShifted(d) && IsImmediate(d) ? ImmCarry(d) : carry;
    return o;
}

// Second operand of the compares and tests (the first is R[rd]): the shifted register of a
// 32-bit register form, else the immediate or Rm.
inline uint32_t CompareOperand(const CPUSTATE& s, const DECODEDINSTR& d, uint32_t& carry) {
    if (Is32(d)) {
        if (HasSourceReg(d)) return ShiftWithCarry(InstrShiftType(d), Reg(s, d.op2), d.op1, carry);
        carry = ImmCarry(d);
        return d.op1;
    }
    return IsImmediate(d) ? d.op1 : Reg(s, d.op1);
}

inline void SetNZ(CPUSTATE& s, uint32_t value) {
    s.N = value >> 31;
    s.Z = value == 0;
}

inline int Arithmetic(CPUSTATE& s, const DECODEDINSTR& d, uint32_t x, uint32_t y, uint32_t carryIn) {
    s.lastCycles = 1;
    return Write(s, d.rd, AddWithCarry(s, x, y, carryIn));
}

template <typename Op>
inline int Logical(CPUSTATE& s, const DECODEDINSTR& d, Op op) {
    s.lastCycles = 1;
    Operands o = LogicalSources(s, d);
    return Write(s, d.rd, op(o.b, o.a));
}

template <uint32_t Type>
inline int Shift(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    uint32_t value, amount;
    bool byRegister = !IsImmediate(d);
    if (!byRegister) {
        value = Reg(s, d.op2);
        amount = d.op1;
    } else if (HasSourceReg(d)) {  // 32-bit: Rd, Rn, Rm
        value = Reg(s, d.op2);
        amount = Reg(s, d.op1) & 0xFFu;
    } else {  // 16-bit: Rdn, Rm
        value = Reg(s, d.rd);
        amount = Reg(s, d.op1) & 0xFFu;
    }
    uint32_t carry = s.C;
    // A register amount of 0 shifts nothing, ROR included (ROR #0 of an immediate is RRX).
    uint32_t result = byRegister && amount == 0 ? value : ShiftWithCarry(Type, value, amount, carry);
    s.carryOut = carry;
    return Write(s, d.rd, result);
}

// Bits [lsb, lsb + width) as a mask, for 1 <= width and lsb + width <= 32.
inline uint32_t FieldMask(uint32_t lsb, uint32_t width) {
    return (width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1) << lsb;
}
inline bool FieldFits(uint32_t lsb, uint32_t width) { return width >= 1 && width <= 32 && lsb <= 32 - width; }

// The source of an extend: rotated (form 9) or plain.
inline uint32_t ExtendSource(const CPUSTATE& s, const DECODEDINSTR& d) {
    if (InstrForm(d) == 9) return RotateRight(Reg(s, d.op2), d.op1);
    return Reg(s, d.op1);
}

// Saturation input: R[op3] shifted by op1, LSL or ASR by flags bit 12.
inline int64_t SaturationInput(const CPUSTATE& s, const DECODEDINSTR& d) {
    uint32_t carry = 0;
    uint32_t type = (d.flags & kFlagShiftAsr) ? SHIFT_ASR : SHIFT_LSL;
    uint32_t shifted = d.op1 == 0 ? Reg(s, d.op3) : ShiftWithCarry(type, Reg(s, d.op3), d.op1, carry);
    return static_cast<int32_t>(shifted);
}

inline uint64_t Pair(const CPUSTATE& s, uint32_t hi, uint32_t lo) {
    return uint64_t{Reg(s, hi)} << 32 | Reg(s, lo);
}
inline int WritePair(CPUSTATE& s, const DECODEDINSTR& d, uint64_t value) {
    s.lastCycles = 3;
    int r = Write(s, d.rd, static_cast<uint32_t>(value >> 32));
    int r2 = Write(s, d.op3, static_cast<uint32_t>(value));
    return r == kExecBranch ? r : r2;
}
}  // namespace

// ---- Arithmetic ----

int ExecAdd(CPUSTATE& s, const DECODEDINSTR& d) {
    uint32_t carry = s.C;
    Operands o = TwoSources(s, d, carry);
    return Arithmetic(s, d, o.a, o.b, 0);
}

int ExecAddw(CPUSTATE& s, const DECODEDINSTR& d) { return Arithmetic(s, d, d.op1, Reg(s, d.op2), 0); }

int ExecSub(CPUSTATE& s, const DECODEDINSTR& d) {
    uint32_t carry = s.C;
    Operands o = TwoSources(s, d, carry);
    return Arithmetic(s, d, o.b, ~o.a, 1);
}

int ExecSubw(CPUSTATE& s, const DECODEDINSTR& d) { return Arithmetic(s, d, Reg(s, d.op2), ~d.op1, 1); }

int ExecAdc(CPUSTATE& s, const DECODEDINSTR& d) {
    uint32_t carry = s.C;
    Operands o = TwoSources(s, d, carry);
    return Arithmetic(s, d, o.a, o.b, s.C);
}

int ExecSbc(CPUSTATE& s, const DECODEDINSTR& d) {
    uint32_t carry = s.C;
    Operands o = TwoSources(s, d, carry);
    return Arithmetic(s, d, o.b, ~o.a, s.C);
}

int ExecRsb(CPUSTATE& s, const DECODEDINSTR& d) {
    if (!Is32(d)) return Arithmetic(s, d, ~Reg(s, d.op1), 0, 1);  // RSBS Rd, Rn, #0
    uint32_t carry = s.C;
    Operands o = TwoSources(s, d, carry);
    return Arithmetic(s, d, ~o.b, o.a, 1);
}

int ExecCmp(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    uint32_t carry = s.C;
    uint32_t x = CompareOperand(s, d, carry);
    SetNZ(s, AddWithCarry(s, Reg(s, d.rd), ~x, 1));
    s.C = s.carryOut;
    s.V = s.overflowOut;
    return kExecDone;
}

int ExecCmn(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    uint32_t carry = s.C;
    uint32_t x = CompareOperand(s, d, carry);
    SetNZ(s, AddWithCarry(s, x, Reg(s, d.rd), 0));
    s.C = s.carryOut;
    s.V = s.overflowOut;
    return kExecDone;
}

int ExecTst(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    uint32_t carry = s.C;
    uint32_t x = CompareOperand(s, d, carry);
    SetNZ(s, Reg(s, d.rd) & x);
    s.C = carry;
    return kExecDone;
}

int ExecTeq(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    uint32_t carry = s.C;
    uint32_t x = CompareOperand(s, d, carry);
    SetNZ(s, Reg(s, d.rd) ^ x);
    s.C = carry;
    return kExecDone;
}

// ---- Logical and moves ----

int ExecAnd(CPUSTATE& s, const DECODEDINSTR& d) {
    return Logical(s, d, [](uint32_t b, uint32_t a) { return b & a; });
}
int ExecOrr(CPUSTATE& s, const DECODEDINSTR& d) {
    return Logical(s, d, [](uint32_t b, uint32_t a) { return b | a; });
}
int ExecEor(CPUSTATE& s, const DECODEDINSTR& d) {
    return Logical(s, d, [](uint32_t b, uint32_t a) { return b ^ a; });
}
int ExecBic(CPUSTATE& s, const DECODEDINSTR& d) {
    return Logical(s, d, [](uint32_t b, uint32_t a) { return b & ~a; });
}
int ExecOrn(CPUSTATE& s, const DECODEDINSTR& d) {
    return Logical(s, d, [](uint32_t b, uint32_t a) { return b | ~a; });
}

int ExecMov(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    if (IsImmediate(d)) {
        if (Is32(d)) s.carryOut = ImmCarry(d);
        return Write(s, d.rd, d.op1);
    }
    return Write(s, d.rd, Reg(s, d.op1));
}

int ExecMvn(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    uint32_t value;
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

int ExecMovw(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    return Write(s, d.rd, d.op1 & 0xFFFFu);
}

int ExecMovt(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    return Write(s, d.rd, (d.op1 << 16) | (Reg(s, d.rd) & 0xFFFFu));
}

int ExecAdr(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    uint32_t base = Reg(s, 15) & ~3u;
    return Write(s, d.rd, (d.flags & kFlagU) ? base + d.op1 : base - d.op1);
}

// ---- Shifts ----

int ExecLsl(CPUSTATE& s, const DECODEDINSTR& d) { return Shift<SHIFT_LSL>(s, d); }
int ExecLsr(CPUSTATE& s, const DECODEDINSTR& d) { return Shift<SHIFT_LSR>(s, d); }
int ExecAsr(CPUSTATE& s, const DECODEDINSTR& d) { return Shift<SHIFT_ASR>(s, d); }
int ExecRor(CPUSTATE& s, const DECODEDINSTR& d) { return Shift<SHIFT_ROR>(s, d); }

int ExecRrx(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    uint32_t carry = s.C;
    uint32_t result = ShiftWithCarry(SHIFT_ROR, Reg(s, d.op2), 0, carry);
    s.carryOut = carry;
    return Write(s, d.rd, result);
}

// ---- Multiply and divide ----

int ExecMul(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    uint32_t other = HasSourceReg(d) ? Reg(s, d.op2) : Reg(s, d.rd);
    return Write(s, d.rd, Reg(s, d.op1) * other);
}

int ExecMla(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 2;
    return Write(s, d.rd, Reg(s, d.op1) + Reg(s, d.op2) * Reg(s, d.op3));
}

int ExecMls(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 2;
    return Write(s, d.rd, Reg(s, d.op1) - Reg(s, d.op2) * Reg(s, d.op3));
}

int ExecSmull(CPUSTATE& s, const DECODEDINSTR& d) {
    int64_t product = int64_t{static_cast<int32_t>(Reg(s, d.op1))} * static_cast<int32_t>(Reg(s, d.op2));
    return WritePair(s, d, static_cast<uint64_t>(product));
}

int ExecUmull(CPUSTATE& s, const DECODEDINSTR& d) {
    return WritePair(s, d, uint64_t{Reg(s, d.op1)} * Reg(s, d.op2));
}

int ExecSmlal(CPUSTATE& s, const DECODEDINSTR& d) {
    int64_t product = int64_t{static_cast<int32_t>(Reg(s, d.op1))} * static_cast<int32_t>(Reg(s, d.op2));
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
        if (s.pNvic != nullptr && (s.pNvic->GetConfigurationControl() & kCcrDiv0Trap) != 0) {
            s.pNvic->RequestException(kExceptionUsageFault);
            return kExecDivideByZero;
        }
        return Write(s, d.rd, 0);
    }
    uint32_t quotient;
    if (d.opcode == OP_UDIV) {
        quotient = dividend / divisor;
    } else if (dividend == 0x80000000u && divisor == 0xFFFFFFFFu) {
        quotient = 0x80000000u;
    } else {
        quotient = static_cast<uint32_t>(static_cast<int32_t>(dividend) / static_cast<int32_t>(divisor));
    }
    return Write(s, d.rd, quotient);
}

// ---- Bit operations, reversal, extension ----

int ExecClz(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    return Write(s, d.rd, static_cast<uint32_t>(31 - FindHighestSetBit(Reg(s, d.op1))));
}

int ExecRbit(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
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
    return Write(s, d.rd, (v >> 8 & 0x00FF00FFu) | (v & 0x00FF00FFu) << 8);
}

int ExecRevsh(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    uint32_t v = Reg(s, d.op1);
    int16_t swapped = static_cast<int16_t>((v & 0xFFu) << 8 | (v >> 8 & 0xFFu));
    return Write(s, d.rd, static_cast<uint32_t>(int32_t{swapped}));
}

int ExecSxth(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    return Write(s, d.rd, static_cast<uint32_t>(int32_t{static_cast<int16_t>(ExtendSource(s, d))}));
}

int ExecSxtb(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    return Write(s, d.rd, static_cast<uint32_t>(int32_t{static_cast<int8_t>(ExtendSource(s, d))}));
}

int ExecUxth(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    return Write(s, d.rd, ExtendSource(s, d) & 0xFFFFu);
}

int ExecUxtb(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    return Write(s, d.rd, ExtendSource(s, d) & 0xFFu);
}

// ---- Bit fields ----
// A field that does not fit the word (which the decoder never yields for BFC and BFI) is left
// alone: nothing is written and the step moves on.

int ExecBfc(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    if (!FieldFits(d.op1, d.op2)) return kExecBadBitField;
    return Write(s, d.rd, Reg(s, d.rd) & ~FieldMask(d.op1, d.op2));
}

int ExecBfi(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    if (!FieldFits(d.op1, d.op2)) return kExecBadBitField;
    uint32_t mask = FieldMask(d.op1, d.op2);
    return Write(s, d.rd, (Reg(s, d.rd) & ~mask) | ((Reg(s, d.op3) << d.op1) & mask));
}

int ExecUbfx(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    if (!FieldFits(d.op1, d.op2)) return kExecBadBitField;
    uint32_t field = Reg(s, d.op3) >> d.op1;
    return Write(s, d.rd, d.op2 >= 32 ? field : field & ((1u << d.op2) - 1));
}

int ExecSbfx(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    if (!FieldFits(d.op1, d.op2)) return kExecBadBitField;
    // Move the field's top bit to bit 31, then shift back arithmetically.
    uint32_t up = Reg(s, d.op3) << (32 - d.op1 - d.op2);
    return Write(s, d.rd, static_cast<uint32_t>(static_cast<int32_t>(up) >> (32 - d.op2)));
}

// ---- Saturation ----

int ExecSsat(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    uint32_t n = d.op2 < 1 ? 1 : d.op2 > 32 ? 32 : d.op2;
    int64_t value = SaturationInput(s, d);
    int64_t high = (int64_t{1} << (n - 1)) - 1, low = -(int64_t{1} << (n - 1));
    int64_t result = value > high ? high : value < low ? low : value;
    if (result != value) s.Q = 1;
    return Write(s, d.rd, static_cast<uint32_t>(result));
}

int ExecUsat(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    uint32_t n = d.op2 < 1 ? 1 : d.op2 > 32 ? 32 : d.op2;
    int64_t value = SaturationInput(s, d);
    int64_t high = (int64_t{1} << (n - 1)) - 1;
    int64_t result = value > high ? high : value < 0 ? 0 : value;
    if (result != value) s.Q = 1;
    return Write(s, d.rd, static_cast<uint32_t>(result));
}
