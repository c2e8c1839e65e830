/*
 * Opens an ELF file or memory image and builds sorted tables that answer address and name queries.
 * Index walks the compilation units once, collecting line rows, function ranges and global
 * variables, then sorts the first two, picks the call-frame information and reads the symbol
 * table. Address lookups are binary searches, so they depend on that sorting. Symbol names and
 * debug entries stay in libelf's and libdw's memory, so pointers to them are good only while the
 * program object lives. Only source paths are worked out later, on first use, and cached until the
 * source folder changes.
 */
#include "DwarfProgram.h"

#include <dwarf.h>
#include <fcntl.h>
#include <gelf.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "dbginfo/BrevanInterface.h"

namespace {

constexpr uint64_t kNoAddress = 0xFFFFFFFFu;  // linkers' mark for discarded code
constexpr int kMaxScopeDepth = 16;

// Follows links and accepts regular files only, so a directory of the same name does not count as
// a source.
bool IsFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// libdw reports errors of its own and of libelf through these.
std::string DwarfError() {
    const char* m = dwarf_errmsg(-1);
    return m ? m : "unknown error";
}

// Used after libdw has refused the file, to tell damaged debug information from none at all.
bool HasSection(Elf* elf, const GElf_Ehdr& ehdr, const char* wanted) {
    size_t strings = 0;
    // elf_getshdrstrndx also handles files whose string table index does not fit the header field;
    // the field itself is only the fallback.
    if (elf_getshdrstrndx(elf, &strings) != 0) strings = ehdr.e_shstrndx;
    Elf_Scn* scn = nullptr;
    while ((scn = elf_nextscn(elf, scn)) != nullptr) {
        GElf_Shdr shdr;
        const char* name = gelf_getshdr(scn, &shdr) ? elf_strptr(elf, strings, shdr.sh_name) : nullptr;
        if (name && std::strcmp(name, wanted) == 0) return true;
    }
    return false;
}

}  // namespace

// Released in reverse order of dependence: libdw's data rests on the ELF handle, and that on the
// file descriptor. Only m_ehCfi is ended here, because CFI from dwarf_getcfi belongs to the Dwarf
// handle.
DwarfProgram::~DwarfProgram() {
    if (m_ehCfi) dwarf_cfi_end(m_ehCfi);
    if (m_dwarf) dwarf_end(m_dwarf);
    if (m_elf) elf_end(m_elf);
    if (m_fd >= 0) close(m_fd);
}

// The reason and text are written only on failure. A failed Index returns through the unique_ptr,
// whose destructor releases whatever was opened.
std::unique_ptr<DwarfProgram> DwarfProgram::OpenFile(const char* path, uint32_t* reason, std::string* text) {
    // libelf requires this call before any other.
    elf_version(EV_CURRENT);
    std::unique_ptr<DwarfProgram> p(new DwarfProgram());
    p->m_fd = path ? open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (p->m_fd < 0) {
        *reason = kOpenNoFile;
        *text = std::string(path ? path : "(null)") + ": cannot be opened";
        return nullptr;
    }
    // A null result is not tested here because Index reports it as not being an ELF file.
    p->m_elf = elf_begin(p->m_fd, ELF_C_READ_MMAP, nullptr);
    if (!p->Index(reason, text)) return nullptr;
    return p;
}

// libelf works directly on the given bytes, so they must stay in place as long as the program
// exists.
std::unique_ptr<DwarfProgram> DwarfProgram::OpenImage(const void* data, size_t size, uint32_t* reason,
                                                      std::string* text) {
    elf_version(EV_CURRENT);
    std::unique_ptr<DwarfProgram> p(new DwarfProgram());
    p->m_elf = elf_memory(static_cast<char*>(const_cast<void*>(data)), size);
    if (!p->Index(reason, text)) return nullptr;
    return p;
}

