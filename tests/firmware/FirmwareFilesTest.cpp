// Checks the committed firmware outputs: each .elf is an ARM ELF32 executable laid out for the
// device "CPU IROM(0x00000000-0x0003FFFF) IRAM(0x20000000-0x2000FFFF)", its .bin and .hex hold
// the same bytes, and firmware/expected.txt names symbols that exist. A stale or hand-edited
// output fails here rather than in a simulator test.
#include <gtest/gtest.h>

#include <cstdint>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The ends are exclusive: 0x00040000 is one past the last flash address 0x0003FFFF, and kRamEnd is
// likewise one past RAM. InRange and the stack pointer check both rely on this.
constexpr uint32_t kFlashStart = 0x00000000u, kFlashEnd = 0x00040000u;
constexpr uint32_t kRamStart = 0x20000000u, kRamEnd = 0x20010000u;
constexpr uint32_t kPtLoad = 1, kPfX = 1, kSttFunc = 2, kShtSymtab = 2;

fs::path FirmwareDir() { return fs::path(TAVRIK_SOURCE_DIR) / "firmware"; }

// A file that can't be opened gives an empty vector rather than an error, so callers notice it
// through their own size or header checks. Binary mode keeps line-end bytes from being translated.
std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// True when [start, start + size) lies inside [lo, hi). Subtracting from hi avoids computing start
// + size, which could wrap in 32 bits, and testing start <= hi first keeps hi - start from going
// below zero. With hi = 0x20010000, four bytes at 0x2000FFFC fit exactly (4 <= 4), while four at
// 0x2000FFFD do not (4 > 3).
bool InRange(uint32_t start, uint32_t size, uint32_t lo, uint32_t hi) {
    return start >= lo && start <= hi && size <= hi - start;
}

// Field order follows the first seven words of an ELF32 program header, and Parse fills it
// positionally, so the fields can't be reordered alone.
struct Segment {
    uint32_t type, offset, vaddr, paddr, filesz, memsz, flags;
};

// The type is the low four bits of the ELF info byte. For a Thumb function, bit 0 of value is a
// state flag rather than part of the address, so address checks mask it off.
struct Symbol {
    uint32_t value, size;
    uint8_t type;
};

// Just enough of ELF32 for these checks; every read is bounds-checked.
struct Elf {
    std::vector<uint8_t> bytes;
    std::string error;
    uint32_t entry = 0;
    std::vector<Segment> segments;
    // Keyed by name, so of several sections or symbols sharing a name the last one parsed remains.
    // Sections without file contents are present with an empty vector.
    std::map<std::string, std::vector<uint8_t>> sections;
    std::map<std::string, Symbol> symbols;

    // A failed read records the error and yields 0, so callers can read a run of fields and test
    // error once afterwards. The 64-bit offset keeps sums of 32-bit file fields from wrapping
    // before the comparison.
    uint32_t U16(uint64_t at) {
        if (at + 2 > bytes.size()) return Fail("read past the end"), 0;
        return bytes[at] | bytes[at + 1] << 8;
    }
    // Each byte is widened to unsigned before shifting; as a plain int, a top byte of 0x80 or more
    // shifted by 24 would reach the sign bit.
    uint32_t U32(uint64_t at) {
        if (at + 4 > bytes.size()) return Fail("read past the end"), 0;
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    }
    // Keeps the first reason only, since later failures are often consequences of it.
    void Fail(const std::string& why) {
        if (error.empty()) error = why;
    }
    // Stops at a zero byte or the end of the table. An offset beyond the table gives an empty
    // string and sets no error.
    std::string CString(const std::vector<uint8_t>& table, uint32_t at) {
        std::string s;
        while (at < table.size() && table[at]) s += char(table[at++]);
        return s;
    }

