#pragma once
// The driver's entry points, as the host calls them through DBGDRVFUNCS.
#include <cstdint>

#include "platform/Edition.h"
#include "session/HostRecords.h"

// Fills words 0 to the last driver word of g_DrvFuncs; the host's words after them stay.
void BuildDriverFunctions();
// GetInterface and entry 25: copy the record and refill the table (GetInterface also resets the
// call-stack numbers).
void AdoptHostInfo(const DBGHOSTINFO* info);

// Entering and leaving debug.
intptr_t DrvEnterDebug();
int DrvExitDebug();
// Download.
void DrvDownloadCode();
intptr_t DrvDownloadApplication(const char* path);
intptr_t DrvDownloadBinaryFile(const char* path, uint32_t address);
// Run control.
void DrvStepInto();
void DrvStepOver();
void DrvRun();
intptr_t DrvRunToAddress(uint32_t address);
void DrvRunWithoutBreakpoints();
void DrvStop();
void DrvStepOut();
void DrvReset();
void DrvSetProgramCounter(uint32_t pc);
intptr_t DrvGetProgramCounter();
intptr_t DrvChangeBreakpoint(uint32_t operation, HOSTBREAKPOINT* bp);
intptr_t DrvGetInstructionAddress(uint32_t address);
intptr_t DrvDisassemble(uint32_t address, char* text, uint32_t extra);
intptr_t DrvGetInstructionSize(uint32_t address);
intptr_t DrvExecuteCommand(const char* line);
void DrvSetCallStackOptions(uint32_t first, uint32_t second);
// Memory and registers.
intptr_t DrvReadMemory(void* buffer, uint32_t address, uint32_t length);
intptr_t DrvWriteMemory(const void* buffer, uint32_t address, uint32_t length);
intptr_t DrvGetMemoryWindow(MEMWINDOWDESC** out);
void DrvReadWordText(const uint32_t* address, char* text);
void DrvWriteWordText(const uint32_t* address, const char* text, char* out);
intptr_t DrvIsFunctionChanged(uint32_t argument);
// Small entries.
uint64_t DrvGetCycleCount();
intptr_t DrvGetCyclesSince(uint32_t start);
double DrvGetElapsedTime();
intptr_t DrvUpdateHostInfo(DBGHOSTINFO* info);
intptr_t DrvParseNumber(const char* text, uint32_t* out);
// Debug information.
intptr_t DrvGetLine(uint32_t address);
const char* DrvGetSourceFile(uint32_t address);
intptr_t DrvGetLineRange(uint32_t address);
intptr_t DrvGetNearestLine(uint32_t address);
intptr_t DrvGetSymbolAddress(const char* name, uint32_t* out);
intptr_t DrvGetSymbolName(uint32_t address, char* buffer, uint32_t size);
#if TAVRIK_EDITION == 2
VYXIVARITEM* DrvGetVariable(const char* expression, uint32_t scope);
intptr_t DrvGetLocals(uint32_t argument);
intptr_t DrvFormatValue(VYXIVARITEM* item, uint32_t hex);
#else
DWVARITEM* DrvGetVariable(const char* expression);
intptr_t DrvGetLocals();
intptr_t DrvFormatValue(DWVARITEM* item, uint32_t hex);
#endif
void DrvFreeItem(VYXIVARITEM* item);
void DrvSetValue(const char* text, void* location);
void DrvSelectFrame(uint32_t frame);
void DrvNotifyDbgInfo(uint32_t word);
