// Source lines, files and symbols of the committed firmware, checked against llvm's tools and
// the ELF symbol table.
#include <fcntl.h>
#include <gelf.h>
#include <unistd.h>

#include <map>
#include <sstream>

#include "BrevanFixture.h"

namespace {

struct Rows {
    std::map<uint32_t, uint32_t> startLine;  // the last row at each address (0 after an end)
};

Rows DumpedRows(const std::string& elf) {
    Rows rows;
    std::istringstream in(CommandOutput("llvm-dwarfdump --debug-line '" + elf + "'"));
    std::string line;
    while (std::getline(in, line)) {
        unsigned long long address = 0;
        unsigned number = 0;
        // Headers and other text do not begin with an address and a number, so they fail the scan
        // and are passed over.
        if (std::sscanf(line.c_str(), "0x%llx %u", &address, &number) != 2) continue;
        bool end = line.find("end_sequence") != std::string::npos;
        // An end of sequence does not hide a row that starts at the same address.
        if (end && rows.startLine.count(uint32_t(address))) continue;
        rows.startLine[uint32_t(address)] = end ? 0 : number;
    }
    return rows;
}

struct ElfSym {
    std::string name;
    uint32_t value;
    int type;
};

// Reads functions and objects with libelf, independently of the manager under test. A file that
// cannot be opened gives an empty list, which the caller's size check catches.
std::vector<ElfSym> ElfSymbols(const std::string& path) {
    std::vector<ElfSym> symbols;
    elf_version(EV_CURRENT);
    int fd = open(path.c_str(), O_RDONLY);
    Elf* elf = fd >= 0 ? elf_begin(fd, ELF_C_READ, nullptr) : nullptr;
    Elf_Scn* scn = nullptr;
    while (elf && (scn = elf_nextscn(elf, scn)) != nullptr) {
        GElf_Shdr sh;
        if (!gelf_getshdr(scn, &sh) || sh.sh_type != SHT_SYMTAB) continue;
        Elf_Data* data = elf_getdata(scn, nullptr);
        // Entry 0 of an ELF symbol table is the reserved null symbol, so reading starts at 1.
        for (size_t i = 1; data && i < sh.sh_size / sh.sh_entsize; ++i) {
            GElf_Sym s;
            gelf_getsym(data, int(i), &s);
            const char* name = elf_strptr(elf, sh.sh_link, s.st_name);
            int type = GELF_ST_TYPE(s.st_info);
            // Names starting with $ are ARM mapping symbols, which mark code and data ranges.
            // Undefined symbols have no address in this file. The name is copied into a string
            // because libelf's pointer ends with elf_end.
            if (name && *name && name[0] != '$' && (type == STT_FUNC || type == STT_OBJECT) &&
                s.st_shndx != SHN_UNDEF)
                symbols.push_back({name, uint32_t(s.st_value), type});
        }
    }
    if (elf) elf_end(elf);
    if (fd >= 0) close(fd);
    return symbols;
}

class Lines : public BrevanFixture, public ::testing::WithParamInterface<const char*> {};

}  // namespace

