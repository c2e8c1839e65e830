#pragma once
// The interface of the debug-information library "Brevan.dll": its table of functions, filled by
// the export "GetDbgInfoInterface", and the callback record through which it reaches the target.
// Shared by the driver and the library.
#include <cstdint>

#include "dbginfo/VyxiVarItem.h"
#include "session/HostRecords.h"

constexpr const char* kBrevanFileName = "Brevan.dll";
constexpr const char* kBrevanExport = "GetDbgInfoInterface";

// DBGINFOCALLBACKS: one process-wide record the driver hands to Init.
using PFN_READTARGETMEMORY = int (*)(void* buffer, uint32_t address, uint32_t length);
using PFN_WRITETARGETMEMORY = int (*)(const void* buffer, uint32_t address, uint32_t length);
using PFN_SETTARGETREGISTER = int (*)(uint32_t number, uint32_t value);
using PFN_GETTARGETREGISTER = int (*)(uint32_t number, uint32_t* value);

struct DBGINFOCALLBACKS {
    uint32_t version;                        // 0: 1
    uint32_t littleEndian;                   // 1
    PFN_READTARGETMEMORY readMemory;         // 2
    PFN_WRITETARGETMEMORY writeMemory;       // 3
    PFN_SETTARGETREGISTER setRegister;       // 4
    PFN_GETTARGETREGISTER getRegister;       // 5
};
TAVRIK_CHECK_OFFSET(DBGINFOCALLBACKS, readMemory, 8);
TAVRIK_CHECK_SIZE(DBGINFOCALLBACKS, 24);

// The out-area handed to Init: the library reports there why the last Open failed.
constexpr uint32_t kDbgInfoOutAreaWords = 8;
namespace DbgInfoOut {
enum : uint32_t { OpenResult = 0 };
}  // namespace DbgInfoOut
enum DbgInfoOpenResult : uint32_t {
    kOpenSucceeded = 0, kOpenNoFile = 1, kOpenNotElf = 2, kOpenNoDebugInfo = 3, kOpenMalformed = 4,
};

// DBGINFOFUNCS: 33 pointer-sized words.  Words 26-29 are the host's functions, filled by the
// driver before it calls "GetDbgInfoInterface"; the library fills the others it offers.
using DBGINFOWORD = void (*)();
constexpr uint32_t kDbgInfoFuncsWords = 33;
struct DBGINFOFUNCS {
    DBGINFOWORD word[kDbgInfoFuncsWords];
};

namespace DbgInfo {
enum : uint32_t {
    Init = 0, Open = 1, SetSourcePath = 4, GetSymbolName = 5, GetSymbolAddress = 6,
    GetSourceFile = 7, GetNearestLine = 8, GetLine = 9, PublishLines = 10, IsFunctionChanged = 14,
    GetVariable = 16, GetLocals = 17, FormatValue = 18, SetValue = 19, FreeItem = 20,
    SelectFrame = 24, BuildCallStack = 25,
    HostAddCallStackLine = 26, HostClearCallStack = 27, HostShowPosition = 28, HostSourceLines = 29,
    Notify = 30, GetFrameCount = 31, GetReturnAddress = 32,
};
}  // namespace DbgInfo

// The library's handle of an opened debug file; 0 is none.
using DBGINFOHANDLE = uintptr_t;

using PFN_DBGINFO_INIT = int (*)(DBGINFOCALLBACKS* callbacks, uint32_t* outArea);
using PFN_DBGINFO_OPEN = DBGINFOHANDLE (*)(const char* path, const char* reserved);
using PFN_DBGINFO_SETSOURCEPATH = void (*)(const char* folder);
using PFN_DBGINFO_GETSYMBOLNAME = int (*)(uint32_t address, char* buffer, uint32_t size);
using PFN_DBGINFO_GETSYMBOLADDRESS = uint32_t (*)(const char* name);
using PFN_DBGINFO_GETSOURCEFILE = const char* (*)(uint32_t address);
using PFN_DBGINFO_GETLINE = uint32_t (*)(uint32_t address);  // words 8 and 9
using PFN_DBGINFO_PUBLISHLINES = void (*)();
using PFN_DBGINFO_ISFUNCTIONCHANGED = int (*)(uint32_t argument);
using PFN_DBGINFO_GETVARIABLE = VYXIVARITEM* (*)(const char* name, uint32_t scope);
// The list of the selected frame's local items; the library owns it and its items until the
// next GetLocals or until the file is closed.
using PFN_DBGINFO_GETLOCALS = VYXIVARLIST* (*)(uint32_t argument);
using PFN_DBGINFO_FORMATVALUE = int (*)(VYXIVARITEM* item, uint32_t hex);
using PFN_DBGINFO_SETVALUE = int (*)(const char* text, VYXIVARLOCATION* location, uint32_t, uint32_t);
using PFN_DBGINFO_FREEITEM = void (*)(VYXIVARITEM* item);
using PFN_DBGINFO_SELECTFRAME = void (*)(uint32_t frame);
using PFN_DBGINFO_BUILDCALLSTACK = void (*)(uint32_t first, uint32_t second);
using PFN_DBGINFO_NOTIFY = void (*)(uint32_t word);
using PFN_DBGINFO_GETFRAMECOUNT = uint32_t (*)();
using PFN_DBGINFO_GETRETURNADDRESS = uint32_t (*)();
using PFN_GETDBGINFOINTERFACE = intptr_t (*)(DBGINFOFUNCS* functions);

// Words 26-29 as the host's functions.
using PFN_DBGINFO_ADDCALLSTACKLINE = PFN_HOSTADDCALLSTACKLINE;
using PFN_DBGINFO_CLEARCALLSTACK = PFN_HOSTCLEARCALLSTACK;
using PFN_DBGINFO_SHOWPOSITION = PFN_HOSTSHOWPOSITION;
using PFN_DBGINFO_SOURCELINES = PFN_HOSTSOURCELINES;

template <typename F>
F DbgInfoWord(const DBGINFOFUNCS& functions, uint32_t word) {
    return word < kDbgInfoFuncsWords ? reinterpret_cast<F>(functions.word[word]) : nullptr;
}
