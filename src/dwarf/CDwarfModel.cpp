/*
 * Stores the units read from .debug_info and answers searches by address, offset, name and type
 * reference. PlaceUnit takes ownership of each unit in m_unitStore and files a raw pointer in the
 * address list or the code-less list, updating the name indexes that the link queries read. Type
 * resolution turns an offset into an entry through FindDie, then checks that the entry's unit is
 * visible from the referring one. Units must be placed in section order, because FindDie and the
 * link merges rely on it.
 */
#include "dwarf/CDwarfModel.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

std::string Lower(const char* text) {
    std::string s(text != nullptr ? text : "");
    // tolower is undefined for negative values other than EOF, hence the cast for bytes above
    // 0x7F.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool EqualNoCase(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return false;
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    // The loop stops at the shorter string's end, so "a.c" against "a.cpp" compares the terminator
    // with 'p' and fails.
    return *a == *b;
}

bool EndsWithNoCase(const char* text, size_t length, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return length >= n && EqualNoCase(text + length - n, suffix);
}

}  // namespace

CDwarfModel::CDwarfModel(const DwarfKindRules& rules) : m_rules(rules) { abbrevTables.reserve(100); }

void CDwarfModel::Clear() {
    abbrevTables.clear();
    units.clear();
    dataUnits.clear();
    // This points into m_unitStore, so it must not outlive the units destroyed below.
    lastUnit = nullptr;
    m_abbrevStore.clear();
    m_unitStore.clear();
    m_strings.Clear();
    // An empty list counts as sorted, which lets PlaceUnit use its binary search again.
    m_unitsByLowPc = true;
    m_headerUnits.clear();
    m_dataUnitsByName.clear();
    m_codeUnitNames.clear();
}

const DWABBREV* CDwarfModel::FindAbbrevTable(uint32_t offset) const {
    auto it = abbrevTables.find(offset);
    return it == abbrevTables.end() ? nullptr : it->second;
}

DWCOMPUNIT* CDwarfModel::FindCompUnit(uint32_t address) const {
    if (m_rules.unitSearchCache && lastUnit != nullptr && lastUnit->lowPc <= address &&
        address < lastUnit->highPc)
        return lastUnit;
    // Signed bounds let high reach -1, both for an empty list and when the address lies below the
    // first unit.
    int64_t low = 0, high = int64_t(units.size()) - 1;
    while (low <= high) {
        const int64_t middle = (low + high) / 2;
        DWCOMPUNIT* u = units[size_t(middle)];
        // Each probed unit is remembered, even when the search then fails. This write happens in a
        // const method, so concurrent lookups need outside locking when the cache is on.
        if (m_rules.unitSearchCache) lastUnit = u;
        if (address < u->lowPc) high = middle - 1;
        else if (address < u->highPc) return u;
        else low = middle + 1;
    }
    return nullptr;
}

DWDIE* CDwarfModel::FindDie(uint32_t sectionOffset) const {
    // Finds the first unit starting past the offset and steps back one. With units at 0, 100 and
    // 250, offset 120 lands on 250 and yields the unit at 100; the unitEnd test then rejects
    // offsets beyond that unit's end.
    auto it = std::upper_bound(m_unitStore.begin(), m_unitStore.end(), sectionOffset,
                               [](uint32_t o, const std::unique_ptr<DWCOMPUNIT>& u) {
                                   return o < u->sectionOffset;
                               });
    if (it == m_unitStore.begin()) return nullptr;
    const DWCOMPUNIT* unit = std::prev(it)->get();
    return sectionOffset < unit->unitEnd ? unit->FindDie(sectionOffset) : nullptr;
}

bool CDwarfModel::IsHeaderName(const char* name) {
    if (name == nullptr) return false;
    const size_t n = std::strlen(name);
    return (n > 2 && EndsWithNoCase(name, n, ".h")) ||
           (n > 4 && (EndsWithNoCase(name, n, ".inc") || EndsWithNoCase(name, n, ".hpp")));
}

