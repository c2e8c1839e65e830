// 16-bit Thumb decode: one row per encoding, in the order the architecture manual lists them;
// the first row that matches wins, and a table gives each halfword its row.
#include "core/Decoder.h"
#include "core/EncodingTable.h"

using namespace encoding;

namespace {

// Operand extraction, named after the operands as the encodings place them.
void None(DECODEDINSTR&, uint32_t) {}
// The two-register rows use rd as destination and first source, so nothing is stored twice. For
// RSBS the field at 5:3 is the register being negated, and the #0 of the syntax is not stored.
void RdRm(DECODEDINSTR& d, uint32_t hw) {            // Rd 2:0, Rm 5:3
    d.op1 = Bits(hw, 5, 3);
    d.rd = Bits(hw, 2, 0);
}
// Amount goes to op1 and the shifted register to op2, the layout of the
// two-registers-and-immediate form. The raw imm5 passes through DecodeShiftAmount because its
// meaning depends on the type: in the architecture a zero field means 32 for LSR and ASR.
void ShiftImm(DECODEDINSTR& d, uint32_t hw, uint32_t type) {
    d.op1 = DecodeShiftAmount(type, Bits(hw, 10, 6));
    d.op2 = Bits(hw, 5, 3);
    d.rd = Bits(hw, 2, 0);
}
// An amount of zero does not get here: the MOVS row ahead of it in the table takes those
// halfwords, so LSL sees 1 to 31.
void LslImm(DECODEDINSTR& d, uint32_t hw) { ShiftImm(d, hw, SHIFT_LSL); }
void LsrImm(DECODEDINSTR& d, uint32_t hw) { ShiftImm(d, hw, SHIFT_LSR); }
void AsrImm(DECODEDINSTR& d, uint32_t hw) { ShiftImm(d, hw, SHIFT_ASR); }
// The imm3 rows reuse this unchanged, and only their form flags tell a number from a register.
// 0x1C48 gives op1 = 1, op2 = 1, rd = 0, that is ADDS r0, r1, #1.
void RdRnRm(DECODEDINSTR& d, uint32_t hw) {          // Rd 2:0, Rn 5:3, Rm 8:6 (or imm3)
    d.op1 = Bits(hw, 8, 6);
    d.op2 = Bits(hw, 5, 3);
    d.rd = Bits(hw, 2, 0);
}
// The immediate is 0 to 255, neither scaled nor sign-extended. For CMP, rd is the register
// compared and not a destination.
void RdnImm8(DECODEDINSTR& d, uint32_t hw) {         // Rdn 10:8, imm8
    d.op1 = Bits(hw, 7, 0);
    d.rd = Bits(hw, 10, 8);
}
// The split field lets rd reach r0 to r15: 0x4685 has bit 7 set and 5 in bits 2:0, so rd = 8 + 5 =
// 13 and op1 = 0, MOV sp, r0. For BX and BLX bit 7 belongs to the opcode, so rd is no operand
// there and the target is op1; 0x4770 gives op1 = 14, BX lr.
void HighRegs(DECODEDINSTR& d, uint32_t hw) {        // Rdn = DN:Rdn, Rm 6:3
    d.op1 = Bits(hw, 6, 3);
    d.rd = Bits(hw, 7, 7) << 3 | Bits(hw, 2, 0);
}
// The offset is 0 to 1020 and can only be added, which is why the rows set U themselves. Only the
// register number and the offset are stored; no address is worked out here.
void PcImm8(DECODEDINSTR& d, uint32_t hw) {          // Rd 10:8, [PC, #imm8*4]
    d.op1 = Bits(hw, 7, 0) * 4;
    d.op2 = 15;
    d.rd = Bits(hw, 10, 8);
}
void SpImm8(DECODEDINSTR& d, uint32_t hw) {          // Rd 10:8, SP, #imm8*4
    d.op1 = Bits(hw, 7, 0) * 4;
    d.op2 = 13;
    d.rd = Bits(hw, 10, 8);
}
// Scale is the access size in bytes, so the largest offset is 124 for words, 62 for halfwords and
// 31 for bytes.
template <uint32_t Scale>
void RtRnImm5(DECODEDINSTR& d, uint32_t hw) {        // Rt 2:0, [Rn 5:3, #imm5*scale]
    d.op1 = Bits(hw, 10, 6) * Scale;
    d.op2 = Bits(hw, 5, 3);
    d.rd = Bits(hw, 2, 0);
}
// SP is not in the encoding, so both register numbers are written as constants. The offset is 0 to
// 508, and the opcode gives its direction.
void SpImm7(DECODEDINSTR& d, uint32_t hw) {          // SP, SP, #imm7*4
    d.op1 = Bits(hw, 6, 0) * 4;
    d.op2 = 13;
    d.rd = 13;
}
// No sign extension: the offset is 0 to 126, so these branches go forward only. 0xB310 has bit 9
// set and imm5 = 2, giving 64 + 4 = 68 with Rn = 0. The row masks leave bit 9 open for the same
// reason.
void Cbz(DECODEDINSTR& d, uint32_t hw) {             // Rn 2:0, i:imm5:'0'
    d.op1 = Bits(hw, 9, 9) << 6 | Bits(hw, 7, 3) << 1;
    d.rd = Bits(hw, 2, 0);
}
// Bit 8 stands for LR here and for PC in PopList, hence the different shifts; op1 ends up as a
// plain mask with one bit per register. 0xB510 gives 0x4010, {r4, lr}, and 0xBD10 gives 0x8010,
// {r4, pc}.
void PushList(DECODEDINSTR& d, uint32_t hw) { d.op1 = Bits(hw, 7, 0) | Bits(hw, 8, 8) << 14; }
void PopList(DECODEDINSTR& d, uint32_t hw) { d.op1 = Bits(hw, 7, 0) | Bits(hw, 8, 8) << 15; }
void Cps(DECODEDINSTR& d, uint32_t hw) {
    d.flags |= (Bits(hw, 4, 4) ? kFlagCpsDisable : 0) | (Bits(hw, 1, 1) ? kFlagCpsI : 0) |
               (Bits(hw, 0, 0) ? kFlagCpsF : 0);
}
void Imm8(DECODEDINSTR& d, uint32_t hw) { d.op1 = Bits(hw, 7, 0); }
void RnList(DECODEDINSTR& d, uint32_t hw) {          // Rn 10:8, register list 7:0
    d.op1 = Bits(hw, 7, 0);
    d.rd = Bits(hw, 10, 8);
}
// LDMIA writes the base back only when the base is not also loaded.
void LdmList(DECODEDINSTR& d, uint32_t hw) {
    // Must come first, since the test below reads the list from op1 and the base from rd.
    RnList(d, hw);
    // The row has already put W in the flags, so it can only be taken away here. 0xC907 has base
    // r1 and list 0x07; bit 1 of the list is set, so W is cleared.
    if (d.op1 >> d.rd & 1u) d.flags &= ~kFlagW;
}
// The reach is -256 to +254: 0xD1FE gives 0xFE << 1 = 0x1FC, which is -4 in nine bits. The
// condition replaces the one already in the flags. Conditions 14 and 15 do not arrive, because the
// UDF and SVC rows stand before this one.
void CondBranch(DECODEDINSTR& d, uint32_t hw) {      // cond 11:8, imm8*2
    d.op1 = SignExtend(Bits(hw, 7, 0) << 1, 9);
    d.flags = (d.flags & ~kCondMask) | Bits(hw, 11, 8) << kCondShift;
}
// The same scheme with imm11, reaching -2048 to +2046; 0xE7FE gives -4.
void Branch(DECODEDINSTR& d, uint32_t hw) { d.op1 = SignExtend(Bits(hw, 10, 0) << 1, 12); }

// IT firstcond, mask.  AL with an else position and the never condition are unpredictable.
void It(DECODEDINSTR& d, uint32_t hw) {
    uint32_t firstcond = Bits(hw, 7, 4), mask = Bits(hw, 3, 0);
    // The lowest set bit of mask only marks the end of the block, so more than one set bit means
    // more than one instruction. AL has a low bit of 0, so a set bit above the end marker is an
    // else. A zero mask was already taken by the hint rows.
    bool severalBits = (mask & (mask - 1)) != 0;
    // The row's opcode, form and display are already in d and have to be undone one by one.
    // Returning before SetupItBlock means that no block is opened.
    if (firstcond == 15 || (firstcond == 14 && severalBits)) {
        d.opcode = OP_UNPRE;
        d.displayForm = DF_NONE;
        d.flags &= ~kFormMask;
        return;
    }
    // Has to run before the next two lines, which copy the block state it leaves in d.
    SetupItBlock(d, mask, firstcond);
    d.op1 = d.itLeft;
    d.op2 = d.itElseMask;
    d.rd = firstcond;
}

constexpr uint32_t F4 = kFormTwoReg, F5 = kFormThreeReg, F8 = kFormRegImm, F9 = kFormTwoRegImm;
constexpr uint32_t U = kFlagU, P = kFlagP, W = kFlagW;
// NA marks rows that leave the IT state alone. IT needs it, or the block it has just opened would
// be stepped at once.
constexpr uint8_t SI = kSOutsideIt, NA = kNoAdvance;

// clang-format off
const Encoding kThumb16[] = {
    // mask    value   opcode      operands        flags       display         rules
    // Shift (immediate), add, subtract, move, compare
    {0xFFC0, 0x0000, OP_MOV,    RdRm,           F4,         DF_RD_RM,       kSAlways | NA}, // MOVS Rd, Rm (LSL #0)
    {0xF800, 0x0000, OP_LSL,    LslImm,         F9,         DF_RD_RN_IMM,   SI},
    {0xF800, 0x0800, OP_LSR,    LsrImm,         F9,         DF_RD_RN_IMM,   SI},
    {0xF800, 0x1000, OP_ASR,    AsrImm,         F9,         DF_RD_RN_IMM,   SI},
    {0xFE00, 0x1800, OP_ADD,    RdRnRm,         F5,         DF_RD_RN_RM,    SI},
    {0xFE00, 0x1A00, OP_SUB,    RdRnRm,         F5,         DF_RD_RN_RM,    SI},
    {0xFE00, 0x1C00, OP_ADD,    RdRnRm,         F9,         DF_RD_RN_IMM,   SI},            // imm3
    {0xFE00, 0x1E00, OP_SUB,    RdRnRm,         F9,         DF_RD_RN_IMM,   SI},            // imm3
    {0xF800, 0x2000, OP_MOV,    RdnImm8,        F8,         DF_RD_IMM,      SI},
    {0xF800, 0x2800, OP_CMP,    RdnImm8,        F8,         DF_RD_IMM,      0},
    {0xF800, 0x3000, OP_ADD,    RdnImm8,        F8,         DF_RD_IMM,      SI},
    {0xF800, 0x3800, OP_SUB,    RdnImm8,        F8,         DF_RD_IMM,      SI},
    // Data processing (register)
    {0xFFC0, 0x4000, OP_AND,    RdRm,           F4,         DF_RD_RM,       SI},
    {0xFFC0, 0x4040, OP_EOR,    RdRm,           F4,         DF_RD_RM,       SI},
    {0xFFC0, 0x4080, OP_LSL,    RdRm,           F4,         DF_RD_RM,       SI},
    {0xFFC0, 0x40C0, OP_LSR,    RdRm,           F4,         DF_RD_RM,       SI},
    {0xFFC0, 0x4100, OP_ASR,    RdRm,           F4,         DF_RD_RM,       SI},
    {0xFFC0, 0x4140, OP_ADC,    RdRm,           F4,         DF_RD_RM,       SI},
    {0xFFC0, 0x4180, OP_SBC,    RdRm,           F4,         DF_RD_RM,       SI},
    {0xFFC0, 0x41C0, OP_ROR,    RdRm,           F4,         DF_RD_RM,       SI},
    {0xFFC0, 0x4200, OP_TST,    RdRm,           F4,         DF_RD_RM,       0},
    {0xFFC0, 0x4240, OP_RSB,    RdRm,           F4,         DF_RD_RM,       SI},            // RSBS Rd, Rn, #0
    {0xFFC0, 0x4280, OP_CMP,    RdRm,           F4,         DF_RD_RM,       0},
    {0xFFC0, 0x42C0, OP_CMN,    RdRm,           F4,         DF_RD_RM,       0},
    {0xFFC0, 0x4300, OP_ORR,    RdRm,           F4,         DF_RD_RM,       SI},
    {0xFFC0, 0x4340, OP_MUL,    RdRm,           F4,         DF_RD_RM,       SI},
    {0xFFC0, 0x4380, OP_BIC,    RdRm,           F4,         DF_RD_RM,       SI},
    {0xFFC0, 0x43C0, OP_MVN,    RdRm,           F4,         DF_RD_RM,       SI},
    // Special data processing, branch and exchange
    {0xFF00, 0x4400, OP_ADD,    HighRegs,       F4,         DF_RD_RM,       0},
    {0xFF00, 0x4500, OP_CMP,    HighRegs,       F4,         DF_RD_RM,       0},
    {0xFF00, 0x4600, OP_MOV,    HighRegs,       F4,         DF_RD_RM,       0},
    {0xFF80, 0x4700, OP_BX,     HighRegs,       F4,         DF_RM,          0},
    {0xFF80, 0x4780, OP_BLX,    HighRegs,       F4,         DF_RM,          0},
    // Load from literal pool
    {0xF800, 0x4800, OP_LDR,    PcImm8,         F9 | U,     DF_RT_PC_IMM,   0},
    // Load/store single, register offset
    {0xFE00, 0x5000, OP_STR,    RdRnRm,         F5,         DF_RT_RN_RM,    0},
    {0xFE00, 0x5200, OP_STRH,   RdRnRm,         F5,         DF_RT_RN_RM,    0},
    {0xFE00, 0x5400, OP_STRB,   RdRnRm,         F5,         DF_RT_RN_RM,    0},
    {0xFE00, 0x5600, OP_LDRSB,  RdRnRm,         F5,         DF_RT_RN_RM,    0},
    {0xFE00, 0x5800, OP_LDR,    RdRnRm,         F5,         DF_RT_RN_RM,    0},
    {0xFE00, 0x5A00, OP_LDRH,   RdRnRm,         F5,         DF_RT_RN_RM,    0},
    {0xFE00, 0x5C00, OP_LDRB,   RdRnRm,         F5,         DF_RT_RN_RM,    0},
    {0xFE00, 0x5E00, OP_LDRSH,  RdRnRm,         F5,         DF_RT_RN_RM,    0},
    // Load/store single, immediate offset
    {0xF800, 0x6000, OP_STR,    RtRnImm5<4>,    F9 | U | P, DF_RT_RN_IMM,   0},
    {0xF800, 0x6800, OP_LDR,    RtRnImm5<4>,    F9 | U | P, DF_RT_RN_IMM,   0},
    {0xF800, 0x7000, OP_STRB,   RtRnImm5<1>,    F9 | U | P, DF_RT_RN_IMM,   0},
    {0xF800, 0x7800, OP_LDRB,   RtRnImm5<1>,    F9 | U | P, DF_RT_RN_IMM,   0},
    {0xF800, 0x8000, OP_STRH,   RtRnImm5<2>,    F9 | U | P, DF_RT_RN_IMM,   0},
    {0xF800, 0x8800, OP_LDRH,   RtRnImm5<2>,    F9 | U | P, DF_RT_RN_IMM,   0},
    {0xF800, 0x9000, OP_STR,    SpImm8,         F9 | U | P, DF_RT_SP_IMM,   0},
    {0xF800, 0x9800, OP_LDR,    SpImm8,         F9 | U | P, DF_RT_SP_IMM,   0},
    // PC- and SP-relative address
    {0xF800, 0xA000, OP_ADR,    PcImm8,         F9 | U,     DF_RD_LABEL,    0},
    {0xF800, 0xA800, OP_ADD,    SpImm8,         F9,         DF_RD_SP_IMM,   0},
    // Miscellaneous
    {0xFF80, 0xB000, OP_ADD,    SpImm7,         F9,         DF_RD_RN_IMM,   0},
    {0xFF80, 0xB080, OP_SUB,    SpImm7,         F9,         DF_RD_RN_IMM,   0},
    {0xFD00, 0xB100, OP_CBZ,    Cbz,            F8,         DF_RD_LABEL,    NA},
    {0xFD00, 0xB900, OP_CBNZ,   Cbz,            F8,         DF_RD_LABEL,    NA},
    {0xFFC0, 0xB200, OP_SXTH,   RdRm,           F5,         DF_RD_RM,       0},
    {0xFFC0, 0xB240, OP_SXTB,   RdRm,           F5,         DF_RD_RM,       0},
    {0xFFC0, 0xB280, OP_UXTH,   RdRm,           F5,         DF_RD_RM,       0},
    {0xFFC0, 0xB2C0, OP_UXTB,   RdRm,           F5,         DF_RD_RM,       0},
    {0xFE00, 0xB400, OP_PUSH,   PushList,       F8,         DF_REGLIST,     0},
    {0xFE00, 0xBC00, OP_POP,    PopList,        F8,         DF_REGLIST,     0},
    {0xFFE8, 0xB660, OP_CPS,    Cps,            0,          DF_CPS,         NA},
    {0xFFC0, 0xBA00, OP_REV,    RdRm,           F4,         DF_RD_RM,       0},
    {0xFFC0, 0xBA40, OP_REV16,  RdRm,           F4,         DF_RD_RM,       0},
    {0xFFC0, 0xBAC0, OP_REVSH,  RdRm,           F4,         DF_RD_RM,       0},
    {0xFF00, 0xBE00, OP_BKPT,   Imm8,           F8,         DF_IMM,         NA},
    // If-then and hints
    {0xFFFF, 0xBF00, OP_NOP,    None,           0,          DF_NONE,        0},
    {0xFFFF, 0xBF10, OP_YIELD,  None,           0,          DF_NONE,        0},
    {0xFFFF, 0xBF20, OP_WFE,    None,           0,          DF_NONE,        0},
    {0xFFFF, 0xBF30, OP_WFI,    None,           0,          DF_NONE,        0},
    {0xFFFF, 0xBF40, OP_SEV,    None,           0,          DF_NONE,        0},
    {0xFF0F, 0xBF00, OP_UNDEF,  None,           0,          DF_NONE,        0},             // other hints
    {0xFF00, 0xBF00, OP_IT,     It,             F8,         DF_IT,          NA},
    // Load/store multiple
    {0xF800, 0xC000, OP_STMIA,  RnList,         F8 | W,     DF_RN_REGLIST,  0},
    {0xF800, 0xC800, OP_LDMIA,  LdmList,        F8 | W,     DF_RN_REGLIST,  0},
    // Conditional branch, UDF, SVC
    {0xFF00, 0xDE00, OP_UNDEF,  None,           F8,         DF_NONE,        NA},            // UDF
    {0xFF00, 0xDF00, OP_SVC,    Imm8,           F8,         DF_BRANCH,      0},
    {0xF000, 0xD000, OP_B,      CondBranch,     F8,         DF_BRANCH,      NA},
    // Unconditional branch
    {0xF800, 0xE000, OP_B,      Branch,         F8,         DF_BRANCH,      0},
    // Anything else, including the first halfword of a 32-bit instruction
    {0x0000, 0x0000, OP_UNDEF,  None,           0,          DF_NONE,        0},
};
// clang-format on
constexpr uint32_t kRows16 = sizeof kThumb16 / sizeof kThumb16[0];
// The catch-all must stay the last row: its zero mask matches everything, so a row added after it
// could not be reached, and this reference would name the wrong one.
const Encoding& kUndefined16 = kThumb16[kRows16 - 1];

// Puts a bucket number, the top byte of a halfword, back in its place: 0x47 becomes 0x4700. It
// must agree with the 0xFF00 mask and the hw >> 8 used in BuildRowTable16.
uint32_t SpreadKey16(uint32_t key) { return key << 8; }

// Every halfword's row number, found once through the bucket index: a 64 KiB table that spares
// the decode its row scan.
[[gnu::noinline, gnu::cold]] const uint8_t* BuildRowTable16() {
    static_assert(kRows16 <= 256, "row numbers fit a byte");
    // Static, so the pointer handed out stays valid after the index, a local, is gone.
    static uint8_t rowOf[0x10000];
    std::vector<const Encoding*> rows;
    // Pushed in table order, on which the first-match rule depends.
    for (const Encoding& e : kThumb16) rows.push_back(&e);
    EncodingIndex index(std::move(rows), &kUndefined16, 256, 0xFF00, SpreadKey16);
    // The subtraction turns the found row into its number. It is valid only because the fallback
    // given to the index is itself a row of kThumb16.
    for (uint32_t hw = 0; hw < 0x10000; ++hw)
        rowOf[hw] = static_cast<uint8_t>(&index.Find(hw >> 8, hw) - kThumb16);
    return rowOf;
}

inline const Encoding& Find16(uint32_t hw) {
    // Built on the first decode; initialisation of a local static runs once, even with several
    // threads.
    static const uint8_t* const rowOf = BuildRowTable16();
    return kThumb16[rowOf[hw]];
}

}  // namespace

// The halfword is the low half of window; the upper half is ignored. BeginDecode comes first
// because the later steps add to the flags and read the IT state in d.
void DecodeThumb16(DECODEDINSTR& d, uint32_t address, uint32_t window, uint32_t xpsr) {
    BeginDecode(d, address, xpsr, 2);
    uint32_t hw = window & 0xFFFFu;
    const Encoding& e = Find16(hw);
    d.opcode = e.opcode;
    d.flags |= e.flags;
    d.displayForm = e.display;
    // Called after the row's values are stored, because LdmList, CondBranch and It change them.
    e.extract(d, hw);
    // These encodings set the flags outside an IT block and leave them alone inside one, so the
    // same halfword is ADDS or ADD depending on itLeft. The test must come before the advance,
    // which moves the block on.
    if (e.rules & kSOutsideIt) {
        if (d.itLeft > 0)
            AdvanceItState(d);
        else
            d.flags |= kFlagS;
    } else {
        // The MOVS row sets the flags whatever the IT state is.
        if (e.rules & kSAlways) d.flags |= kFlagS;
        if (!(e.rules & kNoAdvance)) AdvanceItState(d);
    }
}
