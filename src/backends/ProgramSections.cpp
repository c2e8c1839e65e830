/*
 * Reads the RAM range from the device record, tallies a program's segments while walking them, and
 * turns the tally into a start address. The steps depend on each other in that order: the RAM
 * start goes into SectionWalk, WalkProgramSections fills SectionCounts, and ChooseStartAddress
 * decides from those counts. The walk only adds to the counts, so each load needs a fresh
 * SectionCounts.
 */
#include "backends/ProgramSections.h"

#include "session/DeviceLines.h"

const char kNoEntryPointMessage[] =
    "Cann't get the entry point,please use the init script file for entry. like word \"PC=0x20000000;\"\r\n";

bool ReadCpuLineRange(const DEVICERECORD* device, const char* key, uint32_t* start, uint32_t* end) {
    if (device == nullptr || device->lines == nullptr) return false;
    int index = FindDeviceLine(device->lines, "CPU");
    if (index < 0) return false;
    // The parser writes the start only when it found a range.
    uint32_t first = 0xFFFFFFFFu;
    uint32_t last = ParseMemoryRange(device->lines[index], key, &first);
    // The range counts as missing only when both words are still all ones; a real start with an
    // all-ones end is accepted.
    if (last == 0xFFFFFFFFu && first == 0xFFFFFFFFu) return false;
    *start = first;
    *end = last;
    return true;
}

uint32_t IramStartOf(const DEVICERECORD* device) {
    uint32_t start = 0, end = 0;
    if (!ReadCpuLineRange(device, "IRAM", &start, &end) || start == 0) return kDefaultIramStart;
    return start;
}

bool WalkProgramSections(const char* path, const SectionWalk& walk, ProgramInfo* info,
                         SectionCounts* counts,
                         const std::function<bool(const ProgramSegment& segment)>& sink) {
    SegmentWalkOptions options;
    options.skipFailedReads = true;
    options.keepOpen = walk.keepOpen;
    options.info = info;
    options.visit = walk.visit;
    return WalkProgramSegments(g_FileLoader, path, options, [&](const ProgramSegment& segment) {
        if (segment.readFailed && !walk.countFailedReads) return true;
        // Counting comes before the sink runs, so a segment that the sink refuses is still in the
        // tally.
        ++counts->loaded;
        if (segment.address >= walk.iramStart) ++counts->inRam;
        if (segment.address == walk.iramStart) counts->startsRamImage = true;
        if (segment.readFailed) return true;
        return sink(segment);
    });
}

bool ChooseStartAddress(const SectionCounts& counts, uint32_t entry, uint32_t iramStart,
                        uint32_t iramEnd, const DBGTARGETOPTIONS* options, uint32_t* start) {
    *start = 0;
    // With 3 of 3 segments in RAM this is a RAM program; an empty tally, 0 of 0, takes this branch
    // too.
    if (counts.inRam == counts.loaded) {
        if (counts.startsRamImage) {
            *start = iramStart;
            return true;
        }
        // A RAM program needs its entry from the init script.
        return !(options != nullptr && options->initScript[0] == '\0');
    }
    // Both bounds are exclusive: an entry equal to iramStart leaves the start at 0.
    if (counts.inRam > 0 && entry > iramStart && entry < iramEnd) *start = iramStart;
    return true;
}

bool DownloadRequested(const DBGTARGETOPTIONS* options) { return options == nullptr || options->download != 0; }
