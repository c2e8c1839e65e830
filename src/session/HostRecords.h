#pragma once
// The records the host and the driver share.  Every field follows the record's word order with its
// type, so an i386 build has exactly the host's 32-bit layout (checked below) and a 64-bit build has
// the same fields in the same order at pointer width.  This header serves both editions and the
// stand-ins: where the editions differ in form, both forms are declared by name.
#include <cstddef>
#include <cstdint>

#include "platform/Window.h"

#if UINTPTR_MAX == 0xFFFFFFFFu
#define TAVRIK_ABI32 1
#define TAVRIK_CHECK_OFFSET(type, field, offset) \
    static_assert(offsetof(type, field) == (offset), #type "." #field " offset")
#define TAVRIK_CHECK_SIZE(type, size) static_assert(sizeof(type) == (size), #type " size")
#else
#define TAVRIK_ABI32 0
#define TAVRIK_CHECK_OFFSET(type, field, offset) static_assert(true, "")
#define TAVRIK_CHECK_SIZE(type, size) static_assert(true, "")
#endif

struct HOSTBREAKPOINT;
struct VTRACCESSFUNCS;
struct DBGTARGETOPTIONS_E2;
struct DBGTARGETOPTIONS_E1;

// ---------------------------------------------------------------------------------------------
// DBGSTATUS: the host's status block (the host's block may be longer).
struct DBGSTATUS {
    uint32_t simulatorRunning;   // 0
    uint32_t hardwareRunning;    // 1
    uint32_t inDebug;            // 2
    uint32_t instructionStep;    // 3
    uint32_t word4;              // 4
    uint32_t runToMain;          // 5
    uint32_t word6;              // 6
    uint32_t runToMainAddress;   // 7
    uint32_t word8;              // 8
    uint32_t word9;              // 9
    VTRACCESSFUNCS* vtrAccess;   // 10
};
TAVRIK_CHECK_OFFSET(DBGSTATUS, runToMain, 20);
TAVRIK_CHECK_OFFSET(DBGSTATUS, inDebug, 8);
TAVRIK_CHECK_OFFSET(DBGSTATUS, instructionStep, 12);
TAVRIK_CHECK_OFFSET(DBGSTATUS, runToMainAddress, 28);
TAVRIK_CHECK_OFFSET(DBGSTATUS, vtrAccess, 40);

// ---------------------------------------------------------------------------------------------
// Device record: the selected device.
struct DEVICERECORD {
    char* agdiText;        // 0: handed to the AGDI driver beside the device name
    char* name;            // 1
    uint32_t word2;        // 2
    char** lines;          // 3: NULL-terminated device-description lines
};
TAVRIK_CHECK_OFFSET(DEVICERECORD, lines, 12);
TAVRIK_CHECK_OFFSET(DEVICERECORD, name, 4);

// ---------------------------------------------------------------------------------------------
// DBGPROJOPTIONS: the host's project options (byte offsets).
constexpr size_t kDriverPathSize = 2048;
constexpr size_t kPathSize = 260;

struct DBGPROJOPTIONS {
    uint32_t simulator;              // 0: nonzero: the simulator
    uint32_t word1;                  // 4
    uint32_t loadDebugInfoSim;       // 8
    uint32_t runToMainSim;           // 12
    uint32_t loadDebugInfoHw;        // 16
    uint32_t runToMainHw;            // 20
    char driverPath[kDriverPathSize];  // 24
    char debugFile[kPathSize];       // 2072
    void* targetOptions;             // 2332: DBGTARGETOPTIONS_E2* or _E1* by edition
};
TAVRIK_CHECK_OFFSET(DBGPROJOPTIONS, driverPath, 24);
TAVRIK_CHECK_OFFSET(DBGPROJOPTIONS, loadDebugInfoSim, 8);
TAVRIK_CHECK_OFFSET(DBGPROJOPTIONS, runToMainSim, 12);
TAVRIK_CHECK_OFFSET(DBGPROJOPTIONS, loadDebugInfoHw, 16);
TAVRIK_CHECK_OFFSET(DBGPROJOPTIONS, runToMainHw, 20);
TAVRIK_CHECK_OFFSET(DBGPROJOPTIONS, debugFile, 2072);
TAVRIK_CHECK_OFFSET(DBGPROJOPTIONS, targetOptions, 2332);

// ---------------------------------------------------------------------------------------------
// DBGTARGETOPTIONS: the host's target options.
using PFN_PATHNOTIFY = void (*)(const char* path);
using PFN_TEXTNOTIFY = void (*)(const char* text);

// A user memory region of the simulator (edition 2).
struct USERMEMREGION {
    uint32_t ram;        // nonzero: RAM, else a user region
    uint32_t start;
    uint32_t size;       // 0: unused
    char path[kPathSize];
    uint32_t load;       // nonzero: the file is written into the region at start
};
TAVRIK_CHECK_SIZE(USERMEMREGION, 276);
TAVRIK_CHECK_OFFSET(USERMEMREGION, start, 4);
TAVRIK_CHECK_OFFSET(USERMEMREGION, size, 8);
TAVRIK_CHECK_OFFSET(USERMEMREGION, path, 12);
TAVRIK_CHECK_OFFSET(USERMEMREGION, load, 272);

constexpr size_t kKindTextSize = 531 - 276;
constexpr size_t kDriverOptionsSize = 4628 - 531;
constexpr size_t kUserRegions = 32;

struct DBGTARGETOPTIONS_E2 {
    PFN_PATHNOTIFY driverPathChanged;    // 0
    PFN_PATHNOTIFY debugFileChanged;     // 4
    PFN_TEXTNOTIFY agdiOptionText;       // 8
    char initScript[kPathSize];          // 12
    uint32_t compiler;                   // 272: 1: no source search path is set
    char kindText[kKindTextSize];        // 276: "RDI", "AGDI", "JDI" prefix
    char driverOptions[kDriverOptionsSize];  // 531
    uint32_t download;                   // 4628
    USERMEMREGION regions[kUserRegions]; // 4632
};
TAVRIK_CHECK_OFFSET(DBGTARGETOPTIONS_E2, initScript, 12);
TAVRIK_CHECK_OFFSET(DBGTARGETOPTIONS_E2, debugFileChanged, 4);
TAVRIK_CHECK_OFFSET(DBGTARGETOPTIONS_E2, agdiOptionText, 8);
TAVRIK_CHECK_OFFSET(DBGTARGETOPTIONS_E2, compiler, 272);
TAVRIK_CHECK_OFFSET(DBGTARGETOPTIONS_E2, kindText, 276);
TAVRIK_CHECK_OFFSET(DBGTARGETOPTIONS_E2, driverOptions, 531);
TAVRIK_CHECK_OFFSET(DBGTARGETOPTIONS_E2, download, 4628);
TAVRIK_CHECK_OFFSET(DBGTARGETOPTIONS_E2, regions, 4632);
TAVRIK_CHECK_SIZE(DBGTARGETOPTIONS_E2, 4632 + 32 * 276);

struct DBGTARGETOPTIONS_E1 {
    PFN_PATHNOTIFY driverPathChanged;    // 0
    PFN_PATHNOTIFY debugFileChanged;     // 4
    char initScript[kPathSize];          // 8
    uint32_t compiler;                   // 268
    char kindText[kKindTextSize];        // 272
    char driverOptions[kDriverOptionsSize];  // 527
    uint32_t download;                   // 4624
};
TAVRIK_CHECK_OFFSET(DBGTARGETOPTIONS_E1, initScript, 8);
TAVRIK_CHECK_OFFSET(DBGTARGETOPTIONS_E1, debugFileChanged, 4);
TAVRIK_CHECK_OFFSET(DBGTARGETOPTIONS_E1, compiler, 268);
TAVRIK_CHECK_OFFSET(DBGTARGETOPTIONS_E1, kindText, 272);
TAVRIK_CHECK_OFFSET(DBGTARGETOPTIONS_E1, driverOptions, 527);
TAVRIK_CHECK_OFFSET(DBGTARGETOPTIONS_E1, download, 4624);
TAVRIK_CHECK_SIZE(DBGTARGETOPTIONS_E1, 4628);

// ---------------------------------------------------------------------------------------------
// DBGHOSTINFO: the host's 16-word record.
using PFN_HOSTSERVICE = int (*)(uint32_t code, void* argument);
using PFN_PERIDIALOGS = void (*)(void* table);
using PFN_PERIMENU = void (*)(void* item);

struct DBGHOSTINFO {
    DBGSTATUS* status;               // 0
    HOSTWINDOW* window;              // 1
    uint32_t message;                // 2
    uint32_t word3;                  // 3
    double clockMHz;                 // 4-5
    char* projectFolder;             // 6
    char* installFolder;             // 7: ends in a separator
    uint32_t word8;                  // 8
    HOSTBREAKPOINT** breakpoints;    // 9: address of the head pointer
    PFN_PERIDIALOGS periDialogs;     // 10
    PFN_PERIMENU periMenu;           // 11
    DEVICERECORD* device;            // 12
    PFN_HOSTSERVICE service;         // 13
    DBGPROJOPTIONS* projOptions;     // 14
    uint32_t word15;                 // 15
};
TAVRIK_CHECK_OFFSET(DBGHOSTINFO, clockMHz, 16);
TAVRIK_CHECK_OFFSET(DBGHOSTINFO, window, 4);
TAVRIK_CHECK_OFFSET(DBGHOSTINFO, message, 8);
TAVRIK_CHECK_OFFSET(DBGHOSTINFO, installFolder, 28);
TAVRIK_CHECK_OFFSET(DBGHOSTINFO, periDialogs, 40);
TAVRIK_CHECK_OFFSET(DBGHOSTINFO, periMenu, 44);
TAVRIK_CHECK_OFFSET(DBGHOSTINFO, projectFolder, 24);
TAVRIK_CHECK_OFFSET(DBGHOSTINFO, breakpoints, 36);
TAVRIK_CHECK_OFFSET(DBGHOSTINFO, device, 48);
TAVRIK_CHECK_OFFSET(DBGHOSTINFO, service, 52);
TAVRIK_CHECK_OFFSET(DBGHOSTINFO, projOptions, 56);
TAVRIK_CHECK_SIZE(DBGHOSTINFO, 64);

// Host service codes.
constexpr uint32_t kServiceRegisterWindow = 1;
constexpr uint32_t kServiceProgress = 3;       // edition 1
constexpr uint32_t kServiceInitScript = 9;
constexpr uint32_t kServiceRegisterSymbols = 10;  // edition 2

// ---------------------------------------------------------------------------------------------
// DBGDRVFUNCS: the driver's entry-point table, then the words the host fills.
using DRVWORD = void (*)();
constexpr size_t kDrvFuncsWords = 64;
struct DBGDRVFUNCS {
    DRVWORD word[kDrvFuncsWords];
};
TAVRIK_CHECK_SIZE(DBGDRVFUNCS, kDrvFuncsWords * 4);

// Word numbers of edition 2.
namespace DrvE2 {
enum : uint32_t {
    EnterDebug = 0, DownloadCode = 1, ExitDebug = 2, StepInto = 3, StepOver = 4, Run = 5,
    RunToAddress = 6, RunWithoutBreakpoints = 7, Stop = 8, StepOut = 9, Reset = 10, Zero11 = 11,
    SetProgramCounter = 12, GetProgramCounter = 13, Zero14 = 14, GetCycleCount = 15,
    GetCyclesSince = 16, Zero17 = 17, ReadMemory = 18, WriteMemory = 19, DownloadApplication = 20,
    DownloadBinaryFile = 21, GetMemoryWindow = 22, ReadWordText = 23, WriteWordText = 24,
    UpdateHostInfo = 25, ChangeBreakpoint = 26, GetLine = 27, GetSourceFile = 28, GetLineRange = 29,
    GetNearestLine = 30, ParseNumber = 31, GetSymbolAddress = 32, GetSymbolName = 33,
    GetInstructionAddress = 34, Four35 = 35, Nop36 = 36, Disassemble = 37, GetInstructionSize = 38,
    Nop39 = 39, GetElapsedTime = 40, GetVariable = 41, FreeItem = 42, GetLocals = 43,
    IsFunctionChanged = 44, FormatValue = 45, SetValue = 46, Nop47 = 47, ExecuteCommand = 48,
    SelectFrame = 49, SetCallStackOptions = 50, One51 = 51, NotifyDbgInfo = 52,
    DriverWords = 53,
    // Filled by the host.
    HostRefreshView = 54, HostSourceLines = 55, HostSfrService = 56, HostAddCallStackLine = 57,
    HostClearCallStack = 58, HostShowPosition = 59,
};
}  // namespace DrvE2

// Word numbers of edition 1 (49 driver words).
namespace DrvE1 {
enum : uint32_t {
    EnterDebug = 0, DownloadCode = 1, ExitDebug = 2, StepInto = 3, StepOver = 4, Run = 5,
    RunToAddress = 6, RunWithoutBreakpoints = 7, Stop = 8, StepOut = 9, Reset = 10, Zero11 = 11,
    SetProgramCounter = 12, GetProgramCounter = 13, Zero14 = 14, GetCycleCount = 15,
    GetCyclesSince = 16, Zero17 = 17, ReadMemory = 18, WriteMemory = 19, DownloadApplication = 20,
    DownloadBinaryFile = 21, GetMemoryWindow = 22, ReadWordText = 23, WriteWordText = 24,
    UpdateHostInfo = 25, ChangeBreakpoint = 26, GetLine = 27, GetSourceFile = 28, GetLineRange = 29,
    GetNearestLine = 30, GetSymbolName = 31, GetInstructionAddress = 32, Four35 = 33, Nop36 = 34,
    Disassemble = 35, GetInstructionSize = 36, Nop39 = 37, GetElapsedTime = 38, GetVariable = 39,
    GetLocals = 40, IsFunctionChanged = 41, FormatValue = 42, SetValue = 43, Nop47 = 44,
    ExecuteCommand = 45, SelectFrame = 46, SetCallStackOptions = 47, One51 = 48,
    DriverWords = 49,
    HostRefreshView = 50, HostSourceLines = 51, HostSfrService = 52, HostAddCallStackLine = 53,
    HostClearCallStack = 54, HostShowPosition = 55,
};
}  // namespace DrvE1

// Host functions in the words after the driver's entries.
using PFN_HOSTREFRESHVIEW = void (*)(uint32_t view);
using PFN_HOSTSOURCELINES = void (*)(const char* file, uint32_t line, uint32_t address);
// The SFR-name callback: the host calls it with the device name and gets the line blocks and groups.
using PFN_SFRNAMECALLBACK = void (*)(const char* device, char*** lines, char*** groups);
using PFN_HOSTSFRSERVICE = void (*)(void* callback, uint32_t flags);
using PFN_HOSTADDCALLSTACKLINE = void (*)(const char* text, uint32_t frame);
using PFN_HOSTCLEARCALLSTACK = int (*)();
using PFN_HOSTSHOWPOSITION = void (*)(uint32_t address);

// Entry signatures.  Integer results are intptr_t carrying the 32-bit value zero-extended, so a
// host that declares them as 32-bit values reads the same number.
struct MEMWINDOWDESC;
struct VYXIVARITEM;
struct DWVARITEM;
using PFN_DRV_VOID = void (*)();
using PFN_DRV_INT = intptr_t (*)();
using PFN_DRV_U32 = intptr_t (*)(uint32_t);
using PFN_DrvRunToAddress = intptr_t (*)(uint32_t address);
using PFN_DrvSetProgramCounter = void (*)(uint32_t pc);
using PFN_DrvGetCycleCount = uint64_t (*)();
using PFN_DrvGetCyclesSince = intptr_t (*)(uint32_t start);
using PFN_DrvReadMemory = intptr_t (*)(void* buffer, uint32_t address, uint32_t length);
using PFN_DrvWriteMemory = intptr_t (*)(const void* buffer, uint32_t address, uint32_t length);
using PFN_DrvDownloadApplication = intptr_t (*)(const char* path);
using PFN_DrvDownloadBinaryFile = intptr_t (*)(const char* path, uint32_t address);
using PFN_DrvGetMemoryWindow = intptr_t (*)(MEMWINDOWDESC** out);
using PFN_DrvReadWordText = void (*)(const uint32_t* address, char* text);
using PFN_DrvWriteWordText = void (*)(const uint32_t* address, const char* text, char* out);
using PFN_DrvUpdateHostInfo = intptr_t (*)(DBGHOSTINFO* info);
using PFN_DrvChangeBreakpoint = intptr_t (*)(uint32_t operation, HOSTBREAKPOINT* bp);
using PFN_DrvGetSourceFile = const char* (*)(uint32_t address);
using PFN_DrvParseNumber = intptr_t (*)(const char* text, uint32_t* out);
using PFN_DrvGetSymbolAddress = intptr_t (*)(const char* name, uint32_t* out);
using PFN_DrvGetSymbolName = intptr_t (*)(uint32_t address, char* buffer, uint32_t size);
using PFN_DrvDisassemble = intptr_t (*)(uint32_t address, char* text, uint32_t extra);
using PFN_DrvGetElapsedTime = double (*)();
using PFN_DrvGetVariable = VYXIVARITEM* (*)(const char* expression, uint32_t scope);
using PFN_DrvGetVariableE1 = DWVARITEM* (*)(const char* expression);
using PFN_DrvFreeItem = void (*)(VYXIVARITEM* item);
using PFN_DrvGetLocals = intptr_t (*)(uint32_t argument);
using PFN_DrvGetLocalsE1 = intptr_t (*)();
using PFN_DrvFormatValue = intptr_t (*)(VYXIVARITEM* item, uint32_t hex);
using PFN_DrvFormatValueE1 = intptr_t (*)(DWVARITEM* item, uint32_t hex);
using PFN_DrvSetValue = void (*)(const char* text, void* location);
using PFN_DrvExecuteCommand = intptr_t (*)(const char* line);
using PFN_DrvSelectFrame = void (*)(uint32_t frame);
using PFN_DrvSetCallStackOptions = void (*)(uint32_t first, uint32_t second);
using PFN_DrvNotifyDbgInfo = void (*)(uint32_t word);

// Exports.
struct XDICONFIGINFO;
using PFN_GetInterface = DBGDRVFUNCS* (*)(DBGHOSTINFO* info);
using PFN_ConfigXDI = intptr_t (*)(uint32_t kind, uint32_t argument, XDICONFIGINFO* info);

// A 32-bit result handed to the host as intptr_t, zero-extended.
inline intptr_t HostU32(uint32_t value) { return static_cast<intptr_t>(static_cast<uintptr_t>(value)); }

// The forms of the edition being built.
#ifdef TAVRIK_EDITION
#if TAVRIK_EDITION == 2
namespace Drv = DrvE2;
using DBGTARGETOPTIONS = DBGTARGETOPTIONS_E2;
#else
namespace Drv = DrvE1;
using DBGTARGETOPTIONS = DBGTARGETOPTIONS_E1;
#endif
inline DBGTARGETOPTIONS* TargetOptions(const DBGPROJOPTIONS* options) {
    return options ? static_cast<DBGTARGETOPTIONS*>(options->targetOptions) : nullptr;
}
#endif
