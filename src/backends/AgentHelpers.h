#pragma once
// Small helpers the hardware agents share: address ranges, bounded texts, the clock in Hz.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

// True when [address, address + length) lies inside the 32-bit address space.
inline bool FitsAddressSpace(uint32_t address, uint64_t length) {
    return uint64_t(address) + length <= 0x100000000ull;
}

// Copies a text into a fixed field, cut to it and always terminated; null gives an empty field.
template <size_t N>
void CopyTextField(char (&field)[N], const char* text) {
    const size_t n = text != nullptr ? strnlen(text, N - 1) : 0;
    if (n != 0) std::memcpy(field, text, n);
    field[n] = '\0';
}

// A driver's text, read no further than limit bytes; empty for null.
inline size_t BoundedLength(const char* text, size_t limit) { return text ? strnlen(text, limit) : 0; }

// A clock in MHz as Hz within 32 bits: out-of-range, negative or non-numeric values give 0 or the
// largest count instead of an undefined conversion.
inline uint32_t ClockHzFromMHz(double hz) {
    if (!(hz > 0.0)) return 0;
    if (hz >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(hz);
}
inline uint32_t ClockHzWholeMHz(double mhz) { return ClockHzFromMHz(std::floor(mhz > 0.0 ? mhz : 0.0) * 1000000.0); }
inline uint32_t ClockHzExact(double mhz) { return ClockHzFromMHz(mhz * 1000000.0); }
