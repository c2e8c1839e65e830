/*
 * Encodes DWARF and ELF bytes by hand, runs the readers over them and gathers what is needed to
 * check the outcome. Section bytes come from the byte writer and reach a reader either directly,
 * through ReaderFromSections, or wrapped by BuildElf in a program file for the loader. While a
 * reader works, its calls to the host land in the live recorder through the shared driver table,
 * and its register and memory accesses go to a simulated target. Expected line rows and symbols
 * are parsed from the text that the LLVM tools print for the same kind of file.
 */
#include "DwarfTestSupport.h"

#include <cstdio>
#include <regex>
#include <sstream>
#include <sys/stat.h>

#include "dwarf/CDwarfSuppKind1.h"
#include "dwarf/CDwarfSuppKind3.h"
#include "dwarf/CDwarfSuppKind4.h"
#include "session/HostInterface.h"

namespace dwarftest {

Bytes& Bytes::Put(uint64_t v, int n) {
    // The shift picks which byte goes out first: Put(0x1234, 2) appends 34 12 in little-endian
    // order and 12 34 in big-endian order. Bits above the n bytes are dropped.
    for (int i = 0; i < n; ++i) data.push_back(uint8_t(v >> (8 * (m_bigEndian ? n - 1 - i : i))));
    return *this;
}

Bytes& Bytes::Uleb(uint64_t v) {
    // The test comes after the body so that 0 still yields one byte. 300 becomes AC 02: the low
    // seven bits 2C with the continuation bit, then 2.
    do {
        uint8_t b = v & 0x7F;
        v >>= 7;
        if (v != 0) b |= 0x80;
        data.push_back(b);
    } while (v != 0);
    return *this;
}

Bytes& Bytes::Sleb(int64_t v) {
    for (;;) {
        uint8_t b = v & 0x7F;
        v >>= 7;
        // Decoders extend the sign from bit 6 of the last byte, so that bit must agree with what
        // remains of v. 64 leaves 0 but has bit 6 set, so it needs a second byte (C0 00), while
        // -64 ends at once as 40.
        const bool done = (v == 0 && (b & 0x40) == 0) || (v == -1 && (b & 0x40) != 0);
        if (!done) b |= 0x80;
        data.push_back(b);
        if (done) break;
    }
    return *this;
}

Bytes& Bytes::Str(const std::string& text) {
    data.insert(data.end(), text.begin(), text.end());
    data.push_back(0);
    return *this;
}

Bytes& Bytes::Raw(const std::vector<uint8_t>& bytes) {
    data.insert(data.end(), bytes.begin(), bytes.end());
    return *this;
}

// Overwrites four bytes already present, so at + 4 must not exceed Size().
void Bytes::Patch32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) data[at + i] = uint8_t(v >> (8 * (m_bigEndian ? 3 - i : i)));
}

void AppendAbbrevTable(Bytes& out, const std::vector<Abbrev>& table) {
    for (const Abbrev& a : table) {
        out.Uleb(a.code).Uleb(a.tag).U8(a.children ? 1 : 0);
        for (const auto& s : a.specs) out.Uleb(s.first).Uleb(s.second);
        // A pair of zeros ends the attribute list of one declaration; the single zero after the
        // loop ends the table.
        out.U8(0).U8(0);
    }
    out.U8(0);
}

UnitHeader::UnitHeader(Bytes& out, uint32_t abbrevOffset, uint8_t addressSize) : m_out(out), m_start(out.Size()) {
    // The length is not known yet, so a zero holds its place until Finish.
    out.U32(0).U16(2).U32(abbrevOffset).U8(addressSize);
}

// The length field does not count its own four bytes: a unit with no entries is 11 bytes long and
// stores 7.
void UnitHeader::Finish() { m_out.Patch32(m_start, uint32_t(m_out.Size() - m_start - 4)); }

