// The loader library "VyxBFL.dll" through the table its GetInterface fills.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "LoaderTestSupport.h"

using namespace loadertest;

namespace {

// The loader's answer for one section, with the name copied into a string. named keeps apart two
// answers that would both read as "": a null name pointer, and a real but empty name such as that
// of section 0.
struct SectionView {
    bool named;
    std::string name;
    uint32_t offset, size;
    FILELOADERWORKREC work;
};
// info is the first byte the loader put into the caller's symbol buffer. For an ELF symbol it
// packs binding and type: 0x12 is binding 1 (global) in the high half and type 2 (function) in the
// low half.
struct SymbolView {
    uint32_t value;
    std::string name;
    uint8_t info;
};
// A snapshot of all answers about one handle. Names and header words are copies, so they can be
// checked after the handle is closed. The bufferRec pointers in segments were set to a record
// local to Collect, so use only the plain values of those entries.
struct LoaderView {
    FILELOADERHEADER header{};
    std::vector<FILELOADERSEGMENT> segments;
    std::vector<std::vector<uint32_t>> segmentHeaders;  // what the buffer record received
    std::vector<SectionView> sections;
    std::vector<SymbolView> symbols;
};

// Asks for the header first, because its segmentCount drives the segment loop, then walks sections
// and symbols by their own counts. It asserts nothing itself: the callers check that the open
// succeeded and then judge the view.
LoaderView Collect(LOADERHANDLE h) {
    const FILELOADERFUNCS& L = g_FileLoader;
    LoaderView v;
    L.info(h, &v.header);
    // One buffer record serves every segment in turn. The loader gets its memory through the grow
    // callback, so each segment's bytes must be copied out before the next request reuses the
    // record.
    LOADBUFFERREC rec{};
    rec.grow = GrowLoadBuffer;
    rec.free = FreeLoadBuffer;
    for (uint32_t i = 0; i < v.header.segmentCount; ++i) {
        FILELOADERSEGMENT seg{};
        seg.bufferRec = &rec;
        seg.bufferRecSize = 24;
        L.segment(h, i, &seg);
        v.segments.push_back(seg);
        // word2 is taken as the number of bytes delivered: the 32 bytes of an ELF32 program header
        // become 8 words. If no buffer was handed out, the words stay zero.
        std::vector<uint32_t> words(rec.word2 / 4);
        if (rec.buffer != nullptr) std::memcpy(words.data(), rec.buffer, rec.word2);
        v.segmentHeaders.push_back(words);
    }
    // Released once, after the last segment, since the buffer is shared by the whole loop above.
    FreeLoadBuffer(&rec.buffer);
    for (uint32_t i = 0, n = L.sectionCount(h); i < n; ++i) {
        // A fresh zeroed record for each section, so a field the loader leaves alone reads as zero
        // and not as the previous section's value.
        FILELOADERWORKREC work{};
        FILELOADERSECTION sec{};
        sec.work = &work;
        sec.workSize = 20;
        L.section(h, i, &sec);
        // A null name must be replaced before it reaches std::string, which may not be built from
        // a null pointer. The named flag preserves the difference.
        v.sections.push_back({sec.name != nullptr, sec.name ? sec.name : "", sec.offset, sec.size,
                              work});
    }
    for (uint32_t i = 0, n = L.symbolCount(h); i < n; ++i) {
        uint8_t buffer[4] = {};
        FILELOADERSYMBOL sym{};
        sym.buffer = buffer;
        sym.bufferSize = 4;
        L.symbol(h, i, &sym);
        // The name is cut by nameLength and not by searching for a NUL, so the length the loader
        // reports is tested along with the text.
        v.symbols.push_back({sym.value, std::string(sym.name, sym.nameLength), buffer[0]});
    }
    return v;
}

// Returns the first match, or null. Unnamed sections never match, not even a search for "". The
// pointer leads into v and is good only while v lives unchanged.
const SectionView* FindSection(const LoaderView& v, const char* name) {
    for (const auto& s : v.sections)
        if (s.named && s.name == name) return &s;
    return nullptr;
}

// First match or null, pointing into v. Symbol names may repeat in a linked program, and then the
// one with the lowest index is returned.
const SymbolView* FindSymbol(const LoaderView& v, const char* name) {
    for (const auto& s : v.symbols)
        if (s.name == name) return &s;
    return nullptr;
}

// Uses EXPECT because ASSERT needs a function returning void. After a failed read the caller still
// gets a vector of the requested size, so later comparisons report a mismatch and do not run out
// of bounds.
std::vector<uint8_t> ReadBytes(LOADERHANDLE h, uint32_t offset, uint32_t size) {
    std::vector<uint8_t> bytes(size);
    uint32_t read = 0;
    EXPECT_TRUE(g_FileLoader.read(h, offset, bytes.data(), size, &read));
    EXPECT_EQ(read, size);
    return bytes;
}

// Gives 0 when the file cannot be examined. Callers pass the result to ExerciseHandle as the size
// of the file behind the handle.
uint64_t FileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

// Everything the loader answers about a real file agrees with readelf.
void ExpectMatchesReadelf(const std::string& path, const LoaderView& v) {
    ReadelfView oracle = RunReadelf(path);
    // Without readelf on the machine the comparison is left out and the test goes on with its
    // other checks.
    if (!oracle.toolFound) return;
    // A failing ASSERT leaves only this helper, so the calling test continues with its own checks.
    ASSERT_TRUE(oracle.valid) << "readelf output not understood";
    // Two empty lists would agree with each other, so the readelf side must have found something
    // before the comparison means anything.
    ASSERT_FALSE(oracle.segments.empty());
    ASSERT_FALSE(oracle.symbols.empty());
    EXPECT_EQ(v.header.entry, oracle.entry);
    ASSERT_EQ(v.segments.size(), oracle.segments.size());
    for (size_t i = 0; i < v.segments.size(); ++i) {
        SCOPED_TRACE("segment " + std::to_string(i));
        // Of the segment type only "loadable or not" is compared. The address is held against the
        // physical address, which is where the bytes are loaded, not where they are used at run
        // time.
        EXPECT_EQ(v.segments[i].type == kSegmentLoadable, oracle.segments[i].load);
        EXPECT_EQ(v.segments[i].offset, oracle.segments[i].offset);
        EXPECT_EQ(v.segments[i].fileSize, oracle.segments[i].fileSize);
        EXPECT_EQ(v.segments[i].address, oracle.segments[i].paddr);
    }
    ASSERT_EQ(v.sections.size(), oracle.sections.size());
    for (const auto& s : oracle.sections) {
        SCOPED_TRACE("section " + s.name);
        // Looked up by the index readelf printed, not by position in its list. at() throws if that
        // index is outside what the loader reported.
        const SectionView& mine = v.sections.at(s.index);
        // Section 0 is the reserved null entry. Its name is not compared, but its offset and size
        // are.
        if (s.index != 0) {
            EXPECT_EQ(mine.name, s.name);
        }
        EXPECT_EQ(mine.offset, s.offset);
        EXPECT_EQ(mine.size, s.size);
    }
    ASSERT_EQ(v.symbols.size(), oracle.symbols.size());
    for (size_t i = 0; i < v.symbols.size(); ++i) {
        EXPECT_EQ(v.symbols[i].value, oracle.symbols[i].value) << i;
        EXPECT_EQ(v.symbols[i].name, oracle.symbols[i].name) << i;
    }
}

// Every *.elf below folder, in a stable order.
void FindElfFiles(const std::string& folder, std::vector<std::string>& files) {
    DIR* dir = opendir(folder.c_str());
    // A folder that cannot be opened adds nothing, so a missing output folder ends in a skipped
    // test and not in a failure.
    if (dir == nullptr) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) names.push_back(e->d_name);
    // Closed before the recursion below, so only one directory is open at a time however deep the
    // tree is.
    closedir(dir);
    // readdir promises no order; sorting keeps the sequence of files the same from run to run.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        // Following these two entries would make the recursion revisit the same folders without
        // end.
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        struct stat st;
        // stat follows symbolic links, so a link that leads nowhere is passed over here.
        if (stat(path.c_str(), &st) != 0) continue;
        // In the file branch the length test comes first: size() - 4 would wrap for shorter names.
        // It also leaves out a file called just ".elf".
        if (S_ISDIR(st.st_mode))
            FindElfFiles(path, files);
        else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".elf") == 0)
            files.push_back(path);
    }
}

