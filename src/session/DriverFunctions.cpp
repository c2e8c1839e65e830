/*
 * Fills the table of words through which the host calls the driver, and holds a few small entries
 * of its own. GetInterface copies the host's record, builds the table, resets the call-stack
 * numbers and returns the table; DrvUpdateHostInfo repeats the first two steps during a session.
 * The counter entries ask the current target and give zero without one.
 */
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dbginfo/CDbgInfoManager.h"
#include "session/CDbgTarget.h"
#include "session/DriverEntries.h"
#include "session/Exports.h"
#include "session/HostInterface.h"
#include "session/Session.h"

namespace {
// This and the next three functions fill slots that have no work to do, so the host still finds a
// callable address there.
intptr_t ReturnZero() { return 0; }
intptr_t ReturnFour() { return 4; }
intptr_t ReturnOne() { return 1; }
void NoOperation() {}

// Turns a function pointer into a plain table word. The signature is lost, so the compiler cannot
// notice when an entry no longer matches the way the host calls it.
template <typename F>
DRVWORD W(F f) {
    return reinterpret_cast<DRVWORD>(f);
}
}  // namespace

void BuildDriverFunctions() {
    DRVWORD* w = g_DrvFuncs.word;
    w[Drv::EnterDebug] = W(DrvEnterDebug);
    // Both branches are compiled because this is no template, so DrvDownloadCode must exist in
    // edition 1 as well, though its slot gets the empty function.
    if constexpr (kEdition == 2) w[Drv::DownloadCode] = W(DrvDownloadCode);
    else w[Drv::DownloadCode] = W(NoOperation);
    w[Drv::ExitDebug] = W(DrvExitDebug);
    w[Drv::StepInto] = W(DrvStepInto);
    w[Drv::StepOver] = W(DrvStepOver);
    w[Drv::Run] = W(DrvRun);
    w[Drv::RunToAddress] = W(DrvRunToAddress);
    w[Drv::RunWithoutBreakpoints] = W(DrvRunWithoutBreakpoints);
    w[Drv::Stop] = W(DrvStop);
    w[Drv::StepOut] = W(DrvStepOut);
    w[Drv::Reset] = W(DrvReset);
    w[Drv::Zero11] = W(ReturnZero);
    w[Drv::SetProgramCounter] = W(DrvSetProgramCounter);
    w[Drv::GetProgramCounter] = W(DrvGetProgramCounter);
    w[Drv::Zero14] = W(ReturnZero);
    w[Drv::GetCycleCount] = W(DrvGetCycleCount);
    w[Drv::GetCyclesSince] = W(DrvGetCyclesSince);
    w[Drv::Zero17] = W(ReturnZero);
    w[Drv::ReadMemory] = W(DrvReadMemory);
    w[Drv::WriteMemory] = W(DrvWriteMemory);
    w[Drv::DownloadApplication] = W(DrvDownloadApplication);
    w[Drv::DownloadBinaryFile] = W(DrvDownloadBinaryFile);
    w[Drv::GetMemoryWindow] = W(DrvGetMemoryWindow);
    w[Drv::ReadWordText] = W(DrvReadWordText);
    w[Drv::WriteWordText] = W(DrvWriteWordText);
    w[Drv::UpdateHostInfo] = W(DrvUpdateHostInfo);
    w[Drv::ChangeBreakpoint] = W(DrvChangeBreakpoint);
    w[Drv::GetLine] = W(DrvGetLine);
    w[Drv::GetSourceFile] = W(DrvGetSourceFile);
    w[Drv::GetLineRange] = W(DrvGetLineRange);
    w[Drv::GetNearestLine] = W(DrvGetNearestLine);
    w[Drv::GetSymbolName] = W(DrvGetSymbolName);
    w[Drv::GetInstructionAddress] = W(DrvGetInstructionAddress);
    w[Drv::Four35] = W(ReturnFour);
    w[Drv::Nop36] = W(NoOperation);
    w[Drv::Disassemble] = W(DrvDisassemble);
    w[Drv::GetInstructionSize] = W(DrvGetInstructionSize);
    w[Drv::Nop39] = W(NoOperation);
    w[Drv::GetElapsedTime] = W(DrvGetElapsedTime);
    // This slot, GetLocals and FormatValue hold functions whose parameters or item types differ
    // between the editions; the host must call them in the form of the edition it loaded.
    w[Drv::GetVariable] = W(DrvGetVariable);
    w[Drv::GetLocals] = W(DrvGetLocals);
    w[Drv::IsFunctionChanged] = W(DrvIsFunctionChanged);
    w[Drv::FormatValue] = W(DrvFormatValue);
    w[Drv::SetValue] = W(DrvSetValue);
    w[Drv::Nop47] = W(NoOperation);
    w[Drv::ExecuteCommand] = W(DrvExecuteCommand);
    w[Drv::SelectFrame] = W(DrvSelectFrame);
    w[Drv::SetCallStackOptions] = W(DrvSetCallStackOptions);
    w[Drv::One51] = W(ReturnOne);
#if TAVRIK_EDITION == 2
    // Only edition 2 publishes these four; edition 1 leaves their functions out of the table.
    w[Drv::ParseNumber] = W(DrvParseNumber);
    w[Drv::GetSymbolAddress] = W(DrvGetSymbolAddress);
    w[Drv::FreeItem] = W(DrvFreeItem);
    w[Drv::NotifyDbgInfo] = W(DrvNotifyDbgInfo);
#endif
}