std::vector<uint8_t> BuildElf(const std::vector<ElfSection>& sections, const std::vector<ElfSymbol>& symbols,
                              bool bigEndian) {
    // Layout: header, section bytes, .symtab, .strtab, .shstrtab, section headers.
    Bytes names(bigEndian), strtab(bigEndian), symtab(bigEndian);
    // Both string tables start with a NUL so that offset 0 means an empty name, and the symbol
    // table starts with its required null entry.
    names.U8(0);
    strtab.U8(0);
    symtab.Zeros(16);
    for (const ElfSymbol& s : symbols) {
        // The name offset is read before the name is appended, so it points at the first character
        // of that name. Every symbol is a global function in section 1.
        symtab.U32(uint32_t(strtab.Size())).U32(s.value).U32(0).U8(0x12).U8(0).U16(1);
        strtab.Str(s.name);
    }
    struct Placed {
        uint32_t name, type, offset, size, link, entsize;
    };
    std::vector<Placed> placed;
    Bytes file(bigEndian);
    // Reserves room for the ELF header, which is copied in last because it needs the section
    // header offset and count.
    file.Zeros(52);
    auto place = [&](const std::string& name, const std::vector<uint8_t>& bytes, uint32_t type, uint32_t link,
                     uint32_t entsize, uint32_t size = 0) {
        // Both offsets must be taken before the name and bytes are appended. A nonzero size
        // replaces the byte count in the header only; the file still receives exactly the given
        // bytes.
        Placed p{uint32_t(names.Size()), type, uint32_t(file.Size()), size != 0 ? size : uint32_t(bytes.size()), link,
                 entsize};
        names.Str(name);
        file.Raw(bytes);
        placed.push_back(p);
    };
    for (const ElfSection& s : sections) place(s.name, s.bytes, s.type, 0, 0, s.size);
    // With three sections given, they take indexes 1 to 3, .symtab takes 4 and .strtab takes 5,
    // which is 3 + 2.
    const uint32_t strtabIndex = uint32_t(sections.size()) + 2;  // null, sections..., symtab, strtab
    place(".symtab", symtab.data, 2, strtabIndex, 16);
    place(".strtab", strtab.data, 3, 0, 0);
    const uint32_t shstrtabName = uint32_t(names.Size());
    // This table contains its own name, so the name goes in before the size is taken; place()
    // would read the offsets in the wrong order for that only if given a finished copy, hence the
    // separate steps.
    names.Str(".shstrtab");
    placed.push_back({shstrtabName, 3, uint32_t(file.Size()), uint32_t(names.Size()), 0, 0});
    file.Raw(names.data);
    while (file.Size() % 4 != 0) file.U8(0);
    const uint32_t shoff = uint32_t(file.Size());
    file.Zeros(40);  // the null section
    for (const Placed& p : placed) file.U32(p.name).U32(p.type).U32(0).U32(0).U32(p.offset).U32(p.size)
                                      .U32(p.link).U32(0).U32(1).U32(p.entsize);

    Bytes header(bigEndian);
    header.U8(0x7F).U8('E').U8('L').U8('F').U8(1).U8(bigEndian ? 2 : 1).U8(1).Zeros(9);
    // The count includes the null section, and .shstrtab was placed last, so its index equals
    // placed.size(). Three given sections make six placed ones: count 7, name table index 6.
    header.U16(2).U16(40).U32(1).U32(0).U32(0).U32(shoff).U32(0).U16(52).U16(32).U16(0).U16(40)
        .U16(uint32_t(placed.size()) + 1).U16(uint32_t(placed.size()));
    std::copy(header.data.begin(), header.data.end(), file.data.begin());
    return file.data;
}

void LoaderSuite::SetUpTestSuite() { BindFileLoader((std::string(TAVRIK_BINARY_DIR) + "/lib/").c_str()); }
void LoaderSuite::TearDownTestSuite() { UnbindFileLoader(); }
void LoaderSuite::SetUp() { ASSERT_NE(g_FileLoader.open, nullptr) << "VyxBFL.dll not bound"; }

