// Reading .debug_abbrev into the model's abbreviation tables.
#include "dwarf/CDwarfModel.h"
#include "dwarf/DwarfCursor.h"

namespace {
constexpr uint64_t kSpecLebLength = 8;
}

// For the bytes 01 11 01 03 08 00 00 00, the entry has code 1, tag 0x11, children, and the pair
// 3/8; the next two zeros end its pairs, and the last zero reaches the outer loop as the end of
// the table.
void CDwarfModel::ParseAbbrevSection(const uint8_t* data, uint32_t size) {
    DwarfCursor c(data, size);
    DWABBREV* head = nullptr;
    bool newTable = true;  // kinds whose tables start after each 0 byte
    std::vector<DWABBREV*> heads;
    while (!c.AtEnd()) {
        if (c.Peek() == 0) {
            c.Skip(1);
            if (m_rules.abbrevTableAfterZeroByte) newTable = true;
            continue;
        }
        // Pointers to stored entries are kept in several places, so the store must not move its
        // elements as it grows.
        DWABBREV& e = m_abbrevStore.emplace_back();
        e.offset = static_cast<uint32_t>(c.Offset());
        e.code = static_cast<uint32_t>(c.Uleb(c.Remaining()));
        e.tag = static_cast<uint32_t>(c.Uleb(c.Remaining()));
        e.hasChildren = c.U8();

        // Under the other rule, codes 1, 2, 3, 1, 2 make two tables, the second starting at the
        // repeated 1.
        const bool startsTable = m_rules.abbrevTableAfterZeroByte ? newTable : e.code == 1;
        if (startsTable) {
            head = &e;
            heads.push_back(head);
            newTable = false;
        }
        if (head != nullptr) head->members.push_back(&e);

        while (!c.AtEnd()) {
            const uint64_t attribute = c.Uleb(kSpecLebLength);
            const uint64_t form = c.Uleb(kSpecLebLength);
            if (!c.Ok() || (attribute == 0 && form == 0)) break;
            e.attrSpecs.push_back({static_cast<uint32_t>(attribute), static_cast<uint32_t>(form)});
        }
        abbrevTables[e.offset] = &e;
    }
    // Indexing waits until each head has all its members.
    for (DWABBREV* h : heads) h->IndexMembers();
}
