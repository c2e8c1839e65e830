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

    // The host bytes that hold [address, address + length) in the host's byte order, for
    // registers the core reads and writes on every instruction (SysTick's); null when no plain
    // store holds them.  A pointer stays valid while the direct-span generation (DirectSpan.h)
    // keeps its value.
    virtual uint8_t* DirectRegisters(uint32_t address, uint32_t length) {
        (void)address;
        (void)length;
        return nullptr;
    }

protected:
    ~RegisterMemory() = default;
};
