// CM3Sim: the memory map, the program's segments and the start from the vector table.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/SystemRegisters.h"
#include "platform/Paths.h"
#include "session/DeviceLines.h"
#include "session/HostInterface.h"
#include "simulator/CM3Sim.h"

namespace {

// The largest bank made for one range: an architectural region of the address space.  A device
// line or a user region asking for more is taken for a mistake, not allocated and cleared.
constexpr uint64_t kMaxBankSize = 0x20000000;

// The sum is taken in 64 bits, so a range that ends exactly at the top of the address space
// passes: 0xFFFFF000 + 0x1000 = 0x100000000 is still allowed. A refused range is reported here,
// and both callers then go on without a bank for it.
bool UsableRange(const char* what, uint64_t start, uint64_t size) {
    if (size <= kMaxBankSize && start + size <= (uint64_t{1} << 32)) return true;
    PrintToOutputWindow("%s range 0x%08" PRIX64 "-0x%08" PRIX64
                        " cannot be simulated, no memory is made for it !\n",
                        what, start, start + size - 1);
    return false;
}

}  // namespace

// Both outputs keep the caller's preset when the device, its "CPU" line or a range is absent. A
// start that is found is stored even if its bank is then refused, because Initialize uses it later
// to choose the vector table.
void CM3Sim::AddDeviceBanks(uint32_t* iromStart, uint32_t* iramStart) {
    const DEVICERECORD* device = hostInfo_->device;
    const int index = device != nullptr ? FindDeviceLine(device->lines, "CPU") : -1;
    if (index < 0) return;
    const char* line = device->lines[index];
    struct Range {
        const char* key;
        uint32_t attribute;
        uint32_t* start;
    } const ranges[] = {{"IROM", kBankReadOnly, iromStart}, {"IRAM", kBankRam, iramStart}};
    for (const Range& r : ranges) {
        uint32_t start = 0;
        const uint32_t end = ParseMemoryRange(line, r.key, &start);
        if (end == 0xFFFFFFFFu || end == 0) continue;
        *r.start = start;
        // The end is inclusive, so 0x08000000 to 0x0801FFFF gives 0x20000 bytes. In 64 bits an end
        // well below the start turns into a huge size, which UsableRange refuses.
        const uint64_t size = uint64_t{end} - start + 1;
        if (UsableRange(r.key, start, size)) map_.AddBank(start, static_cast<uint32_t>(size), r.attribute);
    }
}

void CM3Sim::AddUserRegions() {
#if TAVRIK_EDITION == 2
    const DBGTARGETOPTIONS* options = TargetOptions(hostInfo_->projOptions);
    if (options == nullptr) return;
    for (const USERMEMREGION& region : options->regions) {
        if (region.size == 0) continue;
        if (!UsableRange("User memory", region.start, region.size)) continue;
        // A region that gets no bank is skipped together with its file, so the file's bytes cannot
        // land in whatever else answers at that address.
        if (!map_.AddBank(region.start, region.size, region.ram ? kBankRam : kBankUser)) continue;
        // The path field may lack its terminator; it never reads past the record.
        const std::string path(region.path, strnlen(region.path, sizeof region.path));
        if (!region.load || path.empty()) continue;
        bool loaded = false;
        if (std::FILE* file = std::fopen(NativePath(path.c_str()).c_str(), "rb")) {
            // Never more than the region holds.
            std::vector<uint8_t> bytes(region.size);
            const size_t n = std::fread(bytes.data(), 1, bytes.size(), file);
            // The error flag has to be read before fclose ends the stream. An empty file counts as
            // loaded: nothing is written and no message appears.
            loaded = !std::ferror(file);
            std::fclose(file);
            if (loaded && n != 0) map_.WriteBlock(region.start, bytes.data(), static_cast<uint32_t>(n));
        }
        if (!loaded)
            PrintToOutputWindow("Cannot load \"%s\" into the memory region at 0x%08X, it stays zero-filled !\n",
                                path.c_str(), region.start);
    }
#endif
}

bool CM3Sim::WriteSegment(uint32_t address, const uint8_t* data, uint32_t size) {
    const int bank = map_.FindBank(address);
    const CMembank* b = map_.GetBank(bank);
    if (b == nullptr || !map_.WriteBlock(address, data, size)) {
        PrintToOutputWindow("The program's segment at 0x%08X lies outside the simulated memory !\n", address);
        return false;
    }
    // A segment of 0x20 bytes at 0x2000FFF0 ends at 0x20010010; in a bank that ends at 0x20010000
    // the overrun is reported, yet the result stays true.
    if (uint64_t{address} + size > uint64_t{b->Start()} + b->Size())
        PrintToOutputWindow("The program's segment at 0x%08X runs past the end of its memory range !\n",
                            address);
    return true;
}

