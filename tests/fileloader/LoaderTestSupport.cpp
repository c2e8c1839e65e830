/*
 * Gives the loader tests their inputs and their checks. A suite binds the loader library once; a
 * test can build the small ELF image in memory, patch it through the offset helpers, write it to a
 * temporary file and open that. The text printed by readelf is parsed line by line into plain
 * records that can be compared with the loader's answers. ExerciseHandle needs a filled table and
 * an open handle, and it leaves closing to the caller.
 */
#include "LoaderTestSupport.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace loadertest {

std::string LibraryFolder() { return std::string(TAVRIK_BINARY_DIR) + "/lib/"; }

std::string FixturePath(const char* name) {
    std::string path = std::string(FILELOADER_FIXTURES) + "/" + name;
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? path : std::string();
}

// The process id keeps test processes running side by side off each other's files, while a
// repeated name within one process replaces the earlier file. The stream closes on return, before
// the caller uses the path.
std::string WriteTempFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = ::testing::TempDir() + "fileloader_" + std::to_string(getpid()) + "_" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

void BoundLoaderTest::SetUpTestSuite() { BindFileLoader(LibraryFolder().c_str()); }
void BoundLoaderTest::TearDownTestSuite() { UnbindFileLoader(); }
// SetUpTestSuite ignores the result of the bind, so a failed one shows up here, and the fatal
// assertion keeps the test body from running.
void BoundLoaderTest::SetUp() { ASSERT_NE(g_FileLoader.open, nullptr) << "loader not bound"; }

void SyntheticElf::Put16(size_t offset, uint16_t value) {
    // A write that would cross the end is dropped whole, so a patch never grows the image.
    if (offset + 2 > bytes.size()) return;
    // The shift picks the byte for position i: 0x1234 is stored as 34 12 in a little-endian image
    // and as 12 34 in a big-endian one.
    for (int i = 0; i < 2; ++i)
        bytes[offset + i] = uint8_t(value >> (littleEndian ? 8 * i : 8 * (1 - i)));
}

void SyntheticElf::Put32(size_t offset, uint32_t value) {
    if (offset + 4 > bytes.size()) return;
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = uint8_t(value >> (littleEndian ? 8 * i : 8 * (3 - i)));
}

