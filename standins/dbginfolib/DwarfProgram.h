#pragma once
// One opened program: its ELF file, libdw's view of its DWARF, and the indexes the questions need
// (line rows by address, functions by address, symbols, global variables by name).  Everything
// else is read from libdw when asked.
#include <elfutils/libdw.h>
#include <libelf.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct LineRow {
    uint32_t address;
    uint32_t line;
    uint32_t file;      // index into the file table
    uint32_t endSequence;
};

struct FunctionRange {
    uint32_t low;
    uint32_t high;      // one past the last byte
    Dwarf_Off die;      // the subprogram entry
};

struct ElfSymbol {
    uint32_t address;   // code addresses without the Thumb bit
    uint32_t size;
    const char* name;   // in the ELF string table
    uint8_t type;
    uint8_t bind;
};

class DwarfProgram {
public:
    ~DwarfProgram();
    DwarfProgram(const DwarfProgram&) = delete;
    DwarfProgram& operator=(const DwarfProgram&) = delete;

    // Null on failure, with the reason (a DbgInfoOpenResult) and a text.
    static std::unique_ptr<DwarfProgram> OpenFile(const char* path, uint32_t* reason, std::string* text);
    // The same over an image in memory, which must outlive the program.
    static std::unique_ptr<DwarfProgram> OpenImage(const void* data, size_t size, uint32_t* reason,
                                                   std::string* text);

    Dwarf* dwarf() const { return m_dwarf; }
    Dwarf_CFI* cfi() const { return m_cfi; }

    // The row whose range holds the address (last row at or below it, not past a sequence end).
    const LineRow* RowCovering(uint32_t address) const;
    uint32_t LineAt(uint32_t address) const;       // a row starts exactly there
    uint32_t NearestLine(uint32_t address) const;  // the covering row's line
    const std::vector<LineRow>& rows() const { return m_rows; }
    // The file's path: as the line table names it, or found under the source folder.
    const std::string& FilePath(uint32_t file);
    void SetSourceFolder(const std::string& folder);

    const FunctionRange* FunctionAt(uint32_t address) const;
    bool Die(Dwarf_Off offset, Dwarf_Die* out) const;

    // Address of the symbol (exact name first, then without regard to case); 0xFFFFFFFF when none.
    uint32_t SymbolAddress(const char* name) const;
    const ElfSymbol* SymbolAt(uint32_t address) const;

    // Global variables of that name (definitions), in unit order.
    const std::vector<Dwarf_Off>* Globals(std::string_view name) const;

private:
    DwarfProgram() = default;
    bool Index(uint32_t* reason, std::string* text);
    void IndexUnit(Dwarf_Die* cu, std::unordered_map<std::string, uint32_t>& files);
    void IndexScope(Dwarf_Die* parent, int depth);
    void IndexSymbols();

    int m_fd = -1;
    Elf* m_elf = nullptr;
    Dwarf* m_dwarf = nullptr;
    Dwarf_CFI* m_cfi = nullptr;
    Dwarf_CFI* m_ehCfi = nullptr;
    std::vector<LineRow> m_rows;
    std::vector<std::string> m_files;
    std::vector<std::string> m_resolved;  // lazily, "" when not yet looked up
    std::string m_sourceFolder;
    std::vector<FunctionRange> m_functions;
    std::vector<ElfSymbol> m_symbols;      // by address
    std::unordered_map<std::string_view, std::vector<Dwarf_Off>> m_globals;
};
