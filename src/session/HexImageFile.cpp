/*
 * Groups sorted hex blocks into runs and writes a run as one flat binary file, using 64-bit end
 * addresses throughout.
 */
#include "session/HexImageFile.h"

#include <cstdio>
#include <cstring>

#include "platform/Paths.h"

namespace {

// Widened first, so 0x20 bytes at 0xFFFFFFF0 end at 0x100000010 instead of wrapping to 0x10.
uint64_t End(const HEXBLOCK& block) { return uint64_t(block.start) + block.bytes.size(); }

}  // namespace

std::vector<HexImageRun> SplitHexImageRuns(const std::vector<HEXBLOCK>& blocks) {
    std::vector<HexImageRun> runs;
    for (size_t i = 0; i < blocks.size(); ++i) {
        // The order matters: the subtraction is unsigned and would wrap for an overlapping block.
        bool joins = i > 0 && blocks[i].start >= End(blocks[i - 1]) &&
                     blocks[i].start - End(blocks[i - 1]) <= kHexImageMaxGap;
        if (joins) {
            ++runs.back().count;
        } else {
            runs.push_back({blocks[i].start, i, 1});
        }
    }
    return runs;
}

bool WriteHexImageRun(const std::vector<HEXBLOCK>& blocks, const HexImageRun& run, const char* path) {
    FILE* file = std::fopen(NativePath(path).c_str(), "wb");
    if (file == nullptr) return false;
    static const std::vector<uint8_t> fill(64 * 1024, 0xFF);
    bool ok = true;
    uint64_t at = run.address;
    for (size_t i = run.first; ok && i < run.first + run.count; ++i) {
        const HEXBLOCK& block = blocks[i];
        // The gap is zero for the first block, as the run's address is that block's start.
        for (uint64_t gap = block.start - at; ok && gap > 0;) {
            size_t n = gap < fill.size() ? static_cast<size_t>(gap) : fill.size();
            ok = std::fwrite(fill.data(), 1, n, file) == n;
            gap -= n;
        }
        ok = ok && std::fwrite(block.bytes.data(), 1, block.bytes.size(), file) == block.bytes.size();
        at = End(block);
    }
    // Closing comes first so the file is closed after a failed write too, and a failed final flush
    // counts as failure.
    return std::fclose(file) == 0 && ok;
}
