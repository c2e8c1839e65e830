#pragma once
// The operand rules of the data-processing handlers and the bodies of the most frequent ones,
// inline so that the step runs them without a call through the execution table.  The handlers
// of DataProcessingHandlers.cpp are these same bodies.
#include <cstdint>

#include "core/Alu.h"
#include "core/Handlers.h"

namespace dpops {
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

inline int Add(CPUSTATE& s, const DECODEDINSTR& d) {
    uint32_t carry = s.C;
    Operands o = TwoSources(s, d, carry);
    return Arithmetic(s, d, o.a, o.b, 0);
}

inline int Addw(CPUSTATE& s, const DECODEDINSTR& d) { return Arithmetic(s, d, d.op1, Reg(s, d.op2), 0); }

inline int Sub(CPUSTATE& s, const DECODEDINSTR& d) {
    uint32_t carry = s.C;
    Operands o = TwoSources(s, d, carry);
    return Arithmetic(s, d, o.b, ~o.a, 1);
}

inline int Subw(CPUSTATE& s, const DECODEDINSTR& d) { return Arithmetic(s, d, Reg(s, d.op2), ~d.op1, 1); }

inline int Rsb(CPUSTATE& s, const DECODEDINSTR& d) {
    if (!Is32(d)) return Arithmetic(s, d, ~Reg(s, d.op1), 0, 1);  // RSBS Rd, Rn, #0
    uint32_t carry = s.C;
    Operands o = TwoSources(s, d, carry);
    return Arithmetic(s, d, ~o.b, o.a, 1);
}

inline int Cmp(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    uint32_t carry = s.C;
    uint32_t x = CompareOperand(s, d, carry);
    SetNZ(s, AddWithCarry(s, Reg(s, d.rd), ~x, 1));
    s.C = s.carryOut;
    s.V = s.overflowOut;
    return kExecDone;
}

inline int Tst(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    uint32_t carry = s.C;
    uint32_t x = CompareOperand(s, d, carry);
    SetNZ(s, Reg(s, d.rd) & x);
    s.C = carry;
    return kExecDone;
}

inline int And(CPUSTATE& s, const DECODEDINSTR& d) {
    return Logical(s, d, [](uint32_t b, uint32_t a) { return b & a; });
}

inline int Orr(CPUSTATE& s, const DECODEDINSTR& d) {
    return Logical(s, d, [](uint32_t b, uint32_t a) { return b | a; });
}

inline int Eor(CPUSTATE& s, const DECODEDINSTR& d) {
    return Logical(s, d, [](uint32_t b, uint32_t a) { return b ^ a; });
}

inline int Bic(CPUSTATE& s, const DECODEDINSTR& d) {
    return Logical(s, d, [](uint32_t b, uint32_t a) { return b & ~a; });
}

inline int Mov(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    if (IsImmediate(d)) {
        if (Is32(d)) s.carryOut = ImmCarry(d);
        return Write(s, d.rd, d.op1);
    }
    return Write(s, d.rd, Reg(s, d.op1));
}

inline int Movw(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    return Write(s, d.rd, d.op1 & 0xFFFFu);
}

inline int Movt(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    return Write(s, d.rd, (d.op1 << 16) | (Reg(s, d.rd) & 0xFFFFu));
}

inline int Adr(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    uint32_t base = Reg(s, 15) & ~3u;
    return Write(s, d.rd, (d.flags & kFlagU) ? base + d.op1 : base - d.op1);
}

inline int Lsl(CPUSTATE& s, const DECODEDINSTR& d) { return Shift<SHIFT_LSL>(s, d); }

inline int Lsr(CPUSTATE& s, const DECODEDINSTR& d) { return Shift<SHIFT_LSR>(s, d); }

inline int Asr(CPUSTATE& s, const DECODEDINSTR& d) { return Shift<SHIFT_ASR>(s, d); }

inline int Uxtb(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    return Write(s, d.rd, ExtendSource(s, d) & 0xFFu);
}

inline int Uxth(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    return Write(s, d.rd, ExtendSource(s, d) & 0xFFFFu);
}
}  // namespace dpops