    // Works from the file header to the segments, then the sections, then the symbols. Nothing is
    // cleared at the start, so use a fresh Elf for each file; the other methods expect a Parse
    // that returned true.
    bool Parse(const fs::path& path) {
        bytes = ReadFile(path);
        // 52 bytes is the ELF32 file header, so the fixed-offset header reads below stay inside
        // the file. The size test must come first, because an empty file has no bytes[0].
        if (bytes.size() < 52 || bytes[0] != 0x7F || bytes[1] != 'E' || bytes[2] != 'L' || bytes[3] != 'F')
            return Fail("not an ELF file"), false;
        if (bytes[4] != 1) Fail("not ELF32");
        if (bytes[5] != 1) Fail("not little-endian");
        if (bytes[6] != 1 || U32(20) != 1) Fail("unknown ELF version");
        if (U16(16) != 2) Fail("not an executable (e_type)");
        if (U16(18) != 40) Fail("not ARM (e_machine)");
        entry = U32(24);
        uint32_t phoff = U32(28), shoff = U32(32), phentsize = U16(42), phnum = U16(44);
        uint32_t shentsize = U16(46), shnum = U16(48), shstrndx = U16(50);
        // The loops below step by exactly 32 and 40 bytes, so any other entry size would make them
        // read fields from the wrong places.
        if (phentsize != 32 || shentsize != 40) Fail("unexpected header entry sizes");
        if (!error.empty()) return false;
        for (uint32_t i = 0; i < phnum; ++i) {
            uint64_t p = uint64_t(phoff) + uint64_t(i) * 32;
            Segment s{U32(p), U32(p + 4), U32(p + 8), U32(p + 12), U32(p + 16), U32(p + 20), U32(p + 24)};
            // The sum is taken in 64 bits: offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in
            // 32 bits and pass. Image indexes bytes directly and depends on this check.
            if (s.type == kPtLoad && uint64_t(s.offset) + s.filesz > bytes.size()) Fail("segment past the end");
            segments.push_back(s);
        }
        // Section headers are collected first because a name or a symbol needs another section's
        // contents, and that section may come later in the table.
        struct Raw { uint32_t name, type, offset, size, link; };
        std::vector<Raw> raw;
        for (uint32_t i = 0; i < shnum; ++i) {
            uint64_t p = uint64_t(shoff) + uint64_t(i) * 40;
            raw.push_back({U32(p), U32(p + 4), U32(p + 16), U32(p + 20), U32(p + 24)});
        }
        if (!error.empty()) return false;
        auto contents = [&](const Raw& r) {
            // Type 8 is SHT_NOBITS, as used by .bss: its size describes memory, not file bytes. A
            // section reaching past the file also comes back empty, without setting an error.
            if (r.type == 8 || uint64_t(r.offset) + r.size > bytes.size()) return std::vector<uint8_t>();
            return std::vector<uint8_t>(bytes.begin() + r.offset, bytes.begin() + r.offset + r.size);
        };
        if (shstrndx >= raw.size()) return Fail("no section names"), false;
        std::vector<uint8_t> names = contents(raw[shstrndx]);
        for (const Raw& r : raw) {
            sections[CString(names, r.name)] = contents(r);
            // A symbol table's link field is the index of the string table holding its names. Each
            // 16-byte entry has the name offset at 0, value at 4, size at 8 and the info byte at
            // 12.
            if (r.type == kShtSymtab && r.link < raw.size()) {
                std::vector<uint8_t> strtab = contents(raw[r.link]);
                for (uint64_t p = uint64_t(r.offset); p + 16 <= uint64_t(r.offset) + r.size; p += 16)
                    symbols[CString(strtab, U32(p))] = {U32(p + 4), U32(p + 8), uint8_t(bytes[p + 12] & 0xF)};
            }
        }
        return error.empty();
    }

    std::vector<Segment> Loadable() const {
        // Segments with no file bytes, such as one holding only zero-initialised data, are left
        // out, so the segment counts in the layout test cover only those with contents.
        std::vector<Segment> out;
        for (const Segment& s : segments)
            if (s.type == kPtLoad && s.filesz != 0) out.push_back(s);
        return out;
    }

