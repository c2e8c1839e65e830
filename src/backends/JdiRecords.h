#pragma once
// The table and records of JDI driver libraries.  The driver fills JDIFUNCS in place and reads the
// records by address, so their layout is an interface (checked on i386).
#include <cstdint>

#include "platform/DynamicLibrary.h"
#include "platform/Window.h"
#include "session/HostRecords.h"

// One transfer, or a node of a list of transfers.
struct JDIMEMBLOCK {
    uint32_t kind;          // 1 below the IRAM start, 0 memory, 2 peripheral and system areas
    uint32_t address;
    void* buffer;
    uint32_t length;
    JDIMEMBLOCK* next;
};
TAVRIK_CHECK_OFFSET(JDIMEMBLOCK, buffer, 8);
TAVRIK_CHECK_OFFSET(JDIMEMBLOCK, next, 16);
TAVRIK_CHECK_SIZE(JDIMEMBLOCK, 20);

// What the init entry learns of the device.
struct JDIINITINFO {
    char* deviceName;       // 0
    uint32_t clockHz;       // 1
    uint32_t romCount;      // 2: 1
    uint32_t* romRange;     // 3: start, size
    uint32_t ramCount;      // 4: 1
    uint32_t* ramRange;     // 5: start, size
    char* optionText;       // 6
    uint32_t zero;          // 7
};
TAVRIK_CHECK_OFFSET(JDIINITINFO, romRange, 12);
TAVRIK_CHECK_OFFSET(JDIINITINFO, optionText, 24);
TAVRIK_CHECK_SIZE(JDIINITINFO, 32);

struct JDIFUNCS {
    uint8_t driverSpace[256];                                                        // 0
    uint32_t (*init)(JDIINITINFO* info);                                             // 256
    void (*close)();                                                                 // 260
    uint32_t (*readMemory)(JDIMEMBLOCK* block);                                      // 264
    uint32_t (*writeMemory)(JDIMEMBLOCK* list);                                      // 268
    uint32_t (*readRegisters)(uint32_t* ids, uint32_t* values, uint32_t count);      // 272
    uint32_t (*writeRegisters)(uint32_t* ids, uint32_t* values, uint32_t count);     // 276
    uint32_t (*setBreakpoint)(uint32_t address, uint32_t zero, uint32_t* handle, uint32_t end);  // 280
    uint32_t (*clearBreakpoint)(uint32_t handle);                                    // 284
    uint32_t (*setWatchpoint)(uint32_t address, uint32_t zero, uint32_t access, uint32_t end,
                              uint32_t* handle);                                     // 288
    uint32_t (*clearWatchpoint)(uint32_t handle);                                    // 292
    uint32_t (*run)(uint32_t stopAtBreakpoints);                                     // 296
    void* unused300;                                                                 // 300
    void (*configure)(char* optionText);                                             // 304
    uint32_t (*executionControl)(uint32_t code, uint32_t argument1, uint32_t argument2);  // 308
    const char* (*errorText)(uint32_t result);                                       // 312
    void* unused316;                                                                 // 316
    HOSTWINDOW* hostWindow;                                                          // 320
    uint32_t hostMessage;                                                            // 324
    uint32_t outputSelector;                                                         // 328: 12
};
TAVRIK_CHECK_OFFSET(JDIFUNCS, init, 256);
TAVRIK_CHECK_OFFSET(JDIFUNCS, run, 296);
TAVRIK_CHECK_OFFSET(JDIFUNCS, configure, 304);
TAVRIK_CHECK_OFFSET(JDIFUNCS, errorText, 312);
TAVRIK_CHECK_OFFSET(JDIFUNCS, hostWindow, 320);
TAVRIK_CHECK_OFFSET(JDIFUNCS, outputSelector, 328);
TAVRIK_CHECK_SIZE(JDIFUNCS, 332);

using PFN_GetJDI = void (*)(JDIFUNCS* table);

namespace Jdi {
enum : uint32_t {
    ControlStop = 1, ControlStep = 2, ControlRunTo = 3, ControlReset = 5, ControlProgramWritten = 7,
    // Driver register ids.
    IdPC = 15, IdXPSR = 16, IdMSP = 17, IdPSP = 18, IdPRIMASK = 19, IdBASEPRI = 20, IdFAULTMASK = 21,
    IdCONTROL = 22, IdCount = 23,
    // Result codes the agent knows.
    DataAbort = 5, NoMoreBreakpoints = 142, NoSuchBreakpoint = 145, CannotSetBreakpoint = 148,
    Ignored = 172, NotConnected = 256, AgentFatal = 242,
};
}  // namespace Jdi

#ifdef TAVRIK_EDITION
struct XDICONFIGINFO;
// The driver's configuration, behind ConfigXDI kind 1.
void ConfigureJDIDriver(HMODULE driver, uint32_t mode, XDICONFIGINFO* info);
#endif
