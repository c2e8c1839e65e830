// Feeds each input to the loader library as a program file and asks it everything.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "session/FileLoader.h"

extern "C" void GetInterface(FILELOADERFUNCS* table);

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "loader invariant broken: %s\n", what);
        std::abort();
    }
}

const FILELOADERFUNCS& Table() {
    // Filled on the first call and reused for every later input.
    static FILELOADERFUNCS table = [] {
        FILELOADERFUNCS t{};
        GetInterface(&t);
        return t;
    }();
    return table;
}

// The input lives in an anonymous memory file reachable by path.
const std::string& InputPath(int& fd) {
    // One memory file serves all inputs of the process. If creating it fails, fd stays -1 and the
    // caller gives up on the input.
    static int memfd = memfd_create("fuzz_fileloader", MFD_CLOEXEC);
    static std::string path = "/proc/self/fd/" + std::to_string(memfd);
    fd = memfd;
    return path;
}

void Exercise(const FILELOADERFUNCS& L, LOADERHANDLE h, const uint8_t* input, size_t size) {
    FILELOADERHEADER header{};
    L.info(h, &header);
    // At most one segment per 32 input bytes: 100 bytes allow three.
    Check(header.segmentCount <= size / 32, "segment count bounded by the file");

    std::vector<uint8_t> bytes;
    // One buffer record is shared by all segment calls and released once after the loop.
    LOADBUFFERREC rec{};
    rec.grow = GrowLoadBuffer;
    rec.free = FreeLoadBuffer;
    // Runs one index past the last on purpose, so an out-of-range request is tried too.
    for (uint32_t i = 0; i <= header.segmentCount; ++i) {
        FILELOADERSEGMENT seg{};
        seg.bufferRec = &rec;
        seg.bufferRecSize = 24;
        L.segment(h, i, &seg);
        if (seg.type != kSegmentLoadable) continue;
        // The sum is taken in 64 bits; in 32 bits, 0xFFFFFFF0 + 0x20 would wrap to 0x10 and pass.
        Check(uint64_t(seg.offset) + seg.fileSize <= size, "segment inside the file");
        bytes.resize(seg.fileSize);
        uint32_t read = 0;
        Check(L.read(h, seg.offset, bytes.data(), seg.fileSize, &read) && read == seg.fileSize,
              "segment readable");
        Check(std::memcmp(bytes.data(), input + seg.offset, seg.fileSize) == 0, "segment bytes");
    }
    FreeLoadBuffer(&rec.buffer);

    // Longer names cannot fit in four bytes, yet the returned name must be terminated and agree
    // with nameLength.
    uint8_t symbolBuffer[4];
    for (uint32_t i = 0, n = L.symbolCount(h); i <= n; ++i) {
        FILELOADERSYMBOL sym{};
        sym.buffer = symbolBuffer;
        sym.bufferSize = 4;
        L.symbol(h, i, &sym);
        Check(sym.name != nullptr && std::strlen(sym.name) == sym.nameLength, "symbol name");
    }

    FILELOADERWORKREC work{};
    for (uint32_t i = 0, n = L.sectionCount(h); i <= n; ++i) {
        FILELOADERSECTION sec{};
        sec.work = &work;
        sec.workSize = 20;
        L.section(h, i, &sec);
        if (sec.name != nullptr) (void)std::strlen(sec.name);
        // Skipping sizes above the input's bounds the resize below.
        if (sec.size == 0 || sec.size > size) continue;
        bytes.resize(sec.size);
        uint32_t read = 0;
        const bool inside = uint64_t(sec.offset) + sec.size <= size;
        // A read must succeed exactly when the range fits: in a 100-byte input, offset 80 with
        // size 40 ends at 120 and must be refused.
        Check((L.read(h, sec.offset, bytes.data(), sec.size, &read) != 0) == inside,
              "section read bounds");
    }

    // Reads at places the input itself names.
    for (size_t k = 0; k + 8 <= size && k < 64; k += 8) {
        // Offset and length come from the input in pairs, eight at most. Length is cut below 4096
        // to keep the buffer small, while offset keeps its full range.
        uint32_t offset, length;
        std::memcpy(&offset, input + k, 4);
        std::memcpy(&length, input + k + 4, 4);
        length %= 4096;
        bytes.resize(length);
        uint32_t read = 0;
        const bool inside = uint64_t(offset) + length <= size;
        Check((L.read(h, offset, bytes.data(), length, &read) != 0) == inside, "read bounds");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = -1;
    const std::string& path = InputPath(fd);
    // Empties the file first, or the tail of a longer earlier input would remain behind a shorter
    // one.
    if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
    if (size != 0 && pwrite(fd, data, size, 0) != ssize_t(size)) return 0;

    const FILELOADERFUNCS& L = Table();
    const LOADERHANDLE h = L.open(path.c_str());
    if (IsLoaderFailure(h)) return 0;
    const LOADERHANDLE second = L.open(path.c_str());  // two handles on one file at once
    Exercise(L, h, data, size);
    L.close(h);
    // Runs after the first handle is closed, so closing one must leave the other fully usable.
    Exercise(L, second, data, size);
    L.close(second);
    FILELOADERHEADER header{};
    L.info(h, &header);  // closed: refused
    Check(header.segmentCount == 0 && L.sectionCount(h) == 0, "closed handle refused");

    // Walks the file again by path, with both handles already closed. A null pointer is accepted
    // only for an empty segment.
    ForEachProgramSegment(L, path.c_str(), [&](uint32_t, const uint8_t* bytes, uint32_t n) {
        Check(bytes != nullptr || n == 0, "segment data");
        return true;
    });
    return 0;
}