    // The bytes a programmer would write: loadable segments at their physical addresses.
    std::map<uint32_t, uint8_t> Image() const {
        // The map is ordered by address, which lets the tests take the image's bounds from its
        // first and last keys. Where segments overlap, the later one wins.
        std::map<uint32_t, uint8_t> image;
        for (const Segment& s : Loadable())
            for (uint32_t i = 0; i < s.filesz; ++i) image[s.paddr + i] = bytes[s.offset + i];
        return image;
    }

    // Versions of every unit in .debug_info (the 32-bit DWARF formats only).
    std::set<uint32_t> UnitVersions() const {
        std::set<uint32_t> versions;
        auto it = sections.find(".debug_info");
        if (it == sections.end()) return versions;
        const std::vector<uint8_t>& d = it->second;
        // Each unit starts with a 4-byte length and a 2-byte version, hence the 6 bytes needed.
        // The length excludes its own field, so a unit at 0 with length 0x20 is followed by one at
        // 0x24.
        for (uint64_t at = 0; at + 6 <= d.size();) {
            uint32_t length = d[at] | d[at + 1] << 8 | d[at + 2] << 16 | uint32_t(d[at + 3]) << 24;
            versions.insert(d[at + 4] | d[at + 5] << 8);
            // Lengths from 0xFFFFFFF0 up are reserved or announce the 64-bit format, so they can't
            // be used to step to the next unit.
            if (length == 0 || length >= 0xFFFFFFF0u) break;
            at += 4 + uint64_t(length);
        }
        return versions;
    }
};

// Intel HEX records 00 (data), 01 (end), 02 (segment base), 04 (linear base), 03/05 (start).
bool DecodeHex(const std::string& text, std::map<uint32_t, uint8_t>& out, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    // Added to the 16-bit address of every data record until another base record replaces it.
    uint32_t base = 0;
    bool ended = false;
    auto hexByte = [](const std::string& s, size_t at, int& v) {
        if (at + 2 > s.size()) return false;
        return std::sscanf(s.substr(at, 2).c_str(), "%2x", &v) == 1;
    };
    while (std::getline(lines, line)) {
        // getline strips only the newline. A carriage return left in place would make the length
        // even and the record would be refused below.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (ended) return error = "data after the end record", false;
        // The shortest record is a colon and five bytes, 11 characters, as in ":00000001FF". A
        // colon plus pairs of digits always has an odd length.
        if (line[0] != ':' || line.size() < 11 || line.size() % 2 == 0) return error = "bad record: " + line, false;
        std::vector<uint8_t> rec;
        for (size_t i = 1; i < line.size(); i += 2) {
            int v = 0;
            if (!hexByte(line, i, v)) return error = "bad digits: " + line, false;
            rec.push_back(uint8_t(v));
        }
        // The checksum byte makes the whole record sum to zero modulo 256: for ":00000001FF", 0x01
        // + 0xFF = 0x100, which leaves 0 in eight bits.
        uint8_t sum = 0;
        for (uint8_t b : rec) sum = uint8_t(sum + b);
        if (sum != 0) return error = "bad checksum: " + line, false;
        size_t n = rec[0];
        // The five bytes besides the data are the count, two address bytes, the type and the
        // checksum.
        if (rec.size() != n + 5) return error = "bad length: " + line, false;
        uint32_t addr = uint32_t(rec[1]) << 8 | rec[2];
        switch (rec[3]) {
        case 0:
            for (size_t i = 0; i < n; ++i) out[base + addr + uint32_t(i)] = rec[4 + i];
            break;
        case 1: ended = true; break;
        case 2: base = (uint32_t(rec[4]) << 8 | rec[5]) << 4; break;
        // For ":020000042000DA" the two data bytes are 0x20 and 0x00, so base becomes 0x2000 << 16
        // = 0x20000000.
        case 4: base = (uint32_t(rec[4]) << 8 | rec[5]) << 16; break;
        // Start-address records describe where to run, not memory contents, so they add nothing to
        // the image.
        case 3: case 5: break;
        default: return error = "unknown record type: " + line, false;
        }
    }
    // A file cut off at a line boundary would otherwise decode without complaint. On failure, out
    // may already hold bytes from earlier records.
    if (!ended) return error = "no end record", false;
    return true;
}

