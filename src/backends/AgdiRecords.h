#pragma once
// The records and entry points of AGDI target-driver libraries.  The start-up records are read by
// the driver through the addresses it is given, so their byte layout is an interface (checked on
// i386); on 64-bit builds the same fields sit in the same order at pointer width.
#include <cstddef>
#include <cstdint>

#include "platform/DynamicLibrary.h"
#include "session/HostRecords.h"
#include "session/TargetRecords.h"
#include "session/WindowRecords.h"

// AGDISTARTUPINFO: 7652 bytes handed to the driver by EnumUvARM7 and the configuration.
struct AGDISTARTUPINFO {
    char empty0[260];            // 0
    char empty260[520];          // 260
    char empty780[260];          // 780
    char driverPath[260];        // 1040
    char optionText[1024];       // 1300: the driver option text
    char adapterName[260];       // 2324: "Kestrel"
    char* projectFolder;         // 2584: a 260-byte copy
    char programPath[520];       // 2588
    char empty3108[272];         // 3108
    uint8_t* block3380;          // 3380: four zeroed 14-byte blocks
    uint8_t* block3384;          // 3384
    uint32_t unused3388[4];      // 3388
    uint8_t* block3404;          // 3404
    uint8_t* block3408;          // 3408
    uint32_t unused3412[414];    // 3412
    uint32_t clockHz;            // 5068
    char deviceText[64];         // 5072: device record word 0
    char deviceName[2516];       // 5136: device record word 1, to the end of the record
};
TAVRIK_CHECK_OFFSET(AGDISTARTUPINFO, driverPath, 1040);
TAVRIK_CHECK_OFFSET(AGDISTARTUPINFO, optionText, 1300);
TAVRIK_CHECK_OFFSET(AGDISTARTUPINFO, adapterName, 2324);
TAVRIK_CHECK_OFFSET(AGDISTARTUPINFO, projectFolder, 2584);
TAVRIK_CHECK_OFFSET(AGDISTARTUPINFO, programPath, 2588);
TAVRIK_CHECK_OFFSET(AGDISTARTUPINFO, block3380, 3380);
TAVRIK_CHECK_OFFSET(AGDISTARTUPINFO, block3384, 3384);
TAVRIK_CHECK_OFFSET(AGDISTARTUPINFO, block3404, 3404);
TAVRIK_CHECK_OFFSET(AGDISTARTUPINFO, block3408, 3408);
TAVRIK_CHECK_OFFSET(AGDISTARTUPINFO, clockHz, 5068);
TAVRIK_CHECK_OFFSET(AGDISTARTUPINFO, deviceText, 5072);
TAVRIK_CHECK_OFFSET(AGDISTARTUPINFO, deviceName, 5136);
TAVRIK_CHECK_SIZE(AGDISTARTUPINFO, 7652);
constexpr size_t kAgdiFolderCopySize = 260;
constexpr size_t kAgdiBlockSize = 14;

// AGDITARGETINFO: 2864 bytes; the driver gets its address from the callback (code 16).
struct AGDITARGETINFO {
    uint32_t size;               // 2864
    uint16_t word4;              // 0
    uint16_t word6;              // 3
    uint16_t word8;              // 3
    uint8_t rest[2854];
};
static_assert(sizeof(AGDITARGETINFO) == 2864, "AGDITARGETINFO is 2864 bytes");

// AGDICONFIGINFO: the record of the driver's configuration call.
struct AGDICONFIGINFO {
    uint32_t hostWord;           // 0: XDICONFIGINFO byte 4356
    char* driverPath;            // 1: a 260-byte copy
    HMODULE driver;              // 2
    uint32_t textSize;           // 3: 4096
    uint32_t word4;              // 4: 0
    char* optionText;            // 5: a 4096-byte copy the driver may change
    char* buffer;                // 6: a further 260 bytes
};
TAVRIK_CHECK_OFFSET(AGDICONFIGINFO, optionText, 20);
TAVRIK_CHECK_SIZE(AGDICONFIGINFO, 28);
constexpr uint32_t kAgdiConfigTextSize = 4096;

// The address record of AG_MemAcc.
struct AGDIADDRESS {
    uint32_t address;
    uint32_t zero;
    uint32_t length;
};

// An AG_RegAcc value: 8 bytes, the register in the low word.
struct AGDIREGVALUE {
    uint32_t low;
    uint32_t high;
};

using PFN_EnumUvARM7 = uint32_t (*)(void* record, uint32_t code);
using PFN_AG_Init = uint32_t (*)(uint32_t code, void* argument);
using PFN_AG_MemAcc = uint32_t (*)(uint32_t code, void* buffer, AGDIADDRESS* address, uint32_t length);
using PFN_AG_RegAcc = uint32_t (*)(uint32_t code, uint32_t number, AGDIREGVALUE* value);
using PFN_AG_GoStep = uint32_t (*)(uint32_t code, uint32_t count, void* argument);
using PFN_AG_BpInfo = uint32_t (*)(uint32_t code, uint32_t* address);
using PFN_AG_BreakFunc = uint32_t (*)(uint32_t code, uint32_t argument, uint32_t* address, HOSTBREAKPOINT* bp);
using PFN_AG_Unused = uint32_t (*)();
using PFN_DllUv3Cap = uint32_t (*)(uint32_t code, void* argument);
using PFN_AGDICALLBACK = void* (*)(uint32_t code, void* argument);

// Codes.
namespace Agdi {
enum : uint32_t {
    MemRead = 1, MemWrite = 2, MemWriteVector = 3, MemReadCode = 4,
    RegRead = 1, RegWrite = 2,
    GoStop = 1, GoStepInstruction = 2, GoToAddress = 3, GoRun = 4,
    BpClear = 10, BpSet = 11,
    CortexM3 = 7,
    InitResetCore = 0x40D, InitStop = 0x411, InitDisconnect = 0x40C, InitAfterLoad = 0x11,
    InitDownloadBegin = 801, InitDownloadEnd = 802,
    CallbackRegisterWindow = 3, CallbackMemoryRange = 15, CallbackTargetInfo = 16,
};
}  // namespace Agdi

#ifdef TAVRIK_EDITION
// The process-wide records the driver keeps the addresses of while it is loaded.
extern AGDISTARTUPINFO g_AgdiStartupInfo;
extern AGDITARGETINFO g_AgdiTargetInfo;
extern REGWINDOWDESC g_AgdiRegWindow;

// The function the driver receives with control code 0x312.
void* HandleAGDICallback(uint32_t code, void* argument);
// The driver's configuration, behind ConfigXDI kind 2.
struct XDICONFIGINFO;
void ConfigureAGDIDriver(HMODULE driver, uint32_t mode, XDICONFIGINFO* info);
#endif
