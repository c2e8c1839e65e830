// Program files of any content through the debug-information library's readers.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "CallStack.h"
#include "DwarfProgram.h"
#include "VarItems.h"

namespace {
// Register 15 as GetRegister reports it. The callbacks get no context argument, so the program
// counter reaches them through this global.
uint32_t g_pc = 0;

// Each byte depends on its address alone, so overlapping reads agree: address 0x10 gives 0x70.
int Read(void* buffer, uint32_t address, uint32_t length) {
    auto* b = static_cast<uint8_t*>(buffer);
    for (uint32_t i = 0; i < length; ++i) b[i] = uint8_t((address + i) * 7);
    return 1;
}
int Write(const void*, uint32_t, uint32_t) { return 1; }
int SetRegister(uint32_t, uint32_t) { return 1; }
int GetRegister(uint32_t number, uint32_t* value) {
    // Numbers above 15 are refused with *value left untouched. Register 14 follows g_pc at a
    // distance of 0x41, and register 2 reads 0x22222222.
    if (number > 15) return 0;
    *value = number == 15 ? g_pc : number == 13 ? 0x20001000u : number == 14 ? g_pc + 0x41 : number * 0x11111111u;
    return 1;
}
DBGINFOCALLBACKS g_callbacks = {1, 1, Read, Write, SetRegister, GetRegister};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t reason = 0;
    std::string text;
    auto program = DwarfProgram::OpenImage(data, size, &reason, &text);
    if (!program) return 0;
    TargetAccess target;
    target.Attach(&g_callbacks);
    for (const LineRow& row : program->rows()) {
        program->NearestLine(row.address + 1);
        program->FilePath(row.file);
    }
    program->SymbolAddress("main");
    program->SymbolAt(0x100);
    CallStack stack;
    VarItems items(*program, target, stack);
    size_t probes = 0;
    for (const LineRow& row : program->rows()) {
        // Only the first four rows are probed; the fifth ends the loop.
        if (++probes > 4) break;
        // Must precede Build, which unwinds from the registers the callbacks report.
        g_pc = row.address;
        stack.Build(*program, target, 63, 8);
        stack.Select(2);
        VYXIVARLIST* locals = items.GetLocals();
        for (VYXIVARNODE* n = locals ? locals->head : nullptr; n; n = n->next) {
            items.Format(n->item, 1);
            items.SetValue("1", n->item->location);
            // An item looked up by name is handed back through Free at once.
            if (VYXIVARITEM* again = items.GetVariable(n->item->name)) items.Free(again);
        }
    }
    return 0;
}