std::string LoaderSuite::WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    return m_dir.Write(name, std::string(bytes.begin(), bytes.end()));
}

// The driver table holds plain function addresses that carry no object, so the callbacks find
// their recorder here. They use it unchecked: a recorder must be alive whenever one runs, and just
// one at a time, because the destructor sets this to null.
HostRecorder* HostRecorder::current = nullptr;

namespace {
void RecordRefresh(uint32_t view) { HostRecorder::current->refreshedViews.push_back(view); }
void RecordSourceLine(const char* file, uint32_t line, uint32_t address) {
    HostRecorder::current->sourceLines.push_back({file, line, address});
}
void RecordCallStackLine(const char* text, uint32_t frame) {
    HostRecorder::current->callStackLines.emplace_back(text, frame);
}
int RecordClear() { return ++HostRecorder::current->clears; }
void RecordShow(uint32_t address) { HostRecorder::current->shownAddresses.push_back(address); }
constexpr uint32_t kFirstWord = DrvE1::HostRefreshView;
}  // namespace

HostRecorder::HostRecorder() : m_savedStatus(g_HostInfo.status) {
    // Saves the whole run of six words, although five are replaced below, so the destructor can
    // restore it with the same loop.
    for (uint32_t i = 0; i < 6; ++i) m_saved[i] = g_DrvFuncs.word[kFirstWord + i];
    current = this;
    g_DrvFuncs.word[DrvE1::HostRefreshView] = reinterpret_cast<DRVWORD>(&RecordRefresh);
    g_DrvFuncs.word[DrvE1::HostSourceLines] = reinterpret_cast<DRVWORD>(&RecordSourceLine);
    g_DrvFuncs.word[DrvE1::HostAddCallStackLine] = reinterpret_cast<DRVWORD>(&RecordCallStackLine);
    g_DrvFuncs.word[DrvE1::HostClearCallStack] = reinterpret_cast<DRVWORD>(&RecordClear);
    g_DrvFuncs.word[DrvE1::HostShowPosition] = reinterpret_cast<DRVWORD>(&RecordShow);
    g_HostInfo.status = &status;
}

HostRecorder::~HostRecorder() {
    for (uint32_t i = 0; i < 6; ++i) g_DrvFuncs.word[kFirstWord + i] = m_saved[i];
    g_HostInfo.status = m_savedStatus;
    current = nullptr;
}

// The result of the write is dropped: an address outside the memory changes nothing. Bytes are
// stored in the order of the machine running the tests.
void RegisterTarget::Put32(uint32_t address, uint32_t value) { WriteMemory(&value, address, 4); }

uint32_t RegisterTarget::Get32(uint32_t address) const {
    uint32_t v = 0;
    // Testing the base first keeps the subtraction from wrapping, and the 64-bit sum keeps the end
    // from wrapping. With the default range, 0x2000FFFC is the last address that can be read;
    // 0x2000FFFD gives 0.
    if (address >= m_base && uint64_t(address - m_base) + 4 <= memory.size())
        std::memcpy(&v, memory.data() + (address - m_base), 4);
    return v;
}

int RegisterTarget::GetRegisterItem(uint32_t number, REGITEM* item) {
    // Logged before the range check, so refused register numbers appear in the list too.
    registerItemReads.push_back(number);
    if (number > 15) return 0;
    item->value = regs[number];
    return 1;
}

int RegisterTarget::SetRegister(uint32_t number, const uint32_t* value) {
    if (number > 15) return 0;
    regs[number] = *value;
    return 1;
}

int RegisterTarget::ReadMemory(void* buffer, uint32_t address, uint32_t length) {
    // An access that is partly outside fails as a whole and copies nothing.
    if (address < m_base || uint64_t(address - m_base) + length > memory.size()) return 0;
    std::memcpy(buffer, memory.data() + (address - m_base), length);
    return 1;
}