// firmware/expected.txt: "program.symbol=value" or "program.symbol[index]=value".
struct ExpectedLine {
    std::string program, symbol;
    uint32_t index;
    std::string value;
};

// On failure the lines read so far are still returned, so callers must test error before using the
// result.
std::vector<ExpectedLine> ReadExpected(std::string& error) {
    std::vector<ExpectedLine> out;
    std::ifstream in(FirmwareDir() / "expected.txt");
    if (!in) return error = "expected.txt missing", out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        size_t dot = line.find('.'), eq = line.find('=');
        if (dot == std::string::npos || eq == std::string::npos || dot > eq) {
            error = "bad line: " + line;
            return out;
        }
        // For "compute.table[3]=7" this gives program "compute", symbol "table[3]" and value "7";
        // the code below then sets index to 3 and cuts the symbol to "table". Without brackets the
        // index stays 0.
        ExpectedLine e{line.substr(0, dot), line.substr(dot + 1, eq - dot - 1), 0, line.substr(eq + 1)};
        size_t br = e.symbol.find('[');
        if (br != std::string::npos) {
            if (e.symbol.back() != ']') return error = "bad index: " + line, out;
            e.index = uint32_t(std::stoul(e.symbol.substr(br + 1)));
            e.symbol.resize(br);
        }
        out.push_back(e);
    }
    return out;
}

