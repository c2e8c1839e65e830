/*
 * Sizes a Thumb instruction from its first halfword, read through the target and put into the
 * target's byte order.
 */
#include "backends/InstructionSpan.h"

uint16_t HalfwordInTargetOrder(const uint8_t bytes[2], bool littleEndian) {
    return littleEndian ? static_cast<uint16_t>(bytes[0] | (bytes[1] << 8))
                        : static_cast<uint16_t>(bytes[1] | (bytes[0] << 8));
}

uint32_t FillInstructionSpan(CDbgTarget& target, uint32_t address, INSTRSPAN* out) {
    const uint32_t start = address & ~1u;
    uint8_t bytes[2] = {0, 0};
#if TAVRIK_EDITION == 2
    const int read = target.ReadCodeMemory(bytes, start, 2);
#else
    const int read = target.ReadMemory(bytes, start, 2);
#endif
    // Clears whatever a failed read left behind: halfword 0 is below 0xE800 and gives size 2.
    if (!read) bytes[0] = bytes[1] = 0;
    const uint32_t size = ThumbInstructionSize(HalfwordInTargetOrder(bytes, target.IsLittleEndian() != 0));
    if (out != nullptr) {
        out->start = start;
        out->size = size;
    }
    return size;
}
