#pragma once
// Shared by the DWARF reader tests: byte writers for hand-made sections, an ELF writer that puts
// them in a program file, the loader bound for a suite, a host that records the words the readers
// call, a target with registers and memory, and the llvm tools as independent oracles.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dwarf/CDwarfReader.h"
#include "session/CDbgTarget.h"
#include "session/FileLoader.h"
#include "support/TempDir.h"

namespace dwarftest {

// Appends numbers and texts in one byte order.
class Bytes {
public:
    explicit Bytes(bool bigEndian = false) : m_bigEndian(bigEndian) {}
    Bytes& U8(uint32_t v) { return Put(v, 1); }
    Bytes& U16(uint32_t v) { return Put(v, 2); }
    Bytes& U32(uint32_t v) { return Put(v, 4); }
    Bytes& U64(uint64_t v) { return Put(v, 8); }
    Bytes& Uleb(uint64_t v);
    Bytes& Sleb(int64_t v);
    Bytes& Str(const std::string& text);  // with its NUL
    Bytes& Raw(const std::vector<uint8_t>& bytes);
    Bytes& Zeros(size_t n) { data.insert(data.end(), n, 0); return *this; }
    size_t Size() const { return data.size(); }
    void Patch32(size_t at, uint32_t v);
    std::vector<uint8_t> data;

private:
    Bytes& Put(uint64_t v, int n);
    bool m_bigEndian;
};

// An abbreviation declaration: code, tag, children flag, (attribute, form) pairs.
struct Abbrev {
    uint32_t code;
    uint32_t tag;
    bool children;
    std::vector<std::pair<uint32_t, uint32_t>> specs;
};
// One table (declarations, then the 0 that ends it) appended to out.
void AppendAbbrevTable(Bytes& out, const std::vector<Abbrev>& table);

// A DWARF 2 unit header in out; Finish writes its unit_length once the entries are appended.
class UnitHeader {
public:
    UnitHeader(Bytes& out, uint32_t abbrevOffset, uint8_t addressSize = 4);
    void Finish();
    size_t Start() const { return m_start; }

private:
    Bytes& m_out;
    size_t m_start;
};

// A program file: named sections (type PROGBITS unless given) and symbols.
struct ElfSection {
    std::string name;
    std::vector<uint8_t> bytes;
    uint32_t type = 1;
    uint32_t size = 0;  // the size in the header when not 0 (a NOBITS section's, say)
};
struct ElfSymbol {
    std::string name;
    uint32_t value;
};
std::vector<uint8_t> BuildElf(const std::vector<ElfSection>& sections, const std::vector<ElfSymbol>& symbols,
                              bool bigEndian = false);

// Binds g_FileLoader to the built "VyxBFL.dll" for the whole suite.
class LoaderSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    // Writes the bytes as a file of this test's folder.
    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes);
    TempDir m_dir;
};

// Records what the readers send to the host words 50, 51, 53, 54 and 55; installs itself in the
// session's copy of the driver table and puts the words back when destroyed.
class HostRecorder {
public:
    HostRecorder();
    ~HostRecorder();
    struct SourceLine {
        std::string file;
        uint32_t line;
        uint32_t address;
        bool operator==(const SourceLine& o) const {
            return file == o.file && line == o.line && address == o.address;
        }
    };
    std::vector<SourceLine> sourceLines;
    std::vector<std::pair<std::string, uint32_t>> callStackLines;
    std::vector<uint32_t> refreshedViews;
    std::vector<uint32_t> shownAddresses;
    int clears = 0;
    DBGSTATUS status{};

    static HostRecorder* current;

private:
    DRVWORD m_saved[6];
    DBGSTATUS* m_savedStatus;
};

// A target with registers R0-R15 and flat memory from base, as the call stack and the values need.
class RegisterTarget : public CDbgTarget {
public:
    explicit RegisterTarget(uint32_t base = 0x20000000, uint32_t size = 0x10000) : m_base(base), memory(size, 0) {}
    uint32_t regs[16] = {};
    std::vector<uint32_t> reserved8;
    std::vector<uint32_t> registerItemReads;
    int programCounterReads = 0;

    void Put32(uint32_t address, uint32_t value);
    uint32_t Get32(uint32_t address) const;

    int Initialize(DBGHOSTINFO*) override { return 1; }
    void Run(uint32_t) override {}
    int Step(uint32_t) override { return 1; }
    void Stop() override {}
    void Reset() override {}
    uint32_t GetProgramCounter() override { return ++programCounterReads, regs[15]; }
    void SetProgramCounter(uint32_t pc) override { regs[15] = pc; }
    void Reserved8(uint32_t address) override { reserved8.push_back(address); }
    void GetInstructionSize(uint32_t address, INSTRSPAN* out) override { out->start = address, out->size = 2; }
    void UpdateRegisters(uint32_t) override {}
    int GetRegisterItem(uint32_t number, REGITEM* item) override;
    int SetRegister(uint32_t number, const uint32_t* value) override;
    uint64_t GetCycleCount() override { return 0; }
    double GetElapsedTime() override { return 0; }
    int ReadMemory(void* buffer, uint32_t address, uint32_t length) override;
    int WriteMemory(const void* buffer, uint32_t address, uint32_t length) override;
    int WriteMemoryBlock(const void* buffer, uint32_t address, uint32_t length) override {
        return WriteMemory(buffer, address, length);
    }
    int IsLittleEndian() override { return 1; }
    HOSTBREAKPOINT* FindBreakpoint(uint32_t) override { return nullptr; }
    int SetBreakpoint(HOSTBREAKPOINT*) override { return 1; }
    int ClearBreakpoint(uint32_t) override { return 1; }
    void LoadBreakpoints(HOSTBREAKPOINT*) override {}
    int Reserved23(uint32_t) override { return 0; }
    int DownloadFile(const char*) override { return 1; }

private:
    uint32_t m_base;

public:
    std::vector<uint8_t> memory;
};

// A reader of the kind over the given section bytes, without a file: the parsers run in the
// loader's order (abbreviations, call frames, entries, lines).
struct SectionSet {
    std::vector<uint8_t> abbrev, info, str, line, frame;
    bool haveStr = false;
};
struct SectionReader {
    SectionSet sections;  // the bytes the reader's model points into
    std::unique_ptr<CDwarfReader> reader;
    CDwarfReader* operator->() const { return reader.get(); }
};
std::unique_ptr<SectionReader> ReaderFromSections(uint32_t kind, SectionSet sections);
// A reader of the kind over a file, made the way the factory makes it.
std::unique_ptr<CDwarfReader> NewReader(uint32_t kind, CDbgTarget* target = nullptr);

// Paths of the committed firmware and of the fixtures built for these tests ("" when missing).
std::string FirmwarePath(const char* relative);
std::string FixturePath(const char* name);

// Runs a command and returns its standard output ("" when it cannot run).
std::string RunTool(const std::string& command);
// llvm-dwarfdump's line table rows of a file: address -> line of the last row there that is not
// an end of sequence, as the line map keeps them.
struct OracleRow {
    uint32_t address;
    uint32_t line;
    bool endSequence;
};
std::vector<OracleRow> OracleLineRows(const std::string& path);
// llvm-readelf's symbol table in table order: name and value as stored.
std::vector<std::pair<std::string, uint32_t>> OracleSymbols(const std::string& path);

}  // namespace dwarftest
