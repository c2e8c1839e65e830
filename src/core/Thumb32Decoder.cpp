// 32-bit Thumb-2 decode.  Rows are written over hw1:hw2 (first halfword in the upper half), the
// order in which the architecture manual draws the encodings; an index on hw1 bits 12:4 and hw2
// bit 15 picks the few rows an instruction can match.  Within a bucket the first matching row
// wins, so special cases (compares with Rd = PC, moves with Rn = PC, hints) precede their group.
#include "core/Decoder.h"
#include "core/EncodingTable.h"
#include "platform/Edition.h"

using namespace encoding;

namespace {

// Fields as the encodings place them (bits of hw1:hw2).
constexpr uint32_t Rn(uint32_t i) { return Bits(i, 19, 16); }
// Fields are named for their usual operand, but the position is what counts: the same four bits
// serve other operands in some forms, as MulAcc and DspLong show.
constexpr uint32_t Rt(uint32_t i) { return Bits(i, 15, 12); }  // also Ra, RdLo
constexpr uint32_t Rd(uint32_t i) { return Bits(i, 11, 8); }   // also Rt2, RdHi
constexpr uint32_t Rm(uint32_t i) { return Bits(i, 3, 0); }
// Gathers i:imm3:imm8 into twelve bits. Only ModImm goes on to expand the result; PlainImm12 and
// Imm16 use it as a plain number.
constexpr uint32_t Imm12(uint32_t i) { return Bits(i, 26, 26) << 11 | Bits(i, 14, 12) << 8 | Bits(i, 7, 0); }
// imm3:imm2, the shift amount or the lsb of a bit field: imm3 = 1 and imm2 = 2 give 6.
constexpr uint32_t Imm5(uint32_t i) { return Bits(i, 14, 12) << 2 | Bits(i, 7, 6); }

void None(DECODEDINSTR&, uint32_t) {}
// Clears the old type first, since OR alone would mix two types.
void SetShiftType(DECODEDINSTR& d, uint32_t type) {
    d.flags = (d.flags & ~kShiftTypeMask) | (type & 3u) << kShiftTypeShift;
}
// Also drops kFlagShifted, so a caller that wants it has to pass it along with the form, as
// ExtendAdd does.
void SetForm(DECODEDINSTR& d, uint32_t form) { d.flags = (d.flags & ~(kFormMask | kFlagShifted)) | form; }

// Data processing, modified immediate: Rd, Rn, #const (its carry out in flags bit 13).
void ModImm(DECODEDINSTR& d, uint32_t i) {
    // Starts as the C flag, bit 29 of xpsr, and is read again after the expansion. In the
    // architecture a constant that is not rotated keeps the old C, so the incoming value matters.
    // BeginDecode must have run by now.
    uint32_t carry = d.xpsr >> 29 & 1u;
    d.op1 = ExpandModifiedImmediate(Imm12(i), carry);
    if (carry) d.flags |= kFlagImmCarry;
    // For MOV and MVN this field is 15, which is what selects their rows; op2 is then 15 but no
    // operand, since their form is register and immediate.
    d.op2 = Rn(i);
    d.rd = Rd(i);
}
void ModImmCompare(DECODEDINSTR& d, uint32_t i) {  // TST, TEQ, CMN, CMP: Rn, #const
    // The Rd field is 15 in these rows, which marks the compare. Rn takes its place in rd, so the
    // operands lie as in the 16-bit CMP with imm8. The rows have no S rule, so kFlagS is not set
    // from bit 20.
    ModImm(d, i);
    d.rd = Rn(i);
}

// Data processing, plain binary immediate.
void PlainImm12(DECODEDINSTR& d, uint32_t i) {
    // Range 0 to 4095, not expanded. For the two ADR rows op2 is 15, and the U flag of the row
    // alone tells adding from subtracting.
    d.op1 = Imm12(i);
    d.op2 = Rn(i);
    d.rd = Rd(i);
}
void Imm16(DECODEDINSTR& d, uint32_t i) {
    // imm4 goes above the twelve bits: F241 2334 has imm4 = 1 and Imm12 = 0x234, so op1 = 0x1234
    // with rd = 3. MOVW and MOVT share this; the opcode says which half is written.
    d.op1 = Bits(i, 19, 16) << 12 | Imm12(i);
    d.rd = Rd(i);
}
// The field holds the width less one, so op2 runs from 1 to 32. SBFX and UBFX use this as it is;
// BitInsert replaces op2.
void BitField(DECODEDINSTR& d, uint32_t i) {  // lsb, width from widthm1
    d.op1 = Imm5(i);
    d.op2 = Bits(i, 4, 0) + 1;
    d.op3 = Rn(i);
    d.rd = Rd(i);
}
// lsb, width from msb.  msb below lsb is unpredictable (and would make a width near 2^32).
void BitInsert(DECODEDINSTR& d, uint32_t i) {
    // Leaves lsb in op1, which the check needs; its op2 is wrong for this encoding and is replaced
    // at the end.
    BitField(d, i);
    uint32_t msb = Bits(i, 4, 0);
    if (msb < d.op1) {
        // Clears the operands so that no half-decoded values remain beside OP_UNPRE. The row's
        // opcode and display are already stored, so they are overwritten too.
        d.op1 = d.op2 = d.op3 = d.rd = 0;
        d.displayForm = DF_NONE;
        d.opcode = OP_UNPRE;
        return;
    }
    // Both ends count: lsb 8 and msb 15 give a width of 8. The check above keeps the unsigned
    // subtraction from wrapping.
    d.op2 = msb - d.op1 + 1;
}
// SSAT/USAT Rd, #sat, Rn{, shift}; with ASR #0 the halfword forms (edition 1: ASR #32).
template <bool Signed>
void Saturate(DECODEDINSTR& d, uint32_t i) {
    // Kept raw for now: for LSL it is the final amount, and the ASR path must still see a zero.
    d.op1 = Imm5(i);
    d.op2 = Bits(i, 4, 0) + 1;
    d.op3 = Rn(i);
    d.rd = Rd(i);
    // Bit 21 clear means LSL, where the raw amount already holds and 0 is no shift.
    if (!Bits(i, 21, 21)) return;
    d.flags |= kFlagShiftAsr;
    if (kEdition == 2 && d.op1 == 0) {
#if TAVRIK_EDITION == 2
        // A plain if is compiled in each edition, so the opcode names stand behind a preprocessor
        // test as well.
        d.opcode = Signed ? OP_SSAT16 : OP_USAT16;
#endif
        // The halfword forms have a four-bit field, so op1 is 1 to 16 when signed and 0 to 15 when
        // unsigned.
        d.op1 = Bits(i, 3, 0) + (Signed ? 1 : 0);
        // The operands move to the two-register layout: limit in op1, register in op2. The ASR
        // flag set above must go again, as these forms have no shift.
        d.op2 = Rn(i);
        d.flags &= ~kFlagShiftAsr;
        SetForm(d, kFormTwoReg);
        d.displayForm = DF_SAT16;
        return;
    }
    // In edition 2 the amount here is 1 to 31; in edition 1 a zero field can also arrive.
    d.op1 = DecodeShiftAmount(SHIFT_ASR, d.op1);
}

// Data processing, shifted register: Rd, Rn, Rm, shift.
void ShiftedReg(DECODEDINSTR& d, uint32_t i) {
    uint32_t type = Bits(i, 5, 4);
    SetShiftType(d, type);
    // The type is needed along with the field, because a zero amount means different things for
    // different types.
    d.op1 = DecodeShiftAmount(type, Imm5(i));
    d.op2 = Rm(i);
    d.op3 = Rn(i);
    d.rd = Rd(i);
}
// As with ModImmCompare, the Rd field is 15 and Rn is put in rd. The amount and Rm stay in op1 and
// op2.
void ShiftedCompare(DECODEDINSTR& d, uint32_t i) {
    ShiftedReg(d, i);
    d.rd = Rn(i);
}
// Its row demands a zero amount and LSL, so the amount in op1 carries nothing and gives way to the
// register. Any other shift of this group goes to the RRX, LSL, LSR, ASR or ROR rows.
void MovReg(DECODEDINSTR& d, uint32_t i) {
    ShiftedReg(d, i);
    d.op1 = Rm(i);
}
#if TAVRIK_EDITION == 2
// Bit 5 set with bit 4 clear in its row already reads as shift type ASR; the separate ASR flag is
// added on top. PKHBT uses ShiftedReg directly.
void Pkhtb(DECODEDINSTR& d, uint32_t i) {
    ShiftedReg(d, i);
    d.flags |= kFlagShiftAsr;
}
#endif

// Register operands: Rd, Rn, Rm.
void RdRnRm(DECODEDINSTR& d, uint32_t i) {
    d.op1 = Rm(i);
    d.op2 = Rn(i);
    d.rd = Rd(i);
}
// The architecture repeats Rm in bits 19:16 for these instructions; the copy in 3:0 is the one
// read.
void RdRm(DECODEDINSTR& d, uint32_t i) {
    d.op1 = Rm(i);
    d.rd = Rd(i);
}
// Rd, Rm{, ROR #rot}.  Edition 1 always shows the rotation.
void Extend(DECODEDINSTR& d, uint32_t i) {
    // The two-bit field counts bytes, so the rotation is 0, 8, 16 or 24.
    uint32_t rotation = Bits(i, 5, 4) * 8;
    d.rd = Rd(i);
    // The rows give no form flags, so each path sets form and display itself. Without rotation the
    // result looks like the 16-bit extend: Rm in op1 and no shift.
    if (kEdition == 2 && rotation == 0) {
        d.op1 = Rm(i);
        SetForm(d, kFormTwoReg);
        d.displayForm = DF_RD_RM;
        return;
    }
    // With a rotation op1 is the number and Rm moves to op2, so a reader of d must check the form
    // before taking op1 for a register.
    d.op1 = rotation;
    d.op2 = Rm(i);
    SetForm(d, kFormTwoRegImm);
    SetShiftType(d, SHIFT_ROR);
    d.displayForm = DF_RD_RM_SHIFT;
}
#if TAVRIK_EDITION == 2
// Rd, Rn, Rm{, ROR #rot}.
void ExtendAdd(DECODEDINSTR& d, uint32_t i) {
    uint32_t rotation = Bits(i, 5, 4) * 8;
    d.rd = Rd(i);
    // Without rotation there are three operands, laid out by RdRnRm; otherwise Rn moves to op3 to
    // make room for the amount.
    if (rotation == 0) {
        RdRnRm(d, i);
        SetForm(d, kFormThreeReg);
        d.displayForm = DF_RD_RN_RM;
        return;
    }
    d.op1 = rotation;
    d.op2 = Rm(i);
    d.op3 = Rn(i);
    // kFlagShifted goes in with the form because SetForm clears it.
    SetForm(d, kFormTwoRegImm | kFlagShifted);
    SetShiftType(d, SHIFT_ROR);
    d.displayForm = DF_RD_RN_RM_SHIFT;
}
#endif
// Ra, the accumulator, lies at 15:12 and goes to op1. With Ra = 15 the multiplies without
// accumulate match first, so those rows must stay ahead of the MulAcc rows.
void MulAcc(DECODEDINSTR& d, uint32_t i) {  // Rd, Rn, Rm, Ra
    d.op1 = Rt(i);
    d.op2 = Rm(i);
    d.op3 = Rn(i);
    d.rd = Rd(i);
}
// rd holds the field at 11:8, the high half of the result, and op3 the low half. SDIV and UDIV
// share this: there rd is the quotient, op2 the dividend, op1 the divisor, and op3 is not part of
// their form.
void MulLong(DECODEDINSTR& d, uint32_t i) {  // RdLo, RdHi, Rn, Rm
    d.op1 = Rm(i);
    d.op2 = Rn(i);
    d.op3 = Rt(i);
    d.rd = Rd(i);
}
#if TAVRIK_EDITION == 2
// The reverse of MulLong for the two result registers: the low half in rd and the high half in
// op3. Code that reads d must go by the opcode, and the two functions can't be merged without
// changing that code.
void DspLong(DECODEDINSTR& d, uint32_t i) {  // RdLo, RdHi, Rn, Rm as the DSP forms hold them
    d.op1 = Rm(i);
    d.op2 = Rn(i);
    d.op3 = Rd(i);
    d.rd = Rt(i);
}
#endif

// Load/store single.  A load of PC from the byte and halfword positions is a hint instead.
template <uint32_t Hint>
void AsHint(DECODEDINSTR& d, uint32_t display) {
    // Reads rd, so callers must store Rt before calling. A Hint of 0 switches the test off for
    // stores and word loads, where a load of PC is a real branch.
    if (Hint == 0 || d.rd != 15) return;
    d.opcode = Hint;
    // Undoes the wide mark that some of these rows set, as for LDRB with register offset.
    d.wide = 0;
    // A NOP shows no operands. The operands themselves stay in d.
    d.displayForm = Hint == OP_NOP ? DF_NONE : display;
}
template <uint32_t Hint>
void LoadLiteral(DECODEDINSTR& d, uint32_t i) {
    // The offset is 0 to 4095 and bit 23 gives its direction, so the rows set P but leave U to
    // this function. They must come before the imm12 rows, which would otherwise take the adding
    // case with Rn = 15 as an ordinary base.
    d.op1 = Bits(i, 11, 0);
    d.op2 = 15;
    d.rd = Rt(i);
    if (Bits(i, 23, 23)) d.flags |= kFlagU;
    AsHint<Hint>(d, DF_PRELOAD);
}
template <uint32_t Hint>
void LdStImm12(DECODEDINSTR& d, uint32_t i) {
    // This offset can only be added, so U and P come from the row. For a negative offset the
    // encoding has the imm8 form.
    d.op1 = Bits(i, 11, 0);
    d.op2 = Rn(i);
    d.rd = Rt(i);
    AsHint<Hint>(d, DF_PRELOAD);
}
// imm8 with P, U, W in hw2 bits 10:8.
template <uint32_t Hint>
void LdStImm8(DECODEDINSTR& d, uint32_t i) {
    // An offset of 0 to 255, unscaled; the sign is in U. F851 0B04 has P = 0, U = 1, W = 1 and
    // gives op1 = 4, op2 = 1, rd = 0, LDR r0, [r1], #4.
    d.op1 = Bits(i, 7, 0);
    d.op2 = Rn(i);
    d.rd = Rt(i);
    bool p = Bits(i, 10, 10), w = Bits(i, 8, 8);
    d.flags |= (p ? kFlagP : 0) | (Bits(i, 9, 9) ? kFlagU : 0) | (w ? kFlagW : 0);
    // P clear means post-indexed, and W must then be set, since the undefined row above has taken
    // P = W = 0. The display in the row is only a placeholder that this line replaces.
    d.displayForm = !p ? DF_RT_POST : w ? DF_RT_PRE_WB : DF_RT_PRE;
    // With P set, W clear and U set the encoding is the unprivileged one, whose rows come first.
    // Indexed loads that write the base back stay loads even when Rt is 15.
    if (p && !w && !Bits(i, 9, 9)) AsHint<Hint>(d, DF_PRELOAD);  // only [Rn, #-imm8] is a hint
}
// U and P come from the row, as bits 10:8 are fixed here. There is no hint check, unlike in
// LdStImm8.
void LdStUnprivileged(DECODEDINSTR& d, uint32_t i) {
    d.op1 = Bits(i, 7, 0);
    d.op2 = Rn(i);
    d.rd = Rt(i);
}
template <uint32_t Hint>
void LdStRegister(DECODEDINSTR& d, uint32_t i) {  // Rt, [Rn, Rm, LSL #imm2]
    // The shift is 0 to 3. Rm and Rn sit in op2 and op3, not in op1 and op2 as in the 16-bit
    // register form, because the amount takes op1.
    d.op1 = Bits(i, 5, 4);
    d.op2 = Rm(i);
    d.op3 = Rn(i);
    d.rd = Rt(i);
    AsHint<Hint>(d, DF_MEM_REG);
}

// Load/store multiple: Rn{!}, list (SP is never in the list).
void RegisterList(DECODEDINSTR& d, uint32_t i) {
    // Bit 15 for PC and bit 14 for LR keep their places, so op1 is a mask by register number, as
    // in the 16-bit PUSH and POP.
    d.op1 = Bits(i, 15, 0) & ~(1u << 13);
    d.rd = Rn(i);
    // Write-back follows the bit alone; the list isn't checked for the base, as the 16-bit LdmList
    // does. PUSH and POP have the bit set in their row values, so W is set for them.
    if (Bits(i, 21, 21)) d.flags |= kFlagW;
}

// Load/store exclusive, dual, table branch.
void Strex(DECODEDINSTR& d, uint32_t i) {  // Rd, Rt, [Rn, #imm8*4]
    d.op1 = Bits(i, 7, 0) * 4;
    d.op2 = Rn(i);
    d.op3 = Rt(i);
    d.rd = Rd(i);
}
void Ldrex(DECODEDINSTR& d, uint32_t i) {  // Rt, [Rn, #imm8*4]
    // Reuses the offset and base, then puts the loaded register in rd; op3 keeps a copy of it that
    // its form does not use.
    Strex(d, i);
    d.rd = Rt(i);
}
// These forms have no offset and hold the status register at 3:0 instead of 11:8, so Strex can't
// serve them. The base moves to op1.
void StrexByte(DECODEDINSTR& d, uint32_t i) {  // Rd, Rt, [Rn]
    d.op1 = Rn(i);
    d.op2 = Rt(i);
    d.rd = Rm(i);
}
void LdrexByte(DECODEDINSTR& d, uint32_t i) {  // Rt, [Rn]
    d.op1 = Rn(i);
    d.rd = Rt(i);
}
// Nothing is written by a table branch, so rd just repeats the base; op1 is the index register.
void TableBranch(DECODEDINSTR& d, uint32_t i) {  // [Rn, Rm]
    d.op1 = Rm(i);
    d.op2 = Rn(i);
    d.rd = Rn(i);
}
// E9D1 2302 gives op1 = 8, op2 = 1, op3 = 3, rd = 2 with P and U set, LDRD r2, r3, [r1, #8]. P = W
// = 0 does not get here: the exclusive and table branch rows, with the undefined row after them,
// cover that space and must stay first.
void Dual(DECODEDINSTR& d, uint32_t i) {  // Rt, Rt2, [Rn, #+-imm8*4] with P, U, W in hw1 8, 7, 5
    d.op1 = Bits(i, 7, 0) * 4;
    d.op2 = Rn(i);
    d.op3 = Rd(i);
    d.rd = Rt(i);
    bool p = Bits(i, 24, 24), w = Bits(i, 21, 21);
    d.flags |= (p ? kFlagP : 0) | (Bits(i, 23, 23) ? kFlagU : 0) | (w ? kFlagW : 0);
    // P clear implies W set for the reason above, so post-indexed needs no second test.
    d.displayForm = !p ? DF_DUAL_POST : w ? DF_DUAL_PRE_WB : DF_DUAL_PRE;
}

// Branches and miscellaneous control.
void BranchT4(DECODEDINSTR& d, uint32_t i) {  // S:I1:I2:imm10:imm11:'0', In = NOT(Jn XOR S)
    uint32_t s = Bits(i, 26, 26);
    // J1 and J2 are stored inverted against the sign, so short branches have both set. F7FF FFFE
    // has S = J1 = J2 = 1, so I1 = I2 = 1, and the offset becomes 0x1FFFFFC, which is -4 in 25
    // bits. The reach is about 16 MB each way.
    uint32_t i1 = ~(Bits(i, 13, 13) ^ s) & 1u, i2 = ~(Bits(i, 11, 11) ^ s) & 1u;
    d.op1 = SignExtend(s << 24 | i1 << 23 | i2 << 22 | Bits(i, 25, 16) << 12 | Bits(i, 10, 0) << 1, 25);
}
// Unlike BranchT4, J1 and J2 are used as they are, and J2 lands above J1. With 21 bits the reach
// is about 1 MB each way.
void BranchT3(DECODEDINSTR& d, uint32_t i) {  // S:J2:J1:imm6:imm11:'0', cond in hw1 9:6
    d.op1 = SignExtend(Bits(i, 26, 26) << 20 | Bits(i, 11, 11) << 19 | Bits(i, 13, 13) << 18 |
                           Bits(i, 21, 16) << 12 | Bits(i, 10, 0) << 1,
                       21);
    // The branch carries its own condition, which replaces the one in the flags. Conditions 14 and
    // 15 are not branches: their encodings belong to the control rows and the undefined row before
    // this one.
    d.flags = (d.flags & ~kCondMask) | Bits(i, 25, 22) << kCondShift;
}
// rd is the number of the special register here, not of a core register; Mrs has the two the other
// way round.
void Msr(DECODEDINSTR& d, uint32_t i) {  // SYSm, Rn
    d.op1 = Rn(i);
    d.rd = Bits(i, 7, 0);
}
void Mrs(DECODEDINSTR& d, uint32_t i) {  // Rd, SYSm
    d.op1 = Bits(i, 7, 0);
    d.rd = Rd(i);
}
// The low four bits only, for the barriers and DBG. The display of those rows shows no operands,
// so op1 is the one place the option is kept.
void Option(DECODEDINSTR& d, uint32_t i) { d.op1 = Bits(i, 3, 0); }

constexpr uint32_t F4 = kFormTwoReg, F5 = kFormThreeReg, F8 = kFormRegImm, F9 = kFormTwoRegImm;
constexpr uint32_t SH = kFlagShifted, U = kFlagU, P = kFlagP;
// S is a rule, not a flag: it says that bit 20 of this row is the set-flags bit. WD marks rows
// that start out with d.wide set.
constexpr uint8_t S = kSBit20, WD = kWide, NA = kNoAdvance;

// clang-format off
const Encoding kThumb32[] = {
    // mask        value       opcode       operands              flags        display            rules
    // A 16-bit halfword (0xE000-0xE7FF), not the first half of anything
    {0xF8000000, 0xE0000000, OP_UNDEF,   None,                 0,           DF_NONE,           NA},
    // Coprocessor space
    {0xEC000000, 0xEC000000, OP_UNDEF,   None,                 0,           DF_NONE,           NA},

    // Data processing, modified immediate: 11110 i 0 op S Rn | 0 imm3 Rd imm8
    {0xFBF08F00, 0xF0100F00, OP_TST,     ModImmCompare,        F8,          DF_RD_IMM,         0},
    {0xFBE08000, 0xF0000000, OP_AND,     ModImm,               F9,          DF_RD_RN_IMM,      S},
    {0xFBE08000, 0xF0200000, OP_BIC,     ModImm,               F9,          DF_RD_RN_IMM,      S},
    {0xFBEF8000, 0xF04F0000, OP_MOV,     ModImm,               F8,          DF_RD_IMM,         S | WD},
    {0xFBE08000, 0xF0400000, OP_ORR,     ModImm,               F9,          DF_RD_RN_IMM,      S},
    {0xFBEF8000, 0xF06F0000, OP_MVN,     ModImm,               F8,          DF_RD_IMM,         S},
    {0xFBE08000, 0xF0600000, OP_ORN,     ModImm,               F9,          DF_RD_RN_IMM,      S},
    {0xFBF08F00, 0xF0900F00, OP_TEQ,     ModImmCompare,        F8,          DF_RD_IMM,         0},
    {0xFBE08000, 0xF0800000, OP_EOR,     ModImm,               F9,          DF_RD_RN_IMM,      S},
    {0xFBF08F00, 0xF1100F00, OP_CMN,     ModImmCompare,        F8,          DF_RD_IMM,         0},
    {0xFBE08000, 0xF1000000, OP_ADD,     ModImm,               F9,          DF_RD_RN_IMM,      S | WD},
    {0xFBED8000, 0xF14D0000, OP_UNDEF,   None,                 0,           DF_NONE,           0},  // ADC Rn = SP/PC
    {0xFBE08D00, 0xF1400D00, OP_UNDEF,   None,                 0,           DF_NONE,           0},  // ADC Rd = SP/PC
    {0xFBE08000, 0xF1400000, OP_ADC,     ModImm,               F9,          DF_RD_RN_IMM,      S},
    {0xFBE08000, 0xF1600000, OP_SBC,     ModImm,               F9,          DF_RD_RN_IMM,      S},
    {0xFBF08F00, 0xF1B00F00, OP_CMP,     ModImmCompare,        F8,          DF_RD_IMM,         0},
    {0xFBE08000, 0xF1A00000, OP_SUB,     ModImm,               F9,          DF_RD_RN_IMM,      S | WD},
    {0xFBE08000, 0xF1C00000, OP_RSB,     ModImm,               F9,          DF_RD_RN_IMM,      S | WD},

    // Data processing, plain binary immediate: 11110 i 1 op Rn | 0 imm3 Rd imm8
    {0xFBFF8000, 0xF20F0000, OP_ADR,     PlainImm12,           F8 | U,      DF_RD_LABEL,       WD},  // ADDW Rd, PC
    {0xFBF08000, 0xF2000000, OP_ADDW,    PlainImm12,           F9,          DF_RD_RN_IMM,      0},
    {0xFBF08000, 0xF2400000, OP_MOVW,    Imm16,                F8,          DF_RD_IMM,         0},
    {0xFBFF8000, 0xF2AF0000, OP_ADR,     PlainImm12,           F8,          DF_RD_LABEL,       WD},  // SUBW Rd, PC
    {0xFBF08000, 0xF2A00000, OP_SUBW,    PlainImm12,           F9,          DF_RD_RN_IMM,      0},
    {0xFBF08000, 0xF2C00000, OP_MOVT,    Imm16,                F8,          DF_RD_IMM,         0},
    // saturate and bit field: (0) bits hw1 10 and hw2 5 set are unpredictable
    {0xFF008000, 0xF7000000, OP_UNPRE,   None,                 0,           DF_NONE,           0},
    {0xFB008020, 0xF3000020, OP_UNPRE,   None,                 0,           DF_NONE,           0},
    {0xFB108000, 0xF3100000, OP_UNDEF,   None,                 0,           DF_NONE,           0},
    {0xFBD08000, 0xF3000000, OP_SSAT,    Saturate<true>,       0,           DF_SAT,            0},
    {0xFBF08000, 0xF3400000, OP_SBFX,    BitField,             0,           DF_BITFIELD,       0},
    {0xFBFF8000, 0xF36F0000, OP_BFC,     BitInsert,            0,           DF_BFC,            0},
    {0xFBF08000, 0xF3600000, OP_BFI,     BitInsert,            0,           DF_BITFIELD,       0},
    {0xFBD08000, 0xF3800000, OP_USAT,    Saturate<false>,      0,           DF_SAT,            0},
    {0xFBF08000, 0xF3C00000, OP_UBFX,    BitField,             0,           DF_BITFIELD,       0},

    // Branches and miscellaneous control: 11110 S op | 1 op1 J1 op1 J2 ...
    {0xF800D000, 0xF000C000, OP_UNDEF,   None,                 0,           DF_NONE,           0},  // BLX imm
    {0xF800D000, 0xF0009000, OP_B,       BranchT4,             F8,          DF_BRANCH,         WD},
    {0xF800D000, 0xF000D000, OP_BL,      BranchT4,             F8,          DF_BRANCH,         0},
    {0xFFF0D000, 0xF3808000, OP_MSR,     Msr,                  0,           DF_MSR,            0},
    {0xFFFFFFFF, 0xF3AF8000, OP_NOP,     None,                 0,           DF_NONE,           WD},
    {0xFFFFFFFF, 0xF3AF8001, OP_YIELD,   None,                 0,           DF_NONE,           WD},
    {0xFFFFFFFF, 0xF3AF8002, OP_WFE,     None,                 0,           DF_NONE,           WD},
    {0xFFFFFFFF, 0xF3AF8003, OP_WFI,     None,                 0,           DF_NONE,           WD},
    {0xFFFFFFFF, 0xF3AF8004, OP_SEV,     None,                 0,           DF_NONE,           WD},
    {0xFFF0D7F0, 0xF3A080F0, OP_DBG,     Option,               0,           DF_NONE,           0},
    {0xFFFFFFFF, 0xF3BF8F2F, OP_CLREX,   None,                 0,           DF_NONE,           0},
    {0xFFFFFFF0, 0xF3BF8F40, OP_DSB,     Option,               0,           DF_NONE,           0},
    {0xFFFFFFF0, 0xF3BF8F50, OP_DMB,     Option,               0,           DF_NONE,           0},
    {0xFFFFFFF0, 0xF3BF8F60, OP_ISB,     Option,               0,           DF_NONE,           0},
    {0xFFF0D000, 0xF3E08000, OP_MRS,     Mrs,                  0,           DF_MRS,            0},
    {0xFB80D000, 0xF3808000, OP_UNDEF,   None,                 0,           DF_NONE,           0},  // other op = x111xxx
    {0xF800D000, 0xF0008000, OP_B,       BranchT3,             F8,          DF_BRANCH,         WD | NA},

    // Load/store single: 1111100 S U size L Rn | Rt ...
    {0xFE1F0000, 0xF80F0000, OP_UNDEF,   None,                 0,           DF_NONE,           0},  // store to [PC]
    {0xFF700000, 0xF8700000, OP_UNPRE,   None,                 0,           DF_NONE,           0},  // load, size 3
    {0xFF7F0000, 0xF81F0000, OP_LDRB,    LoadLiteral<OP_PLD>,  F9 | P,      DF_RT_RN_SIMM,     0},
    {0xFF7F0000, 0xF83F0000, OP_LDRH,    LoadLiteral<OP_NOP>,  F9 | P,      DF_RT_RN_SIMM,     0},
    {0xFF7F0000, 0xF85F0000, OP_LDR,     LoadLiteral<0>,       F9 | P,      DF_RT_RN_SIMM,     0},
    {0xFF7F0000, 0xF91F0000, OP_LDRSB,   LoadLiteral<OP_PLI>,  F9 | P,      DF_RT_RN_SIMM,     0},
    {0xFF7F0000, 0xF93F0000, OP_LDRSH,   LoadLiteral<OP_NOP>,  F9 | P,      DF_RT_RN_SIMM,     0},
    // imm12
    {0xFFF00000, 0xF8800000, OP_STRB,    LdStImm12<0>,         F9 | U | P,  DF_RT_RN_SIMM,     WD},
    {0xFFF00000, 0xF8A00000, OP_STRH,    LdStImm12<0>,         F9 | U | P,  DF_RT_RN_SIMM,     WD},
    {0xFFF00000, 0xF8C00000, OP_STR,     LdStImm12<0>,         F9 | U | P,  DF_RT_RN_SIMM,     WD},
    {0xFFF00000, 0xF8900000, OP_LDRB,    LdStImm12<OP_PLD>,    F9 | U | P,  DF_RT_RN_SIMM,     0},
    {0xFFF00000, 0xF8B00000, OP_LDRH,    LdStImm12<OP_NOP>,    F9 | U | P,  DF_RT_RN_SIMM,     0},
    {0xFFF00000, 0xF8D00000, OP_LDR,     LdStImm12<0>,         F9 | U | P,  DF_RT_RN_SIMM,     WD},
    {0xFFF00000, 0xF9900000, OP_LDRSB,   LdStImm12<OP_PLI>,    F9 | U | P,  DF_RT_RN_SIMM,     0},
    {0xFFF00000, 0xF9B00000, OP_LDRSH,   LdStImm12<OP_NOP>,    F9 | U | P,  DF_RT_RN_SIMM,     0},
    // unprivileged: hw2 1110 imm8
    {0xFFF00F00, 0xF8000E00, OP_STRBT,   LdStUnprivileged,     F9 | U | P,  DF_RT_RN_IMM,      0},
    {0xFFF00F00, 0xF8200E00, OP_STRHT,   LdStUnprivileged,     F9 | U | P,  DF_RT_RN_IMM,      0},
    {0xFFF00F00, 0xF8400E00, OP_STRT,    LdStUnprivileged,     F9 | U | P,  DF_RT_RN_IMM,      0},
    {0xFFF00F00, 0xF8100E00, OP_LDRBT,   LdStUnprivileged,     F9 | U | P,  DF_RT_RN_IMM,      0},
    {0xFFF00F00, 0xF8300E00, OP_LDRHT,   LdStUnprivileged,     F9 | U | P,  DF_RT_RN_IMM,      0},
    {0xFFF00F00, 0xF8500E00, OP_LDRT,    LdStUnprivileged,     F9 | U | P,  DF_RT_RN_IMM,      0},
    {0xFFF00F00, 0xF9100E00, OP_LDRSBT,  LdStUnprivileged,     F9 | U | P,  DF_RT_RN_IMM,      0},
    {0xFFF00F00, 0xF9300E00, OP_LDRSHT,  LdStUnprivileged,     F9 | U | P,  DF_RT_RN_IMM,      0},
    // imm8 with P, U, W (P = W = 0 is undefined)
    {0xFE800D00, 0xF8000800, OP_UNDEF,   None,                 0,           DF_NONE,           0},
    {0xFFF00800, 0xF8000800, OP_STRB,    LdStImm8<0>,          F9,          DF_RT_PRE,         0},
    {0xFFF00800, 0xF8200800, OP_STRH,    LdStImm8<0>,          F9,          DF_RT_PRE,         0},
    {0xFFF00800, 0xF8400800, OP_STR,     LdStImm8<0>,          F9,          DF_RT_PRE,         0},
    {0xFFF00800, 0xF8100800, OP_LDRB,    LdStImm8<OP_PLD>,     F9,          DF_RT_PRE,         0},
    {0xFFF00800, 0xF8300800, OP_LDRH,    LdStImm8<OP_NOP>,     F9,          DF_RT_PRE,         0},
    {0xFFF00800, 0xF8500800, OP_LDR,     LdStImm8<0>,          F9,          DF_RT_PRE,         0},
    {0xFFF00800, 0xF9100800, OP_LDRSB,   LdStImm8<OP_PLI>,     F9,          DF_RT_PRE,         0},
    {0xFFF00800, 0xF9300800, OP_LDRSH,   LdStImm8<OP_NOP>,     F9,          DF_RT_PRE,         0},
    // register offset: hw2 Rt 000000 imm2 Rm
    {0xFFF00FC0, 0xF8000000, OP_STRB,    LdStRegister<0>,      F9 | SH,     DF_RT_RN_RM_LSL,   WD},
    {0xFFF00FC0, 0xF8200000, OP_STRH,    LdStRegister<0>,      F9 | SH,     DF_RT_RN_RM_LSL,   WD},
    {0xFFF00FC0, 0xF8400000, OP_STR,     LdStRegister<0>,      F9 | SH,     DF_RT_RN_RM_LSL,   WD},
    {0xFFF00FC0, 0xF8100000, OP_LDRB,    LdStRegister<OP_PLD>, F9 | SH,     DF_RT_RN_RM_LSL,   WD},
    {0xFFF00FC0, 0xF8300000, OP_LDRH,    LdStRegister<OP_NOP>, F9 | SH,     DF_RT_RN_RM_LSL,   WD},
    {0xFFF00FC0, 0xF8500000, OP_LDR,     LdStRegister<0>,      F9 | SH,     DF_RT_RN_RM_LSL,   WD},
    {0xFFF00FC0, 0xF9100000, OP_LDRSB,   LdStRegister<OP_PLI>, F9 | SH,     DF_RT_RN_RM_LSL,   WD},
    {0xFFF00FC0, 0xF9300000, OP_LDRSH,   LdStRegister<OP_NOP>, F9 | SH,     DF_RT_RN_RM_LSL,   WD},

    // Load/store multiple: 1110100 op 0 W L Rn | list
    {0xFFFF0000, 0xE8BD0000, OP_POP,     RegisterList,         P,           DF_REGLIST,        WD},
    {0xFFD00000, 0xE8800000, OP_STMIA,   RegisterList,         P,           DF_RN_REGLIST,     WD},
    {0xFFD00000, 0xE8900000, OP_LDMIA,   RegisterList,         P,           DF_RN_REGLIST,     WD},
    {0xFFD08000, 0xE9008000, OP_UNDEF,   None,                 0,           DF_NONE,           0},  // STMDB with PC
    {0xFFFF0000, 0xE92D0000, OP_PUSH,    RegisterList,         P,           DF_REGLIST,        WD},
    {0xFFD00000, 0xE9000000, OP_STMDB,   RegisterList,         P,           DF_RN_REGLIST,     0},
    {0xFFD00000, 0xE9100000, OP_LDMDB,   RegisterList,         P,           DF_RN_REGLIST,     0},

    // Load/store exclusive, dual, table branch: 1110100 P U 1 W L Rn
    {0xFFF00000, 0xE8400000, OP_STREX,   Strex,                F9 | SH,     DF_STREX,          0},
    {0xFFF00000, 0xE8500000, OP_LDREX,   Ldrex,                F9,          DF_RT_RN_IMM,      0},
    {0xFFF000F0, 0xE8C00040, OP_STREXB,  StrexByte,            0,           DF_STREX_BH,       0},
    {0xFFF000F0, 0xE8C00050, OP_STREXH,  StrexByte,            0,           DF_STREX_BH,       0},
    {0xFFF000F0, 0xE8D00000, OP_TBB,     TableBranch,          0,           DF_TBB,            0},
    {0xFFF000F0, 0xE8D00010, OP_TBH,     TableBranch,          0,           DF_TBH,            0},
    {0xFFF000F0, 0xE8D00040, OP_LDREXB,  LdrexByte,            0,           DF_LDREX_BH,       0},
    {0xFFF000F0, 0xE8D00050, OP_LDREXH,  LdrexByte,            0,           DF_LDREX_BH,       0},
    {0xFFE00000, 0xE8C00000, OP_UNDEF,   TableBranch,          0,           DF_TBH,            0},
    {0xFE500000, 0xE8400000, OP_STRD,    Dual,                 F9 | SH,     DF_DUAL_PRE,       0},
    {0xFE500000, 0xE8500000, OP_LDRD,    Dual,                 F9 | SH,     DF_DUAL_PRE,       0},

    // Data processing, shifted register: 1110101 op S Rn | (0) imm3 Rd imm2 type Rm
    {0xFFF00F00, 0xEA100F00, OP_TST,     ShiftedCompare,       F9,          DF_RD_RM_SHIFT,    WD},
    {0xFFE00000, 0xEA000000, OP_AND,     ShiftedReg,           F9 | SH,     DF_RD_RN_RM_SHIFT, S | WD},
    {0xFFE00000, 0xEA200000, OP_BIC,     ShiftedReg,           F9 | SH,     DF_RD_RN_RM_SHIFT, S | WD},
    {0xFFEF70F0, 0xEA4F0000, OP_MOV,     MovReg,               F5 | SH,     DF_RD_RM,          S | WD},
    {0xFFEF70F0, 0xEA4F0030, OP_RRX,     ShiftedReg,           F9,          DF_RD_RN_IMM,      S | WD},
    {0xFFEF0030, 0xEA4F0000, OP_LSL,     ShiftedReg,           F9,          DF_RD_RN_IMM,      S | WD},
    {0xFFEF0030, 0xEA4F0010, OP_LSR,     ShiftedReg,           F9,          DF_RD_RN_IMM,      S | WD},
    {0xFFEF0030, 0xEA4F0020, OP_ASR,     ShiftedReg,           F9,          DF_RD_RN_IMM,      S | WD},
    {0xFFEF0030, 0xEA4F0030, OP_ROR,     ShiftedReg,           F9,          DF_RD_RN_IMM,      S | WD},
    {0xFFE00000, 0xEA400000, OP_ORR,     ShiftedReg,           F9 | SH,     DF_RD_RN_RM_SHIFT, S | WD},
    {0xFFEF0000, 0xEA6F0000, OP_MVN,     ShiftedReg,           F9,          DF_RD_RM_SHIFT,    S | WD},
    {0xFFE00000, 0xEA600000, OP_ORN,     ShiftedReg,           F9 | SH,     DF_RD_RN_RM_SHIFT, S},
    {0xFFF00F00, 0xEA900F00, OP_TEQ,     ShiftedCompare,       F9,          DF_RD_RM_SHIFT,    0},
    {0xFFE00000, 0xEA800000, OP_EOR,     ShiftedReg,           F9 | SH,     DF_RD_RN_RM_SHIFT, S | WD},
#if TAVRIK_EDITION == 2
    {0xFFF00030, 0xEAC00020, OP_PKHTB,   Pkhtb,                F9 | SH,     DF_RD_RN_RM_SHIFT, 0},
    {0xFFF00030, 0xEAC00000, OP_PKHBT,   ShiftedReg,           F9 | SH,     DF_RD_RN_RM_SHIFT, 0},
#endif
    {0xFFF00F00, 0xEB100F00, OP_CMN,     ShiftedCompare,       F9,          DF_RD_RM_SHIFT,    WD},
    {0xFFE00000, 0xEB000000, OP_ADD,     ShiftedReg,           F9 | SH,     DF_RD_RN_RM_SHIFT, S | WD},
    {0xFFE00000, 0xEB400000, OP_ADC,     ShiftedReg,           F9 | SH,     DF_RD_RN_RM_SHIFT, S | WD},
    {0xFFE00000, 0xEB600000, OP_SBC,     ShiftedReg,           F9 | SH,     DF_RD_RN_RM_SHIFT, S | WD},
    {0xFFF00F00, 0xEBB00F00, OP_CMP,     ShiftedCompare,       F9,          DF_RD_RM_SHIFT,    WD},
    {0xFFE00000, 0xEBA00000, OP_SUB,     ShiftedReg,           F9 | SH,     DF_RD_RN_RM_SHIFT, S | WD},
    {0xFFE00000, 0xEBC00000, OP_RSB,     ShiftedReg,           F9 | SH,     DF_RD_RN_RM_SHIFT, S | WD},

    // Data processing, register: 11111010 op1 Rn | 1111 Rd op2 Rm
    // shift by register: op1 0 type S, op2 0000
    {0xFFE0F0F0, 0xFA00F000, OP_LSL,     RdRnRm,               F5,          DF_RD_RN_RM,       S | WD},
    {0xFFE0F0F0, 0xFA20F000, OP_LSR,     RdRnRm,               F5,          DF_RD_RN_RM,       S | WD},
    {0xFFE0F0F0, 0xFA40F000, OP_ASR,     RdRnRm,               F5,          DF_RD_RN_RM,       S | WD},
    {0xFFE0F0F0, 0xFA60F000, OP_ROR,     RdRnRm,               F5,          DF_RD_RN_RM,       S | WD},
    // extend (Rn = PC) and extend-and-add: op1 0xxx, op2 1 (0) rotate
    {0xFFFFF080, 0xFA0FF080, OP_SXTH,    Extend,               0,           DF_RD_RM,          0},
    {0xFFFFF080, 0xFA1FF080, OP_UXTH,    Extend,               0,           DF_RD_RM,          0},
    {0xFFFFF080, 0xFA4FF080, OP_SXTB,    Extend,               0,           DF_RD_RM,          0},
    {0xFFFFF080, 0xFA5FF080, OP_UXTB,    Extend,               0,           DF_RD_RM,          0},
#if TAVRIK_EDITION == 2
    {0xFFFFF080, 0xFA2FF080, OP_SXTB16,  Extend,               0,           DF_RD_RM,          0},
    {0xFFFFF080, 0xFA3FF080, OP_UXTB16,  Extend,               0,           DF_RD_RM,          0},
    {0xFFF0F0C0, 0xFA00F080, OP_SXTAH,   ExtendAdd,            0,           DF_RD_RN_RM,       0},
    {0xFFF0F0C0, 0xFA10F080, OP_UXTAH,   ExtendAdd,            0,           DF_RD_RN_RM,       0},
    {0xFFF0F0C0, 0xFA20F080, OP_SXTAB16, ExtendAdd,            0,           DF_RD_RN_RM,       0},
    {0xFFF0F0C0, 0xFA30F080, OP_UXTAB16, ExtendAdd,            0,           DF_RD_RN_RM,       0},
    {0xFFF0F0C0, 0xFA40F080, OP_SXTAB,   ExtendAdd,            0,           DF_RD_RN_RM,       0},
    {0xFFF0F0C0, 0xFA50F080, OP_UXTAB,   ExtendAdd,            0,           DF_RD_RN_RM,       0},
    // parallel add and subtract: op1 1 op, op2 0 U H Q (no QSAX)
#define PARALLEL(op, s, q, sh, u, uq, uh)                                                           \
    {0xFFF0F0F0, 0xFA80F000 | (op) << 20, s,   RdRnRm,  F5, DF_RD_RN_RM, 0},                       \
    {0xFFF0F0F0, 0xFA80F010 | (op) << 20, q,   RdRnRm,  F5, DF_RD_RN_RM, 0},                       \
    {0xFFF0F0F0, 0xFA80F020 | (op) << 20, sh,  RdRnRm,  F5, DF_RD_RN_RM, 0},                       \
    {0xFFF0F0F0, 0xFA80F040 | (op) << 20, u,   RdRnRm,  F5, DF_RD_RN_RM, 0},                       \
    {0xFFF0F0F0, 0xFA80F050 | (op) << 20, uq,  RdRnRm,  F5, DF_RD_RN_RM, 0},                       \
    {0xFFF0F0F0, 0xFA80F060 | (op) << 20, uh,  RdRnRm,  F5, DF_RD_RN_RM, 0},
    PARALLEL(0, OP_SADD8,  OP_QADD8,  OP_SHADD8,  OP_UADD8,  OP_UQADD8,  OP_UHADD8)
    PARALLEL(1, OP_SADD16, OP_QADD16, OP_SHADD16, OP_UADD16, OP_UQADD16, OP_UHADD16)
    PARALLEL(2, OP_SASX,   OP_QASX,   OP_SHASX,   OP_UASX,   OP_UQASX,   OP_UHASX)
    PARALLEL(4, OP_SSUB8,  OP_QSUB8,  OP_SHSUB8,  OP_USUB8,  OP_UQSUB8,  OP_UHSUB8)
    PARALLEL(5, OP_SSUB16, OP_QSUB16, OP_SHSUB16, OP_USUB16, OP_UQSUB16, OP_UHSUB16)
    {0xFFF0F0F0, 0xFAE0F000, OP_SSAX,    RdRnRm,               F5,          DF_RD_RN_RM,       0},
    {0xFFF0F0F0, 0xFAE0F020, OP_SHSAX,   RdRnRm,               F5,          DF_RD_RN_RM,       0},
    {0xFFF0F0F0, 0xFAE0F040, OP_USAX,    RdRnRm,               F5,          DF_RD_RN_RM,       0},
    {0xFFF0F0F0, 0xFAE0F050, OP_UQSAX,   RdRnRm,               F5,          DF_RD_RN_RM,       0},
    {0xFFF0F0F0, 0xFAE0F060, OP_UHSAX,   RdRnRm,               F5,          DF_RD_RN_RM,       0},
#undef PARALLEL
    // saturating add/subtract and select: op1 10xx, op2 10xx
    {0xFFF0F0F0, 0xFA80F080, OP_QADD,    RdRnRm,               F5,          DF_RD_RN_RM,       0},
    {0xFFF0F0F0, 0xFA80F090, OP_QDADD,   RdRnRm,               F5,          DF_RD_RN_RM,       0},
    {0xFFF0F0F0, 0xFA80F0A0, OP_QSUB,    RdRnRm,               F5,          DF_RD_RN_RM,       0},
    {0xFFF0F0F0, 0xFA80F0B0, OP_QDSUB,   RdRnRm,               F5,          DF_RD_RN_RM,       0},
    {0xFFF0F0F0, 0xFAA0F080, OP_SEL,     RdRnRm,               F5,          DF_RD_RN_RM,       0},
#endif
    // miscellaneous: op1 10xx, op2 10xx
    {0xFFF0F0F0, 0xFA90F080, OP_REV,     RdRm,                 F4,          DF_RD_RM,          WD},
    {0xFFF0F0F0, 0xFA90F090, OP_REV16,   RdRm,                 F4,          DF_RD_RM,          WD},
    {0xFFF0F0F0, 0xFA90F0A0, OP_RBIT,    RdRm,                 F4,          DF_RD_RM,          0},
    {0xFFF0F0F0, 0xFA90F0B0, OP_REVSH,   RdRm,                 F4,          DF_RD_RM,          WD},
    {0xFFF0F0F0, 0xFAB0F080, OP_CLZ,     RdRm,                 F4,          DF_RD_RM,          0},

    // Multiply, multiply-accumulate, absolute difference: 111110110 op1 Rn | Ra Rd op2 Rm
#if TAVRIK_EDITION == 2
#define DSPMUL(a, b, plain, acc)                                                                    \
    {0xFFF0F0F0, 0xFB00F000 | (a) << 20 | (b) << 4, plain, RdRnRm, F5,      DF_RD_RN_RM, 0},       \
    {0xFFF000F0, 0xFB000000 | (a) << 20 | (b) << 4, acc,   MulAcc, F5 | SH, DF_FOUR_REG, 0},
    DSPMUL(1, 0, OP_SMULBB, OP_SMLABB)
    DSPMUL(1, 1, OP_SMULBT, OP_SMLABT)
    DSPMUL(1, 2, OP_SMULTB, OP_SMLATB)
    DSPMUL(1, 3, OP_SMULTT, OP_SMLATT)
    DSPMUL(2, 0, OP_SMUAD,  OP_SMLAD)
    DSPMUL(2, 1, OP_SMUADX, OP_SMLADX)
    DSPMUL(3, 0, OP_SMULWB, OP_SMLAWB)
    DSPMUL(3, 1, OP_SMULWT, OP_SMLAWT)
    DSPMUL(4, 0, OP_SMUSD,  OP_SMLSD)
    DSPMUL(4, 1, OP_SMUSDX, OP_SMLSDX)
    DSPMUL(5, 0, OP_SMMUL,  OP_SMMLA)
    DSPMUL(5, 1, OP_SMMULR, OP_SMMLAR)
    DSPMUL(7, 0, OP_USAD8,  OP_USADA8)
#undef DSPMUL
    {0xFFF000F0, 0xFB600000, OP_SMMLS,   MulAcc,               F5 | SH,     DF_FOUR_REG,       0},
    {0xFFF000F0, 0xFB600010, OP_SMMLSR,  MulAcc,               F5 | SH,     DF_FOUR_REG,       0},
#endif
    {0xFFF0F0F0, 0xFB00F000, OP_MUL,     RdRnRm,               F5,          DF_RD_RN_RM,       0},
    {0xFFF000F0, 0xFB000000, OP_MLA,     MulAcc,               F5 | SH,     DF_MUL_LONG,       0},
    {0xFFF000F0, 0xFB000010, OP_MLS,     MulAcc,               F5 | SH,     DF_MUL_LONG,       0},
    // long multiply, divide: 111110111 op1 Rn | RdLo RdHi op2 Rm
    {0xFFF000F0, 0xFB800000, OP_SMULL,   MulLong,              F5 | SH,     DF_MUL_LONG,       0},
    {0xFFF000F0, 0xFB9000F0, OP_SDIV,    MulLong,              F5,          DF_RD_RN_RM,       0},
    {0xFFF000F0, 0xFBA00000, OP_UMULL,   MulLong,              F5 | SH,     DF_MUL_LONG,       0},
    {0xFFF000F0, 0xFBB000F0, OP_UDIV,    MulLong,              F5,          DF_RD_RN_RM,       0},
    {0xFFF000F0, 0xFBC00000, OP_SMLAL,   MulLong,              F5 | SH,     DF_MUL_LONG,       0},
    {0xFFF000F0, 0xFBE00000, OP_UMLAL,   MulLong,              F5 | SH,     DF_MUL_LONG,       0},
#if TAVRIK_EDITION == 2
    {0xFFF000F0, 0xFBC00080, OP_SMLALBB, DspLong,              F5 | SH,     DF_FOUR_REG,       0},
    {0xFFF000F0, 0xFBC00090, OP_SMLALBT, DspLong,              F5 | SH,     DF_FOUR_REG,       0},
    {0xFFF000F0, 0xFBC000A0, OP_SMLALTB, DspLong,              F5 | SH,     DF_FOUR_REG,       0},
    {0xFFF000F0, 0xFBC000B0, OP_SMLALTT, DspLong,              F5 | SH,     DF_FOUR_REG,       0},
    {0xFFF000F0, 0xFBC000C0, OP_SMLALD,  DspLong,              F5 | SH,     DF_FOUR_REG,       0},
    {0xFFF000F0, 0xFBC000D0, OP_SMLALDX, DspLong,              F5 | SH,     DF_FOUR_REG,       0},
    {0xFFF000F0, 0xFBD000C0, OP_SMLSLD,  DspLong,              F5 | SH,     DF_FOUR_REG,       0},
    {0xFFF000F0, 0xFBD000D0, OP_SMLSLDX, DspLong,              F5 | SH,     DF_FOUR_REG,       0},
    {0xFFF000F0, 0xFBE00060, OP_UMAAL,   DspLong,              F5 | SH,     DF_FOUR_REG,       0},
#endif

    // Any other 32-bit encoding
    {0xE0000000, 0xE0000000, OP_UNDEF,   None,                 0,           DF_NONE,           0},
};
// clang-format on

// Not a 32-bit instruction at all (first halfword below 0xE800).
const Encoding kNotThumb32 = {0, 0, OP_UNDEF, None, 0, DF_NONE, NA};

// Key: hw1 bits 12:4 and hw2 bit 15, i.e. bits 28:20 and 15 of hw1:hw2.
constexpr uint32_t kKeyMask32 = 0x1FF08000;
// Ten bits in all, so keys run from 0 to 1023 and match the 1024 buckets. For F241 2334 the shift
// leaves 0x248 and bit 15 is clear, so the key is 0x248. The top three bits are left out because
// they are ones in each 32-bit instruction.
constexpr uint32_t Key32(uint32_t i) { return (i >> 19 & 0x3FEu) | (i >> 15 & 1u); }
// The inverse of Key32: 0x248 becomes 0x12400000, which equals F241 2334 under kKeyMask32. Key32,
// this function and the mask describe the same bits and must change together, or rows end up in
// buckets where they are not looked for.
uint32_t SpreadKey32(uint32_t key) { return (key >> 1) << 20 | (key & 1u) << 15; }

[[gnu::noinline, gnu::cold]] const EncodingIndex* BuildIndex32() {
    std::vector<const Encoding*> rows;
    // Table order is kept, so special cases still come before their group inside a bucket.
    for (const Encoding& e : kThumb32) rows.push_back(&e);
    // Static because its address is returned and used by later decodes. The fallback is a row
    // outside the table, for values whose top three bits are not all ones.
    static const EncodingIndex index(std::move(rows), &kNotThumb32, 1024, kKeyMask32, SpreadKey32);
    return &index;
}

inline const Encoding& Find32(uint32_t insn) {
    // The index is built by the first call and the pointer kept, so later calls only compute a key
    // and search one bucket.
    static const EncodingIndex* const index = BuildIndex32();
    return index->Find(Key32(insn), insn);
}

}  // namespace

