#pragma once
// Edition 1 downloads an Intel HEX image as plain binary images: the sorted blocks are grouped in
// runs, and each run is written as one binary file with the gaps between its blocks filled with
// 0xFF.
#include <cstdint>
#include <vector>

#include "session/IntelHex.h"

// The widest gap one run fills; a block further away starts a new run.
constexpr uint32_t kHexImageMaxGap = 0x4000000;

// Blocks [first, first + count) of the sorted list, imaged from address.
struct HexImageRun {
    uint32_t address;
    size_t first;
    size_t count;
};

// A new run starts at a block that overlaps the one before it or begins more than
// kHexImageMaxGap bytes after its end, so every block lands in exactly one run.
std::vector<HexImageRun> SplitHexImageRuns(const std::vector<HEXBLOCK>& blocks);
// Writes the run's image to the file (replacing it); false when it cannot be written.
bool WriteHexImageRun(const std::vector<HEXBLOCK>& blocks, const HexImageRun& run, const char* path);
