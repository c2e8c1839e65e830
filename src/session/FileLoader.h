#pragma once
// The program-file loader library's table and records, and the walk every program loader shares.
#include <cstdint>
#include <functional>

#include "session/HostRecords.h"

using LOADERHANDLE = uintptr_t;
// Only the low 32 bits are compared, so a loader that answers a 32-bit 0xFFFFFFFF fails too.
inline bool IsLoaderFailure(LOADERHANDLE h) { return static_cast<uint32_t>(h) == 0xFFFFFFFFu; }
constexpr LOADERHANDLE kLoaderFailure = 0xFFFFFFFFu;

struct FILELOADERHEADER {
    uint32_t word0;
    uint32_t word1;
    uint32_t segmentCount;     // 2
    uint32_t entry;            // 3
    uint32_t word4;
    uint32_t word5;
    uint32_t littleEndian;     // 6
};
static_assert(sizeof(FILELOADERHEADER) == 28, "FILELOADERHEADER is 28 bytes");
TAVRIK_CHECK_OFFSET(FILELOADERHEADER, segmentCount, 8);
TAVRIK_CHECK_OFFSET(FILELOADERHEADER, entry, 12);
TAVRIK_CHECK_OFFSET(FILELOADERHEADER, littleEndian, 24);

// The caller's buffer record handed with a segment request (24 bytes on i386).
struct LOADBUFFERREC {
    uint32_t word0;
    void* buffer;                                              // 1: null
    uint32_t word2;
    uint32_t word3;
    void (*grow)(void** buffer, uint32_t oldSize, uint32_t newSize);  // 4
    void (*free)(void** buffer);                               // 5
};
TAVRIK_CHECK_SIZE(LOADBUFFERREC, 24);
TAVRIK_CHECK_OFFSET(LOADBUFFERREC, buffer, 4);
TAVRIK_CHECK_OFFSET(LOADBUFFERREC, grow, 16);
TAVRIK_CHECK_OFFSET(LOADBUFFERREC, free, 20);

struct FILELOADERSEGMENT {
    uint32_t type;             // 0: 1 loadable
    uint32_t offset;           // 1: file offset
    uint32_t fileSize;         // 2
    uint32_t word3;
    uint32_t address;          // 4: load address
    uint32_t word5;
    uint32_t word6;
    LOADBUFFERREC* bufferRec;  // 7
    uint32_t bufferRecSize;    // 8: 24
};
TAVRIK_CHECK_SIZE(FILELOADERSEGMENT, 36);
TAVRIK_CHECK_OFFSET(FILELOADERSEGMENT, fileSize, 8);
TAVRIK_CHECK_OFFSET(FILELOADERSEGMENT, address, 16);
TAVRIK_CHECK_OFFSET(FILELOADERSEGMENT, bufferRec, 28);
TAVRIK_CHECK_OFFSET(FILELOADERSEGMENT, bufferRecSize, 32);
constexpr uint32_t kSegmentLoadable = 1;

struct FILELOADERWORKREC {  // 20 bytes, the caller's work record of a section request
    uint32_t word[5];
};

struct FILELOADERSECTION {
    uint32_t word0;
    uint32_t word1;
    const char* name;          // 2: null: none
    uint32_t word3;
    uint32_t offset;           // 4
    uint32_t word5;
    uint32_t size;             // 6
    FILELOADERWORKREC* work;   // 7
    uint32_t workSize;         // 8: 20
};
TAVRIK_CHECK_SIZE(FILELOADERSECTION, 36);
TAVRIK_CHECK_OFFSET(FILELOADERSECTION, name, 8);
TAVRIK_CHECK_OFFSET(FILELOADERSECTION, offset, 16);
TAVRIK_CHECK_OFFSET(FILELOADERSECTION, size, 24);
TAVRIK_CHECK_OFFSET(FILELOADERSECTION, work, 28);

struct FILELOADERSYMBOL {
    uint32_t word0;
    uint32_t value;            // 1
    uint32_t nameLength;       // 2
    const char* name;          // 3
    void* buffer;              // 4: a caller's 4-byte buffer
    uint32_t bufferSize;       // 5: 4
};
TAVRIK_CHECK_SIZE(FILELOADERSYMBOL, 24);
TAVRIK_CHECK_OFFSET(FILELOADERSYMBOL, value, 4);
TAVRIK_CHECK_OFFSET(FILELOADERSYMBOL, name, 12);
TAVRIK_CHECK_OFFSET(FILELOADERSYMBOL, buffer, 16);

