#pragma once
// Mnemonics by OpcodeId, upper case as the disassembly view shows them.
#include <cstdint>

#include "core/OpcodeId.h"

extern const char* const MnemonicTable[kOpcodeCount];

// The mnemonic of an opcode; a number outside the table reads as UNDEF.
inline const char* GetMnemonic(uint32_t opcode) {
    return MnemonicTable[opcode < kOpcodeCount ? opcode : OP_UNDEF];
}
