// The driver's side of the loader: binding the library, the buffer helpers and the segment walk
// that every program loader shares.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "LoaderTestSupport.h"

using namespace loadertest;

namespace {

// Compares raw bytes against a zeroed static table, so a leftover value in any slot counts, not
// just in the functions the tests call.
bool TableIsZero(const FILELOADERFUNCS& t) {
    static const FILELOADERFUNCS zero{};
    return std::memcmp(&t, &zero, sizeof t) == 0;
}

}  // namespace

TEST(FileLoaderBinding, BindsTheBuiltLibraryWhateverTheFolderEndsWith) {
    const std::string folder = LibraryFolder();  // ends in '/'
    const std::string bare = folder.substr(0, folder.size() - 1);
    // Covers a folder ending in a slash, in no separator and in a backslash. There is no unbind
    // between turns, so the second and third binds also run over a table that is already filled.
    for (const std::string& f : {folder, bare, bare + "\\"}) {
        SCOPED_TRACE(f);
        ASSERT_TRUE(BindFileLoader(f.c_str()));
        const FILELOADERFUNCS& t = g_FileLoader;
        EXPECT_TRUE(t.open && t.close && t.info && t.symbolCount && t.symbol && t.sectionCount &&
                    t.section && t.segment && t.read);
        EXPECT_EQ(t.word7, nullptr);
        EXPECT_EQ(t.word10, nullptr);
        EXPECT_EQ(t.word11, nullptr);
    }
    UnbindFileLoader();
    EXPECT_TRUE(TableIsZero(g_FileLoader));
    // A second unbind, with nothing bound, must leave the table zero as well.
    UnbindFileLoader();
    EXPECT_TRUE(TableIsZero(g_FileLoader));
}

TEST(FileLoaderBinding, MissingLibraryOrExportLeavesTheTableZero) {
    const std::string missing = ::testing::TempDir() + "fileloader_no_such_folder/";
    // An empty folder means beside the driver: here the test program, with no loader beside it.
    const std::string folders[] = {missing, FILELOADER_NOEXPORT_DIR, ""};
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        // A good bind comes first in each turn. Without it the table would be zero from the start,
        // and the check below could not show that a failed bind clears an earlier one.
        ASSERT_TRUE(BindFileLoader(LibraryFolder().c_str()));
        EXPECT_FALSE(BindFileLoader(folder.c_str()));
        EXPECT_TRUE(TableIsZero(g_FileLoader));
        // An open through the empty table counts as failed.
        EXPECT_FALSE(ForEachProgramSegment(
            g_FileLoader, "x.elf", [](uint32_t, const uint8_t*, uint32_t) { return true; }));
    }
}

TEST(FileLoaderBinding, LibraryExportsOnlyGetInterface) {
    const std::string nm = FILELOADER_NM;
    if (nm.empty() || nm.find("NOTFOUND") != std::string::npos) GTEST_SKIP() << "no nm";
    const std::string command =
        "'" + nm + "' -D --defined-only '" + LibraryFolder() + "VyxBFL.dll' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::string> names;
    char line[512];
    while (fgets(line, sizeof line, pipe)) {
        std::string s(line);
        // Strips the line ending. If the line holds nothing else, the search gives npos, npos + 1
        // is 0, and the whole string is erased.
        s.erase(s.find_last_not_of("\r\n") + 1);
        // The symbol name is the last column. With no space in the line, npos + 1 is 0 again and
        // the line is kept whole.
        names.push_back(s.substr(s.find_last_of(' ') + 1));
    }
    pclose(pipe);
    // Comparing the whole list also fails on empty output, so an nm that could not read the
    // library does not pass.
    EXPECT_EQ(names, std::vector<std::string>{"GetInterface"});
}

