/*
 * Every read and write width funnels into one private Read or Write, which has Inside check the
 * whole span before bytes_ is touched. An access that straddles either end is therefore refused
 * whole and counted once. Alignment is not checked.
 */
#pragma once
// A flat little-endian RAM behind the core's memory interface, for core tests.  Accesses outside
// it read 0 and are counted, as an unmapped access would be.
#include <cstdint>
#include <vector>

#include "core/CoreMemory.h"

class MemoryDouble final : public CoreMemory {
public:
    MemoryDouble(uint32_t base, uint32_t size) : base_(base), bytes_(size, 0) {}

    uint32_t ReadWord(uint32_t a) override { return Read(a, 4); }
    uint32_t ReadHalfword(uint32_t a) override { return Read(a, 2); }
    uint32_t ReadByte(uint32_t a) override { return Read(a, 1); }
    void WriteWord(uint32_t a, uint32_t v) override { Write(a, v, 4); }
    void WriteHalfword(uint32_t a, uint32_t v) override { Write(a, v, 2); }
    void WriteByte(uint32_t a, uint32_t v) override { Write(a, v, 1); }

    unsigned unmappedAccesses = 0;

private:
    // The sum is done in 64 bits so it cannot wrap near the top of the address space. With base
    // 0x20000000 and size 0x100, a word at 0x200000FC gives 0xFC + 4 = 0x100 and fits; at
    // 0x200000FD it does not.
    bool Inside(uint32_t a, uint32_t n) const {
        return a >= base_ && uint64_t(a) - base_ + n <= bytes_.size();
    }
    uint32_t Read(uint32_t a, uint32_t n) {
        if (!Inside(a, n)) {
            ++unmappedAccesses;
            return 0;
        }
        uint32_t v = 0;
        for (uint32_t i = 0; i < n; ++i) v |= uint32_t(bytes_[a - base_ + i]) << (8 * i);
        return v;
    }
    void Write(uint32_t a, uint32_t v, uint32_t n) {
        if (!Inside(a, n)) {
            ++unmappedAccesses;
            return;
        }
        // Higher bits of v are dropped: a halfword write of 0x12345 stores 0x45, then 0x23.
        for (uint32_t i = 0; i < n; ++i) bytes_[a - base_ + i] = uint8_t(v >> (8 * i));
    }

    uint32_t base_;
    std::vector<uint8_t> bytes_;
};
