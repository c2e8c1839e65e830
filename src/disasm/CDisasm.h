#pragma once
// The session's disassembler interface: one instruction in, one line of text out.
#include <cstddef>
#include <cstdint>

// The host's line buffer for entry 37; a line never takes more, terminator included.
constexpr size_t kDisasmTextSize = 256;

class CDisasm {
public:
    // Slot order is part of the design; keep it.
    virtual ~CDisasm();                                                            // 0
    // code: the instruction's bytes as read from the target into a zeroed word; size 2 or 4;
    // text: kDisasmTextSize bytes.  1 when a line was written, 0 (text empty) otherwise.
    virtual int Disassemble(uint32_t address, const uint32_t* code, uint32_t size, char* text,
                            uint32_t reserved, int littleEndian) = 0;              // 1
    virtual int Reserved2(uint32_t, uint32_t) = 0;                                 // 2
};