struct Build {
    std::string config, program;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Build's namespace.
// Failures then show "clang-O0/sample" instead of raw bytes.
void PrintTo(const Build& b, std::ostream* os) { *os << b.config << "/" << b.program; }

// The clang builds must all be there; builds of other compilers are checked when present.
std::vector<Build> Builds() {
    std::set<std::string> seen;
    std::vector<Build> builds;
    auto add = [&](const std::string& config, const std::string& program) {
        // A required build that is also found on disk must become one parameter only, because
        // GoogleTest refuses duplicate test names.
        if (seen.insert(config + "/" + program).second) builds.push_back({config, program});
    };
    // These are added whether or not their files exist, so a missing one fails in Parse instead of
    // silently dropping out of the run.
    for (const char* config : {"clang-O0", "clang-O2", "clang-Os"})
        for (const char* program : {"sample", "compute", "irq", "ramprog"}) add(config, program);
    add("clang-O0-dwarf2", "sample");
    // With an error code, a missing directory or a plain file under out gives an empty iteration
    // instead of an exception while the tests are being registered.
    std::error_code ec;
    for (const auto& dir : fs::directory_iterator(FirmwareDir() / "out", ec))
        for (const auto& f : fs::directory_iterator(dir.path(), ec))
            if (f.path().extension() == ".elf") add(dir.path().filename().string(), f.path().stem().string());
    return builds;
}

class FirmwareBuild : public ::testing::TestWithParam<Build> {
protected:
    fs::path Path(const char* ext) const {
        return FirmwareDir() / "out" / GetParam().config / (GetParam().program + ext);
    }
    bool IsRamProgram() const { return GetParam().program == "ramprog"; }
};

TEST_P(FirmwareBuild, IsArmExecutableLaidOutForTheDevice) {
    Elf elf;
    ASSERT_TRUE(elf.Parse(Path(".elf"))) << Path(".elf") << ": " << elf.error;
    std::vector<Segment> load = elf.Loadable();
    uint32_t base;
    if (IsRamProgram()) {
        // Everything in one segment at the start of RAM, loaded where it runs.
        ASSERT_EQ(load.size(), 1u);
        EXPECT_EQ(load[0].paddr, kRamStart);
        EXPECT_EQ(load[0].vaddr, kRamStart);
        EXPECT_TRUE(InRange(load[0].vaddr, load[0].memsz, kRamStart, kRamEnd));
        base = kRamStart;
    } else {
        // Code at the start of flash, then .data: run address in RAM, load address in flash.
        ASSERT_EQ(load.size(), 2u);
        // The order of the two segments isn't assumed: the one at physical address 0 is the code.
        // If neither is there, the address check below fails.
        const Segment& code = load[0].paddr == 0 ? load[0] : load[1];
        const Segment& data = load[0].paddr == 0 ? load[1] : load[0];
        EXPECT_EQ(code.paddr, kFlashStart);
        EXPECT_EQ(code.vaddr, kFlashStart);
        EXPECT_TRUE(code.flags & kPfX);
        EXPECT_TRUE(InRange(code.paddr, code.filesz, kFlashStart, kFlashEnd));
        EXPECT_TRUE(InRange(data.vaddr, data.memsz, kRamStart, kRamEnd)) << std::hex << data.vaddr;
        EXPECT_TRUE(InRange(data.paddr, data.filesz, kFlashStart, kFlashEnd)) << std::hex << data.paddr;
        EXPECT_GE(data.paddr, code.paddr + code.filesz) << "the .data image overlaps the code";
        EXPECT_GE(data.memsz, data.filesz);
        base = kFlashStart;
    }

    // Vector table: initial SP at the top of RAM, reset vector = entry point, in Thumb state.
    std::map<uint32_t, uint8_t> image = elf.Image();
    // Assembles a little-endian word from the image. A missing byte gives 0xFFFFFFFF, which can't
    // equal the expected stack pointer.
    auto word = [&](uint32_t a) {
        uint32_t w = 0;
        for (uint32_t i = 0; i < 4; ++i) {
            auto it = image.find(a + i);
            if (it == image.end()) return 0xFFFFFFFFu;
            w |= uint32_t(it->second) << (8 * i);
        }
        return w;
    };
    // One past RAM is a valid initial stack pointer, since a push lowers it before storing.
    EXPECT_EQ(word(base), kRamEnd);
    EXPECT_EQ(word(base + 4), elf.entry);
    // Bit 0 of the reset vector selects Thumb state: an entry of 0x101 means code at 0x100, hence
    // the mask in the next check.
    EXPECT_EQ(elf.entry & 1u, 1u);
    EXPECT_TRUE(image.count(elf.entry & ~1u)) << "entry point outside the loaded code";

    // This has to stop the test, because the lookup with [] below would otherwise insert an empty
    // symbol.
    ASSERT_TRUE(elf.symbols.count("done"));
    const Symbol& done = elf.symbols["done"];
    EXPECT_EQ(done.type, kSttFunc);
    EXPECT_TRUE(image.count(done.value & ~1u));

    bool dwarf2 = GetParam().config.find("dwarf2") != std::string::npos;
    // Comparing whole sets means a single unit with another DWARF version fails the build, as does
    // a missing .debug_info.
    EXPECT_EQ(elf.UnitVersions(), std::set<uint32_t>{dwarf2 ? 2u : 5u});
    EXPECT_TRUE(elf.sections.count(".debug_line"));
    EXPECT_TRUE(elf.sections.count(".debug_frame"));
}

TEST_P(FirmwareBuild, BinAndHexHoldTheElfImage) {
    Elf elf;
    ASSERT_TRUE(elf.Parse(Path(".elf"))) << elf.error;
    std::map<uint32_t, uint8_t> image = elf.Image();
    ASSERT_FALSE(image.empty());

    // The flat binary starts at the lowest load address; gaps between segments are zero.
    std::vector<uint8_t> bin = ReadFile(Path(".bin"));
    uint32_t lo = image.begin()->first, hi = image.rbegin()->first + 1;
    // A size mismatch must end the test here, since the loop below indexes bin up to hi - lo.
    ASSERT_EQ(bin.size(), hi - lo);
    // Counting gives one failure for a wrong file rather than one for each differing byte.
    size_t mismatches = 0;
    for (uint32_t a = lo; a < hi; ++a) {
        auto it = image.find(a);
        if (bin[a - lo] != (it == image.end() ? 0 : it->second)) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0u);

    std::vector<uint8_t> hexBytes = ReadFile(Path(".hex"));
    std::map<uint32_t, uint8_t> hex;
    std::string error;
    ASSERT_TRUE(DecodeHex(std::string(hexBytes.begin(), hexBytes.end()), hex, error)) << error;
    // Map equality compares addresses as well as bytes, so unlike the flat binary the hex file
    // must not contain the gaps.
    EXPECT_EQ(hex, image);
}

TEST_P(FirmwareBuild, ExpectedValuesNameWordsOfRam) {
    Elf elf;
    ASSERT_TRUE(elf.Parse(Path(".elf"))) << elf.error;
    std::string error;
    std::vector<ExpectedLine> expected = ReadExpected(error);
    ASSERT_TRUE(error.empty()) << error;
    size_t count = 0;
    for (const ExpectedLine& e : expected) {
        if (e.program != GetParam().program) continue;
        ++count;
        auto it = elf.symbols.find(e.symbol);
        ASSERT_NE(it, elf.symbols.end()) << e.symbol;
        // Indexes count 4-byte words: index 3 of a symbol at 0x20000010 is 0x2000001C, and the
        // size check below then needs a symbol of at least 16 bytes.
        uint32_t at = it->second.value + 4 * e.index;
        EXPECT_TRUE(InRange(at, 4, kRamStart, kRamEnd)) << e.symbol << "[" << e.index << "]";
        EXPECT_LE(4 * e.index + 4, it->second.size) << e.symbol << "[" << e.index << "]";
    }
    // Without this, a program with no lines in expected.txt would pass with nothing checked.
    EXPECT_GT(count, 0u);
}

INSTANTIATE_TEST_SUITE_P(Committed, FirmwareBuild, ::testing::ValuesIn(Builds()),
                         [](const ::testing::TestParamInfo<Build>& info) {
                             // GoogleTest names allow only letters, digits and underscores, so
                             // "clang-O0_sample" becomes "clang_O0_sample".
                             std::string n = info.param.config + "_" + info.param.program;
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

TEST(FirmwareExpected, LinesAreWellFormedAndUnique) {
    std::string error;
    std::vector<ExpectedLine> expected = ReadExpected(error);
    ASSERT_TRUE(error.empty()) << error;
    std::set<std::string> keys, programs;
    for (const ExpectedLine& e : expected) {
        // A line without an index gets index 0, so "p.s=1" and "p.s[0]=1" count as duplicates.
        std::string key = e.program + "." + e.symbol + "[" + std::to_string(e.index) + "]";
        EXPECT_TRUE(keys.insert(key).second) << "duplicate " << key;
        programs.insert(e.program);
        // Values are parsed with strtoll base 0: decimal, negative decimal or 0x hex.
        char* end = nullptr;
        long long v = std::strtoll(e.value.c_str(), &end, 0);
        // The empty test is needed because strtoll on an empty string leaves end at its
        // terminator, which would look like a full parse.
        EXPECT_TRUE(!e.value.empty() && *end == '\0') << key << "=" << e.value;
        // The range joins signed and unsigned 32-bit values, so both -1 and 0xFFFFFFFF are
        // accepted.
        EXPECT_TRUE(v >= -0x80000000LL && v <= 0xFFFFFFFFLL) << key << "=" << e.value;
    }
    // Adding a program to expected.txt or removing one means changing this set too.
    EXPECT_EQ(programs, (std::set<std::string>{"sample", "compute", "irq", "ramprog", "uart", "ptimer"}));
}

}  // namespace
