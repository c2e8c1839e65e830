#pragma once
// The core's view of the target's memory.  The simulator's bank map implements it; tests use an
// in-memory double.  An unmapped access reads as 0 and requests its fault inside the implementation.
#include <cstdint>

class CoreMemory {
public:
    virtual uint32_t ReadWord(uint32_t address) = 0;
    virtual uint32_t ReadHalfword(uint32_t address) = 0;
    virtual uint32_t ReadByte(uint32_t address) = 0;
    virtual void WriteWord(uint32_t address, uint32_t value) = 0;
    virtual void WriteHalfword(uint32_t address, uint32_t value) = 0;
    virtual void WriteByte(uint32_t address, uint32_t value) = 0;

protected:
    ~CoreMemory() = default;
};
