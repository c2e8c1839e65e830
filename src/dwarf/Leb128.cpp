/*
 * Decodes LEB128 numbers: one loop joins the 7-bit groups, lowest first, and the signed reader
 * then extends the sign from the last byte and the shift reached.
 */
#include "dwarf/Leb128.h"

namespace {

// Shared loop: returns the raw number, the shift reached and the last byte taken.
uint64_t Decode(const uint8_t* bytes, uint32_t maxLength, uint32_t* count, uint32_t* shiftOut,
                uint8_t* lastOut) {
    uint64_t result = 0;
    uint32_t shift = 0;
    uint32_t used = 0;
    uint8_t b = 0;
    if (bytes != nullptr) {
        while (used < maxLength) {
            b = bytes[used++];
            // Shifting a 64-bit value by 64 or more is undefined, so later groups are consumed but
            // dropped.
            if (shift < 64) result |= uint64_t(b & 0x7F) << shift;
            shift += 7;
            if ((b & 0x80) == 0) break;
        }
    }
    if (count != nullptr) *count = used;
    *shiftOut = shift;
    *lastOut = b;
    return result;
}

}  // namespace

uint64_t ReadUleb128(const uint8_t* bytes, uint32_t maxLength, uint32_t* count) {
    uint32_t shift;
    uint8_t last;
    return Decode(bytes, maxLength, count, &shift, &last);
}

int64_t ReadSleb128(const uint8_t* bytes, uint32_t maxLength, uint32_t* count) {
    uint32_t shift;
    uint8_t last;
    uint64_t result = Decode(bytes, maxLength, count, &shift, &last);
    // The single byte 0x7F gives shift 7 with bit 0x40 set, so bits 7 upward are filled and the
    // result is -1.
    if (shift > 0 && shift < 64 && (last & 0x40) != 0) result |= ~uint64_t(0) << shift;
    return static_cast<int64_t>(result);
}
