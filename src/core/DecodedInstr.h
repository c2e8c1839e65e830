#pragma once
// DECODEDINSTR: the decoder's record of one instruction, shared by the core (which executes it)
// and the disassembler (which prints it).  Sixteen 32-bit words; the IT fields at the end carry
// the block state from one decode to the next in the same record.
#include <cstdint>

#include "core/OpcodeId.h"

struct DECODEDINSTR {
    uint32_t opcode;       // OpcodeId
    uint32_t op1;          // immediate, offset, shift amount, Rm, register list, IT count, SYSm of MRS
    uint32_t op2;          // usually Rn (Rm of shifted-register forms); IT else-mask
    uint32_t op3;          // first source of shifted-register forms, Ra, RdLo, Rt2
    uint32_t rd;           // Rd or Rt; Rn of compares, CBZ/CBNZ, LDM/STM; RdHi; SYSm of MSR; IT firstcond
    uint32_t length;       // 2 or 4
    uint32_t flags;        // kFlag*, condition, shift type, form (below)
    uint32_t displayForm;  // DisplayForm: operand printer of the disassembler
    uint32_t wide;         // 1: the disassembler appends ".W"
    uint32_t address;      // address of this instruction
    uint32_t nextAddress;  // address expected next inside an IT block
    uint32_t itLeft;       // instructions still to come in the current IT block
    uint32_t itElseMask;   // bit p (1..3): position p of the block is an else position
    uint32_t itFirstCond;  // first condition of the current block
    uint32_t xpsr;         // caller's xPSR; bit 29 is the carry-in of modified immediates
    uint32_t itPosition;   // position of the next instruction inside the block, 0-4
};
static_assert(sizeof(DECODEDINSTR) == 64, "DECODEDINSTR is sixteen words");

// flags word.
constexpr uint32_t kFlagS = 1u << 0;            // updates N, Z, C, V
constexpr uint32_t kFlagU = 1u << 1;            // offset added (clear: subtracted)
constexpr uint32_t kFlagP = 1u << 2;            // pre-indexed (clear: post-indexed)
constexpr uint32_t kFlagW = 1u << 3;            // base written back
constexpr uint32_t kCondShift = 4;              // bits 7:4: condition 0-14, 15 = none
constexpr uint32_t kCondMask = 0xFu << kCondShift;
constexpr uint32_t kCondNone = 15;
constexpr uint32_t kFlagCpsDisable = 1u << 9;   // CPSID (clear: CPSIE)
constexpr uint32_t kFlagCpsI = 1u << 10;        // CPS affects PRIMASK
constexpr uint32_t kFlagCpsF = 1u << 11;        // CPS affects FAULTMASK
constexpr uint32_t kFlagShiftAsr = 1u << 12;    // SSAT/USAT/PKH shift is ASR (clear: LSL)
constexpr uint32_t kFlagImmCarry = 1u << 13;    // carry-out of the modified immediate
constexpr uint32_t kShiftTypeShift = 24;        // bits 25:24: LSL, LSR, ASR, ROR
constexpr uint32_t kShiftTypeMask = 3u << kShiftTypeShift;
constexpr uint32_t kFlagShifted = 1u << 26;     // op1 = amount applied to op2; other source in op3
constexpr uint32_t kFormShift = 28;             // bits 31:28: operand form
constexpr uint32_t kFormMask = 0xFu << kFormShift;
constexpr uint32_t kFormImmediateBit = 1u << 31;  // forms 8 and 9
constexpr uint32_t kFormSourceRegBit = 1u << 28;  // forms 5 and 9

// Operand forms (already shifted into place).
constexpr uint32_t kFormTwoReg = 4u << kFormShift;     // rd is also the first source, op1 the second
constexpr uint32_t kFormThreeReg = 5u << kFormShift;   // rd, op2, op1
constexpr uint32_t kFormRegImm = 8u << kFormShift;     // rd is also the source, op1 the immediate
constexpr uint32_t kFormTwoRegImm = 9u << kFormShift;  // rd, op2, immediate or offset in op1

// Shift types as the shifters number them (RRX only in DecodeShiftAmount).
enum ShiftType : uint32_t { SHIFT_LSL = 0, SHIFT_LSR = 1, SHIFT_ASR = 2, SHIFT_ROR = 3, SHIFT_RRX = 4 };

