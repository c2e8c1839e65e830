#include "dwarf/CDwarfLineTable.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "dwarf/DwarfCursor.h"
#include "dwarf/DwarfRecords.h"

namespace {

constexpr uint64_t kLineLebLength = 8;
constexpr uint32_t kNearestLineProbes = 30;
// Row visits of PublishLines per row, beyond which only overlapping units lead.
constexpr uint64_t kPublishVisitsPerRow = 32;

enum : uint8_t {
    LNS_copy = 1, LNS_advance_pc, LNS_advance_line, LNS_set_file, LNS_set_column, LNS_negate_stmt,
    LNS_set_basic_block, LNS_const_add_pc, LNS_fixed_advance_pc,
};
enum : uint8_t { LNE_end_sequence = 1, LNE_set_address, LNE_define_file };

bool RowBefore(const DwarfLineRow& row, uint32_t address) { return row.address < address; }

}  // namespace

// Rows as the programs write them, in order: a plain row replaces what an address had, an
// end-of-sequence row is kept only where the address had nothing.  Sorting them (stably) by address
// and replaying each address's rows gives the map the writes in program order would leave.
struct CDwarfLineTable::Builder {
    struct Write {
        uint32_t address;
        uint32_t line;
        bool ifAbsent;
    };
    std::vector<Write> writes;
    void Set(uint32_t address, uint32_t line) { writes.push_back({address, line, false}); }
    void SetIfAbsent(uint32_t address, uint32_t line) { writes.push_back({address, line, true}); }
};

CDwarfLineTable::CDwarfLineTable(const DwarfKindRules& rules) : m_rules(rules) { m_lineStarts.reserve(100); }

void CDwarfLineTable::Clear() {
    m_rows.clear();
    m_lineStarts.clear();
}

void CDwarfLineTable::ParseLineSection(const uint8_t* data, uint32_t size, bool bigEndian) {
    if (data == nullptr || size == 0) return;
    Builder out;
    for (const DwarfLineRow& row : m_rows) out.Set(row.address, row.line);
    // Units start below data + size - 4, so a section of 4 bytes or fewer holds none.
    const uint64_t unitLimit = size > 4 ? size - 4 : 0;
    uint64_t pos = 0;
    while (pos < unitLimit) {
        if (m_rules.lineSkipsZeroBytes) {
            while (pos < uint64_t(size) - 1 && data[pos] == 0) ++pos;
            if (pos >= uint64_t(size) - 1) break;
        }
        pos = RunUnit(data, size, bigEndian, pos, out);
    }

    std::stable_sort(out.writes.begin(), out.writes.end(),
                     [](const Builder::Write& a, const Builder::Write& b) { return a.address < b.address; });
    m_rows.clear();
    for (size_t i = 0; i < out.writes.size();) {
        const uint32_t address = out.writes[i].address;
        bool set = false;
        uint32_t line = 0;
        for (; i < out.writes.size() && out.writes[i].address == address; ++i) {
            if (!out.writes[i].ifAbsent || !set) line = out.writes[i].line;
            set = true;
        }
        m_rows.push_back({address, line});
    }
    m_rows.shrink_to_fit();
}