// The counters cover each segment the loader hands over, including one that WriteSegment reports
// as not stored. Initialize compares them afterwards to tell a program held wholly in RAM from one
// with a part below it.
bool CM3Sim::LoadSegments(uint32_t iramStart, uint32_t* loadable, uint32_t* ramSegments, bool* atIram) {
    return ForEachOpenProgramSegment(g_FileLoader, programFile_,
                                     [&](uint32_t address, const uint8_t* data, uint32_t size) {
                                         ++*loadable;
                                         if (address == iramStart) *atIram = true;
                                         if (address >= iramStart) ++*ramSegments;
                                         WriteSegment(address, data, size);
                                         return true;
                                     });
}

// The order matters: the banks must exist before the segments are written, and the segments must
// be in place before the vector table is read. A return of 0 leaves whatever was set up so far,
// and the next call starts by closing the program file.
int CM3Sim::Initialize(DBGHOSTINFO* info) {
    CloseProgramFile();
    hostInfo_ = info;
    if (info == nullptr || info->projOptions == nullptr || g_FileLoader.open == nullptr ||
        g_FileLoader.info == nullptr)
        return 0;
    const DBGPROJOPTIONS* project = info->projOptions;
    const std::string debugFile(project->debugFile, strnlen(project->debugFile, sizeof project->debugFile));
    programFile_ = g_FileLoader.open(debugFile.c_str());
    if (IsLoaderFailure(programFile_)) {
        // Whatever failure value the loader gave, the member holds the one constant that stands
        // for no open file.
        programFile_ = kLoaderFailure;
        return 0;
    }

    FILELOADERHEADER header{};
    g_FileLoader.info(programFile_, &header);
    // The byte order has to be known before StartFromVectors takes words out of the loaded image.
    map_.SetLittleEndian(header.littleEndian != 0 ? 1 : 0);

    uint32_t iromStart = 0;
    uint32_t iramStart = 0;
    AddDeviceBanks(&iromStart, &iramStart);
    uint32_t base = iromStart;
    AddUserRegions();
    map_.AddBank(kScsBase, kScsSize, kBankSystem);

    uint32_t loadable = 0;
    uint32_t ramSegments = 0;
    bool atIram = false;
    if (!LoadSegments(iramStart, &loadable, &ramSegments, &atIram)) {
        PrintToOutputWindow("Cannot read the program's segments from \"%s\" !\n", debugFile.c_str());
        return 0;
    }

    // A program that lies wholly in RAM brings its vector table there.
    if (ramSegments == loadable) {
        // With an IRAM start of 0x20000000, a segment at exactly that address moves the base
        // there. Otherwise an empty init script ends the attempt, while a filled one lets the
        // start go on from the IROM base.
        const DBGTARGETOPTIONS* options = TargetOptions(project);
        if (atIram) {
            base = iramStart;
        } else if (options != nullptr && options->initScript[0] == '\0') {
            PrintToOutputWindow(
                "Cann't get the entry point,please use the init script file for entry. like word "
                "\"PC=0x20000000;\"\r\n");
            return 0;
        }
    }
    vectorBase_ = base;
    StartFromVectors(base);
    // Taking the snapshot after the start makes the starting values the baseline for the first
    // change marks.
    UpdateRegisters(0);
    breakpoints_.clear();
    // The filter is derived from the breakpoint map, so it has to follow the clearing.
    RebuildBreakFilter();
    return 1;
}

// This opens the file at the given path itself and leaves programFile_, the vector base and the
// registers as they are.
int CM3Sim::DownloadFile(const char* path) {
    if (path == nullptr) return 0;
    const bool done = ForEachProgramSegment(g_FileLoader, path, [&](uint32_t address, const uint8_t* data,
                                                                   uint32_t size) {
        WriteSegment(address, data, size);
        return true;
    });
    // Code under PC may have changed.
    InvalidateFetch();
    return done ? 1 : 0;
}

#if TAVRIK_EDITION == 2
// A block that fails does not stop the ones after it; it just turns the result to 0. An empty list
// gives 1.
int CM3Sim::DownloadBlocks(DOWNLOADBLOCK* list) {
    int result = 1;
    for (DOWNLOADBLOCK* node = list; node != nullptr; node = node->next)
        if (!WriteMemory(node->data, node->address, node->length)) result = 0;
    return result;
}
#endif

uint32_t CM3Sim::ReadDebugWord(uint32_t address) {
    uint8_t b[4] = {0, 0, 0, 0};
    uint32_t length = 4;
    // A word cut short by the end of a bank counts as unmapped, so no partial value is returned.
    if (!map_.ReadBlock(address, b, &length) || length != 4) return 0;
    // Bytes 78 56 34 12 give 0x12345678 in little-endian order and 0x78563412 in the other. The
    // top byte is cast before its shift because a value such as 0x80 << 24 does not fit an int.
    if (map_.GetLittleEndian())
        return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
    return b[3] | b[2] << 8 | b[1] << 16 | static_cast<uint32_t>(b[0]) << 24;
}