// The arguments are not interchangeable: the first must be the unit without code, the second the
// one with code, otherwise the answer is false.
bool CDwarfModel::IsLinked(const DWCOMPUNIT* dataUnit, const DWCOMPUNIT* codeUnit) const {
    if (dataUnit == nullptr || codeUnit == nullptr || dataUnit->HasCode() || !codeUnit->HasCode())
        return false;
    return IsHeaderName(dataUnit->name) || EqualNoCase(dataUnit->name, codeUnit->name);
}

bool CDwarfModel::HasCodeUnitNamed(const char* name) const {
    return m_codeUnitNames.count(Lower(name)) != 0;
}

// Whether some code unit has both code-less units linked into it.
bool CDwarfModel::ShareCodeUnit(const DWCOMPUNIT* a, const DWCOMPUNIT* b) const {
    const bool aHeader = IsHeaderName(a->name), bHeader = IsHeaderName(b->name);
    // Headers link into every code unit, so two headers share one as soon as any exists. A header
    // and an ordinary unit need a code unit with the ordinary unit's name.
    if (aHeader && bHeader) return !units.empty();
    if (aHeader) return HasCodeUnitNamed(b->name);
    if (bHeader) return HasCodeUnitNamed(a->name);
    return EqualNoCase(a->name, b->name) && HasCodeUnitNamed(a->name);
}

// Whether an entry owned by owner is found from an entry of unit from: in from's own entries or
// its linked ones; for a code-less unit, also in the code units it is linked into and theirs.
bool CDwarfModel::Visible(const DWCOMPUNIT* from, const DWCOMPUNIT* owner) const {
    if (from == owner) return true;
    if (from->HasCode()) return IsLinked(owner, from);
    if (owner->HasCode()) return IsLinked(from, owner);
    return ShareCodeUnit(from, owner);
}

DWDIE* CDwarfModel::ResolveTypeRef(const DWDIE* entry) const {
    if (entry == nullptr) return nullptr;
    for (const DWATTR& a : entry->Attributes()) {
        if (a.attribute != dw::AT_type) continue;
        DWDIE* target = FindDie(a.Low32());
        // A reference that finds no entry, or one that is not visible, does not end the search;
        // the next DW_AT_type attribute is tried.
        if (target != nullptr && Visible(entry->unit, target->unit)) return target;
    }
    return nullptr;
}

DWDIE* CDwarfModel::ResolveTypeRefAnyUnit(const DWDIE* entry) const {
    if (entry == nullptr) return nullptr;
    if (DWDIE* found = ResolveTypeRef(entry)) return found;
    // Every entry of every unit is reachable now; only which one wins when several DW_AT_type
    // attributes name entries depends on the order: code-less units, then units with code.
    std::vector<DWDIE*> targets;
    for (const DWATTR& a : entry->Attributes())
        if (a.attribute == dw::AT_type) targets.push_back(FindDie(a.Low32()));
    DWDIE* only = nullptr;
    size_t distinct = 0;
    // Compares only with the previous non-null target, so A, B, A counts 3. That is enough, as the
    // count only has to tell one target from several.
    for (DWDIE* t : targets)
        if (t != nullptr && t != only) only = t, ++distinct;
    if (distinct <= 1) return only;
    auto foundIn = [&](const DWCOMPUNIT* u) -> DWDIE* {
        for (DWDIE* t : targets)
            if (t != nullptr && (t->unit == u || IsLinked(t->unit, u))) return t;
        return nullptr;
    };
    // IsLinked is false for a code-less second argument, so this pass matches only targets that
    // the unit itself owns.
    for (const DWCOMPUNIT* u : dataUnits)
        if (DWDIE* t = foundIn(u)) return t;
    for (const DWCOMPUNIT* u : units)
        if (DWDIE* t = foundIn(u)) return t;
    return nullptr;
}

DWDIE* CDwarfModel::FindLinkedDie(const DWCOMPUNIT* codeUnit, uint32_t sectionOffset) const {
    DWDIE* d = FindDie(sectionOffset);
    // An entry owned by codeUnit itself gives null, because IsLinked requires an owner without
    // code.
    return d != nullptr && IsLinked(d->unit, codeUnit) ? d : nullptr;
}

