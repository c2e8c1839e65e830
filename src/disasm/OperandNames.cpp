/*
 * Keeps the operand name tables and their bounds-checked lookups, so a number outside a table
 * still yields printable text instead of a bad pointer.
 */
#include "disasm/OperandNames.h"

const char* const ConditionNames[kConditionNameCount] = {
    "EQ", "NE", "CS", "CC", "MI", "PL", "VS", "VC", "HI", "LS", "GE", "LT", "GT", "LE", "AL", "",
};

// Indexed by SYSm; the RSVD fillers at 4 and 10 to 15 keep PRIMASK at 16 and CONTROL at 20.
const char* const SpecialRegisterNames[kSpecialRegisterNameCount] = {
    "APSR", "IAPSR", "EAPSR", "XPSR", "RSVD", "IPSR", "EPSR", "IEPSR", "MSP", "PSP", "RSVD",
    "RSVD", "RSVD", "RSVD", "RSVD", "RSVD", "PRIMASK", "BASEPRI", "BASEPRI_MAX", "FAULTMASK",
    "CONTROL",
};

const char* const ShiftNames[kShiftNameCount] = {"LSL", "LSR", "ASR", "ROR", "RRX"};

const char* GetConditionName(uint32_t cond) { return cond < kConditionNameCount ? ConditionNames[cond] : ""; }

const char* GetSpecialRegisterName(uint32_t sysm) {
    return sysm < kSpecialRegisterNameCount ? SpecialRegisterNames[sysm] : "RSVD";
}

const char* GetShiftName(uint32_t type) { return type < kShiftNameCount ? ShiftNames[type] : ""; }