// Expects a value that has been recognised as 32 bits long; the size passed on is fixed at 4.
// BeginDecode runs first because the extractors use the flags and xpsr in d.
void DecodeThumb32(DECODEDINSTR& d, uint32_t address, uint32_t window, uint32_t xpsr) {
    BeginDecode(d, address, xpsr, 4);
    // Swaps the halves: the first halfword comes in the low half of window, while the rows want it
    // on top. 0x2334F241 becomes 0xF2412334.
    uint32_t insn = window << 16 | window >> 16;
    const Encoding& e = Find32(insn);
    d.opcode = e.opcode;
    d.flags |= e.flags;
    d.displayForm = e.display;
    // Set before the extractor runs, because AsHint may clear it again.
    d.wide = (e.rules & kWide) ? 1 : 0;
    // Bit 20 is tested only for rows with the rule; elsewhere it means something else, such as
    // load against store.
    if ((e.rules & kSBit20) && (insn >> 20 & 1u)) d.flags |= kFlagS;
    // Must follow the lines that copy the row: several extractors replace the opcode, the display
    // or the form, and a later copy would undo that.
    e.extract(d, insn);
    // The IT block moves on after undefined and unpredictable rows too, unless the row says
    // otherwise as BranchT3's does. The S flag needs no look at the block here, unlike in the
    // 16-bit decode, because the encoding states it.
    if (!(e.rules & kNoAdvance)) AdvanceItState(d);
}
