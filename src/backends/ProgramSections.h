#pragma once
// The program load every hardware agent shares: the segments of the program file from the last to
// the first, how many of them lie in RAM, and the choice of the vector table the target starts from.
#include <cstdint>
#include <functional>

#include "session/FileLoader.h"
#include "session/HostRecords.h"

constexpr uint32_t kDefaultIramStart = 0x20000000u;
constexpr uint32_t kVectorTableOffsetRegister = 0xE000ED08u;

extern const char kNoEntryPointMessage[];

// The start and end of a "CPU" line's argument (IRAM, IROM); false and both untouched without one.
bool ReadCpuLineRange(const DEVICERECORD* device, const char* key, uint32_t* start, uint32_t* end);
// The IRAM start: the "CPU" line's, or 0x20000000 when it gives none or 0.
uint32_t IramStartOf(const DEVICERECORD* device);

struct SectionCounts {
    uint32_t loaded = 0;        // segments counted as loaded
    uint32_t inRam = 0;         // of them at or above the IRAM start
    bool startsRamImage = false;  // one of them starts at the IRAM start
};

struct SectionWalk {
    uint32_t iramStart = kDefaultIramStart;
    // The JDI and RDI loaders count a segment before its read, so one whose read fails counts too.
    bool countFailedReads = false;
    // The file stays open and its handle is stored here (kLoaderFailure when it did not open).
    LOADERHANDLE* keepOpen = nullptr;
    std::function<void(uint32_t index, uint32_t count)> visit;
};

// Walks the program's loadable segments through g_FileLoader, counting them into counts; sink gets
// every segment that was read (a failed read is skipped) and returns false to end the walk.
// False when the file did not open, memory ran out or the sink refused.
bool WalkProgramSections(const char* path, const SectionWalk& walk, ProgramInfo* info,
                         SectionCounts* counts,
                         const std::function<bool(const ProgramSegment& segment)>& sink);

// The start address once the program is loaded (download word set): false when the program has no
// usable entry point and the target options name no init script (the caller reports
// kNoEntryPointMessage).  An entry address must lie above the IRAM start and below iramEnd.
bool ChooseStartAddress(const SectionCounts& counts, uint32_t entry, uint32_t iramStart,
                        uint32_t iramEnd, const DBGTARGETOPTIONS* options, uint32_t* start);

// The target options' download word; a host without target options loads the program.
bool DownloadRequested(const DBGTARGETOPTIONS* options);
