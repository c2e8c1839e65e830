#pragma once
// Population count, shared by the disassembler's register lists and the core's multiple loads
// and stores.
#include <cstdint>

constexpr uint32_t CountSetBits(uint32_t word) {
    uint32_t n = 0;
    for (; word; word &= word - 1) ++n;
    return n;
}