int RegisterTarget::WriteMemory(const void* buffer, uint32_t address, uint32_t length) {
    if (address < m_base || uint64_t(address - m_base) + length > memory.size()) return 0;
    std::memcpy(memory.data() + (address - m_base), buffer, length);
    return 1;
}

std::unique_ptr<CDwarfReader> NewReader(uint32_t kind, CDbgTarget* target) {
    switch (kind) {
        case 1: return std::make_unique<CDwarfSuppKind1>(target);
        case 3: return std::make_unique<CDwarfSuppKind3>(target);
        case 4: return std::make_unique<CDwarfSuppKind4>(target);
        // ReaderFromSections uses the result without a check, so it must be given one of the kinds
        // above.
        default: return nullptr;
    }
}

std::unique_ptr<SectionReader> ReaderFromSections(uint32_t kind, SectionSet sections) {
    auto r = std::make_unique<SectionReader>();
    // The bytes move to their final home before any pointer to them is taken, since the model
    // keeps pointing into them.
    r->sections = std::move(sections);
    r->reader = NewReader(kind);
    SectionSet& s = r->sections;
    auto size = [](const std::vector<uint8_t>& v) { return uint32_t(v.size()); };
    r->reader->ParseAbbrevSection(s.abbrev.data(), size(s.abbrev));
    r->reader->ParseFrameSection(s.frame.data(), size(s.frame));
    DwarfSectionBytes str;
    // An absent string section stays default-constructed, which haveStr keeps distinct from one
    // that is present but empty.
    if (s.haveStr) str = {s.str.data(), size(s.str)};
    if (!s.info.empty()) r->reader->Model().ParseInfoSection(s.info.data(), size(s.info), str, false);
    r->reader->ParseLineSection(s.line.data(), size(s.line));
    return r;
}

std::string FirmwarePath(const char* relative) { return std::string(TAVRIK_SOURCE_DIR) + "/firmware/" + relative; }

std::string FixturePath(const char* name) {
    std::string path = std::string(DWARF_FIXTURES) + "/" + name;
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? path : std::string();
}

std::string RunTool(const std::string& command) {
    std::string out;
    // Error output is discarded and the exit status is not examined, so a failing command returns
    // whatever it printed before it ended.
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

std::vector<OracleRow> OracleLineRows(const std::string& path) {
    std::vector<OracleRow> rows;
    std::istringstream in(RunTool(std::string(DWARF_LLVM_DWARFDUMP) + " --debug-line '" + path + "'"));
    // Captures the address, the line and the trailing flags; titles and other text do not match
    // and are skipped. Repeated addresses and end-of-sequence rows are all returned.
    const std::regex row(R"(^0x([0-9a-f]{16})\s+(\d+)\s+\d+\s+\d+\s+\d+\s+\d+\s*(.*)$)");
    std::string text;
    std::smatch m;
    while (std::getline(in, text))
        if (std::regex_match(text, m, row))
            rows.push_back({uint32_t(std::stoull(m[1], nullptr, 16)), uint32_t(std::stoul(m[2])),
                            m[3].str().find("end_sequence") != std::string::npos});
    return rows;
}

std::vector<std::pair<std::string, uint32_t>> OracleSymbols(const std::string& path) {
    std::vector<std::pair<std::string, uint32_t>> symbols;
    std::istringstream in(RunTool(std::string(DWARF_LLVM_READELF) + " -s -W '" + path + "'"));
    // Eight hex digits restrict this to 32-bit files. The name may be empty, so the null symbol is
    // kept and positions match the table's.
    const std::regex row(R"(^\s*\d+:\s+([0-9a-f]{8})\s+\d+\s+\S+\s+\S+\s+\S+\s+\S+\s?(.*)$)");
    std::string text;
    std::smatch m;
    while (std::getline(in, text))
        if (std::regex_match(text, m, row)) symbols.emplace_back(m[2].str(), uint32_t(std::stoul(m[1], nullptr, 16)));
    return symbols;
}

}  // namespace dwarftest
