#pragma once
// Running the disassembler over halfwords as a test writes them (first halfword first).
#include <cstdint>
#include <string>

#include "disasm/CM3Disasm.h"

namespace disasm_test {

constexpr bool kE2 = TAVRIK_EDITION == 2;

// The code word as a little-endian target's bytes land in it.
inline uint32_t Window(uint32_t hw1, uint32_t hw2) { return hw1 | hw2 << 16; }

// One line for a 16-bit (hw2 unused) or 32-bit instruction; "" when the disassembler gave none.
inline std::string Line(CM3Disasm& d, uint32_t address, uint32_t hw1, uint32_t hw2 = 0) {
    uint32_t size = hw1 >= 0xE800 ? 4 : 2;
    uint32_t code = size == 4 ? Window(hw1, hw2) : hw1;
    char text[kDisasmTextSize];
    if (!d.Disassemble(address, &code, size, text, 0, 1)) return "";
    return text;
}

// The part after the address and code columns.
inline std::string Body(const std::string& line) {
    size_t column = line.size() > 26 ? 26 : line.size();
    return line.substr(column);
}

}  // namespace disasm_test
