#pragma once
// The records of location expressions: one entry of a .debug_loc list, the expression machine's
// work stack, and the location record that a variable item hands to the host.
#include <cstdint>
#include <vector>

#include "session/HostRecords.h"

struct DWDIE;

// One entry of a .debug_loc list.  begin and end are offsets from the unit's low pc; the
// expression points into the reader's copy of .debug_loc (null for a terminator and for an empty
// expression), which lives as long as the entry.
struct DWLOCENTRY {
    uint32_t begin = 0;
    uint32_t end = 0;
    const uint8_t* expression = nullptr;
    uint32_t length = 0;  // the entry's 16-bit expression length

    bool IsTerminator() const { return begin == 0 && end == 0; }
};

// One list of .debug_loc: the section offset of its first entry and its entries in the reader's
// entry vector (terminator included), which follow each other in section order.
struct DWLOCLIST {
    uint32_t offset;
    uint32_t first;
    uint32_t count;
};

// The expression machine's work stack of 64-bit values.  The caller owns it; the machine pushes
// onto it and leaves its results there.  Copies are cheap, as the item builder hands one to each
// child.  Popping an empty stack does nothing.
class DWLOCSTACK {
public:
    bool Empty() const { return m_values.empty(); }
    size_t Size() const { return m_values.size(); }
    uint64_t Top() const { return m_values.empty() ? 0 : m_values.back(); }
    void Push(uint64_t value) { m_values.push_back(value); }
    void Pop() {
        if (!m_values.empty()) m_values.pop_back();
    }
    void Clear() { m_values.clear(); }
    // Bottom first.
    const std::vector<uint64_t>& Values() const { return m_values; }

private:
    std::vector<uint64_t> m_values;
};

// Where a variable's value lives (24 bytes on i386; the host keeps it through the item and hands
// it back to SetValue unchanged).
struct DWVARLOCATION {
    uint64_t address;        // 0: memory address, or the register number when isRegister is set
    uint8_t isRegister;      // 8
    uint8_t pad9[3];         // 9
    DWDIE* die;              // 12: the entry whose DW_AT_type describes the value
    uint8_t valid;           // 16: set by EvaluateLocation
    uint8_t hasStructParam;  // 17
    uint8_t pad18[6];        // 18
};
TAVRIK_CHECK_OFFSET(DWVARLOCATION, address, 0);
TAVRIK_CHECK_OFFSET(DWVARLOCATION, isRegister, 8);
TAVRIK_CHECK_OFFSET(DWVARLOCATION, pad9, 9);
TAVRIK_CHECK_OFFSET(DWVARLOCATION, die, 12);
TAVRIK_CHECK_OFFSET(DWVARLOCATION, valid, 16);
TAVRIK_CHECK_OFFSET(DWVARLOCATION, hasStructParam, 17);
TAVRIK_CHECK_OFFSET(DWVARLOCATION, pad18, 18);
TAVRIK_CHECK_SIZE(DWVARLOCATION, 24);
