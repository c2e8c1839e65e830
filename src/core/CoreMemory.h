#pragma once
// The core's view of the target's memory.  The simulator's bank map implements it; tests use an
// in-memory double.  An unmapped access reads as 0 and requests its fault inside the implementation.
#include <cstdint>

#include "core/DirectSpan.h"

class CoreMemory {
public:
    virtual uint32_t ReadWord(uint32_t address) = 0;
    virtual uint32_t ReadHalfword(uint32_t address) = 0;
    virtual uint32_t ReadByte(uint32_t address) = 0;
    virtual void WriteWord(uint32_t address, uint32_t value) = 0;
    virtual void WriteHalfword(uint32_t address, uint32_t value) = 0;
    virtual void WriteByte(uint32_t address, uint32_t value) = 0;
    // The span of plain memory holding address (its generation set), or an empty span where
    // accesses follow rules of their own.  The default offers none.
    virtual DirectSpan FindDirectSpan(uint32_t address) {
        (void)address;
        return {};
    }
    // Whether memory serves the address (asking requests no fault).  The default serves all.
    virtual bool IsMapped(uint32_t address) {
        (void)address;
        return true;
    }
    // 1 little-endian, 0 big-endian: how the bytes of a word are ordered in memory.
    virtual uint32_t GetLittleEndian() const { return 1; }

protected:
    ~CoreMemory() = default;
};
