/*
 * Copies a device's SFR groups and register lines out of an external library into a process-wide
 * table for the host, and feeds the copied lines to the SFR name map. A load first frees the
 * previous table and names, then hands out either the new table or the fallback arrays. The table
 * owns its strings, since the library's descriptor is released before the loader returns. Pointers
 * handed out for one device are therefore dead once the next load begins.
 */
#include "session/SfrNames.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/DynamicLibrary.h"
#include "session/HostInterface.h"
#include "session/SfrMap.h"

namespace {

SFRNAMETABLE g_Table = {};

char g_UnknownGroup[] = "<io_cpu>Unknown";
char* g_FallbackGroups[] = {g_UnknownGroup, nullptr};
// One block of nulls, an empty line list for the single fallback group.
char* g_FallbackLines[kSfrBlockWords] = {};

// Frees the table when the library unloads.
struct TableOwner {
    ~TableOwner() { FreeSfrTables(); }
} g_TableOwner;

template <typename F>
F Word(const SFRLIBFUNCS& f, uint32_t word) {
    return reinterpret_cast<F>(f.word[word]);
}

// Copies up to kSfrMaxLines lines into the block and parses each; the block ends with null.
void CopyLines(char** block, char* const* lines) {
    // n stops at 127 at the latest, so the closing null still fits in the block of 128. A null
    // list gives an empty block.
    size_t n = 0;
    for (; lines && n < kSfrMaxLines && lines[n]; ++n) {
        block[n] = strdup(lines[n]);
        if (!block[n]) break;
        // The result is not used: a line the name map rejects still stays in the host's table.
        ParseSfrLine(lines[n]);
    }
    block[n] = nullptr;
}

}  // namespace

SFRNAMETABLE* SfrNameTable() { return &g_Table; }
char** FallbackSfrGroups() { return g_FallbackGroups; }
char** FallbackSfrLines() { return g_FallbackLines; }

void FreeSfrTable(SFRNAMETABLE* table) {
    if (!table) return;
    // Goes over every slot, used or not, since free accepts null; nulling them makes a second call
    // harmless.
    for (char*& line : table->lines) {
        std::free(line);
        line = nullptr;
    }
    if (table->groups) {
        for (size_t g = 0; g < kSfrMaxGroups; ++g) std::free(table->groups[g]);
        std::free(table->groups);
        table->groups = nullptr;
    }
    table->groupCount = 0;
}

void FreeSfrTables() { FreeSfrTable(&g_Table); }

int LoadSfrTables(const char* path, const char* deviceName, SFRNAMETABLE* table) {
    if (!table) return 0;
    FreeSfrTable(table);
    DynamicLibrary library(path);
    auto getInterface = library.Function<PFN_SFRLIBGETINTERFACE>("GetInterface");
    if (!getInterface) return 0;
    SFRLIBFUNCS functions = {};
    if (getInterface(&functions) == 0) return 0;
    auto lookup = Word<PFN_SFRLIBLOOKUP>(functions, SfrLib::Lookup);
    auto release = Word<PFN_SFRLIBRELEASE>(functions, SfrLib::Release);

    SFRLIBDESC* descriptor = lookup && deviceName ? lookup(deviceName) : nullptr;
    // One slot more than the groups it can hold, so the array always ends with a null pointer.
    table->groups = static_cast<char**>(std::calloc(kSfrMaxGroups + 1, sizeof(char*)));
    uint32_t count = 0;
    if (descriptor && descriptor->groups && table->groups) {
        for (; count < kSfrMaxGroups && descriptor->groups[count]; ++count) {
            char* name = strdup(descriptor->groups[count]);
            if (!name) break;
            table->groups[count] = name;
            // Block g starts at 128 * g, so group 2 fills from lines[256].
            CopyLines(&table->lines[count * kSfrBlockWords], descriptor->lines ? descriptor->lines[count] : nullptr);
        }
    }
    table->groupCount = count;
    if (descriptor && release) release(descriptor);
    // With no group copied, the allocated array stays in the table until the next FreeSfrTable.
    return count != 0;
}

void LoadSfrNames(const char* deviceName, char*** linesOut, char*** groupsOut) {
    // A new device never keeps the previous one's registers.
    FreeSfrTables();
    ClearSfrMap();
    bool loaded = false;
    if (deviceName) {
        std::string path = g_HostInfo.installFolder ? g_HostInfo.installFolder : "";
        // No separator is added, so a folder must already end with one.
        path += "Qind.dll";
        loaded = LoadSfrTables(path.c_str(), deviceName, &g_Table) != 0;
    }
    // Lines and groups switch together, so the host never gets one device's lines with the
    // fallback group.
    if (linesOut) *linesOut = loaded ? g_Table.lines : g_FallbackLines;
    if (groupsOut) *groupsOut = loaded ? g_Table.groups : g_FallbackGroups;
}