// One unit from start; returns where the next unit is looked for.
uint64_t CDwarfLineTable::RunUnit(const uint8_t* data, uint32_t size, bool bigEndian, uint64_t start,
                                  Builder& out) {
    DwarfCursor c(data, size, bigEndian);
    c.Seek(start);
    const uint32_t unitLength = c.U32();
    const uint64_t unitEnd = start + 4 + uint64_t(unitLength);
    c.U16();  // version, not checked
    c.U32();  // header_length, not used: the program starts after the two tables
    const uint8_t minInstLength = c.U8();
    const uint8_t defaultIsStmt = c.U8();
    const int8_t lineBase = static_cast<int8_t>(c.U8());
    const uint8_t lineRange = c.U8();
    const uint8_t opcodeBase = c.U8();
    uint8_t operandCounts[256] = {};
    for (uint32_t op = 1; op < opcodeBase; ++op) operandCounts[op] = c.U8();
    for (;;) {  // include directories, ended by an empty name
        uint64_t length = 0;
        if (c.CString(&length) == nullptr || length == 0) break;
    }
    uint64_t tableEnd = 0;
    while (c.Ok()) {  // file names, ended by a 0 byte
        if (c.Peek() == 0) {
            tableEnd = c.Offset();
            c.Skip(1);
            break;
        }
        c.CString();
        c.Uleb(kLineLebLength);
        c.Uleb(kLineLebLength);
        c.Uleb(kLineLebLength);
    }
    if (!c.Ok()) return unitEnd;

    if (m_rules.lineSkipsEmptyUnits && tableEnd + 4 <= size && data[tableEnd] == 0 &&
        data[tableEnd + 1] == 0 && data[tableEnd + 2] == 0 && data[tableEnd + 3] == 0)
        return tableEnd + 4;

    // The program never reads past its own unit (nor the section).
    DwarfCursor p(data, std::min<uint64_t>(unitEnd, size), bigEndian);
    p.Seek(c.Offset());
    uint32_t address = 0, column = 0;
    int32_t line = 1;
    bool isStmt = defaultIsStmt != 0, basicBlock = false;
    auto reset = [&] {
        address = 0;
        line = 1;
        column = 0;
        isStmt = defaultIsStmt != 0;
        basicBlock = false;
    };
    auto addLine = [&](int64_t delta) { line = static_cast<int32_t>(static_cast<uint32_t>(line) + uint32_t(delta)); };
    // Column, is_stmt and basic_block are kept as the program sets them and never read.
    (void)column;
    (void)isStmt;
    (void)basicBlock;
    const int64_t sectionSize = size;
    for (;;) {
        const int64_t at = static_cast<int64_t>(p.Offset());
        switch (m_rules.lineGuard) {
            case LineOpcodeGuard::SectionEnd: if (at >= sectionSize) return unitEnd; break;
            case LineOpcodeGuard::TwoBeforeEnd: if (at >= sectionSize - 2) return unitEnd; break;
            case LineOpcodeGuard::ByteAfterBeyond4: if (at + 1 > sectionSize - 4) return unitEnd; break;
        }
        if (p.AtEnd()) return unitEnd;
        const uint8_t op = p.U8();
        if (op == 0) {
            const uint64_t length = p.Uleb(kLineLebLength);
            const uint64_t opStart = p.Offset();
            const uint8_t sub = p.U8();
            if (!p.Ok()) return unitEnd;
            switch (sub) {
                case LNE_end_sequence:
                    out.SetIfAbsent(address, static_cast<uint32_t>(line));
                    if (p.Offset() >= unitEnd) return unitEnd;
                    reset();
                    break;
                case LNE_set_address:
                    address = p.U32();
                    if (length > 5) p.Seek(opStart + length);  // a wider address keeps its low word
                    break;
                case LNE_define_file:
                    p.CString();
                    p.Uleb(kLineLebLength);
                    p.Uleb(kLineLebLength);
                    p.Uleb(kLineLebLength);
                    if (p.Ok() && opStart + length > p.Offset()) p.Seek(opStart + length);
                    break;
                default:
                    if (length > 1) p.Skip(length - 1);
                    break;
            }
        } else if (op >= opcodeBase) {
            const uint32_t adjusted = op - opcodeBase;
            if (lineRange != 0) {
                address += (adjusted / lineRange) * minInstLength;
                addLine(lineBase + int64_t(adjusted % lineRange));
            } else {
                address += 4;
                addLine(1);
            }
            out.Set(address, static_cast<uint32_t>(line));
        } else if (op <= m_rules.lineLastStandardOpcode && (op <= LNS_fixed_advance_pc)) {
            switch (op) {
                case LNS_copy:
                    out.Set(address, static_cast<uint32_t>(line));
                    basicBlock = false;
                    break;
                case LNS_advance_pc: address += static_cast<uint32_t>(p.Uleb(kLineLebLength)) * minInstLength; break;
                case LNS_advance_line: addLine(p.Sleb(kLineLebLength)); break;
                case LNS_set_file: p.Uleb(kLineLebLength); break;
                case LNS_set_column: column = static_cast<uint32_t>(p.Uleb(kLineLebLength)); break;
                case LNS_negate_stmt: isStmt = !isStmt; break;
                case LNS_set_basic_block: basicBlock = true; break;
                case LNS_const_add_pc:
                    address += lineRange != 0 ? ((255u - opcodeBase) / lineRange) * minInstLength : 4;
                    break;
                case LNS_fixed_advance_pc: address += p.U16(); break;
            }
        } else if (op <= m_rules.lineLastStandardOpcode) {
            if (op == 12) p.Uleb(kLineLebLength);  // 10 and 11 take no operand
        } else {
            for (uint32_t i = 0; i < operandCounts[op]; ++i) p.Uleb(kLineLebLength);
        }
        if (!p.Ok()) return unitEnd;
    }
}