class ElfReaderTest : public BoundLoaderTest {};

}  // namespace

// Builds the same image in both byte orders and expects the same numbers from each. A field read
// without the needed byte swap therefore fails in one of the two rounds.
TEST_F(ElfReaderTest, SyntheticImageAnswersEveryFieldInEitherByteOrder) {
    for (bool le : {true, false}) {
        SCOPED_TRACE(le ? "little-endian" : "big-endian");
        SyntheticElf elf(le);
        const std::string path = WriteTempFile(le ? "syn_le.elf" : "syn_be.elf", elf.bytes);
        const LOADERHANDLE h = g_FileLoader.open(path.c_str());
        ASSERT_FALSE(IsLoaderFailure(h));
        const LoaderView v = Collect(h);

        EXPECT_EQ(v.header.segmentCount, 2u);
        EXPECT_EQ(v.header.entry, SyntheticElf::kEntry);
        EXPECT_EQ(v.header.littleEndian, le ? 1u : 0u);
        // The OR is zero only if all four words are zero, so one check covers them.
        EXPECT_EQ(v.header.word0 | v.header.word1 | v.header.word4 | v.header.word5, 0u);

        ASSERT_EQ(v.segments.size(), 2u);
        EXPECT_EQ(v.segments[0].type, kSegmentLoadable);
        EXPECT_EQ(v.segments[0].offset, SyntheticElf::kTextOffset);
        EXPECT_EQ(v.segments[0].fileSize, SyntheticElf::kTextSize);
        EXPECT_EQ(v.segments[0].address, 0x08000000u);
        EXPECT_EQ(v.segments[1].address, 0x08000010u) << "physical, not virtual address";
        // The eight words are the ELF32 program header in file order: type, offset, virtual
        // address, physical address, file size, memory size, flags, alignment. Flags 6 means
        // readable and writable. The big-endian round expects the same values, so the words arrive
        // in host order.
        EXPECT_EQ(v.segmentHeaders[1],
                  (std::vector<uint32_t>{1, SyntheticElf::kDataOffset, 0x20000000, 0x08000010,
                                         SyntheticElf::kDataSize, SyntheticElf::kDataSize, 6, 4}));
        // read takes a file offset, not a memory address, so the segment's offset goes in and the
        // result must equal the image bytes at that place.
        const auto data = ReadBytes(h, v.segments[1].offset, v.segments[1].fileSize);
        EXPECT_EQ(data, std::vector<uint8_t>(elf.bytes.begin() + SyntheticElf::kDataOffset,
                                             elf.bytes.begin() + SyntheticElf::kDataOffset +
                                                 SyntheticElf::kDataSize));

        ASSERT_EQ(v.sections.size(), SyntheticElf::kSectionCount);
        // Indexed by section number. Entry 0 is an empty name that still counts as named, because
        // its name offset leads to a valid empty string.
        const char* names[] = {"", ".text", ".data", ".symtab", ".strtab", ".shstrtab"};
        for (uint32_t i = 0; i < SyntheticElf::kSectionCount; ++i) {
            EXPECT_TRUE(v.sections[i].named);
            EXPECT_EQ(v.sections[i].name, names[i]);
        }
        EXPECT_EQ(v.sections[1].offset, SyntheticElf::kTextOffset);
        EXPECT_EQ(v.sections[1].size, SyntheticElf::kTextSize);
        // Work record: type, flags, address, link, info.
        EXPECT_EQ(v.sections[2].work.word[0], 1u);
        // 3 is the writable flag (1) plus the allocated flag (2), as fits .data.
        EXPECT_EQ(v.sections[2].work.word[1], 3u);
        EXPECT_EQ(v.sections[2].work.word[2], 0x20000000u);
        // The link of .symtab is the index of its string table: 4 is .strtab in the list of names
        // above.
        EXPECT_EQ(v.sections[3].work.word[3], 4u);

        ASSERT_EQ(v.symbols.size(), 3u);
        EXPECT_EQ(v.symbols[0].name, "");
        EXPECT_EQ(v.symbols[1].name, "main");
        // The value is odd because bit 0 marks a Thumb function. The loader hands it on unmasked.
        EXPECT_EQ(v.symbols[1].value, 0x08000001u);
        EXPECT_EQ(v.symbols[1].info, 0x12);
        EXPECT_EQ(v.symbols[2].name, "counter");
        EXPECT_EQ(v.symbols[2].value, 0x20000000u);
        g_FileLoader.close(h);
    }
}

