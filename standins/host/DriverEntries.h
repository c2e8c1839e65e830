#pragma once
// The driver's entry-point table by name: each entry's word in either edition and the C signature
// it has there.  The host's own words after the entries are listed the same way.
#include <cstdint>
#include <string_view>
#include <vector>

#include "session/HostRecords.h"

namespace hoststandin {

enum class Entry : uint8_t {
    EnterDebug, DownloadCode, ExitDebug, StepInto, StepOver, Run, RunToAddress,
    RunWithoutBreakpoints, Stop, StepOut, Reset, Zero11, SetProgramCounter, GetProgramCounter,
    Zero14, GetCycleCount, GetCyclesSince, Zero17, ReadMemory, WriteMemory, DownloadApplication,
    DownloadBinaryFile, GetMemoryWindow, ReadWordText, WriteWordText, UpdateHostInfo,
    ChangeBreakpoint, GetLine, GetSourceFile, GetLineRange, GetNearestLine, ParseNumber,
    GetSymbolAddress, GetSymbolName, GetInstructionAddress, Four35, Nop36, Disassemble,
    GetInstructionSize, Nop39, GetElapsedTime, GetVariable, FreeItem, GetLocals,
    IsFunctionChanged, FormatValue, SetValue, Nop47, ExecuteCommand, SelectFrame,
    SetCallStackOptions, One51, NotifyDbgInfo,
};

// The C forms of the entries.
enum class Signature : uint8_t {
    Void,             // void()
    Int,              // intptr_t()
    IntU32,           // intptr_t(u32)
    VoidU32,          // void(u32)
    VoidU32U32,       // void(u32, u32)
    U64,              // uint64_t()
    Double,           // double()
    ReadMemory,       // intptr_t(void* buffer, u32 address, u32 length)
    WriteMemory,      // intptr_t(const void* buffer, u32 address, u32 length)
    Path,             // intptr_t(const char* path)
    PathU32,          // intptr_t(const char* path, u32 address)
    MemoryWindow,     // intptr_t(MEMWINDOWDESC** out)
    ReadWordText,     // void(const u32* address, char* text)
    WriteWordText,    // void(const u32* address, const char* text, char* out)
    HostInfo,         // intptr_t(DBGHOSTINFO*)
    ChangeBreakpoint, // intptr_t(u32 operation, HOSTBREAKPOINT*)
    ChangeBreakpointE1,  // intptr_t(u32 address, HOSTBREAKPOINT*)
    SourceFile,       // const char*(u32 address)
    ParseNumber,      // intptr_t(const char* text, u32* out)
    SymbolAddress,    // intptr_t(const char* name, u32* out)
    SymbolName,       // intptr_t(u32 address, char* buffer, u32 size)
    Disassemble,      // intptr_t(u32 address, char* text, u32 extra)
    GetVariable,      // VYXIVARITEM*(const char* expression, u32 scope)
    GetVariableE1,    // DWVARITEM*(const char* expression)
    FreeItem,         // void(VYXIVARITEM*)
    FormatValue,      // intptr_t(VYXIVARITEM* or, edition 1, DWVARITEM*, u32 hex)
    SetValue,         // void(const char* text, void* location)
    Command,          // intptr_t(const char* line)
};

constexpr uint32_t kNoWord = 0xFFFFFFFFu;

struct EntryInfo {
    Entry entry;
    const char* name;       // "DrvRun"; the constant and empty words are named as in the records
    uint32_t wordE2;
    uint32_t wordE1;        // kNoWord: not in edition 1
    Signature signatureE2;
    Signature signatureE1;
    const char* parameters = nullptr;  // names for help texts; null: the signature's

    uint32_t Word(int edition) const { return edition == 1 ? wordE1 : wordE2; }
    Signature SignatureIn(int edition) const { return edition == 1 ? signatureE1 : signatureE2; }
};

const std::vector<EntryInfo>& AllEntries();
const EntryInfo& InfoOf(Entry entry);
// By name without regard to case, with or without the "Drv" prefix; null when unknown.
const EntryInfo* FindEntry(std::string_view name);
// The entry at a word of the edition's table, or null.
const EntryInfo* EntryAtWord(uint32_t word, int edition);
uint32_t DriverWordCount(int edition);  // 53 or 49

// The host's words after the entries.
struct HostWordInfo {
    const char* name;
    uint32_t wordE2;
    uint32_t wordE1;
    uint32_t Word(int edition) const { return edition == 1 ? wordE1 : wordE2; }
};
const std::vector<HostWordInfo>& AllHostWords();
const HostWordInfo* HostWordAt(uint32_t word, int edition);

// The parameters the entry takes from a command line, one letter each: n number, s text, S the rest
// of the line as text, b bytes (the rest of the line), p an item pointer the driver handed out.
const char* ParameterKinds(Signature signature);
// Their names for help texts, e.g. "address length".
const char* ParameterNames(Signature signature);
const char* ParameterNames(const EntryInfo& entry, int edition);

}  // namespace hoststandin
