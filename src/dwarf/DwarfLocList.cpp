// .debug_loc: the location lists of kinds 4 and 3, parsed once at load into entries and an index
// of lists by the offset of their first entry.  Entries point into the reader's copy of the
// section, which lives as long as they do.
#include <algorithm>

#include "dwarf/CDwarfReader.h"
#include "dwarf/DwarfCursor.h"

void CDwarfReader::ParseLocSection(const uint8_t* data, uint32_t size) {
    m_locEntries.clear();
    m_locListIndex.clear();
    // .debug_loc is little-endian whatever the file's byte order.
    DwarfCursor cursor(data, size, false);
    bool listStarts = true;
    while (cursor.Has(8)) {
        const uint32_t offset = static_cast<uint32_t>(cursor.Offset());
        DWLOCENTRY entry;
        entry.begin = cursor.U32();
        entry.end = cursor.U32();
        if (!entry.IsTerminator()) {
            // An entry whose length or expression runs past the section is dropped, and ends it.
            if (!cursor.Has(2)) break;
            entry.length = cursor.U16();
            const uint8_t* expression = cursor.Bytes(entry.length);
            if (expression == nullptr) break;
            if (entry.length != 0) entry.expression = expression;
        }
        if (listStarts) m_locListIndex.push_back({offset, static_cast<uint32_t>(m_locEntries.size()), 0});
        m_locEntries.push_back(entry);
        ++m_locListIndex.back().count;
        listStarts = entry.IsTerminator();
    }
}

const DWLOCLIST* CDwarfReader::FindLocList(uint32_t offset) const {
    // Lists are filed in section order, so by ascending offset.
    auto it = std::lower_bound(m_locListIndex.begin(), m_locListIndex.end(), offset,
                               [](const DWLOCLIST& list, uint32_t key) { return list.offset < key; });
    return it != m_locListIndex.end() && it->offset == offset ? &*it : nullptr;
}