bool DwarfProgram::Index(uint32_t* reason, std::string* text) {
    GElf_Ehdr ehdr;
    if (!m_elf || elf_kind(m_elf) != ELF_K_ELF || !gelf_getehdr(m_elf, &ehdr)) {
        *reason = kOpenNotElf;
        *text = "not an ELF file";
        return false;
    }
    m_dwarf = dwarf_begin_elf(m_elf, DWARF_C_READ, nullptr);
    if (!m_dwarf) {
        *reason = HasSection(m_elf, ehdr, ".debug_info") ? kOpenMalformed : kOpenNoDebugInfo;
        *text = DwarfError();
        return false;
    }
    // Shared by all units, so a header used in several of them gets one file index.
    std::unordered_map<std::string, uint32_t> files;
    Dwarf_CU* cu = nullptr;
    Dwarf_CU* next = nullptr;
    size_t units = 0;
    for (;;) {
        Dwarf_Half version = 0;
        uint8_t unitType = 0;
        Dwarf_Die cudie, subdie;
        int r = dwarf_get_units(m_dwarf, cu, &next, &version, &unitType, &cudie, &subdie);
        // dwarf_get_units returns 0 for a unit, 1 after the last and -1 on error.
        if (r == 1) break;
        if (r != 0) {
            *reason = kOpenMalformed;
            *text = "debug information units: " + DwarfError();
            return false;
        }
        cu = next;
        int tag = dwarf_tag(&cudie);
        // Other kinds of units are not indexed or counted, so a file with nothing else is reported
        // as having no debug information.
        if (tag != DW_TAG_compile_unit && tag != DW_TAG_partial_unit) continue;
        ++units;
        IndexUnit(&cudie, files);
    }
    if (units == 0) {
        *reason = kOpenNoDebugInfo;
        *text = "no compilation units";
        return false;
    }
    // Rows by address; at one address an end of sequence comes before the rows that start there.
    std::stable_sort(m_rows.begin(), m_rows.end(), [](const LineRow& a, const LineRow& b) {
        // RowCovering takes the last row at an address. If one sequence ends at 0x200 and another
        // starts there, the starting row must come last or 0x200 would seem uncovered. The stable
        // sort keeps line table order among equals.
        return a.address != b.address ? a.address < b.address : a.endSequence > b.endSequence;
    });
    m_rows.shrink_to_fit();
    // Runs parallel to m_files; an empty string means the path has not been worked out yet.
    m_resolved.assign(m_files.size(), std::string());
    std::sort(m_functions.begin(), m_functions.end(),
              [](const FunctionRange& a, const FunctionRange& b) { return a.low < b.low; });
    m_cfi = dwarf_getcfi(m_dwarf);
    // Without .debug_frame the .eh_frame data is used. It is also stored in m_ehCfi because this
    // kind must be released separately.
    if (!m_cfi) m_cfi = m_ehCfi = dwarf_getcfi_elf(m_elf);
    IndexSymbols();
    return true;
}

void DwarfProgram::IndexUnit(Dwarf_Die* cu, std::unordered_map<std::string, uint32_t>& files) {
    Dwarf_Lines* lines = nullptr;
    size_t count = 0;
    if (dwarf_getsrclines(cu, &lines, &count) == 0) {
        // libdw names each row's file by a pointer into the unit's file table: map it once.
        std::unordered_map<const char*, uint32_t> unitFiles;
        m_rows.reserve(m_rows.size() + count);
        for (size_t i = 0; i < count; ++i) {
            Dwarf_Line* line = dwarf_onesrcline(lines, i);
            Dwarf_Addr address = 0;
            int number = 0;
            bool end = false;
            // Only rows with a usable 32-bit address are kept, so the narrowing below loses
            // nothing.
            if (!line || dwarf_lineaddr(line, &address) != 0 || address >= kNoAddress) continue;
            dwarf_lineno(line, &number);
            dwarf_lineendsequence(line, &end);
            const char* name = dwarf_linesrc(line, nullptr, nullptr);
            uint32_t file = 0;
            // The key is the pointer, not the text, which saves comparing a path for each row. A
            // null name works as a key too and becomes the empty name.
            auto it = unitFiles.find(name);
            if (it != unitFiles.end()) {
                file = it->second;
            } else {
                std::string key = name ? name : "";
                // The new index is the list's size before the push, so the third distinct name
                // gets 2. A known name keeps its index and nothing is added.
                auto [g, added] = files.emplace(key, uint32_t(m_files.size()));
                if (added) m_files.push_back(key);
                file = g->second;
                unitFiles.emplace(name, file);
            }
            m_rows.push_back({uint32_t(address), number > 0 ? uint32_t(number) : 0, file, end ? 1u : 0u});
        }
    }
    // Runs even when the unit has no readable line table, so its functions and variables are still
    // found.
    IndexScope(cu, 0);
}

