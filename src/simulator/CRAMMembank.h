#pragma once
// A RAM bank: words and halfwords may start at any byte.
#include "simulator/CMembank.h"

class CRAMMembank final : public CMembank {
public:
    explicit CRAMMembank(uint32_t littleEndian) : CMembank(littleEndian, ~0u, ~0u) {}
    ~CRAMMembank() override;                                     // 0
    int WriteWord(uint32_t address, uint32_t value) override;    // 1
    int ReadWord(uint32_t address, uint32_t* out) override;      // 2
    int WriteHalfword(uint32_t address, uint32_t value) override;  // 3
    int ReadHalfword(uint32_t address, uint16_t* out) override;  // 4
};
