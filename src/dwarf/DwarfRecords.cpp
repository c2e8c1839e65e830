/*
 * Answers the lookups of the DWARF model: abbreviations by code, attributes and children of an
 * entry, and the entries, variables and functions of a unit. Loading comes first: IndexMembers
 * prepares what FindMember consults, and RegisterCompUnitDie files what FindCompUnitFunction and
 * FindVariable search. Results point into the model's own storage and are not copies.
 * FindCompUnitFunction also remembers a pointer into the functions vector, so that vector must not
 * grow once lookups have begun.
 */
#include "dwarf/DwarfRecords.h"

#include <algorithm>
#include <cstring>

const DWABBREV* DWABBREV::FindMember(uint32_t memberCode) const {
    // An indexed table has at least one dense slot, so two empty containers mean a short or
    // unindexed table, searched member by member. A null dense slot means that no member has the
    // code.
    if (!m_byCode.empty() || !m_sparseByCode.empty()) {
        if (memberCode < m_byCode.size()) return m_byCode[memberCode];
        auto it = m_sparseByCode.find(memberCode);
        return it == m_sparseByCode.end() ? nullptr : it->second;
    }
    for (const DWABBREV* m : members)
        if (m->code == memberCode) return m;
    return nullptr;
}

void DWABBREV::IndexMembers() {
    // Clearing first makes a repeated call start afresh and leaves a short table on the linear
    // path.
    m_byCode.clear();
    m_sparseByCode.clear();
    if (members.size() < 8) return;  // a short table is searched directly
    // Codes are normally 1..n; a dense table covers them, anything far beyond goes to the map.
    const uint64_t denseLimit = 4 * uint64_t(members.size()) + 64;
    // With 10 members the limit is 4 * 10 + 64 = 104. Codes 1 to 9 and 500 then give a highest of
    // 9 and 10 slots, while 500 goes to the map.
    uint32_t highest = 0;
    for (const DWABBREV* m : members)
        if (m->code < denseLimit) highest = std::max(highest, m->code);
    m_byCode.assign(size_t(highest) + 1, nullptr);
    for (const DWABBREV* m : members) {
        if (m->code < m_byCode.size()) {
            if (m_byCode[m->code] == nullptr) m_byCode[m->code] = m;  // the first one counts
        } else {
            // emplace keeps an existing entry, so the first member counts here too.
            m_sparseByCode.emplace(m->code, m);
        }
    }
}

const DWATTR* DWDIE::FindAttribute(uint32_t attribute) const {
    for (const DWATTR& a : Attributes())
        if (a.attribute == attribute) return &a;
    return nullptr;
}

const DWATTR* DWDIE::FindLastAttribute(uint32_t attribute) const {
    const DwarfAttrRange range = Attributes();
    // Testing before decrementing lets the unsigned index reach 0 without wrapping, and handles an
    // entry without attributes.
    for (size_t i = range.size(); i-- > 0;)
        if (range[i].attribute == attribute) return &range[i];
    return nullptr;
}

// Either pointer may be null. A missing attribute is written as 0, so the outputs mean something
// only when the result is true.
bool DWDIE::AddressRange(uint32_t* low, uint32_t* high) const {
    const DWATTR* lowAttr = FindLastAttribute(dw::AT_low_pc);
    const DWATTR* highAttr = FindLastAttribute(dw::AT_high_pc);
    if (low != nullptr) *low = lowAttr != nullptr ? lowAttr->Low32() : 0;
    if (high != nullptr) *high = highAttr != nullptr ? highAttr->Low32() : 0;
    return lowAttr != nullptr && highAttr != nullptr;
}

DWDIE* DWDIE::FindChild(std::string_view childName) const {
    // Once the index exists its answer is final, a miss included. The scan below runs backwards so
    // that the later of two equal names is found.
    if (childrenByName) {
        auto it = childrenByName->find(childName);
        return it == childrenByName->end() ? nullptr : it->second;
    }
    const DwarfDieRange children = Children();
    for (size_t i = children.size(); i-- > 0;)
        if (children[i]->name != nullptr && childName == children[i]->name) return children[i];
    return nullptr;
}

// The first text given stays; later calls have no effect. Only the pointer is stored.
void DWCOMPUNIT::SetCompUnitName(const char* text) {
    if (name == nullptr) name = text;  // the text already lives in the model's string pool
}

void DWCOMPUNIT::RegisterCompUnitDie(DWDIE* entry) {
    if (entry->tag == dw::TAG_subprogram) {
        // Scanned from the last attribute to the first, as the producer's last word counts.
        DWFUNCRANGE range{0, 0, entry};
        bool haveLow = false, haveHigh = false;
        const DwarfAttrRange attrs = entry->Attributes();
        for (size_t i = attrs.size(); i-- > 0 && !(haveLow && haveHigh);) {
            if (!haveLow && attrs[i].attribute == dw::AT_low_pc) {
                range.lowPc = attrs[i].Low32();
                haveLow = true;
            } else if (!haveHigh && attrs[i].attribute == dw::AT_high_pc) {
                range.highPc = attrs[i].Low32();
                haveHigh = true;
            }
        }
        // A subprogram without address attributes is filed as [0, 0), a range that holds no
        // address.
        functions.push_back(range);
    } else if (entry->tag == dw::TAG_variable && entry->name != nullptr) {
        variablesByName[entry->name] = entry;
    }
}

DWDIE* DWCOMPUNIT::FindDie(uint32_t offsetInSection) const {
    // Rejected before the subtraction, which would wrap. In a unit at 0x200, section offset 0x22b
    // becomes unit offset 0x2b.
    if (offsetInSection < sectionOffset) return nullptr;
    const uint32_t offsetInUnit = offsetInSection - sectionOffset;
    // Relies on dies being in ascending offset order. An offset inside an entry lands on the
    // following one, which the equality test then turns away.
    auto it = std::lower_bound(dies.begin(), dies.end(), offsetInUnit,
                               [](const DWDIE& d, uint32_t o) { return d.offset < o; });
    if (it == dies.end() || it->offset != offsetInUnit) return nullptr;
    return const_cast<DWDIE*>(&*it);
}

DWDIE* DWCOMPUNIT::FindVariable(std::string_view variableName) const {
    auto it = variablesByName.find(variableName);
    return it == variablesByName.end() ? nullptr : it->second;
}

DWDIE* DWCOMPUNIT::FindCompUnitFunction(uint32_t address) const {
    // Repeated queries within one function skip the search.
    if (lastFunction != nullptr && lastFunction->lowPc <= address && address < lastFunction->highPc)
        return lastFunction->die;
    // Binary search; functions are in the producer's (ascending) order, which is not checked.
    int64_t low = 0, high = int64_t(functions.size()) - 1;
    while (low <= high) {
        const int64_t middle = (low + high) / 2;
        const DWFUNCRANGE& f = functions[size_t(middle)];
        // Remembered on a miss as well; the range test at the top decides whether it serves the
        // next address.
        lastFunction = &f;
        if (address < f.lowPc) high = middle - 1;
        else if (address < f.highPc) return f.die;
        else low = middle + 1;
    }
    return nullptr;
}