// Subprograms with code and global variables, in the unit and in namespaces and classes.
void DwarfProgram::IndexScope(Dwarf_Die* parent, int depth) {
    if (depth > kMaxScopeDepth) return;
    Dwarf_Die child;
    if (dwarf_child(parent, &child) != 0) return;
    do {
        switch (dwarf_tag(&child)) {
            case DW_TAG_subprogram: {
                Dwarf_Addr base = 0, start = 0, end = 0;
                ptrdiff_t offset = 0;
                // dwarf_ranges returns the next offset, 0 at the end or a negative value on error.
                // A function split into several pieces gets one entry for each, all with the same
                // debug entry; a mere declaration gets none.
                while ((offset = dwarf_ranges(&child, offset, &base, &start, &end)) > 0) {
                    // Empty ranges and those that start at 0 or reach past the discard mark are
                    // left out.
                    if (start < end && end <= kNoAddress && start != 0)
                        m_functions.push_back({uint32_t(start), uint32_t(end), dwarf_dieoffset(&child)});
                    if (m_functions.size() > (1u << 24)) break;
                }
                break;
            }
            case DW_TAG_variable: {
                Dwarf_Attribute attr;
                const char* name = dwarf_diename(&child);
                // A variable without a location, such as a declaration, is skipped. One name can
                // collect several entries, as with static variables of two units.
                if (name && dwarf_attr(&child, DW_AT_location, &attr))
                    m_globals[name].push_back(dwarf_dieoffset(&child));
                break;
            }
            case DW_TAG_namespace:
            case DW_TAG_class_type:
            case DW_TAG_structure_type:
                // Only these scopes are entered. Functions are not, so static variables inside
                // them are not listed as globals.
                IndexScope(&child, depth + 1);
                break;
            default: break;
        }
    } while (dwarf_siblingof(&child, &child) == 0);
}

void DwarfProgram::IndexSymbols() {
    Elf_Scn* scn = nullptr;
    while ((scn = elf_nextscn(m_elf, scn)) != nullptr) {
        GElf_Shdr shdr;
        if (!gelf_getshdr(scn, &shdr) || shdr.sh_type != SHT_SYMTAB || shdr.sh_entsize == 0) continue;
        Elf_Data* data = elf_getdata(scn, nullptr);
        if (!data) continue;
        // The smaller of the count in the section header and the count that fits the loaded data,
        // so a header that claims too much cannot lead past the data.
        size_t n = std::min<size_t>(shdr.sh_size / shdr.sh_entsize, data->d_size / sizeof(Elf32_Sym));
        // Entry 0 of an ELF symbol table is a reserved null entry.
        for (size_t i = 1; i < n; ++i) {
            GElf_Sym sym;
            if (!gelf_getsym(data, int(i), &sym)) continue;
            uint8_t type = GELF_ST_TYPE(sym.st_info);
            if (type == STT_SECTION || type == STT_FILE || sym.st_shndx == SHN_UNDEF) continue;
            const char* name = elf_strptr(m_elf, shdr.sh_link, sym.st_name);
            if (!name || !*name || name[0] == '$') continue;  // mapping symbols mark code and data
            uint32_t address = uint32_t(sym.st_value);
            // Function symbols carry the Thumb bit: 0x101 is stored as 0x100 so that lookups by
            // code address match. Data addresses may be odd and stay as they are.
            if (type == STT_FUNC) address &= ~1u;
            m_symbols.push_back({address, uint32_t(sym.st_size), name, type, uint8_t(GELF_ST_BIND(sym.st_info))});
        }
        // Stops after the first symbol table that could be read.
        break;
    }
    std::stable_sort(m_symbols.begin(), m_symbols.end(),
                     [](const ElfSymbol& a, const ElfSymbol& b) { return a.address < b.address; });
}

// Finds the last row that starts at or before the address. With rows at 0x100 and 0x104 and the
// end at 0x110, 0x106 gives the row at 0x104, while 0x110 gives null.
const LineRow* DwarfProgram::RowCovering(uint32_t address) const {
    auto it = std::upper_bound(m_rows.begin(), m_rows.end(), address,
                               [](uint32_t a, const LineRow& r) { return a < r.address; });
    if (it == m_rows.begin()) return nullptr;
    --it;
    return it->endSequence ? nullptr : &*it;
}

uint32_t DwarfProgram::LineAt(uint32_t address) const {
    const LineRow* row = RowCovering(address);
    // The address must be the row's own start; one further inside gives 0.
    return row && row->address == address ? row->line : 0;
}

uint32_t DwarfProgram::NearestLine(uint32_t address) const {
    const LineRow* row = RowCovering(address);
    return row ? row->line : 0;
}

