#pragma once
// Decoded instructions by address, so that a loop decodes each of its instructions once.  An
// entry is used only when the instruction bits just fetched equal the bits it was decoded from,
// so a program, download or debugger writing over code can never make it stale.  Only
// instructions outside IT blocks are kept (inside a block the record carries the block's
// condition).
#include <cstdint>

#include "core/DecodedInstr.h"

class DecodeCache {
public:
    struct Entry {
        DECODEDINSTR d;           // d.address is the tag; odd (never a PC) when empty
        uint32_t bits;            // the instruction bits it was decoded from
        uint32_t bitsMask;        // 0xFFFF for a 16-bit instruction, else all ones
        uint32_t carryDependent;  // the immediate's carry-out is the carry flag at execution
        uint32_t reserved;
    };

    // Direct-mapped by halfword address: 16 KiB of code before two addresses share a slot.
    static constexpr uint32_t kEntries = 8192;

    DecodeCache() { Clear(); }

    Entry& Slot(uint32_t address) { return entries_[(address >> 1) & (kEntries - 1)]; }
    void Clear();

private:
    Entry entries_[kEntries];  // inline: one load less on every lookup
};