TEST(LoadBuffer, GrowsKeepingTheOldBytesAndRefusesOverflow) {
    void* buffer = nullptr;
    GrowLoadBuffer(&buffer, 0, 8);
    ASSERT_NE(buffer, nullptr);
    std::memset(buffer, 0x5A, 32);  // 4 x 8 bytes are there
    void* first = buffer;
    GrowLoadBuffer(&buffer, 8, 8);
    GrowLoadBuffer(&buffer, 8, 4);
    EXPECT_EQ(buffer, first) << "no growth when new does not exceed old";
    GrowLoadBuffer(&buffer, 8, 16);
    // Real growth must move to a new block; the next check then shows that the old contents came
    // along.
    ASSERT_NE(buffer, first);
    EXPECT_EQ(std::memcmp(buffer, std::vector<uint8_t>(8, 0x5A).data(), 8), 0);
    std::memset(buffer, 0, 64);
    void* second = buffer;
    // Sizes count 4-byte units, so in 32 bits 0x40000000 * 4 wraps to 0 and 0xFFFFFFFF * 4 to
    // 0xFFFFFFFC. Each request must leave the pointer as it was.
    for (uint32_t huge : {0x40000000u, 0x80000000u, 0xFFFFFFFFu}) {
        GrowLoadBuffer(&buffer, 16, huge);
        EXPECT_EQ(buffer, second) << huge;
    }
    GrowLoadBuffer(nullptr, 0, 8);
    FreeLoadBuffer(&buffer);
    EXPECT_EQ(buffer, nullptr);
    // The first free set the pointer to null, so freeing again, or passing no pointer at all, must
    // do nothing.
    FreeLoadBuffer(&buffer);
    FreeLoadBuffer(nullptr);
}

namespace {

// A loader table answering from a list of segments, recording what the walk asked for.
struct FakeSegment {
    uint32_t type, offset, size, address;
};
struct FakeLoader {
    std::vector<FakeSegment> segments;
    int opens = 0, closes = 0;
    std::vector<uint32_t> segmentCalls, readOffsets;
    uint32_t failReadAt = 0xFFFFFFFF;  // file offset whose read fails
    bool failOpen = false;
    uint32_t entry = 0x1235;
};
// The table holds plain function pointers, so its lambdas cannot capture and reach their state
// through this pointer. The fixture sets it before each test and clears it afterwards; the table
// must not be called outside that span.
FakeLoader* g_fake = nullptr;

FILELOADERFUNCS FakeTable() {
    FILELOADERFUNCS t{};
    t.open = [](const char*) -> LOADERHANDLE {
        if (g_fake->failOpen) return kLoaderFailure;
        ++g_fake->opens;
        return 7;
    };
    // Counts only the handle that open gave out, so closing a wrong one shows up as a missing
    // close.
    t.close = [](LOADERHANDLE h) { g_fake->closes += h == 7; };
    t.info = [](LOADERHANDLE, FILELOADERHEADER* h) {
        h->segmentCount = uint32_t(g_fake->segments.size());
        h->entry = g_fake->entry;
        h->littleEndian = 0;
    };
    t.segment = [](LOADERHANDLE, uint32_t i, FILELOADERSEGMENT* s) {
        g_fake->segmentCalls.push_back(i);
        EXPECT_NE(s->bufferRec, nullptr);
        EXPECT_EQ(s->bufferRecSize, 24u);
        EXPECT_EQ(s->bufferRec->grow, &GrowLoadBuffer);
        EXPECT_EQ(s->bufferRec->free, &FreeLoadBuffer);
        // Like a real loader, keep something in the caller's buffer (freed by the walk).
        s->bufferRec->grow(&s->bufferRec->buffer, s->bufferRec->word3, i + 4);
        // Stores the count that the next call passes as the old size. Indexes arrive from 3 down,
        // so the first call stores 7 and the later requests for 6, 5 and 4 need no growth.
        s->bufferRec->word3 = i + 4;
        // The index is not checked, so the walk must stay below the segmentCount that info
        // reported.
        const FakeSegment& f = g_fake->segments[i];
        s->type = f.type;
        s->offset = f.offset;
        s->fileSize = f.size;
        s->address = f.address;
    };
    t.read = [](LOADERHANDLE, uint32_t offset, void* buffer, uint32_t size,
                uint32_t* read) -> uint8_t {
        g_fake->readOffsets.push_back(offset);
        if (offset == g_fake->failReadAt) return 0;
        // Fills the buffer with the low byte of the file offset, so delivered bytes tell which
        // segment they came from: offset 0x40 gives bytes of 0x40.
        std::memset(buffer, int(offset & 0xFF), size);
        *read = size;
        return 1;
    };
    return t;
}

struct Delivered {
    uint32_t address;
    std::vector<uint8_t> bytes;
};

class ProgramSegmentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake.segments = {{1, 0x10, 4, 0x0},         // 0: code
                         {6, 0x20, 8, 0x100},       // 1: not loadable
                         {1, 0x30, 0, 0x20000000},  // 2: nothing in the file (.bss)
                         {1, 0x40, 2, 0x200}};      // 3: data
        g_fake = &fake;
    }
    void TearDown() override { g_fake = nullptr; }
    bool Walk(std::vector<Delivered>& out, ProgramInfo* info = nullptr, size_t stopAfter = 99) {
        return ForEachProgramSegment(
            FakeTable(), "fake.elf",
            [&](uint32_t address, const uint8_t* data, uint32_t size) {
                // Copies the bytes so that the checks after the walk do not depend on how long the
                // data pointer stays valid.
                out.push_back({address, std::vector<uint8_t>(data, data + size)});
                // With stopAfter 1 the first delivery makes the size 1, the comparison fails and
                // the walk is told to stop. The default of 99 is beyond the four segments here.
                return out.size() < stopAfter;
            },
            info);
    }
    FakeLoader fake;
};

}  // namespace