TEST_F(ElfReaderTest, LinkedCortexM3ProgramsMatchReadelf) {
    for (const char* name : {"program_le.elf", "program_be.elf"}) {
        SCOPED_TRACE(name);
        const std::string path = FixturePath(name);
        // GTEST_SKIP leaves the whole test, so the first missing fixture also ends the loop.
        if (path.empty()) GTEST_SKIP() << "fixtures need clang and ld.lld";
        const LOADERHANDLE h = g_FileLoader.open(path.c_str());
        ASSERT_FALSE(IsLoaderFailure(h));
        const LoaderView v = Collect(h);
        ExpectMatchesReadelf(path, v);
        EXPECT_EQ(v.header.littleEndian, std::string(name) == "program_le.elf" ? 1u : 0u);

        const SymbolView* reset = FindSymbol(v, "Reset_Handler");
        const SymbolView* main = FindSymbol(v, "main");
        const SymbolView* sidata = FindSymbol(v, "_sidata");
        ASSERT_TRUE(reset && main && sidata);
        // Both sides carry the Thumb bit as stored in the file, so they are compared without
        // masking.
        EXPECT_EQ(v.header.entry, reset->value);
        EXPECT_EQ(main->value & 1, 1u) << "Thumb function";

        // The initialised data loads into flash at _sidata, not at its RAM address.
        const SectionView* data = FindSection(v, ".data");
        ASSERT_NE(data, nullptr);
        // Set once a matching segment has been compared. Without it the loop could match nothing
        // and the address check would pass unrun.
        bool dataSegment = false;
        for (const auto& seg : v.segments) {
            // The segment holding .data is recognised by starting at the same file offset.
            // Segments without file bytes are passed over, since they can share that offset and
            // have nothing to load.
            if (seg.type != kSegmentLoadable || seg.offset != data->offset || seg.fileSize == 0)
                continue;
            dataSegment = true;
            EXPECT_EQ(seg.address, sidata->value);
        }
        EXPECT_TRUE(dataSegment);

        // Section bytes and segment bytes are the same file bytes.
        const SectionView* text = FindSection(v, ".text");
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->work.word[0], 1u);  // SHT_PROGBITS
        bool inSegment = false;
        for (const auto& seg : v.segments) {
            // Accepts only a segment that holds .text completely. For example, .text at 0x1100 in
            // a segment starting at 0x1000 is compared from byte 0x100 of the segment's data.
            if (seg.type != kSegmentLoadable || text->offset < seg.offset ||
                text->offset + text->size > seg.offset + seg.fileSize)
                continue;
            inSegment = true;
            const auto segBytes = ReadBytes(h, seg.offset, seg.fileSize);
            const auto textBytes = ReadBytes(h, text->offset, text->size);
            EXPECT_TRUE(std::equal(textBytes.begin(), textBytes.end(),
                                   segBytes.begin() + (text->offset - seg.offset)));
        }
        EXPECT_TRUE(inSegment);
        if (std::string(name) == "program_le.elf") {
            const SectionView* info = FindSection(v, ".debug_info");
            ASSERT_NE(info, nullptr);
            EXPECT_GT(info->size, 0u);
        }
        // Comes after the checks by value and before close, as it needs the handle open.
        ExerciseHandle(g_FileLoader, h, FileSize(path));
        g_FileLoader.close(h);
    }
}

