#pragma once
// The memory-window and register-window descriptors the driver hands to the host, and the records
// of the host's register-symbol service.  Host-facing: i386 layouts are checked below.  Serves both
// editions and the stand-ins; where the editions differ in form both forms are declared by name.
#include <cstddef>
#include <cstdint>

#include "session/HostRecords.h"
#include "session/TargetRecords.h"

// ---------------------------------------------------------------------------------------------
// MEMWINDOWDESC: the memory window (entry 22), 9 words.
using PFN_READMEMWINDOW = void (*)(void* buffer, uint32_t ignored, uint32_t address, uint32_t length);
using PFN_WRITEMEMWINDOW = void (*)(const void* buffer, uint32_t address, uint32_t length);
using PFN_MEMWINDOWDOWNLOAD = void (*)();

struct MEMWINDOWDESC {
    const char* name;                // 0: "Memory"
    uint32_t word1;                  // 1: 0
    const char* addressFormat;       // 2: "0x%x" (edition 1: null)
    uint32_t word3;                  // 3: 0xFFFFFFFF
    uint32_t word4;                  // 4: 0
    uint32_t bigEndian;              // 5: 1 when the target is big-endian
    PFN_READMEMWINDOW read;          // 6
    PFN_WRITEMEMWINDOW write;        // 7
    PFN_MEMWINDOWDOWNLOAD download;  // 8: entry 1 (edition 1: null)
};
TAVRIK_CHECK_OFFSET(MEMWINDOWDESC, addressFormat, 8);
TAVRIK_CHECK_OFFSET(MEMWINDOWDESC, bigEndian, 20);
TAVRIK_CHECK_OFFSET(MEMWINDOWDESC, read, 24);
TAVRIK_CHECK_OFFSET(MEMWINDOWDESC, download, 32);
TAVRIK_CHECK_SIZE(MEMWINDOWDESC, 36);

// ---------------------------------------------------------------------------------------------
// The register window (host service 1): groups, REGITEMs and two callbacks.
#pragma pack(push, 1)
struct REGWINDOWGROUP {
    uint16_t flags;       // 0x100 for the core group
    const char* name;
};
#pragma pack(pop)
static_assert(sizeof(REGWINDOWGROUP) == 2 + sizeof(void*), "REGWINDOWGROUP is packed");
TAVRIK_CHECK_OFFSET(REGWINDOWGROUP, name, 2);
TAVRIK_CHECK_SIZE(REGWINDOWGROUP, 6);

using PFN_GETREGWINDOWITEM = intptr_t (*)(REGITEM* item);
using PFN_SETREGWINDOWITEM = intptr_t (*)(REGITEM* item, const uint32_t* value);

struct REGWINDOWDESC_E2 {
    uint32_t groupCount;             // 0: 4
    uint32_t itemCount;              // 1: 37
    REGWINDOWGROUP* groups;          // 2
    REGITEM* items;                  // 3
    PFN_GETREGWINDOWITEM get;        // 4
    PFN_SETREGWINDOWITEM set;        // 5
};
TAVRIK_CHECK_OFFSET(REGWINDOWDESC_E2, groups, 8);
TAVRIK_CHECK_OFFSET(REGWINDOWDESC_E2, set, 20);
TAVRIK_CHECK_SIZE(REGWINDOWDESC_E2, 24);

struct REGWINDOWDESC_E1 {
    uint32_t groupCount;             // 0
    uint32_t itemCount;              // 1
    REGWINDOWGROUP* groups;          // 2
    REGITEM* items;                  // 3
    PFN_GETREGWINDOWITEM get;        // 4
    PFN_SETREGWINDOWITEM set;        // 5
    uint32_t functionChanged;        // 6: read and cleared by the function-changed entry
};
TAVRIK_CHECK_OFFSET(REGWINDOWDESC_E1, functionChanged, 24);
TAVRIK_CHECK_SIZE(REGWINDOWDESC_E1, 28);

// ---------------------------------------------------------------------------------------------
// Register symbols (edition 2): names the host's expressions may use for core registers.
struct REGSYMBOL {
    const char* name;
    uint32_t number;                 // register number
    uint32_t one;                    // 1
    uint32_t zero[5];
};
TAVRIK_CHECK_SIZE(REGSYMBOL, 32);

// The host's value record: word 1 carries the register value.
using PFN_READREGSYMBOL = intptr_t (*)(const char* name, uint32_t* valueRecord);
using PFN_WRITEREGSYMBOL = intptr_t (*)(const char* name, const uint32_t* valueRecord);

struct REGSYMBOLACCESS {
    PFN_READREGSYMBOL read;          // 0
    PFN_WRITEREGSYMBOL write;        // 1
    uint32_t changed;                // 2: starts as 1; read and cleared by the function-changed entry
};
TAVRIK_CHECK_OFFSET(REGSYMBOLACCESS, changed, 8);
TAVRIK_CHECK_SIZE(REGSYMBOLACCESS, 12);

// The host's symbol table (obtained with host service 10): pointer-sized words; the driver calls
// only words 4 and 5.
constexpr size_t kRegSymbolFuncsWords = 8;
namespace RegSymbolFuncs {
enum : uint32_t { Add = 4, Remove = 5 };
}
struct REGSYMBOLFUNCS {
    DRVWORD word[kRegSymbolFuncsWords];
};
using PFN_REGSYMBOLADD = int (*)(const char* name, REGSYMBOLACCESS* access);
using PFN_REGSYMBOLREMOVE = int (*)(const char* name);

#ifdef TAVRIK_EDITION
#if TAVRIK_EDITION == 2
using REGWINDOWDESC = REGWINDOWDESC_E2;
#else
using REGWINDOWDESC = REGWINDOWDESC_E1;
#endif
#endif