TEST_F(ProgramSegmentsTest, VisitsSegmentsFromTheLastAndReadsOnlyLoadableBytes) {
    std::vector<Delivered> got;
    ProgramInfo info;
    ASSERT_TRUE(Walk(got, &info));
    EXPECT_EQ(fake.segmentCalls, (std::vector<uint32_t>{3, 2, 1, 0}));
    // Segment 1 has another type and segment 2 has no bytes in the file, so both are looked up but
    // neither is read or delivered.
    EXPECT_EQ(fake.readOffsets, (std::vector<uint32_t>{0x40, 0x10}));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].address, 0x200u);
    EXPECT_EQ(got[0].bytes, std::vector<uint8_t>(2, 0x40));
    EXPECT_EQ(got[1].address, 0x0u);
    EXPECT_EQ(got[1].bytes, std::vector<uint8_t>(4, 0x10));
    EXPECT_EQ(info.entry, 0x1235u);
    EXPECT_FALSE(info.littleEndian);
    EXPECT_EQ(fake.closes, 1);
}

TEST_F(ProgramSegmentsTest, FailuresCloseTheFileAndFreeTheBuffer) {
    // Both cases deliver one segment. Segment 3 goes out first; then either the read of segment 0
    // at offset 0x10 fails, or the sink has already refused to go on.
    struct Case {
        const char* name;
        uint32_t failReadAt;
        size_t stopAfter;
        size_t delivered;
    } cases[] = {{"read fails", 0x10, 99, 1}, {"sink stops", 0xFFFFFFFF, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.closes = 0;
        fake.failReadAt = c.failReadAt;
        std::vector<Delivered> got;
        EXPECT_FALSE(Walk(got, nullptr, c.stopAfter));
        EXPECT_EQ(got.size(), c.delivered);
        EXPECT_EQ(fake.closes, 1);
    }
    fake.failOpen = true;
    fake.closes = 0;
    std::vector<Delivered> got;
    EXPECT_FALSE(Walk(got));
    // A failed open yields no handle, so there is nothing to close.
    EXPECT_EQ(fake.closes, 0);

    FILELOADERFUNCS partial = FakeTable();
    partial.read = nullptr;
    // Lets open succeed again, so that a zero count below can only mean the walk refused the table
    // before calling it.
    fake.failOpen = false;
    fake.opens = 0;
    EXPECT_FALSE(ForEachProgramSegment(partial, "fake.elf",
                                       [](uint32_t, const uint8_t*, uint32_t) { return true; }));
    EXPECT_EQ(fake.opens, 0) << "an incomplete table opens nothing";
}

TEST_F(ProgramSegmentsTest, TheHardwareWalkSkipsFailedReadsAndCanKeepTheFileOpen) {
    // Makes the first read of the walk fail, that of segment 3. With skipFailedReads it is still
    // delivered, with null data and size 0, and the walk goes on to the 4 bytes of segment 0.
    fake.failReadAt = 0x40;
    std::vector<uint32_t> visited;
    std::vector<std::pair<uint32_t, bool>> got;
    LOADERHANDLE kept = 0;
    SegmentWalkOptions options;
    options.skipFailedReads = true;
    options.keepOpen = &kept;
    // The visit callback runs for all four segments, including the two that never reach the sink.
    options.visit = [&](uint32_t index, uint32_t count) {
        visited.push_back(index);
        EXPECT_EQ(count, 4u);
    };
    ASSERT_TRUE(WalkProgramSegments(FakeTable(), "fake.elf", options, [&](const ProgramSegment& s) {
        got.emplace_back(s.address, s.readFailed);
        EXPECT_EQ(s.readFailed, s.data == nullptr);
        EXPECT_EQ(s.size, s.readFailed ? 0u : 4u);
        return true;
    }));
    EXPECT_EQ(visited, (std::vector<uint32_t>{3, 2, 1, 0}));
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, bool>>{{0x200, true}, {0x0, false}}));
    EXPECT_EQ(kept, 7u);
    EXPECT_EQ(fake.closes, 0) << "the caller closes a file it keeps";

    fake.failOpen = true;
    // Reset so that the check below proves the walk stored the failure value itself.
    kept = 0;
    EXPECT_FALSE(WalkProgramSegments(FakeTable(), "fake.elf", options, [](const ProgramSegment&) { return true; }));
    EXPECT_TRUE(IsLoaderFailure(kept));
}