TEST_F(ElfReaderTest, CommittedFirmwareMatchesReadelf) {
    std::vector<std::string> files;
    FindElfFiles(std::string(TAVRIK_SOURCE_DIR) + "/firmware/out", files);
    if (files.empty()) GTEST_SKIP() << "no firmware/out/**/*.elf";
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        const LOADERHANDLE h = g_FileLoader.open(path.c_str());
        ASSERT_FALSE(IsLoaderFailure(h));
        const LoaderView v = Collect(h);
        ExpectMatchesReadelf(path, v);
        EXPECT_NE(FindSymbol(v, "main"), nullptr);
        EXPECT_NE(FindSection(v, ".text"), nullptr);
        EXPECT_NE(FindSection(v, ".debug_info"), nullptr);
        // The entry point must lie in the half-open range [address, address + fileSize) of a
        // loadable segment. That address is the load address, so the check holds for start code
        // that runs from where it is loaded. The Thumb bit in the entry adds at most one.
        bool entryLoaded = false;
        for (const auto& seg : v.segments)
            if (seg.type == kSegmentLoadable && v.header.entry >= seg.address &&
                v.header.entry < seg.address + seg.fileSize)
                entryLoaded = true;
        EXPECT_TRUE(entryLoaded) << "entry 0x" << std::hex << v.header.entry;
        ExerciseHandle(g_FileLoader, h, FileSize(path));
        g_FileLoader.close(h);
    }
}

