#pragma once
// Edition 1's DWARF model: abbreviations, attributes, debugging-information entries and
// compilation units.  Owned top-down: the model owns abbreviations and units, a unit owns its
// entries and their attributes.  Block values point into the reader's section buffers and texts
// into its string pool, both of which live as long as the model.
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dwarf/DwarfConstants.h"

struct DWCOMPUNIT;
struct DWDIE;

struct DWATTRSPEC {
    uint32_t attribute;
    uint32_t form;
};

// One abbreviation-table entry.
struct DWABBREV {
    uint32_t code = 0;
    uint32_t tag = 0;
    uint32_t hasChildren = 0;             // the DW_CHILDREN byte
    uint32_t offset = 0;                  // where it starts in .debug_abbrev (its table key)
    std::vector<DWABBREV*> members;       // a table head only: itself, then the table's entries
    std::vector<DWATTRSPEC> attrSpecs;    // without the terminating pair

    // The first member with that code (a linear search's answer), or null.
    const DWABBREV* FindMember(uint32_t memberCode) const;
    // Indexes the members by code; called once the section is read.
    void IndexMembers();

private:
    std::vector<const DWABBREV*> m_byCode;                        // dense codes
    std::unordered_map<uint32_t, const DWABBREV*> m_sparseByCode;  // the rest
};

struct DWBLOCK {
    uint32_t length;
    const uint8_t* data;  // inside the section buffer
};

// One attribute value.  Constants, flags, addresses and references keep their number in value
// (narrow ones zero-extended, DW_FORM_sdata as its two's-complement bits); blocks keep their
// length in value and their bytes in data; strings keep their text in data (null when the string
// is missing, as for a DW_FORM_strp offset beyond .debug_str).
struct DWATTR {
    uint32_t attribute = 0;
    uint32_t form = 0;      // after DW_FORM_indirect: the form read from the data
    uint64_t value = 0;
    const void* data = nullptr;

    uint32_t Low32() const { return static_cast<uint32_t>(value); }
    int64_t Signed() const { return static_cast<int64_t>(value); }
    bool IsBlock() const {
        return form == dw::FORM_block1 || form == dw::FORM_block2 || form == dw::FORM_block4 ||
               form == dw::FORM_block;
    }
    bool IsString() const { return form == dw::FORM_string || form == dw::FORM_strp; }
    DWBLOCK Block() const {
        return IsBlock() ? DWBLOCK{static_cast<uint32_t>(value), static_cast<const uint8_t*>(data)}
                         : DWBLOCK{0, nullptr};
    }
    // The text of a string form, or null.
    const char* Text() const { return IsString() ? static_cast<const char*>(data) : nullptr; }
};

// The attributes of one entry, in the order of its abbreviation.
struct DwarfAttrRange {
    const DWATTR* first = nullptr;
    const DWATTR* last = nullptr;
    const DWATTR* begin() const { return first; }
    const DWATTR* end() const { return last; }
    size_t size() const { return static_cast<size_t>(last - first); }
    bool empty() const { return first == last; }
    const DWATTR& operator[](size_t i) const { return first[i]; }
};

// The children of one entry, in section order.
struct DwarfDieRange {
    DWDIE* const* first = nullptr;
    DWDIE* const* last = nullptr;
    DWDIE* const* begin() const { return first; }
    DWDIE* const* end() const { return last; }
    size_t size() const { return static_cast<size_t>(last - first); }
    bool empty() const { return first == last; }
    DWDIE* operator[](size_t i) const { return first[i]; }
};

// One debugging-information entry.
struct DWDIE {
    const char* name = nullptr;   // DW_AT_name in a string form, else null
    uint32_t offset = 0;          // from the start of its unit's header
    uint32_t abbrevCode = 0;
    uint32_t tag = 0;
    uint32_t hasChildren = 0;
    uint32_t attrBegin = 0;       // the entry's attributes in its unit's attribute store
    uint32_t attrCount = 0;
    uint32_t childBegin = 0;      // the entry's children in its unit's child store
    uint32_t childCount = 0;
    DWDIE* parent = nullptr;      // null at the top level of the unit
    DWCOMPUNIT* unit = nullptr;

    DwarfAttrRange Attributes() const;
    DwarfDieRange Children() const;
    // The first, or the last, attribute with that code; null when there is none.
    const DWATTR* FindAttribute(uint32_t attribute) const;
    const DWATTR* FindLastAttribute(uint32_t attribute) const;
    // DW_AT_low_pc and DW_AT_high_pc (the last of each, low word); false unless both are present.
    bool AddressRange(uint32_t* low, uint32_t* high) const;
    // The child of that name (the later of two with the same name), or null.
    DWDIE* FindChild(std::string_view childName) const;
    // Offset of the entry in .debug_info, the key of every index of the model.
    uint32_t SectionOffset() const;

    // Filled once the unit is read, for entries with many named children.
    std::unique_ptr<std::unordered_map<std::string_view, DWDIE*>> childrenByName;
};

// A subprogram's address range.
struct DWFUNCRANGE {
    uint32_t lowPc;
    uint32_t highPc;
    DWDIE* die;
};

// One compilation unit.  A unit whose lowPc equals its highPc has no code: it is a code-less (data
// or header) unit whose entries are visible from the code units it matches.
struct DWCOMPUNIT {
    uint32_t unitLength = 0;
    uint16_t version = 0;
    uint32_t abbrevOffset = 0;
    uint8_t addressSize = 0;
    uint32_t unitAbbrevCode = 0;
    uint32_t sectionOffset = 0;        // of the unit header in .debug_info
    uint32_t unitEnd = 0;              // section offset just past the unit
    std::vector<DWATTR> attributes;    // of the unit's own entry (not a DWDIE)
    const char* name = nullptr;        // the unit entry's first DW_AT_name
    uint32_t lowPc = 0;
    uint32_t highPc = 0;
    std::vector<DWDIE> dies;           // every own entry in section order (ascending offsets)
    std::vector<DWATTR> attributeStore;
    std::vector<DWDIE*> childStore;    // every entry's children, one family after another
    std::vector<DWFUNCRANGE> functions;  // one per subprogram, in section order
    std::unordered_map<std::string_view, DWDIE*> variablesByName;  // named variables, any depth

    bool HasCode() const { return lowPc != highPc; }
    void SetCompUnitName(const char* text);
    // Files an own entry: in dies, as a function range (subprograms), by name (variables).
    void RegisterCompUnitDie(DWDIE* entry);
    // The own entry at that .debug_info offset, or null.
    DWDIE* FindDie(uint32_t sectionOffset) const;
    // The own variable of that name (the last one read), or null.
    DWDIE* FindVariable(std::string_view variableName) const;
    // The subprogram whose [low pc, high pc) holds the address, or null; keeps the last range it
    // looked at as a one-entry cache.
    DWDIE* FindCompUnitFunction(uint32_t address) const;

    mutable const DWFUNCRANGE* lastFunction = nullptr;
};

inline DwarfAttrRange DWDIE::Attributes() const {
    const DWATTR* first = unit->attributeStore.data() + attrBegin;
    return {first, first + attrCount};
}
inline DwarfDieRange DWDIE::Children() const {
    DWDIE* const* first = unit->childStore.data() + childBegin;
    return {first, first + childCount};
}
inline uint32_t DWDIE::SectionOffset() const { return unit->sectionOffset + offset; }
