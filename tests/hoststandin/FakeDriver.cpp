// A driver of fixed answers in the edition-2 table layout: each entry answers something the tests
// can recognise, and entering debug makes every kind of host call once.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "session/TargetRecords.h"

namespace {

// A copy of the host's record, used for every message and service call. GetInterface sets it and
// UpdateHostInfo replaces it.
DBGHOSTINFO g_info;
// Shared with the host. GetInterface fills the driver's words; the host words read by HostWord
// must hold functions before EnterDebug runs.
DBGDRVFUNCS g_table;
int g_item;  // stands in for a variable item

// The SFR tables handed to the host: two groups, the second naming the device it was asked for.
char* g_groups[128];
// Room for 128 lines in each of 128 groups: line i of group g is at g * 128 + i.
char* g_lines[128 * 128];
char g_deviceLine[64];

void Send(uintptr_t wParam, const char* text) {
    SendMessageA(g_info.window, g_info.message, wParam, reinterpret_cast<intptr_t>(text));
}

template <class F>
F HostWord(uint32_t word) {
    return reinterpret_cast<F>(g_table.word[word]);
}

void LoadSfrNames(const char* device, char*** lines, char*** groups) {
    // Static, because the host receives pointers to these strings and uses them after the function
    // has returned.
    static char gpio[] = "GPIO", uart[] = "UART", pa[] = "PA (0x40000000)", pb[] = "PB (0x40000004)";
    g_groups[0] = gpio;
    g_groups[1] = uart;
    g_lines[0] = pa;
    g_lines[1] = pb;
    std::snprintf(g_deviceLine, sizeof g_deviceLine, "device %s", device ? device : "(null)");
    // Index 128 is the first line of the second group.
    g_lines[128] = g_deviceLine;
    *lines = g_lines;
    *groups = g_groups;
}

struct RegisterWindow {
    uint32_t groups;
    uint32_t items;
    void* rest[4];
};

// Returns the init script service's answer, so a test can see that the host's result came back.
// The inDebug flag is set only after all the host calls.
intptr_t EnterDebug() {
    Send(kOutputWindow, "entering\r\n");
    RegisterWindow window{4, 37, {}};
    g_info.service(kServiceRegisterWindow, &window);
    char script[] = "script text";
    const int ran = g_info.service(kServiceInitScript, script);
    // Stays null if the service supplies no table, and the call through word 4 is then skipped.
    DRVWORD* symbols = nullptr;
    g_info.service(kServiceRegisterSymbols, &symbols);
    static uint32_t access[3] = {0, 0, 1};
    if (symbols && symbols[4]) reinterpret_cast<int (*)(const char*, void*)>(symbols[4])("R0", access);
    HostWord<PFN_HOSTSFRSERVICE>(DrvE2::HostSfrService)(reinterpret_cast<void*>(&LoadSfrNames), 32);
    HostWord<PFN_HOSTSOURCELINES>(DrvE2::HostSourceLines)("main.c", 12, 0x100);
    HostWord<PFN_HOSTCLEARCALLSTACK>(DrvE2::HostClearCallStack)();
    HostWord<PFN_HOSTADDCALLSTACKLINE>(DrvE2::HostAddCallStackLine)("main", 1);
    HostWord<PFN_HOSTSHOWPOSITION>(DrvE2::HostShowPosition)(0x100);
    HostWord<PFN_HOSTREFRESHVIEW>(DrvE2::HostRefreshView)(2);
    g_info.status->inDebug = 1;
    return ran;
}

intptr_t ExitDebug() { return HostWord<PFN_HOSTCLEARCALLSTACK>(DrvE2::HostClearCallStack)(); }

// The top bit is set, so a host that handles the value as signed would show it.
intptr_t GetProgramCounter() { return HostU32(0xFFFFFFF0u); }
// Needs more than 32 bits: cut to 32, it would read as 5.
uint64_t GetCycleCount() { return 0x100000005ull; }
double GetElapsedTime() { return 1.5; }

intptr_t ReadMemory(void* buffer, uint32_t address, uint32_t length) {
    // Each byte is the low eight bits of its own address, so reading 4 bytes at 0xFE gives FE FF
    // 00 01.
    for (uint32_t i = 0; i < length; ++i) static_cast<uint8_t*>(buffer)[i] = static_cast<uint8_t>(address + i);
    return 1;
}

intptr_t WriteMemory(const void* buffer, uint32_t address, uint32_t length) {
    const uint8_t* b = static_cast<const uint8_t*>(buffer);
    // Address plus last byte proves that both buffer and length arrived: bytes 1, 2 at 0x100
    // answer 0x102. Zero length is handled first because there is no last byte.
    return length == 0 ? 0 : HostU32(address + b[length - 1]);
}

intptr_t ParseNumber(const char* text, uint32_t* out) {
    if (!text || !out) return 0;
    *out = static_cast<uint32_t>(std::strtoul(text, nullptr, 0));
    return 1;
}

intptr_t Disassemble(uint32_t address, char* text, uint32_t extra) {
    if (extra == 1) {
        std::memset(text, 'x', 260);  // past the host's 256 bytes
        return 1;
    }
    std::snprintf(text, 256, "NOP at 0x%X", address);
    return 1;
}

void ReadWordText(const uint32_t* address, char* text) { std::snprintf(text, 256, "0x%08X", *address); }

intptr_t UpdateHostInfo(DBGHOSTINFO* info) {
    // Later messages and service calls use the new record.
    g_info = *info;
    return 1;
}

intptr_t ChangeBreakpoint(uint32_t operation, HOSTBREAKPOINT* bp) {
    // The sum makes both arguments visible in one result: operation 2 at 0x100 answers 0x102. A
    // null record gives -1.
    return bp ? HostU32(bp->address + operation) : -1;
}

const char* GetSourceFile(uint32_t address) { return address ? "main.c" : nullptr; }

// The pointer only serves as a recognisable handle; what it points to is an int, so it must not be
// read as an item.
VYXIVARITEM* GetVariable(const char*, uint32_t) { return reinterpret_cast<VYXIVARITEM*>(&g_item); }

intptr_t ExecuteCommand(const char* line) {
    char text[300];
    // Text too long for the buffer is cut, losing the closing bracket and line end.
    std::snprintf(text, sizeof text, "[%s]\r\n", line ? line : "(null)");
    Send(kCommandWindow, text);
    return 1;
}

intptr_t Zero() { return 0; }

}  // namespace

