/*
 * Describes the binary interface between the debugger and an RDI driver library: the function
 * types, the records that cross it and the numbers its calls take. PFN_WinRDI_GetRDIProcVec
 * returns the RDIPROCVEC through whose entries agent and processor calls are made. openAgent hands
 * back an agent handle, while each RDIPROCESSOR carries its own handle and possibly its own
 * vector. RDIHOSTCALLBACKS goes the other way and gives the driver functions to call. Field order
 * and width are shared with the driver, so a field cannot be moved or resized here alone.
 */
#pragma once
// The entry points and records of RDI driver libraries (the Remote Debug Interface, version 1.51,
// through the WinRDI exports).  Host-facing: i386 layouts are checked.
#include <cstdarg>
#include <cstdint>

#include "backends/ToolConfig.h"
#include "session/HostRecords.h"

// Both records are declared ahead because the open signatures below use pointers to the callbacks
// before they are defined.
struct RDIPROCVEC;
struct RDIHOSTCALLBACKS;

using RDIFN_OpenAgent = uint32_t (*)(uint32_t* agent, uint32_t type, TOOLCONFIG* config, RDIHOSTCALLBACKS* host,
                                     uint32_t* debuggerState);
using RDIFN_CloseAgent = uint32_t (*)(uint32_t agent);
using RDIFN_Open = uint32_t (*)(uint32_t processor, uint32_t type, TOOLCONFIG* config, RDIHOSTCALLBACKS* host,
                                uint32_t* debuggerState);
using RDIFN_Close = uint32_t (*)(uint32_t processor);
using RDIFN_Read = uint32_t (*)(uint32_t processor, uint32_t address, void* buffer, uint32_t* count, uint32_t access);
using RDIFN_Write = uint32_t (*)(uint32_t processor, const void* buffer, uint32_t address, uint32_t* count,
                                 uint32_t access);
using RDIFN_CPURead = uint32_t (*)(uint32_t processor, uint32_t mode, uint32_t mask, uint32_t* values);
using RDIFN_CPUWrite = uint32_t (*)(uint32_t processor, uint32_t mode, uint32_t mask, uint32_t* values);
using RDIFN_SetBreak = uint32_t (*)(uint32_t processor, uint32_t address, uint32_t type, uint32_t bound,
                                    uint32_t thread, uint32_t* point);
using RDIFN_ClearBreak = uint32_t (*)(uint32_t processor, uint32_t point);
using RDIFN_SetWatch = uint32_t (*)(uint32_t processor, uint32_t address, uint32_t type, uint32_t dataType,
                                    uint32_t bound, uint32_t thread, uint32_t* point);
using RDIFN_ClearWatch = uint32_t (*)(uint32_t processor, uint32_t point);
using RDIFN_Execute = uint32_t (*)(uint32_t agent, uint32_t* processor, uint32_t stopOthers, uint32_t* point);
using RDIFN_Step = uint32_t (*)(uint32_t agent, uint32_t* processor, uint32_t stopOthers, uint32_t steps,
                                uint32_t* point);
using RDIFN_Info = uint32_t (*)(uint32_t handle, uint32_t code, uint32_t* argument1, void* argument2);
using RDIFN_ErrorMessage = uint32_t (*)(uint32_t agent, char* buffer, uint32_t size, uint32_t code);
using RDIFN_Unused = void (*)();

// The procedure vector: 29 words, a 12-character type name and then the entries.
struct RDIPROCVEC {
    // Exactly 12 bytes, which puts the first entry at word 3; there is room for a terminator only
    // if the name is shorter.
    char typeName[12];                  // words 0-2
    RDIFN_OpenAgent openAgent;          // 3
    RDIFN_CloseAgent closeAgent;        // 4
    // Unlike openAgent, which writes a new agent handle through its first argument, this takes a
    // processor handle the caller already has.
    RDIFN_Open open;                    // 5
    RDIFN_Close close;                  // 6
    // The address comes before the buffer here, but after it in write. Both take the count by
    // pointer, so the driver can change it.
    RDIFN_Read read;                    // 7
    RDIFN_Write write;                  // 8
    RDIFN_CPURead cpuRead;              // 9
    RDIFN_CPUWrite cpuWrite;            // 10
    // The unused entries keep their slots so that later ones stay in place: setBreak is word 13,
    // at byte 13 * 4 = 52.
    RDIFN_Unused word11;                // 11
    RDIFN_Unused word12;                // 12
    // The driver writes a point through the last argument; clearBreak takes such a point, not the
    // address. The watch pair works the same way.
    RDIFN_SetBreak setBreak;            // 13
    RDIFN_ClearBreak clearBreak;        // 14
    RDIFN_SetWatch setWatch;            // 15
    RDIFN_ClearWatch clearWatch;        // 16
    // Execute and step take the agent handle and a pointer to the processor handle, where the
    // memory and register entries take the processor handle by value.
    RDIFN_Execute execute;              // 17
    RDIFN_Step step;                    // 18
    // The code selects the request, and with it what the handle and the two arguments stand for.
    RDIFN_Info info;                    // 19
    // Six slots cover words 20 to 25, so errorMessage falls on word 26, at byte 104.
    RDIFN_Unused word20[6];             // 20-25
    RDIFN_ErrorMessage errorMessage;    // 26
    RDIFN_Unused word27[2];             // 27-28
};
TAVRIK_CHECK_OFFSET(RDIPROCVEC, openAgent, 12);
TAVRIK_CHECK_OFFSET(RDIPROCVEC, setBreak, 52);
TAVRIK_CHECK_OFFSET(RDIPROCVEC, info, 76);
TAVRIK_CHECK_OFFSET(RDIPROCVEC, errorMessage, 104);
// 29 words of 4 bytes make 116, which holds only where pointers are 4 bytes wide.
TAVRIK_CHECK_SIZE(RDIPROCVEC, 116);

