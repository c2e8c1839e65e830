// Reading .debug_info: units, their entries and attributes, the entry tree and the indexes.
#include <algorithm>
#include <cstring>

#include "dwarf/CDwarfModel.h"
#include "dwarf/DwarfCursor.h"

namespace {

constexpr uint64_t kInfoLebLength = 8;
// Above this many children an entry gets a name map; smaller families are searched directly.
constexpr size_t kChildMapThreshold = 16;

}  // namespace

// What one unit's read needs besides the cursor.  Attributes of zero width (unknown forms) cost
// no bytes, so their number is bounded by the unit's size: a unit that would make more ends its
// entries there, which keeps the model proportional to the section.
struct CDwarfModel::UnitReader {
    DWCOMPUNIT* unit;
    DwarfSectionBytes str;
    uint64_t zeroWidthLeft;
};

void CDwarfModel::ParseInfoSection(const uint8_t* data, uint32_t size, DwarfSectionBytes str,
                                   bool bigEndian) {
    if (data == nullptr || size == 0) return;
    DwarfCursor section(data, size, bigEndian);
    while (!section.AtEnd()) ReadUnit(section, str);
}

void CDwarfModel::ReadUnit(DwarfCursor& section, DwarfSectionBytes str) {
    const uint64_t start = section.Offset();
    const uint32_t length = section.U32();
    if (!section.Ok()) return;  // fewer than 4 bytes left: no further unit
    // The unit ends where its length says and never beyond the section.
    const uint64_t end = std::min<uint64_t>(start + 4 + uint64_t(length), section.Size());
    DwarfCursor c(section.Data() + start, end - start, section.BigEndian());
    section.Seek(end);

    auto unit = std::make_unique<DWCOMPUNIT>();
    unit->sectionOffset = static_cast<uint32_t>(start);
    unit->unitEnd = static_cast<uint32_t>(end);
    unit->unitLength = length;
    c.Skip(4);
    unit->version = c.U16();
    unit->abbrevOffset = c.U32();
    unit->addressSize = c.U8();
    const uint64_t unitCode = c.Uleb(kInfoLebLength);
    unit->unitAbbrevCode = static_cast<uint32_t>(unitCode);
    if (!c.Ok()) return;  // the header does not fit in the unit: dropped

    const DWABBREV* table = FindAbbrevTable(unit->abbrevOffset);
    const DWABBREV* abbrev =
        table != nullptr && unitCode <= UINT32_MAX ? table->FindMember(unit->unitAbbrevCode) : nullptr;
    if (abbrev != nullptr && m_rules.unitEntryMustBeCompileUnit && abbrev->tag != dw::TAG_compile_unit)
        abbrev = nullptr;
    if (abbrev == nullptr) return;

    UnitReader reader{unit.get(), str, 4 * c.Size() + 64};
    for (const DWATTRSPEC& spec : abbrev->attrSpecs) {
        DWATTR a;
        a.attribute = spec.attribute;
        a.form = spec.form;
        if (!ReadAttribute(reader, c, a)) break;
        unit->attributes.push_back(a);
        if (a.attribute == dw::AT_name && a.Text() != nullptr) unit->SetCompUnitName(a.Text());
        else if (a.attribute == dw::AT_low_pc) unit->lowPc = a.Low32();
        else if (a.attribute == dw::AT_high_pc) unit->highPc = a.Low32();
    }
    if (unit->name == nullptr) return;  // a unit without a name is not kept

    ReadEntries(reader, c, table);
    PlaceUnit(std::move(unit));
}

void CDwarfModel::ReadEntries(UnitReader& reader, DwarfCursor& c, const DWABBREV* table) {
    DWCOMPUNIT* unit = reader.unit;
    // Entries are read into contiguous storage with their parents as indexes; pointers are made
    // once the storage no longer moves.  The tree follows the entries' own structure: an entry with
    // children is the parent of what follows up to the null entry that closes its list.
    constexpr uint32_t kNoParent = UINT32_MAX;
    std::vector<uint32_t> parentOf;
    std::vector<uint32_t> open;  // entries whose children are being read
    unit->attributeStore.reserve(c.Size() / 4);
    const uint64_t end = c.Size();
    while (!c.AtEnd()) {
        if (c.Peek() == 0) {
            c.Skip(1);
            if (!open.empty()) open.pop_back();
            continue;
        }
        const uint64_t codeOffset = c.Offset();
        const uint64_t code = c.Uleb(kInfoLebLength);
        if (!c.Ok()) break;
        if (m_rules.childCodeRangeEndsEntries && (code < 2 || code > table->members.size() + 2)) break;
        const DWABBREV* abbrev = code <= UINT32_MAX ? table->FindMember(static_cast<uint32_t>(code)) : nullptr;
        if (abbrev != nullptr && m_rules.compileUnitAbbrevIsUnknown && abbrev->tag == dw::TAG_compile_unit)
            abbrev = nullptr;
        if (abbrev == nullptr) continue;  // only the code is skipped

        DWDIE& die = unit->dies.emplace_back();
        die.offset = static_cast<uint32_t>(codeOffset);
        die.abbrevCode = abbrev->code;
        die.tag = abbrev->tag;
        die.hasChildren = abbrev->hasChildren;
        die.unit = unit;
        die.attrBegin = static_cast<uint32_t>(unit->attributeStore.size());
        for (const DWATTRSPEC& spec : abbrev->attrSpecs) {
            DWATTR a;
            a.attribute = spec.attribute;
            a.form = spec.form;
            // An attribute that reaches the unit's end is cut off with everything after it.
            if (!ReadAttribute(reader, c, a) || c.Offset() >= end) break;
            unit->attributeStore.push_back(a);
            ++die.attrCount;
            if (a.attribute == dw::AT_name && a.Text() != nullptr) die.name = a.Text();
        }
        parentOf.push_back(open.empty() ? kNoParent : open.back());
        if (die.hasChildren != 0) open.push_back(static_cast<uint32_t>(unit->dies.size() - 1));
    }
    unit->attributeStore.shrink_to_fit();
    unit->dies.shrink_to_fit();

    // Parents, families in section order, then the unit's indexes.
    std::vector<DWDIE>& dies = unit->dies;
    for (size_t i = 0; i < dies.size(); ++i)
        if (parentOf[i] != kNoParent) ++dies[parentOf[i]].childCount;
    uint32_t next = 0;
    for (DWDIE& d : dies) {
        d.childBegin = next;
        next += d.childCount;
        d.childCount = 0;
    }
    unit->childStore.assign(next, nullptr);
    for (size_t i = 0; i < dies.size(); ++i) {
        if (parentOf[i] == kNoParent) continue;
        DWDIE& parent = dies[parentOf[i]];
        dies[i].parent = &parent;
        unit->childStore[parent.childBegin + parent.childCount++] = &dies[i];
    }
    for (DWDIE& d : dies) {
        unit->RegisterCompUnitDie(&d);
        if (d.childCount <= kChildMapThreshold) continue;
        d.childrenByName = std::make_unique<std::unordered_map<std::string_view, DWDIE*>>();
        for (DWDIE* child : d.Children())
            if (child->name != nullptr) (*d.childrenByName)[child->name] = child;
    }
    // The function search is a binary search by address; some producers list subprograms from the
    // highest address down, so the ranges are put in address order (stably: equal ranges keep
    // their section order).
    auto byLowPc = [](const DWFUNCRANGE& a, const DWFUNCRANGE& b) { return a.lowPc < b.lowPc; };
    if (!std::is_sorted(unit->functions.begin(), unit->functions.end(), byLowPc))
        std::stable_sort(unit->functions.begin(), unit->functions.end(), byLowPc);
}

