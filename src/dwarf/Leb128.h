#pragma once
// LEB128 decoders shared by every DWARF parser of the readers.
#include <cstdint>

// Decodes one unsigned LEB128 number from at most maxLength bytes; *count receives the bytes used.
// A number longer than maxLength is cut there; groups from bit 64 upward add nothing.
uint64_t ReadUleb128(const uint8_t* bytes, uint32_t maxLength, uint32_t* count);
// The same for a signed number: the sign bit of the last byte taken is extended.
int64_t ReadSleb128(const uint8_t* bytes, uint32_t maxLength, uint32_t* count);