// One processor of the debug agent (filled by info code 28).
struct RDIPROCESSOR {
    char type[8];
    uint8_t unused[8];
    RDIPROCVEC* vector;                 // null: the agent's
    uint32_t handle;
};
TAVRIK_CHECK_OFFSET(RDIPROCESSOR, vector, 16);
TAVRIK_CHECK_OFFSET(RDIPROCESSOR, handle, 20);
// The size is also the stride of a processor array, so a wrong one would misread every processor
// after the first.
TAVRIK_CHECK_SIZE(RDIPROCESSOR, 24);

// The host interface handed to the open entries: ten words.
using RDIFN_HostPrint = void (*)(void* argument, const char* format, va_list arguments);
using RDIWORD = void (*)();
struct RDIHOSTCALLBACKS {
    // The slots share one argumentless type, so a function with parameters, such as an
    // RDIFN_HostPrint, must be cast when it is stored.
    RDIWORD word[10];
};
TAVRIK_CHECK_SIZE(RDIHOSTCALLBACKS, 40);
namespace RdiHost {
// These are indexes into RDIHOSTCALLBACKS::word. Slots 2, 7 and 9 have no name here but still
// belong to the ten words.
enum : uint32_t { Print = 0, Nop1 = 1, Nop3 = 3, AllOnes4 = 4, AllOnes5 = 5, Zero6 = 6, Nop8 = 8 };
}

using PFN_WinRDI_GetVersion = uint32_t (*)();
using PFN_WinRDI_SetVersion = void (*)(uint32_t version);
using PFN_WinRDI_Valid_RDI_DLL = uint32_t (*)();
using PFN_WinRDI_GetRDIProcVec = RDIPROCVEC* (*)();
using PFN_WinRDI_Config = uint32_t (*)(uint32_t, uint32_t);

namespace Rdi {
// One enum holds values for different arguments, so equal numbers do not clash: ModeCurrent and
// RunPointPreset are both 255. The fixed uint32_t type lets AnyThread hold all ones.
enum : uint32_t {
    OpenColdStart = 1, OpenWithConfig = 10,
    InfoProcessorCount = 2, InfoProcessors = 28, InfoStopRequest = 256, InfoMaxBlock = 391,
    StopRequestWord = 147,
    ModeCurrent = 255, ModeMain = 0, ModeProcess = 2,
    // The masks can be combined with OR, but they overlap: MaskLowRegisters covers bits 0 to 14
    // and so already includes MaskSP, bit 13.
    MaskPC = 0x10000, MaskXPSR = 0x20000, MaskSP = 0x2000, MaskLowRegisters = 0x7FFF,
    MaskPRIMASK = 1u << 24, MaskFAULTMASK = 1u << 25, MaskBASEPRI = 1u << 26, MaskCONTROL = 1u << 28,
    BreakType2Byte = 16, BreakType4Byte = 0, AnyThread = 0xFFFFFFFFu,
    DataAbort = 5, NoSuchBreakpoint = 145, CannotSetBreakpoint = 148, AgentFatal = 9,
    RunPointPreset = 255,
};
}  // namespace Rdi

#ifdef TAVRIK_EDITION
#include "platform/DynamicLibrary.h"
// The driver's text output (host interface word 0).
void PrintRDIDebugText(void* argument, const char* format, va_list arguments);
// The driver's configuration, behind ConfigXDI kind 0.
uint32_t ConfigureRDIDriver(HMODULE driver);
#endif
