#pragma once
// The model a reader builds from .debug_abbrev and .debug_info: abbreviation tables, the units
// with code (sorted by address), the code-less units, and the searches every other part of the
// reader uses (unit by address, entry by offset, type references, the links between code-less
// units and the code units that use them).
//
// Code-less units are linked into the code units they match (same name without regard to case,
// or a header name: longer than 2 characters ending ".h", longer than 4 ending ".inc" or ".hpp").
// The links are kept per unit, not per entry: the entries of a code-less unit are visible from
// every code unit it matches, which gives the same answers as filing each entry into each code
// unit, with memory proportional to the units rather than to their product.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dwarf/DwarfKindRules.h"
#include "dwarf/DwarfRecords.h"
#include "dwarf/DwarfStringPool.h"

class DwarfCursor;

// One section's bytes as the loader gave them; data null when the reader has no such section.
struct DwarfSectionBytes {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
};

class CDwarfModel {
public:
    explicit CDwarfModel(const DwarfKindRules& rules);
    CDwarfModel(const CDwarfModel&) = delete;
    CDwarfModel& operator=(const CDwarfModel&) = delete;

    // Fills the abbreviation tables; called first.
    void ParseAbbrevSection(const uint8_t* data, uint32_t size);
    // Reads every unit of .debug_info.  str is .debug_str (data null: the reader has none);
    // bigEndian reads every number in the file's byte order.
    void ParseInfoSection(const uint8_t* data, uint32_t size, DwarfSectionBytes str, bool bigEndian);
    // Back to the empty model.
    void Clear();

    // The table whose head starts at that .debug_abbrev offset (or the entry there), or null.
    const DWABBREV* FindAbbrevTable(uint32_t offset) const;
    // The unit with code whose [lowPc, highPc) holds the address, or null (binary search; with the
    // kind's cache, the last unit looked at first).
    DWCOMPUNIT* FindCompUnit(uint32_t address) const;
    // The entry at that .debug_info offset in any unit kept, or null.
    DWDIE* FindDie(uint32_t sectionOffset) const;

    // The entry that the entry's DW_AT_type names, as seen from the entry's unit and its links; the
    // kind-3 form then looks in every unit.  ResolveType picks the kind's form.
    DWDIE* ResolveTypeRef(const DWDIE* entry) const;
    DWDIE* ResolveTypeRefAnyUnit(const DWDIE* entry) const;
    DWDIE* ResolveType(const DWDIE* entry) const {
        return m_rules.typeRefSearchesEveryUnit ? ResolveTypeRefAnyUnit(entry) : ResolveTypeRef(entry);
    }

    // Links.  A code-less unit is linked into the code unit it matches.
    bool IsLinked(const DWCOMPUNIT* dataUnit, const DWCOMPUNIT* codeUnit) const;
    // A code unit's linked entry at that offset (an entry of a code-less unit linked into it).
    DWDIE* FindLinkedDie(const DWCOMPUNIT* codeUnit, uint32_t sectionOffset) const;
    // A code unit's linked variable of that name: the one of the last linked code-less unit (in
    // section order) that has one.
    DWDIE* FindLinkedVariable(const DWCOMPUNIT* codeUnit, std::string_view name) const;
    // The code-less units linked into a code unit, in section order.
    std::vector<DWCOMPUNIT*> LinkedDataUnits(const DWCOMPUNIT* codeUnit) const;

    static bool IsHeaderName(const char* name);

    const DwarfKindRules& Rules() const { return m_rules; }
    size_t UnitCount() const { return m_unitStore.size(); }

    std::unordered_map<uint32_t, DWABBREV*> abbrevTables;  // every entry by its offset
    std::vector<DWCOMPUNIT*> units;                         // units with code, by address
    std::vector<DWCOMPUNIT*> dataUnits;                     // code-less units, section order
    mutable DWCOMPUNIT* lastUnit = nullptr;                 // the kind's unit-search cache

private:
    struct UnitReader;
    void ReadUnit(DwarfCursor& section, DwarfSectionBytes str);
    void ReadEntries(UnitReader& reader, DwarfCursor& cursor, const DWABBREV* table);
    bool ReadAttribute(UnitReader& reader, DwarfCursor& cursor, DWATTR& attribute);
    void PlaceUnit(std::unique_ptr<DWCOMPUNIT> unit);
    bool HasCodeUnitNamed(const char* name) const;
    bool ShareCodeUnit(const DWCOMPUNIT* a, const DWCOMPUNIT* b) const;
    bool Visible(const DWCOMPUNIT* from, const DWCOMPUNIT* owner) const;

    const DwarfKindRules& m_rules;
    std::deque<DWABBREV> m_abbrevStore;
    std::vector<std::unique_ptr<DWCOMPUNIT>> m_unitStore;  // every unit kept, section order
    DwarfStringPool m_strings;
    bool m_unitsByLowPc = true;  // units is sorted by lowPc (insertion may use a binary search)
    // Link indexes: code-less header units (linked everywhere), the other code-less units and the
    // code units by lower-case name.
    std::vector<DWCOMPUNIT*> m_headerUnits;
    std::unordered_map<std::string, std::vector<DWCOMPUNIT*>> m_dataUnitsByName;
    std::unordered_map<std::string, uint32_t> m_codeUnitNames;
};
