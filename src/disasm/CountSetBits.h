#pragma once
// Population count, shared by the disassembler's register lists and the core's multiple loads
// and stores.
#include <cstdint>

// Bit-parallel (no call into the compiler's run-time library, no loop per bit).
constexpr uint32_t CountSetBits(uint32_t word) {
    word = word - (word >> 1 & 0x55555555u);
    word = (word & 0x33333333u) + (word >> 2 & 0x33333333u);
    word = (word + (word >> 4)) & 0x0F0F0F0Fu;
    return word * 0x01010101u >> 24;
}
