#pragma once
// The interrupt controller's access to its registers in target memory.  Unlike CoreMemory these
// accesses have no side effects: an unmapped address reads 0 and requests no fault, and a write
// is stored as given, past the write rules the program's stores obey.  The bank map implements it.
#include <cstdint>

class RegisterMemory {
public:
    virtual uint32_t ReadRegister(uint32_t address) = 0;      // word, in the target's byte order
    virtual uint32_t ReadRegisterByte(uint32_t address) = 0;
    virtual void WriteRegister(uint32_t address, uint32_t value) = 0;

protected:
    ~RegisterMemory() = default;
};
