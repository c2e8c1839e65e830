#pragma once
// Decoded instructions by address, so that a loop decodes each of its instructions once.  An
// entry is used only when the instruction bits just fetched equal the bits it was decoded from,
// so a program, download or debugger writing over code can never make it stale.  Inside an IT
// block the record carries the block's condition: such an entry is used only with the IT state
// it was decoded in.
#include <cstdint>

#include "core/DecodedInstr.h"

class DecodeCache {
public:
    // What the step needs to know before it touches the record: small, four to a cache line.
    struct Tag {
        uint32_t address;  // the tag; odd (never a PC) when empty
        uint32_t bits;     // the instruction bits it was decoded from
        uint32_t mask;     // 0xFFFF for a 16-bit instruction, else all ones
        uint32_t info;     // kInfo* below; bits 15:8 the IT state it was decoded in, 23:16 its kind
    };
    static constexpr uint32_t kInfoCarryDependent = 1;  // the immediate's carry-out is C at execution
    static constexpr uint32_t kInfoSetsFlags = 2;       // the step writes N Z C V after the handler
    static constexpr uint32_t kInfoCall = 4;            // BL or BLX
    static constexpr uint32_t kInfoItShift = 8;
    static constexpr uint32_t kInfoItMask = 0xFFu << kInfoItShift;
    static constexpr uint32_t kInfoKindShift = 16;  // bits 23:16: the step's own path for it, 0 none

    // Direct-mapped by halfword address: 16 KiB of code before two addresses share a slot.
    static constexpr uint32_t kEntries = 8192;

    DecodeCache() { Clear(); }

    static uint32_t Index(uint32_t address) { return (address >> 1) & (kEntries - 1); }
    Tag& TagAt(uint32_t index) { return tags_[index]; }
    DECODEDINSTR& RecordAt(uint32_t index) { return records_[index]; }
    void Clear();

private:
    // Inline (one load less on every lookup); each record on a cache line of its own.
    alignas(64) DECODEDINSTR records_[kEntries];
    Tag tags_[kEntries];
};
