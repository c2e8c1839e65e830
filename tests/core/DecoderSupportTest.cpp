/*
 * Checks the decoder's helper functions directly, without decoding whole instructions: shift
 * amounts, modified immediates, shifts with carry and the setup of IT blocks. Most tests run a
 * table of hand-worked rows; one walks all 4096 modified immediates and undoes the rotation
 * instead of listing results. The two carry helpers take the carry by reference, as input and
 * output, so each check loads a fresh variable with the carry in, calls the helper and then
 * compares both the result and that variable.
 */
#include <gtest/gtest.h>

#include "core/Decoder.h"

namespace {

// An imm5 of 0 stands for 32 with LSR and ASR, stays 0 with LSL and ROR, and gives 1 for RRX,
// which moves by a single bit. Nonzero amounts pass through unchanged.
TEST(DecodeShiftAmount, ZeroMeansThirtyTwoForRightShiftsAndOneForRrx) {
    struct Case { uint32_t type, imm5, amount; };
    for (Case c : {Case{SHIFT_LSL, 0, 0}, Case{SHIFT_LSR, 0, 32}, Case{SHIFT_ASR, 0, 32},
                   Case{SHIFT_ROR, 0, 0}, Case{SHIFT_RRX, 0, 1}, Case{SHIFT_LSL, 5, 5},
                   Case{SHIFT_LSR, 31, 31}, Case{SHIFT_ROR, 1, 1}})
        EXPECT_EQ(DecodeShiftAmount(c.type, c.imm5), c.amount) << c.type << " " << c.imm5;
}

// With the top two bits of imm12 clear, bits 9:8 pick how the low byte is replicated; otherwise
// imm12 >> 7 is a rotation. For 0x4FF the rotation is 9 and the byte is 0x80 | 0x7F = 0xFF, giving
// 0x7F800000, whose clear bit 31 replaces the incoming carry of 1.
TEST(ExpandModifiedImmediate, ReplicatedAndRotatedForms) {
    struct Case { uint32_t imm12, carryIn, value, carryOut; };
    for (Case c : {Case{0x0AB, 1, 0x000000AB, 1}, Case{0x1AB, 0, 0x00AB00AB, 0},
                   Case{0x2AB, 1, 0xAB00AB00, 1}, Case{0x3AB, 0, 0xABABABAB, 0},
                   Case{0x3FF, 1, 0xFFFFFFFF, 1}, Case{0x3FF, 0, 0xFFFFFFFF, 0},
                   Case{0x4FF, 1, 0x7F800000, 0}, Case{0x400, 0, 0x80000000, 1},
                   Case{0x47F, 0, 0xFF000000, 1}, Case{0xFFF, 1, 0x000001FE, 0},
                   Case{0x800, 0, 0x00800000, 0}}) {
        uint32_t carry = c.carryIn;
        EXPECT_EQ(ExpandModifiedImmediate(c.imm12, carry), c.value) << std::hex << c.imm12;
        EXPECT_EQ(carry, c.carryOut) << std::hex << c.imm12;
    }
}

// Every rotated immediate is an 8-bit value with its top bit set, rotated by 8-31; the carry
// is its bit 31.  The replicated ones keep the caller's carry.
TEST(ExpandModifiedImmediate, AllEncodings) {
    for (uint32_t imm12 = 0; imm12 < 4096; ++imm12) {
        for (uint32_t carryIn : {0u, 1u}) {
            uint32_t carry = carryIn;
            uint32_t v = ExpandModifiedImmediate(imm12, carry);
            if ((imm12 & 0xC00) == 0) {
                EXPECT_EQ(carry, carryIn);
                // Form 2 puts the byte in bits 15:8 and 31:24, as in 0xAB00AB00, so its low byte
                // is zero.
                EXPECT_EQ(v & 0xFF, (imm12 >> 8 == 2) ? 0 : imm12 & 0xFF);
            } else {
                uint32_t rot = imm12 >> 7;
                uint32_t back = v << rot | v >> (32 - rot);  // rot is 8-31 here
                EXPECT_EQ(back, 0x80 | (imm12 & 0x7F)) << imm12;
                EXPECT_EQ(carry, v >> 31);
            }
        }
    }
}

// Amounts of 32 and above matter because register shifts can supply them: LSL by 32 still carries
// out bit 0, while 33 gives a carry of 0. ROR by 33 acts as a rotation by 1, and ROR by 0 is taken
// as RRX.
TEST(DecodeShiftWithCarry, EveryTypeAtTheEdges) {
    struct Case { uint32_t type, value, amount, carryIn, result, carryOut; };
    const Case cases[] = {
        {SHIFT_LSL, 0x80000001, 0, 1, 0x80000001, 1},
        {SHIFT_LSL, 0x80000001, 1, 0, 0x00000002, 1},
        {SHIFT_LSL, 0x00000001, 31, 0, 0x80000000, 0},
        {SHIFT_LSL, 0x00000001, 32, 0, 0, 1},
        {SHIFT_LSL, 0xFFFFFFFF, 33, 1, 0, 0},
        {SHIFT_LSL, 0xFFFFFFFF, 255, 1, 0, 0},
        {SHIFT_LSR, 0x80000001, 1, 0, 0x40000000, 1},
        {SHIFT_LSR, 0x80000000, 31, 0, 1, 0},
        {SHIFT_LSR, 0x80000000, 32, 0, 0, 1},
        {SHIFT_LSR, 0xFFFFFFFF, 33, 1, 0, 0},
        {SHIFT_ASR, 0xFFFFFFFD, 1, 0, 0xFFFFFFFE, 1},
        {SHIFT_ASR, 0x80000000, 31, 0, 0xFFFFFFFF, 0},
        {SHIFT_ASR, 0x80000000, 32, 0, 0xFFFFFFFF, 1},
        {SHIFT_ASR, 0x7FFFFFFF, 200, 1, 0, 0},
        {SHIFT_ROR, 0x00000001, 1, 0, 0x80000000, 1},
        {SHIFT_ROR, 0x80000000, 32, 0, 0x80000000, 1},
        {SHIFT_ROR, 0x00000002, 33, 1, 0x00000001, 0},
        {SHIFT_ROR, 0x00000001, 0, 1, 0x80000000, 1},  // RRX
        {SHIFT_ROR, 0x00000002, 0, 0, 0x00000001, 0},  // RRX
    };
    for (const Case& c : cases) {
        uint32_t carry = c.carryIn;
        EXPECT_EQ(DecodeShiftWithCarry(c.type, c.value, c.amount, carry), c.result)
            << c.type << " " << std::hex << c.value << " " << std::dec << c.amount;
        EXPECT_EQ(carry, c.carryOut) << c.type << " " << std::hex << c.value << " " << std::dec << c.amount;
    }
}

// The lowest set bit of the mask ends the block, so 0xB (1011) covers four instructions. Each bit
// above it that differs from bit 0 of firstcond marks an else position: for EQ, bits 3 and 1 mark
// positions 1 and 3, giving 0xA.
TEST(SetupItBlock, CountAndElsePositions) {
    struct Case { uint32_t firstcond, mask, left, elseMask; };
    for (Case c : {Case{0x0, 0x8, 1, 0},   // IT EQ
                   Case{0x0, 0xC, 2, 2},   // ITE EQ
                   Case{0x1, 0xC, 2, 0},   // ITT NE
                   Case{0x0, 0x4, 2, 0},   // ITT EQ
                   Case{0x0, 0x2, 3, 0},   // ITTT EQ
                   Case{0x0, 0xE, 3, 6},   // ITEE EQ
                   Case{0x0, 0x1, 4, 0},   // ITTTT EQ
                   Case{0x0, 0xB, 4, 0xA}, // ITETE EQ: 1 0 1 1
                   Case{0x1, 0x7, 4, 0x2}, // ITETT NE: mask 0 1 1 1
                   Case{0xE, 0x8, 1, 0}}) {
        DECODEDINSTR d;
        InitDecodedInstr(d);
        d.address = 0x100;
        SetupItBlock(d, c.mask, c.firstcond);
        EXPECT_EQ(d.itLeft, c.left) << c.firstcond << "/" << c.mask;
        EXPECT_EQ(d.itElseMask, c.elseMask) << c.firstcond << "/" << c.mask;
        EXPECT_EQ(d.itPosition, 0u);
        EXPECT_EQ(d.nextAddress, 0x102u);
    }
}

}  // namespace
