// Symbols of the program file's ELF symbol table, through the loader, one call per symbol.
#include <strings.h>

#include <cstring>

#include "dwarf/CDwarfReader.h"

namespace {

// The caller's record of one symbol request, with its 4-byte buffer.
struct SymbolRecord {
    // The record points at the buffer beside it, so a copy would still point into the original; it
    // is passed by reference.
    FILELOADERSYMBOL record{};
    uint32_t buffer = 0;
    SymbolRecord() {
        record.buffer = &buffer;
        record.bufferSize = sizeof buffer;
    }
};

// A count of 0 also stands for a failed handle or absent loader functions, which keeps the
// callers' loops from calling through a null pointer.
uint32_t SymbolCount(LOADERHANDLE handle) {
    if (IsLoaderFailure(handle) || g_FileLoader.symbolCount == nullptr || g_FileLoader.symbol == nullptr)
        return 0;
    return g_FileLoader.symbolCount(handle);
}

bool FetchSymbol(LOADERHANDLE handle, uint32_t index, SymbolRecord& s) {
    // One record serves the whole loop, so the previous symbol's results are cleared before each
    // call.
    s.record.value = 0;
    s.record.nameLength = 0;
    s.record.name = nullptr;
    g_FileLoader.symbol(handle, index, &s.record);
    return true;
}

}  // namespace

uint32_t CDwarfReader::GetSymbolAddress(const char* name) {
    if (name == nullptr) return 0xFFFFFFFFu;
    const uint32_t count = SymbolCount(m_fileHandle);
    SymbolRecord s;
    for (uint32_t index = 0; index < count; ++index) {
        FetchSymbol(m_fileHandle, index, s);
        if (s.record.name == nullptr || strcasecmp(s.record.name, name) != 0) continue;
        const uint32_t value = s.record.value;
        // With the rule set, 0x8001237 becomes 0x8001234.
        return m_rules.symbolClearsLowBits ? value & ~3u : value;
    }
    return 0xFFFFFFFFu;
}

// Returns 1 for a matching address even if the name was not copied; the buffer is then unchanged.
// A name of 7 characters needs a size of at least 8, for the terminator.
int CDwarfReader::GetSymbolName(uint32_t address, char* buffer, uint32_t size) {
    const uint32_t count = SymbolCount(m_fileHandle);
    SymbolRecord s;
    for (uint32_t index = 0; index < count; ++index) {
        FetchSymbol(m_fileHandle, index, s);
        if (s.record.value != address) continue;
        if (s.record.value == 0xFFFFFFFFu) return 0;
        if (buffer != nullptr && s.record.name != nullptr && s.record.nameLength < size) {
            std::memcpy(buffer, s.record.name, s.record.nameLength);
            buffer[s.record.nameLength] = '\0';
        }
        return 1;
    }
    return 0;
}