using PFN_LoaderOpen = LOADERHANDLE (*)(const char* path);
using PFN_LoaderClose = void (*)(LOADERHANDLE h);
using PFN_LoaderInfo = void (*)(LOADERHANDLE h, FILELOADERHEADER* header);
using PFN_LoaderCount = uint32_t (*)(LOADERHANDLE h);
using PFN_LoaderSymbol = void (*)(LOADERHANDLE h, uint32_t index, FILELOADERSYMBOL* symbol);
using PFN_LoaderSection = void (*)(LOADERHANDLE h, uint32_t index, FILELOADERSECTION* section);
using PFN_LoaderSegment = void (*)(LOADERHANDLE h, uint32_t index, FILELOADERSEGMENT* segment);
using PFN_LoaderRead = uint8_t (*)(LOADERHANDLE h, uint32_t offset, void* buffer, uint32_t size,
                                   uint32_t* read);

// FILELOADERFUNCS: 12 words; 7, 10 and 11 are not called.
struct FILELOADERFUNCS {
    PFN_LoaderOpen open;             // 0
    PFN_LoaderClose close;           // 1
    PFN_LoaderInfo info;             // 2
    PFN_LoaderCount symbolCount;     // 3
    PFN_LoaderSymbol symbol;         // 4
    PFN_LoaderCount sectionCount;    // 5
    PFN_LoaderSection section;       // 6
    void* word7;                     // 7
    PFN_LoaderSegment segment;       // 8
    PFN_LoaderRead read;             // 9
    void* word10;                    // 10
    void* word11;                    // 11
};
TAVRIK_CHECK_SIZE(FILELOADERFUNCS, 48);
TAVRIK_CHECK_OFFSET(FILELOADERFUNCS, segment, 32);
TAVRIK_CHECK_OFFSET(FILELOADERFUNCS, read, 36);

// The loader library's export "GetInterface".
using PFN_LoaderGetInterface = void (*)(FILELOADERFUNCS* table);

// The process-wide table, filled at entering debug and zeroed when the library is freed.
extern FILELOADERFUNCS g_FileLoader;

// Buffer helpers handed to the loader in the buffer record.  Grow: when newSize exceeds oldSize,
// allocates 4 x newSize bytes, copies the first oldSize bytes and frees the old buffer; a size
// whose 4 x newSize does not fit 32 bits, or a failed allocation, leaves the buffer unchanged.
// Free: frees the buffer and stores null (the way to free a buffer that grow allocated).
void GrowLoadBuffer(void** buffer, uint32_t oldSize, uint32_t newSize);
void FreeLoadBuffer(void** buffer);

// Loads "VyxBFL.dll" from folder (the host's installation folder) and fills g_FileLoader;
// false (table zero) when the library or its export is missing.
bool BindFileLoader(const char* folder);
// Frees the library and zeroes the table.
void UnbindFileLoader();

// Every program loader: open, file information, each loadable segment of nonzero size from the
// last to the first read and handed to sink(load address, data, bytes read); sink returns false
// to stop.  Returns false when the table is empty, the file cannot be opened, a segment cannot be
// read or the sink refused; the file is closed and the buffer record freed in every case.
struct ProgramInfo {
    uint32_t entry = 0;
    bool littleEndian = true;
};
bool ForEachProgramSegment(const FILELOADERFUNCS& loader, const char* path,
                           const std::function<bool(uint32_t address, const uint8_t* data,
                                                    uint32_t size)>& sink,
                           ProgramInfo* info = nullptr);
// The same walk over a file the caller opened and keeps open (the buffer record is freed, the
// file is not closed).
bool ForEachOpenProgramSegment(const FILELOADERFUNCS& loader, LOADERHANDLE handle,
                               const std::function<bool(uint32_t address, const uint8_t* data,
                                                        uint32_t size)>& sink,
                               ProgramInfo* info = nullptr);

// The same walk with the choices the hardware loaders need.
struct ProgramSegment {
    uint32_t index = 0;        // the loader's segment number
    uint32_t count = 0;        // segments in the file
    uint32_t address = 0;      // load address
    const uint8_t* data = nullptr;  // null when the read failed
    uint32_t size = 0;         // bytes read, never more than the segment's size in the file
    bool readFailed = false;
};
struct SegmentWalkOptions {
    // A segment whose read fails goes to the sink with readFailed set and the walk goes on.
    bool skipFailedReads = false;
    // Called for every segment visited, loadable or not.
    std::function<void(uint32_t index, uint32_t count)> visit;
    // When set, the opened file is left open and its handle stored here for the caller to close
    // (it stays kLoaderFailure when the file did not open).
    LOADERHANDLE* keepOpen = nullptr;
    ProgramInfo* info = nullptr;
};
bool WalkProgramSegments(const FILELOADERFUNCS& loader, const char* path,
                         const SegmentWalkOptions& options,
                         const std::function<bool(const ProgramSegment& segment)>& sink);
// Over a file the caller opened (keepOpen is not used).
bool WalkOpenProgramSegments(const FILELOADERFUNCS& loader, LOADERHANDLE handle,
                             const SegmentWalkOptions& options,
                             const std::function<bool(const ProgramSegment& segment)>& sink);
