/*
 * Binds the program-file loader library to a process-wide function table and walks a program
 * file's segments through such a table. The walks take the table as a parameter and fail when an
 * entry they need is null, so BindFileLoader has to succeed before g_FileLoader is of use to them.
 * Both ForEach functions wrap the matching Walk function, and WalkProgramSegments opens the file
 * and leaves the loop to WalkOpenProgramSegments.
 */
#include "session/FileLoader.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/DynamicLibrary.h"

FILELOADERFUNCS g_FileLoader = {};

namespace {

const char kLoaderFileName[] = "VyxBFL.dll";
HMODULE g_loaderLibrary = nullptr;

}  // namespace

void GrowLoadBuffer(void** buffer, uint32_t oldSize, uint32_t newSize) {
    if (buffer == nullptr || newSize <= oldSize) return;
    // Computed in 64 bits so the limit test sees the true size: newSize 0x40000000 gives
    // 0x100000000 and is refused, while 0x3FFFFFFF gives 0xFFFFFFFC and passes.
    const uint64_t bytes = uint64_t(newSize) * 4;
    if (bytes > UINT32_MAX || bytes > SIZE_MAX) return;  // refused: the buffer stays as it is
    void* grown = std::malloc(static_cast<size_t>(bytes));
    if (grown == nullptr) return;
    if (*buffer != nullptr && oldSize != 0) std::memcpy(grown, *buffer, oldSize);
    std::free(*buffer);
    *buffer = grown;
}

void FreeLoadBuffer(void** buffer) {
    if (buffer == nullptr) return;
    std::free(*buffer);
    *buffer = nullptr;
}

bool BindFileLoader(const char* folder) {
    // Starts from an empty table, so the test of open below sees only what this library filled in.
    UnbindFileLoader();
    // Without a folder the library is looked for beside the driver.
    HMODULE library = folder != nullptr && *folder != '\0'
                          ? LoadLibraryBeside(folder, kLoaderFileName)
                          : LoadLibraryA(kLoaderFileName);
    if (library == nullptr) return false;
    auto getInterface =
        reinterpret_cast<PFN_LoaderGetInterface>(GetProcAddress(library, "GetInterface"));
    if (getInterface != nullptr) getInterface(&g_FileLoader);
    if (g_FileLoader.open == nullptr) {
        g_FileLoader = {};
        FreeLibrary(library);
        return false;
    }
    g_loaderLibrary = library;
    return true;
}

void UnbindFileLoader() {
    // Cleared before the library is freed, so the table never points into unloaded code.
    g_FileLoader = {};
    if (g_loaderLibrary != nullptr) FreeLibrary(g_loaderLibrary);
    g_loaderLibrary = nullptr;
}

bool ForEachProgramSegment(const FILELOADERFUNCS& loader, const char* path,
                           const std::function<bool(uint32_t address, const uint8_t* data,
                                                    uint32_t size)>& sink,
                           ProgramInfo* info) {
    SegmentWalkOptions options;
    options.info = info;
    // skipFailedReads keeps its default of false, so a failed read ends the walk and never reaches
    // this sink, which has no flag for it.
    return WalkProgramSegments(loader, path, options, [&](const ProgramSegment& s) {
        return sink(s.address, s.data, s.size);
    });
}

bool ForEachOpenProgramSegment(const FILELOADERFUNCS& loader, LOADERHANDLE handle,
                               const std::function<bool(uint32_t address, const uint8_t* data,
                                                        uint32_t size)>& sink,
                               ProgramInfo* info) {
    SegmentWalkOptions options;
    options.info = info;
    return WalkOpenProgramSegments(loader, handle, options, [&](const ProgramSegment& s) {
        return sink(s.address, s.data, s.size);
    });
}

bool WalkProgramSegments(const FILELOADERFUNCS& loader, const char* path,
                         const SegmentWalkOptions& options,
                         const std::function<bool(const ProgramSegment& segment)>& sink) {
    // Set ahead of the checks so that each early return leaves the caller a handle that tests as
    // failed.
    if (options.keepOpen != nullptr) *options.keepOpen = kLoaderFailure;
    if (loader.open == nullptr || loader.close == nullptr || loader.info == nullptr ||
        loader.segment == nullptr || loader.read == nullptr)
        return false;
    const LOADERHANDLE handle = loader.open(path);
    if (IsLoaderFailure(handle)) return false;
    if (options.keepOpen != nullptr) *options.keepOpen = handle;
    const bool done = WalkOpenProgramSegments(loader, handle, options, sink);
    // With keepOpen the file stays open even when the walk failed, so the caller has to close it
    // then too.
    if (options.keepOpen == nullptr) loader.close(handle);
    return done;
}

bool WalkOpenProgramSegments(const FILELOADERFUNCS& loader, LOADERHANDLE handle,
                             const SegmentWalkOptions& options,
                             const std::function<bool(const ProgramSegment& segment)>& sink) {
    if (loader.info == nullptr || loader.segment == nullptr || loader.read == nullptr ||
        IsLoaderFailure(handle))
        return false;

    // Frees the buffer record on every way out.
    struct Walk {
        LOADBUFFERREC bufferRec{};
        ~Walk() { FreeLoadBuffer(&bufferRec.buffer); }
    } walk;
    walk.bufferRec.grow = GrowLoadBuffer;
    walk.bufferRec.free = FreeLoadBuffer;

    FILELOADERHEADER header{};
    loader.info(handle, &header);
    // Filled before the first segment, so the sink can already use the entry and byte order.
    if (options.info != nullptr) {
        options.info->entry = header.entry;
        options.info->littleEndian = header.littleEndian != 0;
    }

    std::vector<uint8_t> data;
    // Three segments are visited as 2, 1, 0; a count of zero skips the loop and returns true.
    for (uint32_t index = header.segmentCount; index-- > 0;) {
        if (options.visit) options.visit(index, header.segmentCount);
        FILELOADERSEGMENT segment{};
        segment.bufferRec = &walk.bufferRec;
        segment.bufferRecSize = 24;
        loader.segment(handle, index, &segment);
        if (segment.type != kSegmentLoadable || segment.fileSize == 0) continue;
        try {
            // The vector is reused for the next segment, so the sink must copy whatever it wants
            // to keep after it returns.
            data.resize(segment.fileSize);
        } catch (const std::bad_alloc&) {
            return false;
        }
        ProgramSegment out;
        out.index = index;
        out.count = header.segmentCount;
        out.address = segment.address;
        uint32_t read = 0;
        if (!loader.read(handle, segment.offset, data.data(), segment.fileSize, &read)) {
            if (!options.skipFailedReads) return false;
            out.readFailed = true;
        } else {
            out.data = data.data();
            // A reported count above the request is cut to the buffer: 120 for a 100-byte segment
            // becomes 100. A short read passes on its smaller count.
            out.size = read > segment.fileSize ? segment.fileSize : read;
        }
        if (!sink(out)) return false;
    }
    return true;
}
