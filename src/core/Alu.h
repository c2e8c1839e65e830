#pragma once
// The adder and the barrel shifter the data-processing handlers share.
#include <cstdint>

#include "core/CpuState.h"
#include "core/Decoder.h"

// a + b + carryIn; carryOut and overflowOut of the state receive the adder's carry and signed
// overflow.
inline uint32_t AddWithCarry(CPUSTATE& state, uint32_t a, uint32_t b, uint32_t carryIn) {
    uint64_t wide = uint64_t{a} + b + (carryIn & 1u);
    uint32_t sum = static_cast<uint32_t>(wide);
    state.carryOut = static_cast<uint32_t>(wide >> 32);
    state.overflowOut = (~(a ^ b) & (a ^ sum)) >> 31;
    return sum;
}

// Types LSL, LSR, ASR, ROR, amounts 0-255 (and beyond); amount 0 leaves value and carry alone
// except that ROR #0 is RRX.  carry holds the carry in and receives the carry out.
inline uint32_t ShiftWithCarry(uint32_t type, uint32_t value, uint32_t amount, uint32_t& carry) {
    return DecodeShiftWithCarry(type, value, amount, carry);
}

// Index of the highest set bit, -1 for 0.
inline int FindHighestSetBit(uint32_t value) { return value == 0 ? -1 : 31 - __builtin_clz(value); }
