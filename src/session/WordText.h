#pragma once
// The text form of one memory word in the host's watch views.
#include <cstddef>
#include <cstdint>

// "0x%08X" and its terminator.
constexpr size_t kWordTextSize = 11;

// Base 16 after a leading "0x" (any case), else base 10; unsigned, up to the first character that
// is not a digit of the base.  Values beyond 32 bits read as 0xFFFFFFFF on every platform.
uint32_t ParseWordText(const char* text);
