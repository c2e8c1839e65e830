/*
 * Checks the decoder for 32-bit Thumb instructions through the record it fills. A table gives
 * windows, two halfwords joined by W32, and the fields expected for them; some rows are chosen by
 * the edition built, because edition 2 decodes instructions that the other build reports as
 * undefined or reads differently. Further tests look at what a single row cannot show: the carry
 * that a modified immediate takes over from the caller's xPSR, the place a 32-bit instruction
 * takes in an IT block opened by a 16-bit one, and the limits on the fields over a sweep of all
 * first halfwords.
 */
#include <gtest/gtest.h>

#include "DecoderTestSupport.h"
#include "platform/Edition.h"

namespace {

// Flag bits for the second argument of Fl. Loads and stores keep the size of the offset in op1 and
// its direction in U, so LDR R0, [PC, #-8] and LDR R0, [PC, #8] both have op1 8 and differ in U. W
// marks writeback, as in STR R4, [SP, #-4]!. P is missing where the offset is applied after the
// access, as in LDR R4, [SP], #4.
constexpr uint32_t S = kFlagS, U = kFlagU, P = kFlagP, W = kFlagW, SH = kFlagShifted;
// C says that the immediate's carry-out is 1. In this table, decoded with xPSR 0, it shows only on
// rotated values with bit 31 set, such as 0x80000000. CMN R1, #-1 has bit 31 set as well but no C,
// because 0xFFFFFFFF is a replicated byte and not a rotated one. ASR is the mark that saturate and
// PKHTB rows carry for an arithmetic shift.
constexpr uint32_t C = kFlagImmCarry, ASR = kFlagShiftAsr;
// Puts a shift type into its flag field, with the numbers of the instruction encoding: 0 LSL, 1
// LSR, 2 ASR, 3 ROR or RRX. LSL rows leave it out since it adds nothing. Ordinary data-processing
// rows use it alone for ASR, while PKHTB expects both Type(2) and the ASR flag.
constexpr uint32_t Type(uint32_t t) { return t << kShiftTypeShift; }

// Where an instruction packs its immediate or shift into scattered bits, the row gives the joined
// value. MOVW takes 1 from the end of 0xF241 and 2 and 0x34 from 0x2034 to make 0x1234. In 0xEA5F
// 0x7061 the shift amount is 7 * 4 + 1 = 29. A zero amount is special: LSL #0 becomes MOV, LSR #0
// means 32, and ROR #0 becomes RRX. In the edition blocks the same window can appear on both sides
// with different results, so a change to one side needs a look at the other.
const Expected kCases32[] = {
    // window                opcode      op1         op2 op3 rd  flags                          display            wide
    // Data processing, modified immediate
    {W32(0xF04F, 0x0001), OP_MOV,    1,          15, 0,  0,  Fl(kF8),                       DF_RD_IMM,         1},  // MOV.W R0, #1
    {W32(0xF05F, 0x4000), OP_MOV,    0x80000000, 15, 0,  0,  Fl(kF8, S | C),                DF_RD_IMM,         1},  // MOVS.W R0, #0x80000000
    {W32(0xF1B0, 0x0F00), OP_CMP,    0,          0,  0,  0,  Fl(kF8),                       DF_RD_IMM,         0},  // CMP.W R0, #0
    {W32(0xF011, 0x0FFF), OP_TST,    0xFF,       1,  0,  1,  Fl(kF8),                       DF_RD_IMM,         0},  // TST R1, #255
    {W32(0xF091, 0x4F7F), OP_TEQ,    0xFF000000, 1,  0,  1,  Fl(kF8, C),                    DF_RD_IMM,         0},  // TEQ R1, #0xFF000000
    {W32(0xF111, 0x3FFF), OP_CMN,    0xFFFFFFFF, 1,  0,  1,  Fl(kF8),                       DF_RD_IMM,         0},  // CMN R1, #-1
    {W32(0xF001, 0x02FF), OP_AND,    0xFF,       1,  0,  2,  Fl(kF9),                       DF_RD_RN_IMM,      0},
    {W32(0xF021, 0x0201), OP_BIC,    1,          1,  0,  2,  Fl(kF9),                       DF_RD_RN_IMM,      0},
    {W32(0xF041, 0x0201), OP_ORR,    1,          1,  0,  2,  Fl(kF9),                       DF_RD_RN_IMM,      0},
    {W32(0xF06F, 0x0200), OP_MVN,    0,          15, 0,  2,  Fl(kF8),                       DF_RD_IMM,         0},
    {W32(0xF061, 0x0201), OP_ORN,    1,          1,  0,  2,  Fl(kF9),                       DF_RD_RN_IMM,      0},
    {W32(0xF081, 0x0201), OP_EOR,    1,          1,  0,  2,  Fl(kF9),                       DF_RD_RN_IMM,      0},
    {W32(0xF111, 0x0001), OP_ADD,    1,          1,  0,  0,  Fl(kF9, S),                    DF_RD_RN_IMM,      1},  // ADDS.W R0, R1, #1
    {W32(0xF141, 0x0001), OP_ADC,    1,          1,  0,  0,  Fl(kF9),                       DF_RD_RN_IMM,      0},
    {W32(0xF14D, 0x0001), OP_UNDEF,  0,          0,  0,  0,  Fl(0),                         DF_NONE,           0},  // ADC R0, SP, #1
    {W32(0xF141, 0x0F01), OP_UNDEF,  0,          0,  0,  0,  Fl(0),                         DF_NONE,           0},  // ADC PC, R1, #1
    {W32(0xF161, 0x0001), OP_SBC,    1,          1,  0,  0,  Fl(kF9),                       DF_RD_RN_IMM,      0},
    {W32(0xF1A1, 0x0001), OP_SUB,    1,          1,  0,  0,  Fl(kF9),                       DF_RD_RN_IMM,      1},
    {W32(0xF1C1, 0x0000), OP_RSB,    0,          1,  0,  0,  Fl(kF9),                       DF_RD_RN_IMM,      1},
    {W32(0xF0A0, 0x0000), OP_UNDEF,  0,          0,  0,  0,  Fl(0),                         DF_NONE,           0},  // op 0101
    // Data processing, plain binary immediate
    {W32(0xF601, 0x70FF), OP_ADDW,   0xFFF,      1,  0,  0,  Fl(kF9),                       DF_RD_RN_IMM,      0},
    {W32(0xF20F, 0x0004), OP_ADR,    4,          15, 0,  0,  Fl(kF8, U),                    DF_RD_LABEL,       1},
    {W32(0xF2AF, 0x0004), OP_ADR,    4,          15, 0,  0,  Fl(kF8),                       DF_RD_LABEL,       1},
    {W32(0xF2A2, 0x0105), OP_SUBW,   5,          2,  0,  1,  Fl(kF9),                       DF_RD_RN_IMM,      0},
    {W32(0xF241, 0x2034), OP_MOVW,   0x1234,     0,  0,  0,  Fl(kF8),                       DF_RD_IMM,         0},
    {W32(0xF6CF, 0x70FF), OP_MOVT,   0xFFFF,     0,  0,  0,  Fl(kF8),                       DF_RD_IMM,         0},
    {W32(0xF211, 0x0001), OP_UNDEF,  0,          0,  0,  0,  Fl(0),                         DF_NONE,           0},  // op 00001
    {W32(0xF301, 0x1007), OP_SSAT,   4,          8,  1,  0,  Fl(0),                         DF_SAT,            0},  // SSAT R0, #8, R1, LSL #4
    {W32(0xF321, 0x00C7), OP_SSAT,   3,          8,  1,  0,  Fl(0, ASR),                    DF_SAT,            0},  // ..., ASR #3
    {W32(0xF381, 0x0007), OP_USAT,   0,          8,  1,  0,  Fl(0),                         DF_SAT,            0},  // USAT R0, #7, R1
    {W32(0xF341, 0x1007), OP_SBFX,   4,          8,  1,  0,  Fl(0),                         DF_BITFIELD,       0},  // SBFX R0, R1, #4, #8
    {W32(0xF3C1, 0x001F), OP_UBFX,   0,          32, 1,  0,  Fl(0),                         DF_BITFIELD,       0},
    {W32(0xF361, 0x200B), OP_BFI,    8,          4,  1,  0,  Fl(0),                         DF_BITFIELD,       0},  // BFI R0, R1, #8, #4
    {W32(0xF36F, 0x001F), OP_BFC,    0,          32, 15, 0,  Fl(0),                         DF_BFC,            0},  // BFC R0, #0, #32
    {W32(0xF361, 0x2007), OP_UNPRE,  0,          0,  0,  0,  Fl(0),                         DF_NONE,           0},  // BFI msb < lsb
    {W32(0xF36F, 0x0000), OP_BFC,    0,          1,  15, 0,  Fl(0),                         DF_BFC,            0},  // BFC R0, #0, #1
    {W32(0xF301, 0x0027), OP_UNPRE,  0,          0,  0,  0,  Fl(0),                         DF_NONE,           0},  // hw2 bit 5
    {W32(0xF701, 0x0007), OP_UNPRE,  0,          0,  0,  0,  Fl(0),                         DF_NONE,           0},  // hw1 bit 10
    {W32(0xF3E1, 0x0007), OP_UNDEF,  0,          0,  0,  0,  Fl(0),                         DF_NONE,           0},  // op 111
#if TAVRIK_EDITION == 2
    {W32(0xF321, 0x0007), OP_SSAT16, 8,          1,  1,  0,  Fl(kF4),                       DF_SAT16,          0},  // SSAT16 R0, #8, R1
    {W32(0xF3A1, 0x0007), OP_USAT16, 7,          1,  1,  0,  Fl(kF4),                       DF_SAT16,          0},  // USAT16 R0, #7, R1
#else
    {W32(0xF321, 0x0007), OP_SSAT,   32,         8,  1,  0,  Fl(0, ASR),                    DF_SAT,            0},
    {W32(0xF3A1, 0x0007), OP_USAT,   32,         8,  1,  0,  Fl(0, ASR),                    DF_SAT,            0},
#endif
    // Branches and miscellaneous control
    {W32(0xF000, 0xF800), OP_BL,     0,          0,  0,  0,  Fl(kF8),                       DF_BRANCH,         0},
    {W32(0xF7FF, 0xFFFE), OP_BL,     0xFFFFFFFC, 0,  0,  0,  Fl(kF8),                       DF_BRANCH,         0},
    {W32(0xF3FF, 0xD7FF), OP_BL,     0x00FFFFFE, 0,  0,  0,  Fl(kF8),                       DF_BRANCH,         0},  // farthest forward
    {W32(0xF400, 0xD000), OP_BL,     0xFF000000, 0,  0,  0,  Fl(kF8),                       DF_BRANCH,         0},  // farthest back
    {W32(0xF7FF, 0xBFFE), OP_B,      0xFFFFFFFC, 0,  0,  0,  Fl(kF8),                       DF_BRANCH,         1},
    {W32(0xF000, 0x8000), OP_B,      0,          0,  0,  0,  Fl(kF8, 0, 0),                 DF_BRANCH,         1},  // BEQ.W
    {W32(0xF47F, 0xAFFE), OP_B,      0xFFFFFFFC, 0,  0,  0,  Fl(kF8, 0, 1),                 DF_BRANCH,         1},  // BNE.W .
    {W32(0xF2BF, 0xAFFE), OP_B,      0x000FFFFC, 0,  0,  0,  Fl(kF8, 0, 10),                DF_BRANCH,         1},  // BGE.W far
    {W32(0xF000, 0xC000), OP_UNDEF,  0,          0,  0,  0,  Fl(0),                         DF_NONE,           0},  // BLX imm
    {W32(0xF380, 0x8810), OP_MSR,    0,          0,  0,  0x10, Fl(0),                       DF_MSR,            0},  // MSR PRIMASK, R0
    {W32(0xF3EF, 0x8009), OP_MRS,    9,          0,  0,  0,  Fl(0),                         DF_MRS,            0},  // MRS R0, PSP
    {W32(0xF3AF, 0x8000), OP_NOP,    0,          0,  0,  0,  Fl(0),                         DF_NONE,           1},
    {W32(0xF3AF, 0x8001), OP_YIELD,  0,          0,  0,  0,  Fl(0),                         DF_NONE,           1},
    {W32(0xF3AF, 0x8002), OP_WFE,    0,          0,  0,  0,  Fl(0),                         DF_NONE,           1},
    {W32(0xF3AF, 0x8003), OP_WFI,    0,          0,  0,  0,  Fl(0),                         DF_NONE,           1},
    {W32(0xF3AF, 0x8004), OP_SEV,    0,          0,  0,  0,  Fl(0),                         DF_NONE,           1},
    {W32(0xF3AF, 0x8005), OP_UNDEF,  0,          0,  0,  0,  Fl(0),                         DF_NONE,           0},
    {W32(0xF3AF, 0x80F0), OP_DBG,    0,          0,  0,  0,  Fl(0),                         DF_NONE,           0},
    {W32(0xF3AF, 0x80F5), OP_DBG,    5,          0,  0,  0,  Fl(0),                         DF_NONE,           0},
    {W32(0xF3BF, 0x8F2F), OP_CLREX,  0,          0,  0,  0,  Fl(0),                         DF_NONE,           0},
    {W32(0xF3BF, 0x8F4F), OP_DSB,    15,         0,  0,  0,  Fl(0),                         DF_NONE,           0},
    {W32(0xF3BF, 0x8F5F), OP_DMB,    15,         0,  0,  0,  Fl(0),                         DF_NONE,           0},  // DMB SY
    {W32(0xF3BF, 0x8F6F), OP_ISB,    15,         0,  0,  0,  Fl(0),                         DF_NONE,           0},
    {W32(0xF3BF, 0x8F30), OP_UNDEF,  0,          0,  0,  0,  Fl(0),                         DF_NONE,           0},
    {W32(0xF780, 0x8810), OP_UNDEF,  0,          0,  0,  0,  Fl(0),                         DF_NONE,           0},  // op 1111xxx
    // Load/store single
    {W32(0xF85D, 0x4B04), OP_LDR,    4,          13, 0,  4,  Fl(kF9, U | W),                DF_RT_POST,        0},  // LDR R4, [SP], #4
    {W32(0xF85F, 0x0008), OP_LDR,    8,          15, 0,  0,  Fl(kF9, P),                    DF_RT_RN_SIMM,     0},  // LDR R0, [PC, #-8]
    {W32(0xF8DF, 0x0008), OP_LDR,    8,          15, 0,  0,  Fl(kF9, U | P),                DF_RT_RN_SIMM,     0},  // LDR R0, [PC, #8]
    {W32(0xF811, 0x0E01), OP_LDRBT,  1,          1,  0,  0,  Fl(kF9, U | P),                DF_RT_RN_IMM,      0},  // LDRBT R0, [R1, #1]
    {W32(0xF84D, 0x4D04), OP_STR,    4,          13, 0,  4,  Fl(kF9, P | W),                DF_RT_PRE_WB,      0},  // STR R4, [SP, #-4]!
    {W32(0xF8D1, 0x0FFF), OP_LDR,    0xFFF,      1,  0,  0,  Fl(kF9, U | P),                DF_RT_RN_SIMM,     1},
    {W32(0xF891, 0x0001), OP_LDRB,   1,          1,  0,  0,  Fl(kF9, U | P),                DF_RT_RN_SIMM,     0},
    {W32(0xF8A1, 0x0002), OP_STRH,   2,          1,  0,  0,  Fl(kF9, U | P),                DF_RT_RN_SIMM,     1},
    {W32(0xF851, 0x0022), OP_LDR,    2,          2,  1,  0,  Fl(kF9, SH),                   DF_RT_RN_RM_LSL,   1},  // LDR R0, [R1, R2, LSL #2]
    {W32(0xF931, 0x0C02), OP_LDRSH,  2,          1,  0,  0,  Fl(kF9, P),                    DF_RT_PRE,         0},  // LDRSH R0, [R1, #-2]
    {W32(0xF911, 0x0FFF), OP_LDRSB,  0xFF,       1,  0,  0,  Fl(kF9, P | U | W),            DF_RT_PRE_WB,      0},
    {W32(0xF840, 0x1E04), OP_STRT,   4,          0,  0,  1,  Fl(kF9, U | P),                DF_RT_RN_IMM,      0},
    {W32(0xF890, 0xF004), OP_PLD,    4,          0,  0,  15, Fl(kF9, U | P),                DF_PRELOAD,        0},  // PLD [R0, #4]
    {W32(0xF810, 0xFC04), OP_PLD,    4,          0,  0,  15, Fl(kF9, P),                    DF_PRELOAD,        0},  // PLD [R0, #-4]
    {W32(0xF991, 0xF008), OP_PLI,    8,          1,  0,  15, Fl(kF9, U | P),                DF_PRELOAD,        0},
    {W32(0xF810, 0xF021), OP_PLD,    2,          1,  0,  15, Fl(kF9, SH),                   DF_MEM_REG,        0},  // PLD [R0, R1, LSL #2]
    {W32(0xF89F, 0xF010), OP_PLD,    0x10,       15, 0,  15, Fl(kF9, U | P),                DF_PRELOAD,        0},  // PLD [PC, #16]
    {W32(0xF8B0, 0xF004), OP_NOP,    4,          0,  0,  15, Fl(kF9, U | P),                DF_NONE,           0},  // hint in the LDRH space
    {W32(0xF810, 0xF901), OP_LDRB,   1,          0,  0,  15, Fl(kF9, W),                    DF_RT_POST,        0},  // writeback: no hint
    {W32(0xF8CF, 0x0000), OP_UNDEF,  0,          0,  0,  0,  Fl(0),                         DF_NONE,           0},  // store to [PC]
    {W32(0xF870, 0x0000), OP_UNPRE,  0,          0,  0,  0,  Fl(0),                         DF_NONE,           0},  // size 3
    {W32(0xF851, 0x0804), OP_UNDEF,  0,          0,  0,  0,  Fl(0),                         DF_NONE,           0},  // P = W = 0
    {W32(0xF851, 0x0040), OP_UNDEF,  0,          0,  0,  0,  Fl(0),                         DF_NONE,           0},  // hw2 11:6 = 000001
    {W32(0xF951, 0x0000), OP_UNDEF,  0,          0,  0,  0,  Fl(0),                         DF_NONE,           0},  // signed word
    {W32(0xF901, 0x0000), OP_UNDEF,  0,          0,  0,  0,  Fl(0),                         DF_NONE,           0},  // signed store
    // Load/store multiple
    {W32(0xE92D, 0x4010), OP_PUSH,   0x4010,     0,  0,  13, Fl(0, P | W),                  DF_REGLIST,        1},  // PUSH {R4, LR}
    {W32(0xE8BD, 0x8010), OP_POP,    0x8010,     0,  0,  13, Fl(0, P | W),                  DF_REGLIST,        1},  // POP {R4, PC}
    {W32(0xE8A0, 0x0006), OP_STMIA,  6,          0,  0,  0,  Fl(0, P | W),                  DF_RN_REGLIST,     1},
    {W32(0xE890, 0x2006), OP_LDMIA,  6,          0,  0,  0,  Fl(0, P),                      DF_RN_REGLIST,     1},  // SP bit dropped
    {W32(0xE89D, 0x0006), OP_LDMIA,  6,          0,  0,  13, Fl(0, P),                      DF_RN_REGLIST,     1},  // no writeback: not POP
    {W32(0xE920, 0x0006), OP_STMDB,  6,          0,  0,  0,  Fl(0, P | W),                  DF_RN_REGLIST,     0},
    {W32(0xE920, 0x8006), OP_UNDEF,  0,          0,  0,  0,  Fl(0),                         DF_NONE,           0},  // STMDB with PC
    {W32(0xE910, 0x8002), OP_LDMDB,  0x8002,     0,  0,  0,  Fl(0, P),                      DF_RN_REGLIST,     0},
    {W32(0xE800, 0x0000), OP_UNDEF,  0,          0,  0,  0,  Fl(0),                         DF_NONE,           0},
    // Load/store exclusive, dual, table branch
    {W32(0xE851, 0x0F01), OP_LDREX,  4,          1,  0,  0,  Fl(kF9),                       DF_RT_RN_IMM,      0},
    {W32(0xE841, 0x0200), OP_STREX,  0,          1,  0,  2,  Fl(kF9, SH),                   DF_STREX,          0},  // STREX R2, R0, [R1]
    {W32(0xE8D1, 0x0F4F), OP_LDREXB, 1,          0,  0,  0,  Fl(0),                         DF_LDREX_BH,       0},
    {W32(0xE8D1, 0x0F5F), OP_LDREXH, 1,          0,  0,  0,  Fl(0),                         DF_LDREX_BH,       0},
    {W32(0xE8C1, 0x0F42), OP_STREXB, 1,          0,  0,  2,  Fl(0),                         DF_STREX_BH,       0},  // STREXB R2, R0, [R1]
    {W32(0xE8C1, 0x0F52), OP_STREXH, 1,          0,  0,  2,  Fl(0),                         DF_STREX_BH,       0},
    {W32(0xE8D0, 0xF001), OP_TBB,    1,          0,  0,  0,  Fl(0),                         DF_TBB,            0},
    {W32(0xE8DF, 0xF011), OP_TBH,    1,          15, 0,  15, Fl(0),                         DF_TBH,            0},  // TBH [PC, R1, LSL #1]
    {W32(0xE8D0, 0xF021), OP_UNDEF,  1,          0,  0,  0,  Fl(0),                         DF_TBH,            0},
    {W32(0xE9D2, 0x0102), OP_LDRD,   8,          2,  1,  0,  Fl(kF9, SH | P | U),           DF_DUAL_PRE,       0},  // LDRD R0, R1, [R2, #8]
    {W32(0xE962, 0x0102), OP_STRD,   8,          2,  1,  0,  Fl(kF9, SH | P | W),           DF_DUAL_PRE_WB,    0},  // STRD R0, R1, [R2, #-8]!
    {W32(0xE8F2, 0x0102), OP_LDRD,   8,          2,  1,  0,  Fl(kF9, SH | U | W),           DF_DUAL_POST,      0},  // LDRD R0, R1, [R2], #8
    // Data processing, shifted register
    {W32(0xEA10, 0x0F81), OP_TST,    2,          1,  0,  0,  Fl(kF9),                       DF_RD_RM_SHIFT,    1},  // TST.W R0, R1, LSL #2
    {W32(0xEA01, 0x00E2), OP_AND,    3,          2,  1,  0,  Fl(kF9, SH | Type(2)),         DF_RD_RN_RM_SHIFT, 1},  // AND.W R0, R1, R2, ASR #3
    {W32(0xEA21, 0x0012), OP_BIC,    32,         2,  1,  0,  Fl(kF9, SH | Type(1)),         DF_RD_RN_RM_SHIFT, 1},  // BIC.W R0, R1, R2, LSR #32
    {W32(0xEA4F, 0x0001), OP_MOV,    1,          1,  15, 0,  Fl(kF5, SH),                   DF_RD_RM,          1},  // MOV.W R0, R1
    {W32(0xEA5F, 0x0001), OP_MOV,    1,          1,  15, 0,  Fl(kF5, SH | S),               DF_RD_RM,          1},
    {W32(0xEA4F, 0x00C1), OP_LSL,    3,          1,  15, 0,  Fl(kF9),                       DF_RD_RN_IMM,      1},
    {W32(0xEA4F, 0x0011), OP_LSR,    32,         1,  15, 0,  Fl(kF9, Type(1)),              DF_RD_RN_IMM,      1},
    {W32(0xEA5F, 0x7061), OP_ASR,    29,         1,  15, 0,  Fl(kF9, S | Type(2)),          DF_RD_RN_IMM,      1},
    {W32(0xEA4F, 0x0031), OP_RRX,    0,          1,  15, 0,  Fl(kF9, Type(3)),              DF_RD_RN_IMM,      1},
    {W32(0xEA4F, 0x1031), OP_ROR,    4,          1,  15, 0,  Fl(kF9, Type(3)),              DF_RD_RN_IMM,      1},
    {W32(0xEA41, 0x0002), OP_ORR,    0,          2,  1,  0,  Fl(kF9, SH),                   DF_RD_RN_RM_SHIFT, 1},
    {W32(0xEA6F, 0x0001), OP_MVN,    0,          1,  15, 0,  Fl(kF9),                       DF_RD_RM_SHIFT,    1},
    {W32(0xEA61, 0x0002), OP_ORN,    0,          2,  1,  0,  Fl(kF9, SH),                   DF_RD_RN_RM_SHIFT, 0},
    {W32(0xEA90, 0x0F01), OP_TEQ,    0,          1,  0,  0,  Fl(kF9),                       DF_RD_RM_SHIFT,    0},
    {W32(0xEA81, 0x0002), OP_EOR,    0,          2,  1,  0,  Fl(kF9, SH),                   DF_RD_RN_RM_SHIFT, 1},
    {W32(0xEB11, 0x0F02), OP_CMN,    0,          2,  1,  1,  Fl(kF9),                       DF_RD_RM_SHIFT,    1},
    {W32(0xEB01, 0x0002), OP_ADD,    0,          2,  1,  0,  Fl(kF9, SH),                   DF_RD_RN_RM_SHIFT, 1},
    {W32(0xEB41, 0x0002), OP_ADC,    0,          2,  1,  0,  Fl(kF9, SH),                   DF_RD_RN_RM_SHIFT, 1},
    {W32(0xEB61, 0x0002), OP_SBC,    0,          2,  1,  0,  Fl(kF9, SH),                   DF_RD_RN_RM_SHIFT, 1},
    {W32(0xEBB0, 0x0F01), OP_CMP,    0,          1,  0,  0,  Fl(kF9),                       DF_RD_RM_SHIFT,    1},
    {W32(0xEBB1, 0x0042), OP_SUB,    1,          2,  1,  0,  Fl(kF9, SH | S),               DF_RD_RN_RM_SHIFT, 1},
    {W32(0xEBC1, 0x0002), OP_RSB,    0,          2,  1,  0,  Fl(kF9, SH),                   DF_RD_RN_RM_SHIFT, 1},
    {W32(0xEAA0, 0x0000), OP_UNDEF,  0,          0,  0,  0,  Fl(0),                         DF_NONE,           0},
    // Data processing, register
    {W32(0xFA01, 0xF002), OP_LSL,    2,          1,  0,  0,  Fl(kF5),                       DF_RD_RN_RM,       1},
    {W32(0xFA51, 0xF002), OP_ASR,    2,          1,  0,  0,  Fl(kF5, S),                    DF_RD_RN_RM,       1},
    {W32(0xFA61, 0xF002), OP_ROR,    2,          1,  0,  0,  Fl(kF5),                       DF_RD_RN_RM,       1},
    {W32(0xFA01, 0xF012), OP_UNDEF,  0,          0,  0,  0,  Fl(0),                         DF_NONE,           0},
    {W32(0xFA0F, 0xF192), OP_SXTH,   8,          2,  0,  1,  Fl(kF9, Type(3)),              DF_RD_RM_SHIFT,    0},  // SXTH R1, R2, ROR #8
    {W32(0xFA5F, 0xF0B1), OP_UXTB,   24,         1,  0,  0,  Fl(kF9, Type(3)),              DF_RD_RM_SHIFT,    0},
    {W32(0xFA91, 0xF081), OP_REV,    1,          0,  0,  0,  Fl(kF4),                       DF_RD_RM,          1},
    {W32(0xFA91, 0xF091), OP_REV16,  1,          0,  0,  0,  Fl(kF4),                       DF_RD_RM,          1},
    {W32(0xFA91, 0xF0A1), OP_RBIT,   1,          0,  0,  0,  Fl(kF4),                       DF_RD_RM,          0},
    {W32(0xFA91, 0xF0B1), OP_REVSH,  1,          0,  0,  0,  Fl(kF4),                       DF_RD_RM,          1},
    {W32(0xFAB1, 0xF081), OP_CLZ,    1,          0,  0,  0,  Fl(kF4),                       DF_RD_RM,          0},
    {W32(0xFAB1, 0xF091), OP_UNDEF,  0,          0,  0,  0,  Fl(0),                         DF_NONE,           0},
    // Multiply and divide
    {W32(0xFB01, 0xF002), OP_MUL,    2,          1,  0,  0,  Fl(kF5),                       DF_RD_RN_RM,       0},
    {W32(0xFB01, 0x3002), OP_MLA,    3,          2,  1,  0,  Fl(kF5, SH),                   DF_MUL_LONG,       0},  // MLA R0, R1, R2, R3
    {W32(0xFB01, 0x3012), OP_MLS,    3,          2,  1,  0,  Fl(kF5, SH),                   DF_MUL_LONG,       0},
    {W32(0xFB01, 0xF022), OP_UNDEF,  0,          0,  0,  0,  Fl(0),                         DF_NONE,           0},
    {W32(0xFB82, 0x0103), OP_SMULL,  3,          2,  0,  1,  Fl(kF5, SH),                   DF_MUL_LONG,       0},  // SMULL R0, R1, R2, R3
    {W32(0xFB91, 0xF0F2), OP_SDIV,   2,          1,  15, 0,  Fl(kF5),                       DF_RD_RN_RM,       0},
    {W32(0xFBA2, 0x0103), OP_UMULL,  3,          2,  0,  1,  Fl(kF5, SH),                   DF_MUL_LONG,       0},
    {W32(0xFBB1, 0xF0F2), OP_UDIV,   2,          1,  15, 0,  Fl(kF5),                       DF_RD_RN_RM,       0},
    {W32(0xFBC2, 0x0103), OP_SMLAL,  3,          2,  0,  1,  Fl(kF5, SH),                   DF_MUL_LONG,       0},
    {W32(0xFBE2, 0x0103), OP_UMLAL,  3,          2,  0,  1,  Fl(kF5, SH),                   DF_MUL_LONG,       0},
    {W32(0xFBC2, 0x0113), OP_UNDEF,  0,          0,  0,  0,  Fl(0),                         DF_NONE,           0},
    // Coprocessor space
    {W32(0xEE00, 0x0A10), OP_UNDEF,  0,          0,  0,  0,  Fl(0),                         DF_NONE,           0},
    {W32(0xFC00, 0x0000), OP_UNDEF,  0,          0,  0,  0,  Fl(0),                         DF_NONE,           0},
#if TAVRIK_EDITION == 2
    {W32(0xFA0F, 0xF182), OP_SXTH,   2,          0,  0,  1,  Fl(kF4),                       DF_RD_RM,          0},  // SXTH R1, R2
    {W32(0xFA2F, 0xF081), OP_SXTB16, 1,          0,  0,  0,  Fl(kF4),                       DF_RD_RM,          0},
    {W32(0xFA01, 0xF082), OP_SXTAH,  2,          1,  0,  0,  Fl(kF5),                       DF_RD_RN_RM,       0},  // SXTAH R0, R1, R2
    {W32(0xFA51, 0xF0A2), OP_UXTAB,  16,         2,  1,  0,  Fl(kF9, SH | Type(3)),         DF_RD_RN_RM_SHIFT, 0},  // UXTAB R0, R1, R2, ROR #16
    {W32(0xFA01, 0xF0C2), OP_UNDEF,  0,          0,  0,  0,  Fl(0),                         DF_NONE,           0},  // (0) bit set with Rn
    {W32(0xEAC1, 0x2002), OP_PKHBT,  8,          2,  1,  0,  Fl(kF9, SH),                   DF_RD_RN_RM_SHIFT, 0},  // PKHBT R0, R1, R2, LSL #8
    {W32(0xEAC1, 0x0022), OP_PKHTB,  32,         2,  1,  0,  Fl(kF9, SH | ASR | Type(2)),   DF_RD_RN_RM_SHIFT, 0},  // PKHTB R0, R1, R2, ASR #32
    {W32(0xEAC1, 0x0012), OP_UNDEF,  0,          0,  0,  0,  Fl(0),                         DF_NONE,           0},
    {W32(0xFB10, 0xF000), OP_SMULBB, 0,          0,  0,  0,  Fl(kF5),                       DF_RD_RN_RM,       0},
    {W32(0xFB11, 0x3002), OP_SMLABB, 3,          2,  1,  0,  Fl(kF5, SH),                   DF_FOUR_REG,       0},
    {W32(0xFB21, 0xF012), OP_SMUADX, 2,          1,  0,  0,  Fl(kF5),                       DF_RD_RN_RM,       0},
    {W32(0xFB31, 0x3012), OP_SMLAWT, 3,          2,  1,  0,  Fl(kF5, SH),                   DF_FOUR_REG,       0},
    {W32(0xFB51, 0xF012), OP_SMMULR, 2,          1,  0,  0,  Fl(kF5),                       DF_RD_RN_RM,       0},
    {W32(0xFB61, 0xF002), OP_SMMLS,  15,         2,  1,  0,  Fl(kF5, SH),                   DF_FOUR_REG,       0},
    {W32(0xFB71, 0xF002), OP_USAD8,  2,          1,  0,  0,  Fl(kF5),                       DF_RD_RN_RM,       0},
    {W32(0xFB71, 0x3002), OP_USADA8, 3,          2,  1,  0,  Fl(kF5, SH),                   DF_FOUR_REG,       0},
    {W32(0xFBC2, 0x0183), OP_SMLALBB, 3,         2,  1,  0,  Fl(kF5, SH),                   DF_FOUR_REG,       0},  // SMLALBB R0, R1, R2, R3
    {W32(0xFBD2, 0x01D3), OP_SMLSLDX, 3,         2,  1,  0,  Fl(kF5, SH),                   DF_FOUR_REG,       0},
    {W32(0xFBE2, 0x0163), OP_UMAAL,  3,          2,  1,  0,  Fl(kF5, SH),                   DF_FOUR_REG,       0},
    {W32(0xFA82, 0xF081), OP_QADD,   1,          2,  0,  0,  Fl(kF5),                       DF_RD_RN_RM,       0},
    {W32(0xFA82, 0xF0B1), OP_QDSUB,  1,          2,  0,  0,  Fl(kF5),                       DF_RD_RN_RM,       0},
    {W32(0xFAA1, 0xF082), OP_SEL,    2,          1,  0,  0,  Fl(kF5),                       DF_RD_RN_RM,       0},
    {W32(0xFA91, 0xF002), OP_SADD16, 2,          1,  0,  0,  Fl(kF5),                       DF_RD_RN_RM,       0},
    {W32(0xFAE1, 0xF062), OP_UHSAX,  2,          1,  0,  0,  Fl(kF5),                       DF_RD_RN_RM,       0},
    {W32(0xFAC1, 0xF052), OP_UQSUB8, 2,          1,  0,  0,  Fl(kF5),                       DF_RD_RN_RM,       0},
    {W32(0xFAE1, 0xF012), OP_UNDEF,  0,          0,  0,  0,  Fl(0),                         DF_NONE,           0},  // QSAX
#else
    {W32(0xFA0F, 0xF182), OP_SXTH,   0,          2,  0,  1,  Fl(kF9, Type(3)),              DF_RD_RM_SHIFT,    0},
    {W32(0xFA2F, 0xF081), OP_UNDEF,  0,          0,  0,  0,  Fl(0),                         DF_NONE,           0},
    {W32(0xFA01, 0xF082), OP_UNDEF,  0,          0,  0,  0,  Fl(0),                         DF_NONE,           0},
    {W32(0xEAC1, 0x2002), OP_UNDEF,  0,          0,  0,  0,  Fl(0),                         DF_NONE,           0},
    {W32(0xFB10, 0xF000), OP_UNDEF,  0,          0,  0,  0,  Fl(0),                         DF_NONE,           0},
    {W32(0xFBC2, 0x0183), OP_UNDEF,  0,          0,  0,  0,  Fl(0),                         DF_NONE,           0},
    {W32(0xFA82, 0xF081), OP_UNDEF,  0,          0,  0,  0,  Fl(0),                         DF_NONE,           0},
    {W32(0xFA91, 0xF002), OP_UNDEF,  0,          0,  0,  0,  Fl(0),                         DF_NONE,           0},
#endif
};

// One case per table row. In the branch rows op1 is the signed distance from the instruction's
// address plus 4. BL stores the two offset bits below the sign inverted when the sign bit is 0, so
// 0xF3FF 0xD7FF, which holds zeros there, reaches the farthest forward, 0x00FFFFFE. With the sign
// bit set they are stored as they are, and 0xF400 0xD000 reaches the farthest back, 0xFF000000.
class Thumb32Cases : public ::testing::TestWithParam<Expected> {};

// Many undefined rows expect zeros and DF_NONE, but not all: 0xE8D0 0xF021 keeps op1 1 and DF_TBH
// beside OP_UNDEF. A reader of the record therefore has to look at the opcode first and not judge
// by the other fields. OP_UNPRE is a separate result, for encodings such as a BFI whose top bit 7
// lies below its low bit 8.
TEST_P(Thumb32Cases, Decode) {
    // A bit-field row holds the low bit and the width, not the two ends that are encoded: BFI
    // 0xF361 0x200B has low bit 8 and top bit 11, so op1 is 8 and op2 is 11 - 8 + 1 = 4.
    const Expected& e = GetParam();
    // The zero xPSR matters: an immediate that is not rotated passes the caller's carry on, so
    // with bit 29 set the plain MOV.W R0, #1 row would also need C. The PC-relative loads record
    // base register 15 and an offset, so their rows do not depend on the address passed here.
    DECODEDINSTR d = Decode(e.window, 0x08000100, 0);
    ExpectRecord(d, e);
}

// Which cases exist depends on the edition the build selects. The first edition block has the same
// two windows on either side, so a case number such as Groups/Thumb32Cases.Decode/3 means the same
// window in both builds up to the block at the end of the table. That block has more rows in
// edition 2, and its numbers cannot be compared between builds.
INSTANTIATE_TEST_SUITE_P(Groups, Thumb32Cases, ::testing::ValuesIn(kCases32));

// MOVS and the flag-setting logical instructions take their carry from the immediate, so the
// decoder has to work it out. A byte that is merely extended or copied is not shifted and makes no
// new carry, and the one passed in is taken over. This ties the record to the xPSR it was decoded
// with: under another carry the same window can need another record.
TEST(Thumb32Decoder, ModifiedImmediateCarryComesFromTheCallersXpsr) {
    // Replicated immediates keep the carry the caller passes (bit 29 of xPSR).
    EXPECT_TRUE(Decode(W32(0xF04F, 0x0001), 0, 0x20000000).flags & kFlagImmCarry);
    // 0xDFFFFFFF has all bits set except bit 29, so a decoder that looked at another bit would
    // fail here.
    EXPECT_FALSE(Decode(W32(0xF04F, 0x0001), 0, 0xDFFFFFFF).flags & kFlagImmCarry);
    // Rotated ones set it from their own bit 31.
    EXPECT_FALSE(Decode(W32(0xF04F, 0x6080), 0, 0x20000000).flags & kFlagImmCarry);  // 0x04000000
    // The field in 0x6080 is 0x680 once its 6 and 0x80 are joined. Its top five bits give a
    // rotation of 13 and the rest the byte 0x80; bit 7 moved right by 13 wraps round to bit 26,
    // which is 0x04000000. Bit 31 is clear, so the line above finds the carry clear although the
    // caller passed it set.
    EXPECT_EQ(Decode(W32(0xF04F, 0x6080), 0, 0).op1, 0x04000000u);
    EXPECT_EQ(Decode(W32(0xF04F, 0x0001), 0, 0x20000000).xpsr, 0x20000000u);
}

// Coprocessor encodings and the conditional branch leave the IT state alone; every other
// group takes its place in the block.
TEST(Thumb32Decoder, ItStateThroughThirtyTwoBitInstructions) {
    // One record goes through both decoders, since the IT block opened by DecodeThumb16 has to be
    // seen by DecodeThumb32. The addresses are written out by hand and must follow on: 0x100 plus
    // 2 for the IT, then plus 4 for a 32-bit instruction. With a gap the block would be lost for
    // that reason and the test would prove nothing.
    DECODEDINSTR d;
    InitDecodedInstr(d);
    DecodeThumb16(d, 0x100, 0xBF04, 0);                  // ITT EQ
    // Takes the first of two positions although it does nothing. Its four bytes move the next
    // expected address to 0x106.
    DecodeThumb32(d, 0x102, W32(0xF3AF, 0x8000), 0);     // NOP.W: first position
    EXPECT_EQ(InstrCondition(d), 0u);
    EXPECT_EQ(d.itLeft, 1u);
    EXPECT_EQ(d.nextAddress, 0x106u);
    // This window sits where the second member should be. It gets no condition, one position stays
    // open and nextAddress stays at 0x106 instead of 0x10A, so the block is frozen as it was. Code
    // that walks through a program cannot go by nextAddress after such an instruction and has to
    // add the length itself.
    DecodeThumb32(d, 0x106, W32(0xEE00, 0x0A10), 0);     // coprocessor: no step
    EXPECT_EQ(InstrCondition(d), kCondNone);
    EXPECT_EQ(d.itLeft, 1u);
    EXPECT_EQ(d.nextAddress, 0x106u);

    InitDecodedInstr(d);
    DecodeThumb16(d, 0x100, 0xBF08, 0);                  // IT EQ
    // A load with writeback is a member like any other: it gets condition 0 and uses up the only
    // position of IT EQ.
    DecodeThumb32(d, 0x102, W32(0xF85D, 0x4B04), 0);     // LDREQ R4, [SP], #4
    EXPECT_EQ(InstrCondition(d), 0u);
    EXPECT_EQ(d.itLeft, 0u);
    // The same window at the address that follows on, so a wrong address cannot be why it decodes
    // without a condition. The block is simply used up.
    DecodeThumb32(d, 0x106, W32(0xF85D, 0x4B04), 0);
    EXPECT_EQ(InstrCondition(d), kCondNone);
}

TEST(Thumb32Decoder, FirstHalfBelowThirtyTwoBitSpaceIsUndefined) {
    // The window carries the first halfword in its low half, so the four first halves are 0x4770,
    // 0xE000, 0xE7FF and 0, all below 0xE800 where 32-bit encodings begin. 0xE7FF is the highest
    // value of that range. The upper halves 0xF000 and 0xFFFF would pass for first halves if the
    // two were swapped.
    for (uint32_t w : {0x00004770u, 0xF000E000u, 0x0000E7FFu, 0xFFFF0000u}) {
        DECODEDINSTR d;
        InitDecodedInstr(d);
        DecodeThumb32(d, 0, w, 0);
        EXPECT_EQ(d.opcode, OP_UNDEF) << std::hex << w;
        // The length stays 4 even for a rejected window, because it says which decoder ran and not
        // what the window contains.
        EXPECT_EQ(d.length, 4u);
    }
}

// Every first halfword with a spread of second halves: no crash, sane fields.
TEST(Thumb32Decoder, EveryFirstHalfword) {
    // Fourteen second halves for each of 65536 first ones make 917504 decodes; all pairs would be
    // more than four thousand million. All zeros, all ones and mixed patterns push the fields to
    // their extremes, and some values come from rows of the table, such as 0x8F5F from DMB, 0xD7FF
    // from the farthest BL and 0x4B04 from LDR with writeback.
    const uint32_t seconds[] = {0x0000, 0xFFFF, 0x8000, 0x7FFF, 0xF000, 0x0F00, 0xF0F0,
                                0x8F5F, 0xD7FF, 0x4B04, 0x0E01, 0x00C0, 0x1234, 0xA5A5};
    DECODEDINSTR d;
    InitDecodedInstr(d);
    uint32_t address = 0;
    // The sweep starts at 0 and not at 0xE800, so first halves that belong to 16-bit instructions
    // have to come out within the limits as well. The counter is wider than 16 bits, or it would
    // wrap to 0 and the loop would not end.
    for (uint32_t hw1 = 0; hw1 < 0x10000; ++hw1) {
        for (uint32_t hw2 : seconds) {
            // The carry bit is set in this xPSR, the opposite of the table's cases, so immediates
            // that take it over are swept with a carry of 1. No instruction is expected by name
            // here; only the ranges of the fields are checked.
            DecodeThumb32(d, address, W32(hw1, hw2), 0x20000000);
            // Opcode and display form are held below their counts, so that either can index an
            // array of that many entries; a value equal to the count would already be one past the
            // end. ASSERT stops at the first bad window, which keeps one broken group from
            // flooding the output with failures.
            ASSERT_LT(d.opcode, kOpcodeCount);
            ASSERT_LT(d.displayForm, kDisplayFormCount);
            ASSERT_EQ(d.length, 4u);
            // rd is not always a register number. MSR puts the eight-bit number of the special
            // register there, 0x10 for PRIMASK, so the limit is 0xFF and not 15.
            ASSERT_LE(d.rd, 0xFFu);
            // op2 can also hold more than a register number: BFC R0, #0, #32 has a width of 32 in
            // it.
            ASSERT_LE(d.op2, 0xFFFu);
            ASSERT_LE(d.op3, 15u);
            address += 4;
        }
    }
}

}  // namespace
