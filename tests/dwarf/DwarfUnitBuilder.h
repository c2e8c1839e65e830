#pragma once
// A hand-made compilation unit for the variable tests: entries written in order, each with its own
// abbreviation, nested by Open/Close, referring to each other by index; the reader is built over
// the result.
#include <cstdint>
#include <string>
#include <vector>

#include "DwarfTestSupport.h"

namespace dwarftest {

// One attribute value: a number, a text, a block, or a reference to an entry by index.
struct UAttr {
    uint32_t attribute = 0;
    uint32_t form = 0;
    uint64_t number = 0;
    std::string text;
    std::vector<uint8_t> block;
    int ref = -1;
};

UAttr UName(const std::string& name);
UAttr UType(int entry);
UAttr UConst(uint32_t attribute, uint32_t form, uint64_t value);
UAttr UBlock(uint32_t attribute, const std::vector<uint8_t>& block);
inline UAttr ULocation(const std::vector<uint8_t>& expression) { return UBlock(dw::AT_location, expression); }
inline UAttr UByteSize(uint32_t size) { return UConst(dw::AT_byte_size, dw::FORM_data1, size); }
inline UAttr UEncoding(uint32_t encoding) { return UConst(dw::AT_encoding, dw::FORM_data1, encoding); }
inline UAttr UUpper(uint32_t bound) { return UConst(dw::AT_upper_bound, dw::FORM_data4, bound); }
UAttr UMemberOffset(uint32_t offset);  // DW_OP_plus_uconst
inline UAttr ULow(uint32_t pc) { return UConst(dw::AT_low_pc, dw::FORM_addr, pc); }
inline UAttr UHigh(uint32_t pc) { return UConst(dw::AT_high_pc, dw::FORM_addr, pc); }

// Location expressions.
std::vector<uint8_t> OpAddr(uint32_t address);
std::vector<uint8_t> OpBreg(uint32_t reg, int64_t offset);
std::vector<uint8_t> OpFbreg(int64_t offset);
std::vector<uint8_t> OpReg(uint32_t reg);

class UnitBuilder {
public:
    explicit UnitBuilder(std::string name = "vars.c", uint32_t lowPc = 0x100, uint32_t highPc = 0x200)
        : m_name(std::move(name)), m_low(lowPc), m_high(highPc) {}
    // An entry without children; its index.
    int Leaf(uint32_t tag, std::vector<UAttr> attributes);
    // An entry whose children follow up to the matching Close.
    int Open(uint32_t tag, std::vector<UAttr> attributes);
    void Close();

    // Common shapes.
    int Base(const char* name, uint32_t size, uint32_t encoding) {
        return Leaf(dw::TAG_base_type, {UName(name), UByteSize(size), UEncoding(encoding)});
    }
    int Pointer(int to) { return to < 0 ? Leaf(dw::TAG_pointer_type, {}) : Leaf(dw::TAG_pointer_type, {UType(to)}); }
    int Global(const char* name, int type, uint32_t address) {
        return Leaf(dw::TAG_variable, {UName(name), UType(type), ULocation(OpAddr(address))});
    }
    int Member(const char* name, int type, uint32_t offset) {
        return Leaf(dw::TAG_member, {UName(name), UType(type), UMemberOffset(offset)});
    }
    // An array type with one subrange per upper bound.
    int Array(int element, const std::vector<uint32_t>& upperBounds);

    // The unit's two sections (a table of abbreviations and one unit).
    SectionSet Sections() const;
    // A reader of the kind over the sections.
    std::unique_ptr<SectionReader> Reader(uint32_t kind) const { return ReaderFromSections(kind, Sections()); }
    // The entry of that index in the reader's first unit (with code or without).
    static DWDIE* Entry(const SectionReader& r, int index);

private:
    struct Item {
        uint32_t tag;
        bool children;
        std::vector<UAttr> attributes;
        bool close;  // a null entry, not an entry
    };
    std::string m_name;
    uint32_t m_low, m_high;
    std::vector<Item> m_items;
    std::vector<int> m_entryItem;  // index -> position in m_items
};

}  // namespace dwarftest
