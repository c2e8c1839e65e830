/*
 * Holds the mnemonic stems that GetMnemonic looks up by opcode number. BuildMnemonic adds the S,
 * condition and width suffixes, while PrintFormat0 prints the stem alone.
 */
#include "disasm/MnemonicTable.h"

// Position is the only link to OpcodeId, so both must change together: a name left out shifts
// every later one and leaves a null pointer at the end, which GetMnemonic would hand on to a "%s".
// The longest names have 7 characters; with "S", a two-letter condition and ".W" that makes 12,
// which fits the 16 bytes of mnemonic_.
const char* const MnemonicTable[kOpcodeCount] = {
    "UNDEF", "UNPRE", "ADD", "ADDW", "SUB", "MOV", "CMP", "LSL", "LSR", "ASR", "B", "AND", "EOR",
    "ADC", "SBC", "ROR", "TST", "RSB", "CMN", "ORR", "MUL", "BIC", "MVN", "BX", "BLX", "STR",
    "STRH", "STRB", "LDRSB", "LDR", "LDRH", "LDRB", "LDRSH", "ADR", "SXTH", "SXTB", "UXTH", "UXTB",
    "CBZ", "CBNZ", "PUSH", "POP", "REV", "REV16", "REVSH", "NOP", "YIELD", "WFE", "WFI", "SEV",
    "IT", "BKPT", "CPS", "STMIA", "LDMIA", "TEQ", "ORN", "MOVT", "BFC", "BFI", "SBFX", "SSAT",
    "UBFX", "USAT", "RRX", "CLZ", "RBIT", "MLA", "MLS", "SMULL", "SDIV", "UMULL", "UDIV", "SMLAL",
    "UMLAL", "LDREX", "STREX", "LDREXB", "LDREXH", "STREXB", "STREXH", "TBB", "TBH", "LDRD", "STRD",
    "LDMDB", "STMDB", "BL", "MSR", "MRS", "DBG", "CLREX", "DSB", "DMB", "ISB", "PLD", "PLI",
    "LDRBT", "LDRHT", "LDRSBT", "LDRSHT", "LDRT", "STRT", "STRBT", "STRHT", "SUBW", "MOVW", "SVC",
#if TAVRIK_EDITION == 2
    "SMMLA", "SMMLS", "SMMUL", "SMMLAR", "SMMLSR", "SMMULR", "SMLABB", "SMLABT", "SMLATB", "SMLATT",
    "SMLALBB", "SMLALBT", "SMLALTB", "SMLALTT", "SMULBB", "SMULBT", "SMULTB", "SMULTT", "SMULWB",
    "SMULWT", "SMLALD", "SMLALDX", "SMUSD", "SMUSDX", "SMLAD", "SMLADX", "SMLAWB", "SMLAWT",
    "SMLSD", "SMLSDX", "SMLSLD", "SMLSLDX", "SMUAD", "SMUADX", "UMAAL", "SEL", "USAD8", "USADA8",
    "SXTB16", "UXTB16", "UXTAB", "UXTAB16", "UXTAH", "SXTAB", "SXTAB16", "SXTAH", "UQADD16",
    "UQADD8", "QADD", "QADD16", "QADD8", "QDADD", "SADD8", "SADD16", "SHADD16", "SHADD8", "UADD16",
    "UADD8", "UHADD16", "UHADD8", "QDSUB", "UQSUB16", "UQSUB8", "QSUB", "QSUB16", "QSUB8",
    "SHSUB16", "SHSUB8", "SSUB16", "SSUB8", "UHSUB16", "UHSUB8", "USUB16", "USUB8", "UQASX",
    "UQSAX", "SASX", "QASX", "SHASX", "SHSAX", "SSAX", "UASX", "UHASX", "UHSAX", "USAX", "SSAT16",
    "USAT16", "PKHTB", "PKHBT",
#endif
};
