#pragma once
// Calls any entry from plain arguments and collects what came back, for the command line and for
// tests that walk the whole table.  Output buffers are the host's: 256 bytes of text, followed by
// a guard that shows when the driver wrote past them.
#include <cstdint>
#include <string>
#include <vector>

#include "DriverTable.h"

namespace hoststandin {

constexpr size_t kHostTextSize = 256;
constexpr uint32_t kMaxMemoryLength = 1u << 20;

// Numbers are taken in order by the entry's parameters (address, length, scope, ...); missing ones
// are zero, so a default EntryArgs calls every entry with zeroed arguments.
struct EntryArgs {
    uint32_t number[3] = {0, 0, 0};
    std::string text;
    bool nullText = false;        // pass a null text pointer instead
    std::vector<uint8_t> bytes;   // WriteMemory
    HOSTBREAKPOINT* breakpoint = nullptr;
    VYXIVARITEM* item = nullptr;  // FreeItem, FormatValue; SetValue's location
    DBGHOSTINFO* hostInfo = nullptr;
    uint32_t outPreset = 0;       // the u32 out word before the call
    bool nullOut = false;         // pass a null out pointer instead
    uint32_t textSize = kHostTextSize;  // the size GetSymbolName is told
};

enum class ResultKind { None, Integer, Unsigned64, Real, Pointer, Text };

struct EntryOutcome {
    ResultKind kind = ResultKind::None;
    intptr_t integer = 0;
    uint64_t u64 = 0;
    double real = 0;
    const void* pointer = nullptr;   // also the text result's pointer
    std::string resultText;          // GetSourceFile's text
    std::string textOut;             // the text buffer after the call
    uint32_t wordOut = 0;            // ParseNumber, GetSymbolAddress
    const void* pointerOut = nullptr;  // GetMemoryWindow
    std::vector<uint8_t> memory;     // ReadMemory
    bool overrun = false;            // the driver wrote past a host buffer
};

// False with a message when the entry cannot be called (missing in the edition, word empty,
// length above kMaxMemoryLength).
bool CallEntry(const DriverTable& driver, Entry entry, const EntryArgs& args, EntryOutcome* outcome,
               std::string* error);

// "1", "0x00000100", "0.000000", "null", "\"main.c\"" or "" for no result.
std::string DescribeResult(const EntryOutcome& outcome);

}  // namespace hoststandin