namespace {

// Rejected means open itself must fail. Opens means the damage is tolerated and check describes
// what the answers then look like.
enum class Expect { Rejected, Opens };
// One way to damage a good image. damage edits the bytes in memory before they are written to
// disk; check is null for rejected files, since there is no handle to ask.
struct MalformedCase {
    const char* name;
    Expect expect;
    std::function<void(SyntheticElf&)> damage;
    std::function<void(const LoaderView&)> check;  // for files that open
};

// Plain offsets lie in the 52-byte ELF32 header: 28 and 32 place the program and section headers,
// 42 and 46 give their entry sizes, 44 and 48 their counts, 50 the section-name table. Offsets
// added to Section(i) or Segment(i) lie in that entry. Sizes are chosen near limits: 51 bytes is
// one short of a header, and a symbol table of 47 bytes holds only two whole entries of 16.
const MalformedCase kMalformed[] = {
    {"empty file", Expect::Rejected, [](SyntheticElf& e) { e.bytes.clear(); }, nullptr},
    {"truncated header", Expect::Rejected, [](SyntheticElf& e) { e.bytes.resize(51); }, nullptr},
    {"truncated before the section headers end", Expect::Rejected,
     [](SyntheticElf& e) { e.bytes.pop_back(); }, nullptr},
    {"bad magic", Expect::Rejected, [](SyntheticElf& e) { e.bytes[1] = 'X'; }, nullptr},
    {"64-bit class", Expect::Rejected, [](SyntheticElf& e) { e.bytes[4] = 2; }, nullptr},
    {"unknown byte order", Expect::Rejected, [](SyntheticElf& e) { e.bytes[5] = 0; }, nullptr},
    {"unknown ident version", Expect::Rejected, [](SyntheticElf& e) { e.bytes[6] = 0; }, nullptr},
    {"x86 machine", Expect::Rejected, [](SyntheticElf& e) { e.Put16(18, 3); }, nullptr},
    {"header size too small", Expect::Rejected, [](SyntheticElf& e) { e.Put16(40, 40); }, nullptr},
    {"e_phoff past the end", Expect::Rejected,
     [](SyntheticElf& e) { e.Put32(28, uint32_t(e.bytes.size()) + 4); }, nullptr},
    {"program headers run past the end", Expect::Rejected,
     [](SyntheticElf& e) { e.Put32(28, uint32_t(e.bytes.size()) - 40); }, nullptr},
    {"e_phoff near 4 GiB", Expect::Rejected, [](SyntheticElf& e) { e.Put32(28, 0xFFFFFFF0); },
     nullptr},
    {"absurd e_phnum", Expect::Rejected, [](SyntheticElf& e) { e.Put16(44, 0xFFFE); }, nullptr},
    {"program header entries too small", Expect::Rejected,
     [](SyntheticElf& e) { e.Put16(42, 16); }, nullptr},
    {"p_offset + p_filesz past the end", Expect::Rejected,
     [](SyntheticElf& e) { e.Put32(e.Segment(1) + 16, uint32_t(e.bytes.size())); }, nullptr},
    {"p_offset + p_filesz wraps 32 bits", Expect::Rejected,
     [](SyntheticElf& e) {
         // 0xFFFFFFF0 + 0x20 is 0x100000010, which becomes 0x10 in 32 bits and would then seem to
         // lie inside the file. The bounds check has to survive that wrap.
         e.Put32(e.Segment(0) + 4, 0xFFFFFFF0);
         e.Put32(e.Segment(0) + 16, 0x20);
     },
     nullptr},
    {"e_shoff past the end", Expect::Rejected,
     [](SyntheticElf& e) { e.Put32(32, uint32_t(e.bytes.size())); }, nullptr},
    {"absurd e_shnum", Expect::Rejected, [](SyntheticElf& e) { e.Put16(48, 0xFEFF); }, nullptr},
    {"section header entries too small", Expect::Rejected,
     [](SyntheticElf& e) { e.Put16(46, 20); }, nullptr},
    {"section past the end", Expect::Rejected,
     [](SyntheticElf& e) { e.Put32(e.Section(1) + 20, uint32_t(e.bytes.size())); }, nullptr},
    {"section offset + size wraps 32 bits", Expect::Rejected,
     [](SyntheticElf& e) {
         // The same wrap through a section's offset and size.
         e.Put32(e.Section(2) + 16, 0xFFFFFFF0);
         e.Put32(e.Section(2) + 20, 0x20);
     },
     nullptr},
    {"e_shstrndx out of range", Expect::Rejected, [](SyntheticElf& e) { e.Put16(50, 6); }, nullptr},
    {"absurd extended section count", Expect::Rejected,
     [](SyntheticElf& e) {
         // A count of 0 with section headers present means that the real count is in the size
         // field of section 0. Here it claims 0x10000000 entries, which at 40 bytes each would be
         // 10 GiB of headers.
         e.Put16(48, 0);
         e.Put32(e.Section(0) + 20, 0x10000000);
     },
     nullptr},
    {"extended section count", Expect::Opens,
     [](SyntheticElf& e) {
         // The same detour through section 0, now with the true count, so all sections must be
         // found as usual.
         e.Put16(48, 0);
         e.Put32(e.Section(0) + 20, SyntheticElf::kSectionCount);
     },
     [](const LoaderView& v) {
         ASSERT_EQ(v.sections.size(), SyntheticElf::kSectionCount);
         EXPECT_EQ(v.sections[5].name, ".shstrtab");
     }},
    {"extended string-table index", Expect::Opens,
     [](SyntheticElf& e) {
         // 0xFFFF says that the index of the section-name table is in the link field of section 0,
         // here 5 for .shstrtab.
         e.Put16(50, 0xFFFF);
         e.Put32(e.Section(0) + 24, 5);
     },
     [](const LoaderView& v) { EXPECT_EQ(v.sections[1].name, ".text"); }},
    {"no section-name table", Expect::Opens, [](SyntheticElf& e) { e.Put16(50, 0); },
     [](const LoaderView& v) {
         // Index 0 means there is no name table, and names come back null, not empty. Symbols keep
         // working because their names come from .strtab.
         for (const auto& s : v.sections) EXPECT_FALSE(s.named);
         EXPECT_EQ(v.symbols.size(), 3u);
     }},
    {"section name past its string table", Expect::Opens,
     [](SyntheticElf& e) { e.Put32(e.Section(1), 0x1000); },
     [](const LoaderView& v) {
         // Only the section with the bad name offset loses its name; its neighbours are
         // unaffected.
         EXPECT_FALSE(v.sections[1].named);
         EXPECT_EQ(v.sections[2].name, ".data");
     }},
    {"section-name table without its last NUL", Expect::Opens,
     [](SyntheticElf& e) {
         // The names take 1 + 6 + 6 + 8 + 8 + 10 = 39 bytes with their NULs, so the last NUL is at
         // 38. With it gone, the last name must stop at the end of the table, one character
         // longer.
         e.bytes[SyntheticElf::kShstrtabOffset + 38] = 'X';
     },
     [](const LoaderView& v) { EXPECT_EQ(v.sections[5].name, ".shstrtabX"); }},
    {"NOBITS section larger than the file", Expect::Opens,
     [](SyntheticElf& e) {
         // Type 8 is NOBITS, a section that occupies no file bytes. Its size may therefore exceed
         // the file, where the same size on an ordinary section is rejected.
         e.Put32(e.Section(2) + 4, 8);
         e.Put32(e.Section(2) + 20, 0x100000);
     },
     [](const LoaderView& v) { EXPECT_EQ(v.sections[2].size, 0x100000u); }},
    {"symbol name past the string table", Expect::Opens,
     [](SyntheticElf& e) { e.Put32(e.Symbol(1), 0x1000); },
     [](const LoaderView& v) {
         // A bad symbol name gives an empty string, where a bad section name gives null. The value
         // is still delivered.
         EXPECT_EQ(v.symbols[1].name, "");
         EXPECT_EQ(v.symbols[1].value, 0x08000001u);
         EXPECT_EQ(v.symbols[2].name, "counter");
     }},
    {"string table without its last NUL", Expect::Opens,
     [](SyntheticElf& e) {
         // As with the section names, the end of the table has to end the name when no NUL does.
         e.bytes[SyntheticElf::kStrtabOffset + SyntheticElf::kStrtabSize - 1] = 'X';
     },
     [](const LoaderView& v) { EXPECT_EQ(v.symbols[2].name, "counterX"); }},
    {"symbol table linked to no section", Expect::Opens,
     [](SyntheticElf& e) { e.Put32(e.Section(3) + 24, 99); },
     [](const LoaderView& v) {
         // Without a usable string table the symbols are still counted, but lose their names.
         ASSERT_EQ(v.symbols.size(), 3u);
         EXPECT_EQ(v.symbols[1].name, "");
     }},
    {"symbol entries of size zero", Expect::Opens,
     [](SyntheticElf& e) { e.Put32(e.Section(3) + 36, 0); },
     [](const LoaderView& v) { EXPECT_TRUE(v.symbols.empty()); }},
    {"symbol table size not a multiple of its entries", Expect::Opens,
     [](SyntheticElf& e) { e.Put32(e.Section(3) + 20, 47); },
     [](const LoaderView& v) { EXPECT_EQ(v.symbols.size(), 2u); }},
    {"no section headers", Expect::Opens,
     [](SyntheticElf& e) {
         // The offset is cleared along with the count, so the zero count means "no sections" and
         // does not send the loader to section 0 for the real number. Symbols vanish too, as their
         // table is found through the section headers, while segments stay.
         e.Put32(32, 0);
         e.Put16(48, 0);
         e.Put16(50, 0);
     },
     [](const LoaderView& v) {
         EXPECT_TRUE(v.sections.empty());
         EXPECT_TRUE(v.symbols.empty());
         EXPECT_EQ(v.segments.size(), 2u);
     }},
    {"no program headers", Expect::Opens, [](SyntheticElf& e) { e.Put16(44, 0); },
     [](const LoaderView& v) { EXPECT_EQ(v.header.segmentCount, 0u); }},
};

}  // namespace