void AdoptHostInfo(const DBGHOSTINFO* info) {
    // A null record keeps the earlier one, and the table is rebuilt either way. The copy is
    // shallow: pointers in it, such as the breakpoints, still refer to the host's data.
    if (info != nullptr) g_HostInfo = *info;
    BuildDriverFunctions();
}

DBGDRVFUNCS* GetInterface(DBGHOSTINFO* info) {
    AdoptHostInfo(info);
    g_CallStackFirst = kDefaultCallStackFirst;
    g_CallStackSecond = kDefaultCallStackSecond;
    return &g_DrvFuncs;
}

// A record handed over during a session keeps the call-stack numbers the host chose.
intptr_t DrvUpdateHostInfo(DBGHOSTINFO* info) {
    AdoptHostInfo(info);
    return 1;
}

uint64_t DrvGetCycleCount() { return g_pDbgTarget ? g_pDbgTarget->GetCycleCount() : 0; }

intptr_t DrvGetCyclesSince(uint32_t start) {
    if (!g_pDbgTarget) return 0;
    // Subtracting in 32 bits survives a wrap of the low word: from 0xFFFFFFF0 to 0x10 gives 0x20.
    // Whole turns of 2^32 cycles are lost.
    return HostU32(static_cast<uint32_t>(g_pDbgTarget->GetCycleCount()) - start);
}

double DrvGetElapsedTime() { return g_pDbgTarget ? g_pDbgTarget->GetElapsedTime() : 0.0; }

// "-0x10" sets negative and base 16, collects 16 and stores 0xFFFFFFF0. Text after the number is
// ignored, so "12abc" gives 12.
intptr_t DrvParseNumber(const char* text, uint32_t* out) {
    if (text == nullptr || out == nullptr) return 0;
    // "%i": decimal, 0x hexadecimal or leading-0 octal, read as a 32-bit value on every platform.
    const char* p = text;
    while (isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    int base = 10;
    // The prefix counts only with a hex digit behind it; "0x" alone is read as octal 0, stops at
    // the x and still succeeds.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && isxdigit(static_cast<unsigned char>(p[2]))) {
        base = 16;
        p += 2;
    } else if (p[0] == '0') {
        base = 8;
    }
    // Base 16 needs no test here, as its first digit was checked with the prefix.
    if (base != 16 && !isdigit(static_cast<unsigned char>(*p))) return 0;  // no number: nothing stored
    uint32_t value = 0;
    for (;; ++p) {
        int c = static_cast<unsigned char>(*p), d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && isxdigit(c)) d = (tolower(c) - 'a') + 10;
        else break;
        // A digit too large for the base ends the number: "019" gives 1.
        if (d >= base) break;
        // Unsigned arithmetic wraps without an error: "4294967297" gives 1.
        value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
    }
    *out = negative ? 0u - value : value;
    return 1;
}
