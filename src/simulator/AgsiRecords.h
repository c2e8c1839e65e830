#pragma once
// The records the AGSI host keeps for a peripheral library, and the shapes of the library's
// callbacks (plain C functions of the library).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Edition.h"

extern "C" {
// Timer expiry, style-0 SFR watch, VTR watch: no arguments.
typedef void (*AgsiCallback)(void);
// Style-1 SFR watch: (word address, watch end, access 0 read / 1 write, value).
typedef void (*AgsiMemoryWatch)(uint32_t address, uint32_t end, uint32_t access, uint32_t value);
// Execution callback: (PC, PC).
typedef void (*AgsiExecCallback)(uint32_t pc, uint32_t oldPc);
// Interrupt acknowledge: the exception number that returned.
typedef void (*AgsiAckCallback)(uint32_t exception);
}

// Watch kinds of the Agsi exports.
constexpr uint32_t kWatchRead = 0;
constexpr uint32_t kWatchWrite = 1;
constexpr uint32_t kWatchBoth = 2;
constexpr bool WatchesReads(uint32_t kind) { return kind == kWatchRead || kind == kWatchBoth; }
constexpr bool WatchesWrites(uint32_t kind) { return kind == kWatchWrite || kind == kWatchBoth; }

// Watch styles: 0 called without arguments, 1 called as an AgsiMemoryWatch.
constexpr uint32_t kWatchStylePlain = 0;
constexpr uint32_t kWatchStyleMemory = 1;

struct SFRRECORD {
    uint32_t size;       // 1, 2 or 4 as defined
    uint32_t value;      // host byte order, lane 0 the least significant byte
    uint32_t watchEnd;   // end address given when a watch was set
#if TAVRIK_EDITION == 2
    AgsiCallback readWatch;    // an AgsiMemoryWatch when readStyle is 1
    AgsiCallback writeWatch;   // likewise by writeStyle
    uint32_t readStyle;
    uint32_t writeStyle;
#else
    AgsiCallback watch;        // one watch; an AgsiMemoryWatch when watchStyle is 1
    uint32_t watchKind;        // kWatchRead, kWatchWrite or kWatchBoth
    uint32_t watchStyle;
#endif
};

struct VTRRECORD {
    uint32_t type;       // as defined; the driver gives it no meaning
    bool hasName;        // a nameless VTR never matches a search
    std::string name;
    uint32_t value;
#if TAVRIK_EDITION == 2
    std::vector<AgsiCallback> readWatches;   // called in the order added
    std::vector<AgsiCallback> writeWatches;
#else
    uint32_t watchKind;
    AgsiCallback watch;
#endif
};

// One entry of the difference list: count is the cycles after the entry before it expires
// (for the first entry: after now); 0 means the same cycle.
struct PENDINGTIMER {
    uint32_t timer;
    uint32_t count;
};