TEST_F(ElfReaderTest, MalformedFilesAreRejectedOrAnsweredSafely) {
    for (bool le : {true, false}) {
        for (const MalformedCase& c : kMalformed) {
            SCOPED_TRACE(std::string(c.name) + (le ? " (LE)" : " (BE)"));
            // A new image for each case, so that damage does not add up from one case to the next.
            SyntheticElf elf(le);
            c.damage(elf);
            // Every case reuses this file name, so a handle is closed before the next case
            // overwrites the file.
            const std::string path = WriteTempFile("malformed.elf", elf.bytes);
            const LOADERHANDLE h = g_FileLoader.open(path.c_str());
            if (c.expect == Expect::Rejected) {
                EXPECT_EQ(h, kLoaderFailure);
                continue;
            }
            ASSERT_FALSE(IsLoaderFailure(h));
            // An ASSERT inside check leaves only the check; the sweep and the close below still
            // run.
            if (c.check) c.check(Collect(h));
            ExerciseHandle(g_FileLoader, h, elf.bytes.size());
            g_FileLoader.close(h);
        }
    }
}

TEST_F(ElfReaderTest, PathsThatAreNoProgramFileFail) {
    const std::string missing = ::testing::TempDir() + "fileloader_no_such_file.elf";
    // The process id keeps test processes running side by side from choosing the same name, which
    // would make mkfifo fail.
    const std::string fifo = ::testing::TempDir() + "fileloader_fifo_" + std::to_string(getpid());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Besides a missing file these are an empty path, a null path, a directory, an endless device
    // and a pipe. Nobody writes to the pipe, so a plain blocking open for reading would hang here
    // and not fail.
    const char* const paths[] = {missing.c_str(), "", nullptr, TAVRIK_BINARY_DIR, "/dev/zero",
                                 fifo.c_str()};
    // The message tests path for null, because the list contains a null pointer and that must not
    // be streamed as text.
    for (const char* path : paths)
        EXPECT_EQ(g_FileLoader.open(path), kLoaderFailure) << (path ? path : "(null)");
    unlink(fifo.c_str());
}

