#include "session/CDbgTarget.h"

CDbgTarget::~CDbgTarget() = default;

int CDbgTarget::GetRegisterItem(uint32_t, REGITEM*) { return 0; }

int CDbgTarget::ReadMemory(void*, uint32_t, uint32_t) { return 0; }

uint32_t ClassifyCallInstruction(uint32_t word) {
    if ((word & 0xD000F800u) == 0xD000F000u) return 4;  // BL
    // BLX Rm is 0100 0111 1mmm m000; masking the register bits only (0xFF87), so LDR literal,
    // B and B<cond> encodings that happen to share bits with it are not taken for calls.
    if ((word & 0xFF87u) == 0x4780u) return 2;
    return 0;
}

uint32_t CDbgTarget::GetCallInstructionSize(uint32_t address) {
    uint8_t bytes[4] = {0, 0, 0, 0};
    if (!ReadMemory(bytes, address, 4)) {
        bytes[0] = bytes[1] = bytes[2] = bytes[3] = 0;
    }
    uint32_t word;
    if (IsLittleEndian()) {
        word = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    } else {
        word = bytes[3] | (bytes[2] << 8) | (bytes[1] << 16) | (static_cast<uint32_t>(bytes[0]) << 24);
    }
    return ClassifyCallInstruction(word);
}