std::vector<DWCOMPUNIT*> CDwarfModel::LinkedDataUnits(const DWCOMPUNIT* codeUnit) const {
    std::vector<DWCOMPUNIT*> linked;
    if (codeUnit == nullptr || !codeUnit->HasCode()) return linked;
    auto named = m_dataUnitsByName.find(Lower(codeUnit->name));
    static const std::vector<DWCOMPUNIT*> kNone;
    const std::vector<DWCOMPUNIT*>& same = named != m_dataUnitsByName.end() ? named->second : kNone;
    linked.reserve(m_headerUnits.size() + same.size());
    // PlaceUnit files a code-less unit in just one of these two lists, each in section order, so
    // the merge yields no duplicates.
    std::merge(m_headerUnits.begin(), m_headerUnits.end(), same.begin(), same.end(),
               std::back_inserter(linked), [](const DWCOMPUNIT* a, const DWCOMPUNIT* b) {
                   return a->sectionOffset < b->sectionOffset;
               });
    return linked;
}

DWDIE* CDwarfModel::FindLinkedVariable(const DWCOMPUNIT* codeUnit, std::string_view name) const {
    if (codeUnit == nullptr || !codeUnit->HasCode()) return nullptr;
    // The last unit linked wins, as when each unit's variables are filed one after another.
    auto named = m_dataUnitsByName.find(Lower(codeUnit->name));
    const std::vector<DWCOMPUNIT*>* same = named != m_dataUnitsByName.end() ? &named->second : nullptr;
    size_t h = m_headerUnits.size(), s = same != nullptr ? same->size() : 0;
    // Merges the two lists from their ends, h and s counting what is left of each. Headers at 10
    // and 300 with a same-named unit at 200 are tried as 300, 200, 10, stopping at the first that
    // has the variable.
    while (h > 0 || s > 0) {
        const DWCOMPUNIT* u;
        if (s == 0 || (h > 0 && m_headerUnits[h - 1]->sectionOffset > (*same)[s - 1]->sectionOffset))
            u = m_headerUnits[--h];
        else
            u = (*same)[--s];
        if (DWDIE* v = u->FindVariable(name)) return v;
    }
    return nullptr;
}

void CDwarfModel::PlaceUnit(std::unique_ptr<DWCOMPUNIT> unit) {
    DWCOMPUNIT* u = unit.get();
    m_unitStore.push_back(std::move(unit));
    if (!u->HasCode()) {
        dataUnits.push_back(u);
        if (IsHeaderName(u->name)) m_headerUnits.push_back(u);
        else m_dataUnitsByName[Lower(u->name)].push_back(u);
        return;
    }
    // Counted by lower-case name so that ShareCodeUnit can test for a matching code unit without
    // scanning the list.
    ++m_codeUnitNames[Lower(u->name)];
    // Before the first unit that starts at or after this one's end.  While the list is ordered by
    // lowPc that place is found by a binary search; the linear scan is the same rule otherwise.
    auto startsAfter = [u](const DWCOMPUNIT* other) { return u->highPc <= other->lowPc; };
    // With units at [0x100, 0x200) and [0x400, 0x500), a new [0x200, 0x300) goes before 0x400, the
    // first lowPc not below 0x300. partition_point needs the test to change only once along the
    // list, which sorted lowPc values guarantee.
    auto place = m_unitsByLowPc
                     ? std::partition_point(units.begin(), units.end(),
                                            [&](const DWCOMPUNIT* o) { return !startsAfter(o); })
                     : std::find_if(units.begin(), units.end(), startsAfter);
    // insert may reallocate the vector, so the iterator it returns replaces the old one.
    place = units.insert(place, u);
    // Overlap can break the order: [0x200, 0x350) is placed after [0x300, 0x400), because 0x300 is
    // below its end. Checking the two neighbours is enough while the list was sorted before; once
    // cleared, the flag stays false until Clear.
    if ((place != units.begin() && (*std::prev(place))->lowPc > u->lowPc) ||
        (std::next(place) != units.end() && u->lowPc > (*std::next(place))->lowPc))
        m_unitsByLowPc = false;
}
