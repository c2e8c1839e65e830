#pragma once
// Names the disassembler prints inside mnemonics and operands: condition suffixes, special
// registers of MRS/MSR and shift types.  The register window's IT-state text uses the same
// condition names.
#include <cstdint>

constexpr uint32_t kConditionNameCount = 16;
constexpr uint32_t kSpecialRegisterNameCount = 21;
constexpr uint32_t kShiftNameCount = 5;

extern const char* const ConditionNames[kConditionNameCount];
extern const char* const SpecialRegisterNames[kSpecialRegisterNameCount];
extern const char* const ShiftNames[kShiftNameCount];

// "" for condition 15 (always) and for anything past the table.
const char* GetConditionName(uint32_t cond);
// "RSVD" for every SYSm past the table.
const char* GetSpecialRegisterName(uint32_t sysm);
// LSL, LSR, ASR, ROR, RRX by type; "" past the table.
const char* GetShiftName(uint32_t type);