bool CDwarfModel::ReadAttribute(UnitReader& reader, DwarfCursor& c, DWATTR& a) {
    const uint64_t before = c.Offset();
    uint64_t form = a.form;
    while (form == dw::FORM_indirect) {
        form = c.Uleb(kInfoLebLength);
        if (!c.Ok()) return false;
    }
    a.form = form <= UINT32_MAX ? static_cast<uint32_t>(form) : 0;
    a.value = 0;
    a.data = nullptr;
    const uint64_t base = reader.unit->sectionOffset;
    auto block = [&](uint64_t length) {
        if (!c.Ok()) return;
        a.data = c.Bytes(length);
        a.value = length;
    };
    // A text inside the section buffer is used where it lies; only a rewritten or unterminated one
    // is copied.
    auto text = [&](const char* t, uint64_t length, bool terminated) {
        a.data = terminated && !DwarfStringPool::IsCygdrivePath(t, length)
                     ? t
                     : m_strings.CopyPath(t, static_cast<size_t>(length));
    };
    switch (a.form) {
        case dw::FORM_addr: {
            const uint32_t n = reader.unit->addressSize;
            if (n >= 4) {
                a.value = c.U32();  // a wider address keeps its first four bytes
                c.Skip(n - 4);
            } else if (n > 0) {
                a.value = c.Unsigned(n);
            }
            break;
        }
        case dw::FORM_block2: block(c.U16()); break;
        case dw::FORM_block4: block(c.U32()); break;
        case dw::FORM_block: block(c.Uleb(kInfoLebLength)); break;
        case dw::FORM_block1: block(c.U8()); break;
        case dw::FORM_data1:
        case dw::FORM_flag: a.value = c.U8(); break;
        case dw::FORM_data2: a.value = c.U16(); break;
        case dw::FORM_data4: a.value = c.U32(); break;
        case dw::FORM_data8: a.value = c.U64(); break;
        case dw::FORM_string: {
            uint64_t length = 0;
            const char* t = c.CString(&length);
            if (t != nullptr) text(t, length, true);
            break;
        }
        case dw::FORM_strp: {
            const uint32_t offset = c.U32();
            if (!c.Ok() || reader.str.data == nullptr || offset >= reader.str.size) break;
            const char* t = reinterpret_cast<const char*>(reader.str.data) + offset;
            const uint64_t left = reader.str.size - offset;
            const void* nul = std::memchr(t, 0, left);
            text(t, nul != nullptr ? static_cast<const char*>(nul) - t : left, nul != nullptr);
            break;
        }
        case dw::FORM_sdata: a.value = static_cast<uint64_t>(c.Sleb(kInfoLebLength)); break;
        case dw::FORM_udata: a.value = c.Uleb(kInfoLebLength); break;
        case dw::FORM_ref_addr: a.value = c.U32(); break;
        case dw::FORM_ref1: a.value = c.U8() + base; break;
        case dw::FORM_ref2: a.value = c.U16() + base; break;
        case dw::FORM_ref4: a.value = c.U32() + (m_rules.ref4UnitRelative ? base : 0); break;
        case dw::FORM_ref8: a.value = c.U64() + base; break;
        case dw::FORM_ref_udata: a.value = c.Uleb(kInfoLebLength) + base; break;
        default: break;  // unknown forms consume nothing and keep 0
    }
    if (!c.Ok()) return false;
    if (c.Offset() == before) {
        if (reader.zeroWidthLeft == 0) return c.Fail(), false;
        --reader.zeroWidthLeft;
    }
    return true;
}