extern "C" __attribute__((visibility("default"))) DBGDRVFUNCS* GetInterface(DBGHOSTINFO* info) {
    g_info = *info;
    // Every driver word gets a callable default first; the set calls below then replace some, so
    // this loop must run before them.
    for (uint32_t w = 0; w < DrvE2::DriverWords; ++w) g_table.word[w] = reinterpret_cast<DRVWORD>(&Zero);
    auto set = [](uint32_t w, auto f) { g_table.word[w] = reinterpret_cast<DRVWORD>(f); };
    set(DrvE2::EnterDebug, &EnterDebug);
    set(DrvE2::ExitDebug, &ExitDebug);
    set(DrvE2::GetProgramCounter, &GetProgramCounter);
    set(DrvE2::GetCycleCount, &GetCycleCount);
    set(DrvE2::GetElapsedTime, &GetElapsedTime);
    set(DrvE2::ReadMemory, &ReadMemory);
    set(DrvE2::WriteMemory, &WriteMemory);
    set(DrvE2::ParseNumber, &ParseNumber);
    set(DrvE2::Disassemble, &Disassemble);
    set(DrvE2::ReadWordText, &ReadWordText);
    set(DrvE2::UpdateHostInfo, &UpdateHostInfo);
    set(DrvE2::ChangeBreakpoint, &ChangeBreakpoint);
    set(DrvE2::GetSourceFile, &GetSourceFile);
    set(DrvE2::GetVariable, &GetVariable);
    set(DrvE2::ExecuteCommand, &ExecuteCommand);
    // Comes after the loop, which would otherwise put Zero back here.
    g_table.word[DrvE2::Nop47] = nullptr;  // an empty word, for the host's refusal to call it
    return &g_table;
}