TEST_F(ElfReaderTest, HandlesAreIndependentAndStaleOnesAreRefused) {
    SyntheticElf le(true), be(false);
    const std::string pathLe = WriteTempFile("handles_le.elf", le.bytes);
    const std::string pathBe = WriteTempFile("handles_be.elf", be.bytes);
    const LOADERHANDLE a = g_FileLoader.open(pathLe.c_str());
    const LOADERHANDLE b = g_FileLoader.open(pathBe.c_str());
    // The same file as the first handle, opened again: it must get a handle of its own that
    // outlives the closing of the first.
    const LOADERHANDLE c = g_FileLoader.open(pathLe.c_str());
    ASSERT_FALSE(IsLoaderFailure(a) || IsLoaderFailure(b) || IsLoaderFailure(c));
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);

    g_FileLoader.close(a);
    FILELOADERHEADER header{};
    g_FileLoader.info(b, &header);
    EXPECT_EQ(header.littleEndian, 0u);
    header = {};
    g_FileLoader.info(c, &header);
    EXPECT_EQ(header.littleEndian, 1u);

    // A name stays readable until its own file is closed.
    FILELOADERSYMBOL sym{};
    // The name points to memory kept by the loader for this handle. Closing the other file in
    // between must leave it readable.
    g_FileLoader.symbol(c, 1, &sym);
    g_FileLoader.close(b);
    EXPECT_STREQ(sym.name, "main");

    // Two closed handles, zero, the failure value and a number that open did not return here. The
    // remaining open handle stays out of the list and is closed last.
    for (LOADERHANDLE stale : {a, b, LOADERHANDLE(0), kLoaderFailure, LOADERHANDLE(0x7FFF1234)}) {
        SCOPED_TRACE(stale);
        FILELOADERHEADER h{};
        g_FileLoader.info(stale, &h);
        EXPECT_EQ(h.segmentCount, 0u);
        EXPECT_EQ(g_FileLoader.symbolCount(stale), 0u);
        EXPECT_EQ(g_FileLoader.sectionCount(stale), 0u);
        FILELOADERSYMBOL s{};
        g_FileLoader.symbol(stale, 1, &s);
        // A refused symbol request still delivers a name pointer, unlike a refused section
        // request, whose name is null. The value 0xFFFFFFFF tells it from a real answer.
        ASSERT_NE(s.name, nullptr);
        EXPECT_EQ(s.value, 0xFFFFFFFFu);
        FILELOADERSECTION sec{};
        g_FileLoader.section(stale, 1, &sec);
        EXPECT_EQ(sec.name, nullptr);
        FILELOADERSEGMENT seg{};
        // Preset to a loadable type, so that the expected 0 proves the loader wrote the field. The
        // read count of 5 further down serves the same purpose.
        seg.type = 1;
        g_FileLoader.segment(stale, 0, &seg);
        EXPECT_EQ(seg.type, 0u);
        uint8_t byte = 0;
        uint32_t read = 5;
        EXPECT_FALSE(g_FileLoader.read(stale, 0, &byte, 1, &read));
        EXPECT_EQ(read, 0u);
        g_FileLoader.close(stale);  // refused quietly
    }
    g_FileLoader.close(c);
}