// Every halfword of the code agrees with addr2line (nearest line) and with the line table's rows
// (exact line).
TEST_P(Lines, AgreeWithAddr2lineForEveryCodeAddress) {
    if (!HaveTool("llvm-addr2line") || !HaveTool("llvm-dwarfdump")) GTEST_SKIP() << "llvm tools missing";
    std::string elf = Firmware(GetParam());
    ASSERT_TRUE(Open(elf));
    // The upper bound is exclusive; adding 2 includes the first halfword of done.
    uint32_t low = 0x60, high = Symbol("done") + 2;  // .text starts after the vectors
    std::string addresses;
    char text[16];
    for (uint32_t a = low; a < high; a += 2) {
        std::snprintf(text, sizeof text, "0x%x\n", a);
        addresses += text;
    }
    // The three parameterised cases may run at once in separate processes, so the process id keeps
    // their files apart.
    std::string input = ::testing::TempDir() + "/addresses-" + std::to_string(getpid()) + ".txt";
    FILE* f = std::fopen(input.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(addresses.c_str(), f);
    std::fclose(f);
    // All addresses go through one run of the tool, which answers one line per address in input
    // order. The loop below relies on that pairing.
    std::istringstream out(CommandOutput("llvm-addr2line -e '" + elf + "' < '" + input + "'"));
    std::remove(input.c_str());
    Rows rows = DumpedRows(elf);
    ASSERT_FALSE(rows.startLine.empty());
    size_t withLine = 0;
    for (uint32_t a = low; a < high; a += 2) {
        std::string answer;
        ASSERT_TRUE(std::getline(out, answer)) << a;
        uint32_t expected = uint32_t(std::strtoul(answer.substr(answer.rfind(':') + 1).c_str(), nullptr, 10));
        EXPECT_EQ(manager->GetNearestLine(a), expected) << std::hex << a << " " << answer;
        auto row = rows.startLine.find(a);
        // An address between two rows has no exact line, so 0 is expected there although the
        // nearest line may be known.
        EXPECT_EQ(manager->GetLine(a), row == rows.startLine.end() ? 0u : row->second) << std::hex << a;
        EXPECT_EQ(manager->GetLineRange(a), manager->GetLine(a));
        withLine += expected != 0;
    }
    // A guard against both sides agreeing on 0 everywhere. There is one address per two bytes, so
    // a quarter of the byte range is half the addresses: for 1024 bytes, more than 256 of 512 must
    // have a line.
    EXPECT_GT(withLine, (high - low) / 4);
    EXPECT_EQ(manager->GetNearestLine(0xFFFFFFF0), 0u);
    EXPECT_EQ(manager->GetLine(0x20000000), 0u);
}

TEST_P(Lines, SymbolsAgreeWithTheElfSymbolTable) {
    std::string elf = Firmware(GetParam());
    ASSERT_TRUE(Open(elf));
    std::vector<ElfSym> symbols = ElfSymbols(elf);
    ASSERT_GT(symbols.size(), 10u);
    for (const ElfSym& s : symbols) {
        // Code addresses come without the Thumb bit.
        uint32_t address = s.type == STT_FUNC ? s.value & ~1u : s.value;
        EXPECT_EQ(Symbol(s.name.c_str()), address) << s.name;
        char name[64] = {};
        ASSERT_EQ(manager->GetSymbolName(address, name, sizeof name), 1) << s.name;
        bool sameAddress = false;
        // Several symbols may share one address, so the returned name need not be s.name; it only
        // has to belong to some symbol at that address.
        for (const ElfSym& t : symbols)
            sameAddress |= t.name == name && (t.type == STT_FUNC ? t.value & ~1u : t.value) == address;
        EXPECT_TRUE(sameAddress) << s.name << " / " << name;
    }
    EXPECT_EQ(Symbol("MAIN"), Symbol("main"));  // letter case does not matter
    EXPECT_EQ(Symbol("no_such_symbol"), 0xFFFFFFFFu);
    char small[4] = "xyz";
    EXPECT_EQ(manager->GetSymbolName(Symbol("sum_squares"), small, sizeof small), 1);
    EXPECT_STREQ(small, "sum");  // cut to the buffer
    // Only the exact start of a symbol has a name; an address inside main does not.
    EXPECT_EQ(manager->GetSymbolName(Symbol("main") + 2, small, sizeof small), 0);
}

TEST_P(Lines, SourceFilesAreFoundUnderTheProjectFolder) {
    ASSERT_TRUE(Open(Firmware(GetParam())));
    const char* file = manager->GetSourceFile(BodyOf("main"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::string(file), std::string(TAVRIK_SOURCE_DIR) + "/firmware/src/sample.c");
    EXPECT_EQ(manager->GetSourceFile(0x20000000), nullptr);
}

TEST_P(Lines, PublishedLinesNameEachChangeOfLine) {
    ASSERT_TRUE(Open(Firmware(GetParam())));
    manager->PublishLines();
    ASSERT_GT(brevanhost::g_lines.size(), 20u);
    bool sawMain = false;
    for (const auto& l : brevanhost::g_lines) {
        // Each published pair must match the manager's own lookup, so the two ways of asking
        // cannot drift apart.
        EXPECT_EQ(manager->GetNearestLine(l.address), l.line) << std::hex << l.address;
        EXPECT_EQ(access(l.file.c_str(), R_OK), 0) << l.file;
        sawMain |= l.address == BodyOf("main");
    }
    EXPECT_TRUE(sawMain);
}

INSTANTIATE_TEST_SUITE_P(Firmware, Lines, ::testing::Values("clang-O0", "clang-O0-dwarf2", "clang-O2"),
                         [](const auto& info) {
                             // GoogleTest does not accept hyphens in parameter names, so
                             // clang-O0-dwarf2 becomes clang_O0_dwarf2.
                             std::string s = info.param;
                             for (char& c : s)
                                 if (c == '-') c = '_';
                             return s;
                         });
