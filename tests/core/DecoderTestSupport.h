#pragma once
// Helpers for the decoder tests: one expected record per row, compared field by field.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "core/Decoder.h"

struct Expected {
    uint32_t window;
    uint32_t opcode, op1, op2, op3, rd;
    uint32_t flags;
    uint32_t display;
    uint32_t wide;
};

inline std::ostream& operator<<(std::ostream& os, const Expected& e) {
    return os << std::hex << "0x" << e.window;
}

// Flags word: condition, form and extra bits.
constexpr uint32_t Fl(uint32_t form, uint32_t extra = 0, uint32_t cond = kCondNone) {
    return form | extra | cond << kCondShift;
}
constexpr uint32_t kF4 = kFormTwoReg, kF5 = kFormThreeReg, kF8 = kFormRegImm, kF9 = kFormTwoRegImm;

inline DECODEDINSTR Decode(uint32_t window, uint32_t address = 0x08000000, uint32_t xpsr = 0) {
    DECODEDINSTR d;
    InitDecodedInstr(d);
    DecodeInstruction(d, address, window, xpsr);
    return d;
}

inline void ExpectRecord(const DECODEDINSTR& d, const Expected& e) {
    EXPECT_EQ(d.opcode, e.opcode);
    EXPECT_EQ(d.op1, e.op1);
    EXPECT_EQ(d.op2, e.op2);
    EXPECT_EQ(d.op3, e.op3);
    EXPECT_EQ(d.rd, e.rd);
    EXPECT_EQ(d.flags, e.flags) << std::hex << d.flags << " expected " << e.flags;
    EXPECT_EQ(d.displayForm, e.display);
    EXPECT_EQ(d.wide, e.wide);
    EXPECT_EQ(d.length, (e.window & 0xFFFF) >= kFirst32BitHalfword ? 4u : 2u);
}

// A 32-bit instruction as the manual writes it (hw1, hw2) in window order.
constexpr uint32_t W32(uint32_t hw1, uint32_t hw2) { return hw2 << 16 | hw1; }
