// Intel HEX text from outside.  Whatever the text, the reader answers without fault; what it
// accepts is sorted, non-empty blocks inside the 32-bit address space, and every block reaches the
// download list and exactly one image run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "session/HexImageFile.h"
#include "session/IntelHex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    std::vector<char> text(bytes, bytes + size);
    text.push_back('\0');  // a buffer even for empty input
    FILE* file = fmemopen(text.data(), size, "r");
    if (file == nullptr) return 0;
    std::vector<HEXBLOCK> blocks;
    HexReadResult result;
    bool ok = ParseIntelHex(file, &blocks, &result);
    std::fclose(file);
    if (!ok) {
        if (!blocks.empty() || result.error == HexError::None) std::abort();
        return 0;
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].bytes.empty()) std::abort();
        if (uint64_t(blocks[i].start) + blocks[i].bytes.size() > 0x100000000ull) std::abort();
        if (i > 0 && blocks[i].start < blocks[i - 1].start) std::abort();
    }
    size_t listed = 0;
    DOWNLOADBLOCK* list = MakeDownloadList(blocks);
    for (DOWNLOADBLOCK* b = list; b != nullptr; b = b->next) ++listed;
    FreeDownloadBlocks(list);
    if (listed != blocks.size()) std::abort();
    size_t next = 0;
    for (const HexImageRun& run : SplitHexImageRuns(blocks)) {
        if (run.first != next || run.count == 0 || run.address != blocks[run.first].start) std::abort();
        next += run.count;
    }
    if (next != blocks.size()) std::abort();
    return 0;
}