// Operand printers of the disassembler, by the operands they show.
enum DisplayForm : uint32_t {
    DF_NONE = 0,              // bare mnemonic
    DF_RD_IMM = 1,            // Rd, #imm
    DF_RD_RN_RM = 2,          // Rd, Rn(op2), Rm(op1)
    DF_RD_RN_IMM = 3,         // Rd, Rn(op2), #imm (RRX: Rd, Rm)
    DF_RD_RM = 4,             // Rd, Rm(op1)
    DF_RM = 5,                // Rm(op1)
    DF_RD_LABEL = 6,          // Rd, target (CBZ/CBNZ, ADR)
    DF_REGLIST = 7,           // { list }
    DF_CPS = 8,               // CPSID/CPSIE with I, F
    DF_IMM = 9,               // #imm
    DF_IT = 10,               // IT{T|E}* cond
    DF_RT_PC_IMM = 11,        // Rt, [PC, #imm]
    DF_RT_RN_RM = 12,         // Rt, [Rn, Rm]
    DF_RT_RN_IMM = 13,        // Rt, [Rn, #imm]
    DF_RT_SP_IMM = 14,        // Rt, [SP, #imm]
    DF_RD_SP_IMM = 15,        // Rd, SP, #imm
    DF_RN_REGLIST = 16,       // Rn{!}, { list }
    DF_BRANCH = 17,           // target (SVC: #imm)
    DF_BFC = 18,              // Rd, #lsb, #width
    DF_SAT = 19,              // Rd, #sat, Rn, shift #n
    DF_BITFIELD = 20,         // Rd, Rn, #lsb, #width
    DF_RD_RM_SHIFT = 21,      // Rd, Rm{, shift #n}
    DF_RD_RN_RM_SHIFT = 22,   // Rd, Rn, Rm{, shift #n}
    DF_MUL_LONG = 23,         // four registers (MLA/MLS: Rd, Rn, Rm, Ra; long: RdLo, RdHi, Rn, Rm)
    DF_MRS = 24,              // Rd, special register
    DF_MSR = 25,              // special register, Rn
    DF_PRELOAD = 26,          // [Rn, #+-imm]
    DF_RT_RN_SIMM = 27,       // Rt, [Rn, #+-imm]
    DF_MEM_SIMM = 28,         // [Rn, #+-imm]
    DF_RT_PRE_WB = 29,        // Rt, [Rn, #+-imm]!
    DF_RT_PRE = 30,           // Rt, [Rn, #+-imm]
    DF_RT_POST = 31,          // Rt, [Rn], #+-imm
    DF_MEM_REG = 32,          // [Rn, Rm, LSL #n]
    DF_RT_RN_RM_LSL = 33,     // Rt, [Rn, Rm, LSL #n]
    DF_STREX = 34,            // Rd, Rt, [Rn, #imm]
    DF_LDREX_BH = 35,         // Rt, [Rn]
    DF_STREX_BH = 36,         // Rd, Rt, [Rn]
    DF_TBB = 37,              // [Rn, Rm]
    DF_TBH = 38,              // [Rn, Rm, LSL #1]
    DF_DUAL_PRE_WB = 39,      // Rt, Rt2, [Rn, #+-imm]!
    DF_DUAL_PRE = 40,         // Rt, Rt2, [Rn, #+-imm]
    DF_DUAL_POST = 41,        // Rt, Rt2, [Rn], #+-imm
    DF_FOUR_REG = 42,         // Rd, op3, op2, op1
    DF_SAT16 = 43,            // Rd, #sat, Rn
};
constexpr uint32_t kDisplayFormCount = TAVRIK_EDITION == 2 ? 44 : 42;

inline uint32_t InstrCondition(const DECODEDINSTR& d) { return (d.flags & kCondMask) >> kCondShift; }
inline uint32_t InstrShiftType(const DECODEDINSTR& d) {
    return (d.flags & kShiftTypeMask) >> kShiftTypeShift;
}
inline uint32_t InstrForm(const DECODEDINSTR& d) { return d.flags >> kFormShift; }

// Every field 0, length 2: for a record that has never decoded anything.
inline void InitDecodedInstr(DECODEDINSTR& d) {
    d = DECODEDINSTR{};
    d.length = 2;
}
inline DECODEDINSTR& GetDecodedInstr(DECODEDINSTR& d) { return d; }
inline uint32_t GetItCount(const DECODEDINSTR& d) { return d.itLeft; }
inline uint32_t GetItMask(const DECODEDINSTR& d) { return d.itElseMask; }
inline bool IsInItBlock(const DECODEDINSTR& d) { return d.itLeft > 0; }