TEST(ProgramSegmentsOnFile, LinkedProgramSegmentsArriveLastFirstAtTheirLoadAddresses) {
    ASSERT_TRUE(BindFileLoader(LibraryFolder().c_str()));
    SyntheticElf elf(false);
    std::string path = WriteTempFile("walk.elf", elf.bytes);
    std::vector<uint32_t> addresses;
    std::vector<std::vector<uint8_t>> bytes;
    ProgramInfo info;
    ASSERT_TRUE(ForEachProgramSegment(
        g_FileLoader, path.c_str(),
        [&](uint32_t address, const uint8_t* data, uint32_t size) {
            addresses.push_back(address);
            bytes.emplace_back(data, data + size);
            return true;
        },
        &info));
    // The data segment comes first, at its load address 0x08000010 rather than its run address
    // 0x20000000.
    EXPECT_EQ(addresses, (std::vector<uint32_t>{0x08000010, 0x08000000}));
    EXPECT_EQ(bytes[0], std::vector<uint8_t>(elf.bytes.begin() + SyntheticElf::kDataOffset,
                                             elf.bytes.begin() + SyntheticElf::kDataOffset + 8));
    EXPECT_EQ(info.entry, SyntheticElf::kEntry);
    EXPECT_FALSE(info.littleEndian);

    const std::string fixture = FixturePath("program_le.elf");
    if (!fixture.empty()) {
        addresses.clear();
        ASSERT_TRUE(ForEachProgramSegment(g_FileLoader, fixture.c_str(),
                                          [&](uint32_t address, const uint8_t*, uint32_t) {
                                              addresses.push_back(address);
                                              return true;
                                          },
                                          &info));
        // The earlier walk left this false, so true shows that the second walk filled in the
        // record anew.
        EXPECT_TRUE(info.littleEndian);
        ASSERT_GE(addresses.size(), 2u);
        EXPECT_EQ(addresses.back(), 0u) << "the vector table, first in the file, comes last";
        for (uint32_t a : addresses) EXPECT_LT(a, 0x20000000u) << "everything loads into flash";
    }
    EXPECT_FALSE(ForEachProgramSegment(g_FileLoader, "/nonexistent/program.elf",
                                       [](uint32_t, const uint8_t*, uint32_t) { return true; }));
    UnbindFileLoader();
}