bool CDwarfLineTable::Find(uint32_t address, uint32_t* line) const {
    auto it = std::lower_bound(m_rows.begin(), m_rows.end(), address, RowBefore);
    if (it == m_rows.end() || it->address != address) return false;
    if (line != nullptr) *line = it->line;
    return true;
}

uint32_t CDwarfLineTable::GetLine(uint32_t address) const {
    uint32_t line = 0;
    return Find(address, &line) ? line : 0;
}

uint32_t CDwarfLineTable::GetNearestLine(uint32_t address) const {
    constexpr uint32_t kWindow = 2 * (kNearestLineProbes - 1);
    if (address < kWindow && (address & 1u) != 0) {
        // Probes of an odd address near 0 go on below it from the top of the address space.
        uint32_t line = 0;
        for (uint32_t probe = 0; probe < kNearestLineProbes; ++probe, address -= 2)
            if (Find(address, &line)) return line;
        return 0;
    }
    // The probes address, address - 2, ... down to address - 58 (or 0): the nearest row below
    // at an even distance answers.
    const uint32_t lowest = address >= kWindow ? address - kWindow : 0;
    auto it = std::upper_bound(m_rows.begin(), m_rows.end(), address,
                               [](uint32_t a, const DwarfLineRow& row) { return a < row.address; });
    while (it != m_rows.begin()) {
        --it;
        if (it->address < lowest) break;
        if (((address - it->address) & 1u) == 0) return it->line;
    }
    return 0;
}

uint32_t CDwarfLineTable::GetLineRange(uint32_t address) const {
    auto it = m_lineStarts.find(address);
    return it == m_lineStarts.end() ? 0 : it->second;
}

uint32_t CDwarfLineTable::FirstLineAddress(uint32_t from, uint32_t limit) const {
    constexpr uint32_t kWindow = 2 * (kNearestLineProbes - 1);
    uint32_t a = from;
    while (a < limit) {
        if (GetNearestLine(a) != 0) return a;
        // With no row at all in [a - 58, a] nothing changes before the next row's address.
        if (a >= kWindow) {
            auto it = std::lower_bound(m_rows.begin(), m_rows.end(), a - kWindow, RowBefore);
            if (it == m_rows.end() || it->address > a) {
                if (it == m_rows.end() || it->address >= limit) return limit;
                a = it->address;
                continue;
            }
        }
        ++a;
    }
    return limit;
}

void CDwarfLineTable::PublishLines(const std::vector<DWCOMPUNIT*>& units, PFN_HOSTSOURCELINES sink) {
    struct LineSourceRecord {
        uint32_t address;
        uint32_t line;
    };
    std::map<std::string_view, LineSourceRecord> records;  // per unit name, by its text
    // Units of a sound file do not overlap, so the walk meets each row about once (a row where one
    // unit ends and the next begins twice).  Units that all cover the same rows would make it
    // quadratic in time and in host calls; the walk stops after a number of row visits that only
    // such units reach.
    uint64_t visitsLeft = kPublishVisitsPerRow * m_rows.size() + 2 * uint64_t(units.size()) + 4096;
    for (const DWCOMPUNIT* unit : units) {
        if (unit->name == nullptr || unit->lowPc > unit->highPc) continue;
        // The rows of [lowPc, highPc] at even distances from lowPc, in address order: the addresses
        // a walk in steps of 2 would find.
        auto it = std::lower_bound(m_rows.begin(), m_rows.end(), unit->lowPc, RowBefore);
        for (; it != m_rows.end() && it->address <= unit->highPc; ++it) {
            if (visitsLeft-- == 0) return;
            if (((it->address - unit->lowPc) & 1u) != 0) continue;
            const uint32_t line = it->line;
            if (m_rules.publishSkipsNegativeLines && static_cast<int32_t>(line) < 0) continue;
            auto found = records.find(unit->name);
            if (found == records.end()) {
                if (sink != nullptr) sink(unit->name, line, it->address);
                records.emplace(unit->name, LineSourceRecord{it->address, line});
                m_lineStarts[it->address] = 1;
            } else if (found->second.line != line) {
                if (sink != nullptr) sink(unit->name, line, it->address);
                m_lineStarts[it->address] = found->second.line + 1;
                found->second = {it->address, line};
            } else {
                m_lineStarts[it->address] = line + m_rules.repeatedLineStartBias;
            }
        }
    }
}
