/*
 * Fixes the integer that links a decoded instruction to the code that runs it. The step sorts on
 * this number: frequent instructions are matched by name, other executable ones use it as a direct
 * index into ExecutionTable, and the DSP numbers end in NotExecuted, which prints a message and
 * charges one cycle. Changing a value therefore means changing every table indexed by it.
 */
#pragma once
// Instruction numbers of the decoder's record.  Each number names one mnemonic of the
// disassembler's table and, below kExecutableOpcodeCount, one entry of the execution table.
#include <cstdint>

#include "platform/Edition.h"

enum OpcodeId : uint32_t {
    // OP_UNDEF and OP_UNPRE are below the executable limit, so the step dispatches them through
    // ExecutionTable like other instructions.
    OP_UNDEF = 0, OP_UNPRE = 1, OP_ADD = 2, OP_ADDW = 3, OP_SUB = 4, OP_MOV = 5, OP_CMP = 6,
    OP_LSL = 7, OP_LSR = 8, OP_ASR = 9, OP_B = 10, OP_AND = 11, OP_EOR = 12, OP_ADC = 13,
    // OP_TST and OP_CMN, like OP_CMP and OP_TEQ, are listed in WritesFlagsItself. Without that the
    // step's flag rule would overwrite N and Z from the register named by rd.
    OP_SBC = 14, OP_ROR = 15, OP_TST = 16, OP_RSB = 17, OP_CMN = 18, OP_ORR = 19, OP_MUL = 20,
    OP_BIC = 21, OP_MVN = 22, OP_BX = 23, OP_BLX = 24, OP_STR = 25, OP_STRH = 26, OP_STRB = 27,
    // For 16-bit OP_LDRSB and OP_LDRSH the address code takes op1 as a register number whatever
    // the form bits say, because Thumb has no 16-bit immediate form of them.
    OP_LDRSB = 28, OP_LDR = 29, OP_LDRH = 30, OP_LDRB = 31, OP_LDRSH = 32, OP_ADR = 33,
    OP_SXTH = 34, OP_SXTB = 35, OP_UXTH = 36, OP_UXTB = 37, OP_CBZ = 38, OP_CBNZ = 39, OP_PUSH = 40,
    OP_POP = 41, OP_REV = 42, OP_REV16 = 43, OP_REVSH = 44, OP_NOP = 45, OP_YIELD = 46, OP_WFE = 47,
    OP_WFI = 48, OP_SEV = 49, OP_IT = 50, OP_BKPT = 51, OP_CPS = 52, OP_STMIA = 53, OP_LDMIA = 54,
    OP_TEQ = 55, OP_ORN = 56, OP_MOVT = 57, OP_BFC = 58, OP_BFI = 59, OP_SBFX = 60, OP_SSAT = 61,
    OP_UBFX = 62, OP_USAT = 63, OP_RRX = 64, OP_CLZ = 65, OP_RBIT = 66, OP_MLA = 67, OP_MLS = 68,
    OP_SMULL = 69, OP_SDIV = 70, OP_UMULL = 71, OP_UDIV = 72, OP_SMLAL = 73, OP_UMLAL = 74,
    OP_LDREX = 75, OP_STREX = 76, OP_LDREXB = 77, OP_LDREXH = 78, OP_STREXB = 79, OP_STREXH = 80,
    OP_TBB = 81, OP_TBH = 82, OP_LDRD = 83, OP_STRD = 84, OP_LDMDB = 85, OP_STMDB = 86, OP_BL = 87,
    OP_MSR = 88, OP_MRS = 89, OP_DBG = 90, OP_CLREX = 91, OP_DSB = 92, OP_DMB = 93, OP_ISB = 94,
    OP_PLD = 95, OP_PLI = 96, OP_LDRBT = 97, OP_LDRHT = 98, OP_LDRSBT = 99, OP_LDRSHT = 100,
    OP_LDRT = 101, OP_STRT = 102, OP_STRBT = 103, OP_STRHT = 104, OP_SUBW = 105, OP_MOVW = 106,
    // The last number with a handler: kExecutableOpcodeCount is 107 + 1. A handler numbered after
    // the DSP block would never be reached, since the step indexes the table only below 108.
    OP_SVC = 107,
#if TAVRIK_EDITION == 2
    // Cortex-M4 DSP instructions: decoded so that they can be shown, never executed.
    OP_SMMLA = 108, OP_SMMLS = 109, OP_SMMUL = 110, OP_SMMLAR = 111, OP_SMMLSR = 112,
    OP_SMMULR = 113, OP_SMLABB = 114, OP_SMLABT = 115, OP_SMLATB = 116, OP_SMLATT = 117,
    OP_SMLALBB = 118, OP_SMLALBT = 119, OP_SMLALTB = 120, OP_SMLALTT = 121, OP_SMULBB = 122,
    OP_SMULBT = 123, OP_SMULTB = 124, OP_SMULTT = 125, OP_SMULWB = 126, OP_SMULWT = 127,
    OP_SMLALD = 128, OP_SMLALDX = 129, OP_SMUSD = 130, OP_SMUSDX = 131, OP_SMLAD = 132,
    OP_SMLADX = 133, OP_SMLAWB = 134, OP_SMLAWT = 135, OP_SMLSD = 136, OP_SMLSDX = 137,
    OP_SMLSLD = 138, OP_SMLSLDX = 139, OP_SMUAD = 140, OP_SMUADX = 141, OP_UMAAL = 142,
    OP_SEL = 143, OP_USAD8 = 144, OP_USADA8 = 145, OP_SXTB16 = 146, OP_UXTB16 = 147, OP_UXTAB = 148,
    OP_UXTAB16 = 149, OP_UXTAH = 150, OP_SXTAB = 151, OP_SXTAB16 = 152, OP_SXTAH = 153,
    OP_UQADD16 = 154, OP_UQADD8 = 155, OP_QADD = 156, OP_QADD16 = 157, OP_QADD8 = 158,
    OP_QDADD = 159, OP_SADD8 = 160, OP_SADD16 = 161, OP_SHADD16 = 162, OP_SHADD8 = 163,
    OP_UADD16 = 164, OP_UADD8 = 165, OP_UHADD16 = 166, OP_UHADD8 = 167, OP_QDSUB = 168,
    OP_UQSUB16 = 169, OP_UQSUB8 = 170, OP_QSUB = 171, OP_QSUB16 = 172, OP_QSUB8 = 173,
    OP_SHSUB16 = 174, OP_SHSUB8 = 175, OP_SSUB16 = 176, OP_SSUB8 = 177, OP_UHSUB16 = 178,
    OP_UHSUB8 = 179, OP_USUB16 = 180, OP_USUB8 = 181, OP_UQASX = 182, OP_UQSAX = 183, OP_SASX = 184,
    OP_QASX = 185, OP_SHASX = 186, OP_SHSAX = 187, OP_SSAX = 188, OP_UASX = 189, OP_UHASX = 190,
    // 196 is the highest number, so kOpcodeCount is 197 in edition 2.
    OP_UHSAX = 191, OP_USAX = 192, OP_SSAT16 = 193, OP_USAT16 = 194, OP_PKHTB = 195, OP_PKHBT = 196,
#endif
};

// Handlers exist for 0..107 in both editions.
constexpr uint32_t kExecutableOpcodeCount = 108;
// Every number the decoder can produce (edition 1 has no DSP decoding).
constexpr uint32_t kOpcodeCount = TAVRIK_EDITION == 2 ? 197 : 108;