// The caller's buffers are optional: each request is made without them, and the plain fields must
// be filled all the same.
TEST_F(ElfReaderTest, RecordsWithoutCallerBuffersAreStillFilled) {
    SyntheticElf elf(true);
    const std::string path = WriteTempFile("nobuffers.elf", elf.bytes);
    const LOADERHANDLE h = g_FileLoader.open(path.c_str());
    ASSERT_FALSE(IsLoaderFailure(h));
    FILELOADERSEGMENT seg{};
    g_FileLoader.segment(h, 1, &seg);
    EXPECT_EQ(seg.address, 0x08000010u);
    // This record has no grow callback, so the loader has no way to obtain memory and must leave
    // the buffer null.
    LOADBUFFERREC noGrow{};
    seg.bufferRec = &noGrow;
    seg.bufferRecSize = 24;
    g_FileLoader.segment(h, 1, &seg);
    EXPECT_EQ(noGrow.buffer, nullptr);
    FILELOADERSECTION sec{};
    g_FileLoader.section(h, 1, &sec);
    EXPECT_STREQ(sec.name, ".text");
    FILELOADERSYMBOL sym{};
    g_FileLoader.symbol(h, 2, &sym);
    EXPECT_STREQ(sym.name, "counter");
    uint32_t read = 0;
    // Reading zero bytes succeeds even with no destination. The next call leaves out the count
    // instead and borrows the read variable as its four-byte destination.
    EXPECT_TRUE(g_FileLoader.read(h, 0, nullptr, 0, &read));
    EXPECT_TRUE(g_FileLoader.read(h, 0, &read, 4, nullptr));
    g_FileLoader.close(h);
}

TEST_F(ElfReaderTest, TwoThreadsOpenReadAndCloseTogether) {
    SyntheticElf le(true), be(false);
    const std::string paths[] = {WriteTempFile("thread_le.elf", le.bytes),
                                 WriteTempFile("thread_be.elf", be.bytes)};
    // Each thread writes only its own element, so no lock is needed. The results are looked at
    // after the join.
    bool ok[2] = {true, true};
    // Runs in both threads, each on its own file. The files differ in byte order, so an answer
    // taken from the other thread's handle shows up in littleEndian.
    auto worker = [&](int which) {
        for (int round = 0; round < 200; ++round) {
            const LOADERHANDLE h = g_FileLoader.open(paths[which].c_str());
            if (IsLoaderFailure(h)) { ok[which] = false; return; }
            FILELOADERHEADER header{};
            g_FileLoader.info(h, &header);
            FILELOADERSYMBOL sym{};
            g_FileLoader.symbol(h, 2, &sym);
            uint8_t data[SyntheticElf::kDataSize];
            uint32_t read = 0;
            // Once false, the result stays false through the later rounds. The order matters as
            // well: data[0] is looked at only after the read succeeded, since the array is not
            // initialised.
            ok[which] = ok[which] && header.littleEndian == (which == 0 ? 1u : 0u) &&
                        std::strcmp(sym.name, "counter") == 0 &&
                        g_FileLoader.read(h, SyntheticElf::kDataOffset, data, sizeof data, &read) &&
                        data[0] == 0xD0;
            g_FileLoader.close(h);
        }
    };
    // The second file goes to a new thread while this one works on the first. The worker refers to
    // locals of the test, so the join has to come before they go out of scope.
    std::thread other(worker, 1);
    worker(0);
    other.join();
    EXPECT_TRUE(ok[0]);
    EXPECT_TRUE(ok[1]);
}
