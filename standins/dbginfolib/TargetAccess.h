/*
 * Gives the library access to the target's memory and registers through a table of driver
 * callbacks. An access returns false while no table is attached, when its callback is null or when
 * the callback reports failure. Assemble and Disassemble convert between bytes in target order and
 * numbers, so callers need not know the byte order.
 */
#pragma once
// The target as the library sees it: memory and registers through the driver's callbacks.
#include <cstdint>

#include "dbginfo/BrevanInterface.h"

class TargetAccess {
public:
    // Just the pointer is kept, so the table must stay valid while attached; null detaches it.
    void Attach(const DBGINFOCALLBACKS* callbacks) { m_callbacks = callbacks; }
    bool Attached() const { return m_callbacks != nullptr; }
    bool LittleEndian() const { return !m_callbacks || m_callbacks->littleEndian != 0; }

    bool Read(void* buffer, uint32_t address, uint32_t length) const {
        return m_callbacks && m_callbacks->readMemory && m_callbacks->readMemory(buffer, address, length) != 0;
    }
    bool Write(const void* buffer, uint32_t address, uint32_t length) const {
        return m_callbacks && m_callbacks->writeMemory && m_callbacks->writeMemory(buffer, address, length) != 0;
    }
    bool ReadWord(uint32_t address, uint32_t* value) const {
        uint8_t b[4];
        if (!Read(b, address, 4)) return false;
        *value = Assemble(b, 4);
        return true;
    }
    bool GetRegister(uint32_t number, uint32_t* value) const {
        return m_callbacks && m_callbacks->getRegister && m_callbacks->getRegister(number, value) != 0;
    }
    bool SetRegister(uint32_t number, uint32_t value) const {
        return m_callbacks && m_callbacks->setRegister && m_callbacks->setRegister(number, value) != 0;
    }

    // Bytes in target order to a number, and back.
    uint64_t Assemble(const uint8_t* bytes, uint32_t size) const {
        uint64_t v = 0;
        for (uint32_t i = 0; i < size && i < 8; ++i) {
            // Takes the most significant byte first: little-endian 34 12 is read from index 1 down
            // and gives 0x1234.
            uint32_t k = LittleEndian() ? size - 1 - i : i;
            v = (v << 8) | bytes[k];
        }
        return v;
    }
    void Disassemble(uint64_t value, uint8_t* bytes, uint32_t size) const {
        for (uint32_t i = 0; i < size && i < 8; ++i) {
            // The lowest byte goes first or last: 0x1234 in two big-endian bytes becomes 12 34.
            uint32_t k = LittleEndian() ? i : size - 1 - i;
            bytes[k] = uint8_t(value >> (8 * i));
        }
    }

private:
    const DBGINFOCALLBACKS* m_callbacks = nullptr;
};
