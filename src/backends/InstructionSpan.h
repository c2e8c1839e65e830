#pragma once
// Sizing the instruction at an address from its first halfword, as every hardware agent does.
#include <cstdint>

#include "session/CDbgTarget.h"

// 4 for a first halfword of 0xE800 or more, else 2.
inline uint32_t ThumbInstructionSize(uint16_t halfword) { return halfword >= 0xE800 ? 4u : 2u; }

// The halfword as read into a zeroed word, with its bytes swapped when the target is big-endian.
uint16_t HalfwordInTargetOrder(const uint8_t bytes[2], bool littleEndian);

// The JDI and RDI agents' procedure: the halfword at address & ~1 through the target's code read;
// a failed read gives 2.  Returns the size.
uint32_t FillInstructionSpan(CDbgTarget& target, uint32_t address, INSTRSPAN* out);