SyntheticElf::SyntheticElf(bool le) : littleEndian(le) {
    const char shstrtab[] = "\0.text\0.data\0.symtab\0.strtab\0.shstrtab";  // ends in its NUL
    const uint32_t shstrtabSize = sizeof shstrtab;
    // Rounds up to a multiple of 4. The names take 39 bytes, so 202 + 39 + 3 = 244, which is
    // already aligned.
    shoff = (kShstrtabOffset + shstrtabSize + 3) & ~3u;
    // Must come before the Put calls, which drop writes past the current size. The zero fill also
    // supplies the null section and null symbol.
    bytes.assign(shoff + 40 * kSectionCount, 0);

    const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 1, uint8_t(le ? 1 : 2), 1};
    std::memcpy(bytes.data(), ident, sizeof ident);
    Put16(16, 2);   // ET_EXEC
    Put16(18, 40);  // EM_ARM
    Put32(20, 1);
    Put32(24, kEntry);
    Put32(28, kPhoff);
    Put32(32, shoff);
    Put16(40, 52);
    Put16(42, 32);
    Put16(44, 2);
    Put16(46, 40);
    Put16(48, kSectionCount);
    Put16(50, 5);

    auto segment = [&](uint32_t i, uint32_t offset, uint32_t vaddr, uint32_t paddr, uint32_t size,
                       uint32_t flags) {
        const uint32_t w[8] = {1, offset, vaddr, paddr, size, size, flags, 4};
        for (int k = 0; k < 8; ++k) Put32(Segment(i) + 4 * k, w[k]);
    };
    segment(0, kTextOffset, 0x08000000, 0x08000000, kTextSize, 5);
    // The load address follows directly after the 16 code bytes, while the run address lies
    // elsewhere, so a reader that takes the wrong one is noticed.
    segment(1, kDataOffset, 0x20000000, 0x08000010, kDataSize, 6);

    for (uint32_t i = 0; i < kTextSize; ++i) bytes[kTextOffset + i] = uint8_t(0xA0 + i);
    for (uint32_t i = 0; i < kDataSize; ++i) bytes[kDataOffset + i] = uint8_t(0xD0 + i);

    auto symbol = [&](uint32_t i, uint32_t name, uint32_t value, uint32_t size, uint8_t info,
                      uint16_t shndx) {
        Put32(Symbol(i), name);
        Put32(Symbol(i) + 4, value);
        Put32(Symbol(i) + 8, size);
        bytes[Symbol(i) + 12] = info;
        Put16(Symbol(i) + 14, shndx);
    };
    // Name offsets count from the leading NUL of the string table: main starts at 1 and counter at
    // 6. The odd value marks Thumb code.
    symbol(1, 1, 0x08000001, 16, 0x12, 1);  // main: FUNC GLOBAL
    symbol(2, 6, 0x20000000, 4, 0x11, 2);   // counter: OBJECT GLOBAL
    std::memcpy(bytes.data() + kStrtabOffset, "\0main\0counter", kStrtabSize);
    std::memcpy(bytes.data() + kShstrtabOffset, shstrtab, shstrtabSize);

    auto section = [&](uint32_t i, uint32_t name, uint32_t type, uint32_t flags, uint32_t addr,
                       uint32_t offset, uint32_t size, uint32_t link, uint32_t info,
                       uint32_t entsize) {
        const uint32_t w[10] = {name, type, flags, addr, offset, size, link, info, 4, entsize};
        for (int k = 0; k < 10; ++k) Put32(Section(i) + 4 * k, w[k]);
    };
    section(1, 1, 1, 6, 0x08000000, kTextOffset, kTextSize, 0, 0, 0);
    section(2, 7, 1, 3, 0x20000000, kDataOffset, kDataSize, 0, 0, 0);
    // 48 bytes hold three 16-byte symbols, the null one included. Link 4 is the index of .strtab,
    // and info 1 is the first symbol that is not local.
    section(3, 13, 2, 0, 0, kSymtabOffset, 48, 4, 1, 16);
    section(4, 21, 3, 0, 0, kStrtabOffset, kStrtabSize, 0, 0, 0);
    section(5, 29, 3, 0, 0, kShstrtabOffset, shstrtabSize, 0, 0, 0);
}

namespace {

std::string Capture(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

uint32_t Hex(const std::string& s) { return uint32_t(std::stoul(s, nullptr, 16)); }

}  // namespace

ReadelfView RunReadelf(const std::string& path) {
    ReadelfView view;
    std::string tool = FILELOADER_READELF;
    if (tool.empty() || tool.find("NOTFOUND") != std::string::npos) return view;
    view.toolFound = true;
    // -W keeps each table row on one line, which the patterns below depend on.
    const std::string text = Capture("'" + tool + "' -W -h -S -l -s '" + path + "' 2>/dev/null");
    static const std::regex entry(R"(Entry point address:\s+0x([0-9a-fA-F]+))");
    static const std::regex section(
        R"(^\s*\[\s*(\d+)\]\s+(\S*)\s+\S+\s+[0-9a-f]{8}\s+([0-9a-f]+)\s+([0-9a-f]+)\s)");
    // Passes over the virtual address and captures the physical one, then the size in the file but
    // not the size in memory.
    static const std::regex segment(
        R"(^\s+(\S+)\s+0x([0-9a-f]+)\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+0x[0-9a-f]+)");
    static const std::regex symbol(
        R"(^\s*\d+:\s+([0-9a-f]+)\s+\S+\s+\S+\s+\S+\s+\S+\s+\S+ ?(.*)$)");
    std::smatch m;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (std::regex_search(line, m, entry)) {
            view.entry = Hex(m[1]);
        } else if (std::regex_search(line, m, section)) {
            view.sections.push_back({uint32_t(std::stoul(m[1])), m[2], Hex(m[3]), Hex(m[4])});
        } else if (std::regex_search(line, m, segment)) {
            view.segments.push_back({m[1] == "LOAD", Hex(m[2]), Hex(m[3]), Hex(m[4])});
        } else if (std::regex_search(line, m, symbol)) {
            view.symbols.push_back({Hex(m[1]), m[2]});
        }
    }
    // Only section rows count here, so output without them is not valid even if an entry point was
    // found.
    view.valid = !view.sections.empty();
    return view;
}

