#pragma once
// The line table of a reader: every unit's line-number program of .debug_line run once at load
// time into one map from code address to source line, the line queries, and the publishing of
// the lines that carry code to the host.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "dwarf/DwarfKindRules.h"
#include "session/HostRecords.h"

struct DWCOMPUNIT;

struct DwarfLineRow {
    uint32_t address;
    uint32_t line;  // the line register's value, which may have gone below 1
};

class CDwarfLineTable {
public:
    explicit CDwarfLineTable(const DwarfKindRules& rules);

    // Runs every unit's program; bigEndian reads the fixed-size numbers in the file's byte order.
    void ParseLineSection(const uint8_t* data, uint32_t size, bool bigEndian);

    // The line stored for exactly that address, or 0.
    uint32_t GetLine(uint32_t address) const;
    // The line of the address or of the nearest address at most 58 bytes below it in steps of 2
    // (30 probes), or 0.
    uint32_t GetNearestLine(uint32_t address) const;
    // The first line of the span that the address ends (filled by PublishLines), or 0.
    uint32_t GetLineRange(uint32_t address) const;
    // Walks every unit's even addresses that have a line, reports each change of line to the host
    // (sink may be null) and fills the line-start map.  Units that overlap end the walk once it has
    // visited the rows a few dozen times over.
    void PublishLines(const std::vector<DWCOMPUNIT*>& units, PFN_HOSTSOURCELINES sink);
    // The first address a with from <= a < limit for which GetNearestLine(a) is nonzero; limit
    // when there is none.
    uint32_t FirstLineAddress(uint32_t from, uint32_t limit) const;

    bool Find(uint32_t address, uint32_t* line) const;
    // The address-to-line map in ascending address order.
    const std::vector<DwarfLineRow>& Rows() const { return m_rows; }
    size_t LineStartCount() const { return m_lineStarts.size(); }
    void Clear();

private:
    struct Builder;
    uint64_t RunUnit(const uint8_t* data, uint32_t size, bool bigEndian, uint64_t start, Builder& out);

    const DwarfKindRules& m_rules;
    std::vector<DwarfLineRow> m_rows;                     // lineMap, sorted by address
    std::unordered_map<uint32_t, uint32_t> m_lineStarts;  // lineStartMap
};
