#pragma once
// The records the AGSI host keeps for a peripheral library.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Edition.h"
#include "simulator/AgsiInterface.h"

// The callbacks of the Agsi interface, by the names the host's code uses.
using AgsiCallback = AGSICALLBACK;          // timer expiry, style-0 SFR watch, VTR watch
using AgsiMemoryWatch = AGSIMEMWATCH;       // style-1 SFR watch: (word address, end, access, value)
using AgsiExecCallback = AGSIEXECCALLBACK;  // (PC, PC)
using AgsiAckCallback = AGSIACKCALLBACK;    // the exception number that returned

// Watch kinds of the Agsi exports.
constexpr uint32_t kWatchRead = AGSI_WATCH_READ;
constexpr uint32_t kWatchWrite = AGSI_WATCH_WRITE;
constexpr uint32_t kWatchBoth = AGSI_WATCH_BOTH;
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