void ExerciseHandle(const FILELOADERFUNCS& loader, LOADERHANDLE handle, uint64_t fileSize) {
    FILELOADERHEADER header{};
    loader.info(handle, &header);

    LOADBUFFERREC bufferRec{};
    bufferRec.grow = GrowLoadBuffer;
    bufferRec.free = FreeLoadBuffer;
    std::vector<uint8_t> data;
    for (uint32_t i = 0; i <= header.segmentCount; ++i) {
        FILELOADERSEGMENT seg{};
        seg.bufferRec = &bufferRec;
        seg.bufferRecSize = 24;
        loader.segment(handle, i, &seg);
        if (i == header.segmentCount) {
            EXPECT_EQ(seg.type, 0u) << "segment past the last";
            continue;
        }
        if (seg.type == kSegmentLoadable) {
            // Widened to 64 bits so that a large offset plus a size cannot wrap round to a small
            // sum.
            EXPECT_LE(uint64_t(seg.offset) + seg.fileSize, fileSize);
            data.resize(seg.fileSize);
            uint32_t read = 0;
            EXPECT_TRUE(loader.read(handle, seg.offset, data.data(), seg.fileSize, &read));
            EXPECT_EQ(read, seg.fileSize);
        }
    }
    FreeLoadBuffer(&bufferRec.buffer);

    const uint32_t symbols = loader.symbolCount(handle);
    // Too small for a name such as counter, so the loader also meets names longer than the buffer
    // it is given.
    uint8_t symbolBuffer[4];
    for (uint32_t i = 0; i <= symbols; ++i) {
        FILELOADERSYMBOL sym{};
        sym.buffer = symbolBuffer;
        sym.bufferSize = 4;
        loader.symbol(handle, i, &sym);
        ASSERT_NE(sym.name, nullptr);
        EXPECT_EQ(strlen(sym.name), sym.nameLength);
    }

    const uint32_t sections = loader.sectionCount(handle);
    FILELOADERWORKREC work{};
    for (uint32_t i = 0; i <= sections; ++i) {
        FILELOADERSECTION sec{};
        sec.work = &work;
        sec.workSize = 20;
        loader.section(handle, i, &sec);
        if (sec.name != nullptr) (void)strlen(sec.name);
        if (i == sections) {
            EXPECT_EQ(sec.name, nullptr);
        }
        // Limiting the size to that of the file keeps a corrupt header from forcing a huge
        // allocation. A section that passes can still end outside the file because of its offset.
        if (sec.size != 0 && sec.size <= fileSize) {
            data.resize(sec.size);
            // The nonzero start value shows that a refused read itself sets the count to 0.
            uint32_t read = 7;
            const bool inside = uint64_t(sec.offset) + sec.size <= fileSize;
            EXPECT_EQ(loader.read(handle, sec.offset, data.data(), sec.size, &read) != 0, inside);
            EXPECT_EQ(read, inside ? sec.size : 0u);
        }
    }

    uint8_t byte;
    uint32_t read = 7;
    EXPECT_FALSE(loader.read(handle, uint32_t(fileSize), &byte, 1, &read));
    EXPECT_EQ(read, 0u);
    // In 32 bits 0xFFFFFFFF + 2 wraps to 1, which would look like an end inside the file, so this
    // catches a bounds check that overflows.
    EXPECT_FALSE(loader.read(handle, 0xFFFFFFFFu, &byte, 2, &read));
    EXPECT_FALSE(loader.read(handle, 0, nullptr, 1, &read));
}

}  // namespace loadertest
