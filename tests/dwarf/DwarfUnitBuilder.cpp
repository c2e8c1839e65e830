/*
 * Describes one compilation unit as a flat list of entries and turns it into abbreviation and info
 * bytes for a reader. Leaf and Open append an entry and return its index, which later attributes
 * use as a reference and Entry uses to find the parsed result. Close appends the terminator of a
 * child list, so each Open needs its Close before Sections is called. Sections replays the list
 * without changing it, giving the same bytes each time.
 */
#include "DwarfUnitBuilder.h"

namespace dwarftest {

namespace {
UAttr Make(uint32_t attribute, uint32_t form) {
    UAttr a;
    a.attribute = attribute;
    a.form = form;
    return a;
}
}  // namespace

UAttr UName(const std::string& name) {
    UAttr a = Make(dw::AT_name, dw::FORM_string);
    a.text = name;
    return a;
}

UAttr UType(int entry) {
    UAttr a = Make(dw::AT_type, dw::FORM_ref4);
    // Holds an entry index, not an offset; Sections translates it once positions are known.
    a.ref = entry;
    return a;
}

UAttr UConst(uint32_t attribute, uint32_t form, uint64_t value) {
    UAttr a = Make(attribute, form);
    a.number = value;
    return a;
}

UAttr UBlock(uint32_t attribute, const std::vector<uint8_t>& block) {
    // This form stores the length in one byte, so a block can hold at most 255 bytes.
    UAttr a = Make(attribute, dw::FORM_block1);
    a.block = block;
    return a;
}

UAttr UMemberOffset(uint32_t offset) {
    Bytes b;
    // An offset of 200 gives 23 C8 01: the opcode, then the operand in ULEB128.
    b.U8(0x23).Uleb(offset);
    return UBlock(dw::AT_data_member_location, b.data);
}

std::vector<uint8_t> OpAddr(uint32_t address) { return Bytes().U8(0x03).U32(address).data; }
// The register is part of the opcode, so it must be 0 to 31. Register 13 with offset -4 gives 7D
// 7C.
std::vector<uint8_t> OpBreg(uint32_t reg, int64_t offset) { return Bytes().U8(0x70 + reg).Sleb(offset).data; }
std::vector<uint8_t> OpFbreg(int64_t offset) { return Bytes().U8(0x91).Sleb(offset).data; }
std::vector<uint8_t> OpReg(uint32_t reg) { return Bytes().U8(0x50 + reg).data; }

int UnitBuilder::Leaf(uint32_t tag, std::vector<UAttr> attributes) {
    // Indexes count entries while positions count list items, terminators included. After Open,
    // Leaf, Close, Leaf the indexes are 0, 1, 2 and the positions 0, 1, 3.
    m_entryItem.push_back(int(m_items.size()));
    m_items.push_back({tag, false, std::move(attributes), false});
    return int(m_entryItem.size()) - 1;
}

int UnitBuilder::Open(uint32_t tag, std::vector<UAttr> attributes) {
    m_entryItem.push_back(int(m_items.size()));
    m_items.push_back({tag, true, std::move(attributes), false});
    return int(m_entryItem.size()) - 1;
}

void UnitBuilder::Close() { m_items.push_back({0, false, {}, true}); }

int UnitBuilder::Array(int element, const std::vector<uint32_t>& upperBounds) {
    const int array = Open(dw::TAG_array_type, {UType(element)});
    // Bounds are inclusive: {2, 3} describes an array of 3 by 4 elements.
    for (uint32_t upper : upperBounds) Leaf(dw::TAG_subrange_type, {UUpper(upper)});
    Close();
    return array;
}

SectionSet UnitBuilder::Sections() const {
    // Code 1 is the unit; each entry has its own abbreviation after it.
    std::vector<Abbrev> abbrevs = {{1, dw::TAG_compile_unit, true,
                                    {{dw::AT_name, dw::FORM_string}, {dw::AT_low_pc, dw::FORM_addr}, {dw::AT_high_pc, dw::FORM_addr}}}};
    for (const Item& item : m_items) {
        if (item.close) continue;
        std::vector<std::pair<uint32_t, uint32_t>> specs;
        for (const UAttr& a : item.attributes) specs.push_back({a.attribute, a.form});
        // Codes run from 2 in entry order, and the writing loop below counts the same way; both
        // must skip terminators alike.
        abbrevs.push_back({uint32_t(abbrevs.size()) + 1, item.tag, item.children, specs});
    }
    Bytes abbrev;
    AppendAbbrevTable(abbrev, abbrevs);

    // An entry's offset depends only on the ones before it: the second pass knows every offset.
    std::vector<uint32_t> offsets(m_entryItem.size(), 0);
    Bytes info;
    // The first pass writes 0 for a reference to a later entry. References take four bytes
    // whatever their value, so the offsets it collects still hold in the second pass.
    for (int pass = 0; pass < 2; ++pass) {
        info = Bytes();
        UnitHeader unit(info, 0);
        // These values must follow the order and forms of abbreviation 1.
        info.Uleb(1).Str(m_name).U32(m_low).U32(m_high);
        uint32_t code = 2;
        int entry = 0;
        for (const Item& item : m_items) {
            if (item.close) {
                info.U8(0);
                continue;
            }
            // The unit starts at offset 0 of the section, so this is also the unit-relative offset
            // that a reference needs.
            offsets[size_t(entry++)] = uint32_t(info.Size());
            info.Uleb(code++);
            for (const UAttr& a : item.attributes) {
                switch (a.form) {
                    case dw::FORM_string: info.Str(a.text); break;
                    // A negative index yields an offset far beyond the unit, a reference that
                    // leads to no entry.
                    case dw::FORM_ref4: info.U32(a.ref >= 0 ? offsets[size_t(a.ref)] : 0x7FFFFFF0u); break;
                    case dw::FORM_block1: info.U8(uint32_t(a.block.size())).Raw(a.block); break;
                    case dw::FORM_data1: case dw::FORM_flag: info.U8(uint32_t(a.number)); break;
                    case dw::FORM_data2: info.U16(uint32_t(a.number)); break;
                    case dw::FORM_data4: case dw::FORM_addr: info.U32(uint32_t(a.number)); break;
                    case dw::FORM_data8: info.U64(a.number); break;
                    case dw::FORM_udata: info.Uleb(a.number); break;
                    case dw::FORM_sdata: info.Sleb(int64_t(a.number)); break;
                    // Other forms write no value although their abbreviation is declared, so using
                    // a new form requires a case here.
                    default: break;
                }
            }
        }
        // Ends the children of the unit entry itself.
        info.U8(0);
        unit.Finish();
    }
    SectionSet s;
    s.abbrev = abbrev.data;
    s.info = info.data;
    return s;
}

DWDIE* UnitBuilder::Entry(const SectionReader& r, int index) {
    const CDwarfModel& m = r.reader->Model();
    // Takes the first unit with code, or else the first data unit; at() throws if there is
    // neither.
    DWCOMPUNIT* u = !m.units.empty() ? m.units[0] : m.dataUnits.at(0);
    return &u->dies.at(size_t(index));
}

}  // namespace dwarftest
