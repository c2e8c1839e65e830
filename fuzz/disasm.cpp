// Instruction bytes from a target.  Each input is a run of instructions shown in address order
// by one disassembler: a control byte (bits 1:0 size 2, 4 or another; bit 2 big-endian; bit 3 a
// jump elsewhere, which ends any IT block) and four code bytes.  Whatever the bytes, a line is
// terminated inside the host's buffer, and only halfwords and words get one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "disasm/CM3Disasm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    CM3Disasm d;
    uint32_t address = 0x08000000;
    for (size_t i = 0; i + 5 <= size; i += 5) {
        uint8_t control = bytes[i];
        static const uint32_t kSizes[] = {2, 4, 3, 0};
        uint32_t span = kSizes[control & 3u];
        uint32_t code = 0;
        std::memcpy(&code, bytes + i + 1, 4);
        if (control & 8u) address += 0x100;
        char text[kDisasmTextSize + 1];
        text[kDisasmTextSize] = '\x7f';
        int shown = d.Disassemble(address, &code, span, text, 0, (control & 4u) ? 0 : 1);
        if (shown != (span == 2 || span == 4)) std::abort();
        if (text[kDisasmTextSize] != '\x7f' || std::memchr(text, '\0', kDisasmTextSize) == nullptr) std::abort();
        if (shown && std::strlen(text) < 26) std::abort();
        if (shown) address += span;
    }
    return 0;
}
