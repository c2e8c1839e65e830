#pragma once
// The Thumb/Thumb-2 decoder: instruction bits, address and the record's own IT-block state in,
// DECODEDINSTR out.  Pure: it touches nothing but the record.  The core decodes into the record
// embedded in CPUSTATE, the disassembler into its own.
#include <cstdint>

#include "core/DecodedInstr.h"

// First halfwords at or above this start a 32-bit instruction.
constexpr uint32_t kFirst32BitHalfword = 0xE800;

// Decodes the halfword in bits 15:0 of window.
void DecodeThumb16(DECODEDINSTR& d, uint32_t address, uint32_t window, uint32_t xpsr);
// Decodes the 32-bit instruction with its first halfword in bits 15:0 and second in 31:16.
void DecodeThumb32(DECODEDINSTR& d, uint32_t address, uint32_t window, uint32_t xpsr);

// Either of the two, by the first halfword.
inline void DecodeInstruction(DECODEDINSTR& d, uint32_t address, uint32_t window, uint32_t xpsr) {
    if ((window & 0xFFFFu) >= kFirst32BitHalfword)
        DecodeThumb32(d, address, window, xpsr);
    else
        DecodeThumb16(d, address, window, xpsr);
}

// Ends the decode of an instruction: it becomes the one the block expects next, and inside a
// block it takes the condition of its position.
inline void AdvanceItState(DECODEDINSTR& d) {
    d.nextAddress = d.address + d.length;
    if (d.itLeft == 0) {
        d.itPosition = 0;
        return;
    }
    d.itLeft -= 1;
    uint32_t cond = d.itFirstCond;
    if (d.itPosition < 4 && (d.itElseMask >> d.itPosition & 1u)) cond ^= 1u;
    d.itPosition += 1;
    d.flags = (d.flags & ~kCondMask) | (cond & 15u) << kCondShift;
}

// IT with mask = bits 3:0 and firstcond = bits 7:4 of the instruction.
inline void SetupItBlock(DECODEDINSTR& d, uint32_t mask, uint32_t firstcond) {
    d.nextAddress = d.address + d.length;
    d.itFirstCond = firstcond;
    d.itElseMask = 0;
    d.itPosition = 0;
    d.itLeft = (mask & 1u) ? 4 : (mask & 2u) ? 3 : (mask & 4u) ? 2 : 1;
    for (uint32_t p = 1; p < d.itLeft; ++p)
        if ((mask >> (4 - p) & 1u) != (firstcond & 1u)) d.itElseMask |= 1u << p;
}

// The shift amount an encoded imm5 stands for (type SHIFT_RRX for the RRX reading of ROR #0).
constexpr uint32_t DecodeShiftAmount(uint32_t type, uint32_t imm5) {
    if (imm5 != 0) return imm5;
    return (type == SHIFT_LSR || type == SHIFT_ASR) ? 32 : type == SHIFT_RRX ? 1 : 0;
}

constexpr uint32_t RotateRight(uint32_t value, uint32_t amount) {
    amount &= 31;
    return amount == 0 ? value : (value >> amount) | (value << (32 - amount));
}

// The barrel shifter (types LSL, LSR, ASR, ROR; ROR by 0 is RRX), amounts 0-255 and beyond.
// carry holds the carry in and receives the carry out.
constexpr uint32_t DecodeShiftWithCarry(uint32_t type, uint32_t value, uint32_t amount, uint32_t& carry) {
    if (amount == 0) {
        if (type != SHIFT_ROR) return value;
        uint32_t result = (carry & 1u) << 31 | value >> 1;
        carry = value & 1u;
        return result;
    }
    switch (type) {
    case SHIFT_LSL:
        carry = amount < 32 ? value >> (32 - amount) & 1u : amount == 32 ? value & 1u : 0;
        return amount < 32 ? value << amount : 0;
    case SHIFT_LSR:
        carry = amount < 32 ? value >> (amount - 1) & 1u : amount == 32 ? value >> 31 : 0;
        return amount < 32 ? value >> amount : 0;
    case SHIFT_ASR: {
        uint32_t fill = (value >> 31) ? 0xFFFFFFFFu : 0;
        if (amount >= 32) {
            carry = fill & 1u;
            return fill;
        }
        carry = value >> (amount - 1) & 1u;
        return value >> amount | fill << (32 - amount);
    }
    default: {
        uint32_t result = RotateRight(value, amount);
        carry = result >> 31;
        return result;
    }
    }
}

// A Thumb-2 modified immediate (i:imm3:imm8).  carry holds the caller's carry and receives the
// carry out: unchanged for the replicated forms, bit 31 of the result for the rotated ones.
constexpr uint32_t ExpandModifiedImmediate(uint32_t imm12, uint32_t& carry) {
    imm12 &= 0xFFFu;
    uint32_t imm8 = imm12 & 0xFFu;
    if ((imm12 & 0xC00u) == 0) {
        switch (imm12 >> 8 & 3u) {
        case 0: return imm8;
        case 1: return imm8 << 16 | imm8;
        case 2: return imm8 << 24 | imm8 << 8;
        default: return imm8 * 0x01010101u;
        }
    }
    uint32_t result = RotateRight(0x80u | (imm12 & 0x7Fu), imm12 >> 7);
    carry = result >> 31;
    return result;
}
