#pragma once
// The SFR library's table and descriptor, and the SFR name table handed to the host.  The driver and
// the "Qind.dll" stand-in include this header, so both sides agree by construction.
#include <cstddef>
#include <cstdint>

#include "session/HostRecords.h"

// A device's SFR description as the library hands it out: a null-terminated array of group names
// and, per group, a null-terminated array of register lines.  The library owns it until release.
struct SFRLIBDESC {
    const char* device;  // 0: the library's own: the device it describes
    char** groups;       // 1
    char*** lines;       // 2
};
TAVRIK_CHECK_OFFSET(SFRLIBDESC, groups, 4);
TAVRIK_CHECK_OFFSET(SFRLIBDESC, lines, 8);

// Filled by the library's "GetInterface"; zeroed by the caller before.  Pointer-sized words.
constexpr size_t kSfrLibFuncsWords = 8;
namespace SfrLib {
enum : uint32_t { Release = 2, Lookup = 3 };
}
struct SFRLIBFUNCS {
    DRVWORD word[kSfrLibFuncsWords];
};
using PFN_SFRLIBRELEASE = void (*)(SFRLIBDESC* descriptor);
using PFN_SFRLIBLOOKUP = SFRLIBDESC* (*)(const char* device);
// The export "GetInterface": 0 on failure.
using PFN_SFRLIBGETINTERFACE = int (*)(SFRLIBFUNCS* functions);

// The table the host gets: a group-name array and 128 blocks of 128 line pointers, each block
// ending with a null pointer.  Counted in pointers, so both word sizes get whole tables.
constexpr size_t kSfrMaxGroups = 128;
constexpr size_t kSfrBlockWords = 128;
constexpr size_t kSfrMaxLines = kSfrBlockWords - 1;

struct SFRNAMETABLE {
    char** groups;                                   // word 0: group names, null-terminated
    char* lines[kSfrMaxGroups * kSfrBlockWords];     // words 1-16384: block g at 128 * g
    uint32_t groupCount;                             // word 16385
};
TAVRIK_CHECK_OFFSET(SFRNAMETABLE, lines, 4);
TAVRIK_CHECK_OFFSET(SFRNAMETABLE, groupCount, 16385 * 4);