void DwarfProgram::SetSourceFolder(const std::string& folder) {
    m_sourceFolder = folder;
    while (m_sourceFolder.size() > 1 && m_sourceFolder.back() == '/') m_sourceFolder.pop_back();
    // Paths found through the old folder are dropped and looked up again on demand. References
    // returned by FilePath then see an empty string.
    m_resolved.assign(m_files.size(), std::string());
}

const std::string& DwarfProgram::FilePath(uint32_t file) {
    static const std::string none;
    if (file >= m_files.size()) return none;
    std::string& resolved = m_resolved[file];
    if (!resolved.empty()) return resolved;
    const std::string& named = m_files[file];
    resolved = named;
    // A path that exists as compiled wins over the source folder. If no candidate exists either,
    // the compiled name is returned.
    if (!m_sourceFolder.empty() && !named.empty() && !IsFile(named)) {
        // Sources moved with the project: the folder plus the name as compiled, or its last part.
        std::string relative = named;
        while (relative.compare(0, 2, "./") == 0) relative.erase(0, 2);
        // Without a slash rfind gives npos, and adding 1 makes it 0, so the whole name is used.
        // For "./src/a.c" and folder "/work" the tries are "/work/src/a.c" and then "/work/a.c";
        // for an absolute name only the second kind is tried.
        std::string base = named.substr(named.rfind('/') + 1);
        for (const std::string& candidate :
             {relative[0] == '/' ? std::string() : m_sourceFolder + "/" + relative, m_sourceFolder + "/" + base}) {
            if (!candidate.empty() && IsFile(candidate)) {
                resolved = candidate;
                break;
            }
        }
    }
    return resolved;
}

const FunctionRange* DwarfProgram::FunctionAt(uint32_t address) const {
    auto it = std::upper_bound(m_functions.begin(), m_functions.end(), address,
                               [](uint32_t a, const FunctionRange& f) { return a < f.low; });
    // Ranges of different functions may nest (a range list around another): look back a little.
    for (int n = 0; it != m_functions.begin() && n < 8; ++n) {
        --it;
        // With ranges 0x100-0x200 and 0x140-0x150, address 0x144 gives the inner one, while 0x160
        // misses it and finds the outer one a step later. After eight misses the address counts as
        // unknown.
        if (address >= it->low && address < it->high) return &*it;
    }
    return nullptr;
}

bool DwarfProgram::Die(Dwarf_Off offset, Dwarf_Die* out) const {
    return dwarf_offdie(m_dwarf, offset, out) != nullptr;
}

// An exact match returns at once, even if a match by letter case was seen before it. The list is
// sorted by address, so the lowest address wins among equal names.
uint32_t DwarfProgram::SymbolAddress(const char* name) const {
    if (!name) return 0xFFFFFFFFu;
    // The exact spelling first, then one that differs only in letter case.
    const ElfSymbol* found = nullptr;
    for (const ElfSymbol& s : m_symbols) {
        if (std::strcmp(s.name, name) == 0) return s.address;
        if (!found && strcasecmp(s.name, name) == 0) found = &s;
    }
    return found ? found->address : 0xFFFFFFFFu;
}

// Only symbols that start exactly at the address are considered; one inside a function gives null.
const ElfSymbol* DwarfProgram::SymbolAt(uint32_t address) const {
    auto it = std::lower_bound(m_symbols.begin(), m_symbols.end(), address,
                               [](const ElfSymbol& s, uint32_t a) { return s.address < a; });
    const ElfSymbol* best = nullptr;
    for (; it != m_symbols.end() && it->address == address; ++it) {
        // Functions and objects before other kinds, global before local.
        auto rank = [](const ElfSymbol& s) {
            // Gives 0 for a global function or object, 1 for one of other binding, 2 for a global
            // symbol of another kind and 3 for the rest. A weak function thus gets 1. On a tie the
            // first in table order stays.
            return (s.type == STT_FUNC || s.type == STT_OBJECT ? 0 : 2) + (s.bind == STB_GLOBAL ? 0 : 1);
        };
        if (!best || rank(*it) < rank(*best)) best = &*it;
    }
    return best;
}

// Returns all debug entries of that name, since units can each have their own; null, not an empty
// list, means there is none.
const std::vector<Dwarf_Off>* DwarfProgram::Globals(std::string_view name) const {
    auto it = m_globals.find(name);
    return it == m_globals.end() ? nullptr : &it->second;
}
