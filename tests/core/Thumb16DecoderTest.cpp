/*
 * Checks how 16-bit Thumb opcodes turn into the decoder's record. One part is a table of windows
 * and the fields expected from them, run as one parameterised case per row. The other part feeds
 * sequences through a single record, because the decoder keeps the state of an IT block there: how
 * many instructions are left, their conditions, and the address where the next one must be. Such a
 * sequence has to start from a cleared record and go on at consecutive addresses, or the block is
 * dropped. A sweep over every halfword puts limits on the fields.
 */
#include <gtest/gtest.h>

#include <vector>

#include "DecoderTestSupport.h"

namespace {

// Short names for the record's flag bits, which keep a table row on one line. MOVS and CMP show
// what S stands for: both instructions change the flags, but only the MOVS rows have S.
constexpr uint32_t S = kFlagS, U = kFlagU, P = kFlagP, W = kFlagW;

// Outside an IT block; one row per encoding group.
const Expected kCases16[] = {
    // window  opcode      op1         op2 op3 rd  flags                  display            wide
    {0x0000, OP_MOV,    0,          0,  0,  0,  Fl(kF4, S),            DF_RD_RM,          0},  // MOVS R0, R0
    {0x0011, OP_MOV,    2,          0,  0,  1,  Fl(kF4, S),            DF_RD_RM,          0},  // MOVS R1, R2
    {0x0148, OP_LSL,    5,          1,  0,  0,  Fl(kF9, S),            DF_RD_RN_IMM,      0},  // LSLS R0, R1, #5
    {0x0808, OP_LSR,    32,         1,  0,  0,  Fl(kF9, S),            DF_RD_RN_IMM,      0},  // LSRS R0, R1, #32
    {0x1088, OP_ASR,    2,          1,  0,  0,  Fl(kF9, S),            DF_RD_RN_IMM,      0},  // ASRS R0, R1, #2
    {0x1000, OP_ASR,    32,         0,  0,  0,  Fl(kF9, S),            DF_RD_RN_IMM,      0},  // ASRS R0, R0, #32
    {0x18D1, OP_ADD,    3,          2,  0,  1,  Fl(kF5, S),            DF_RD_RN_RM,       0},  // ADDS R1, R2, R3
    {0x1AD1, OP_SUB,    3,          2,  0,  1,  Fl(kF5, S),            DF_RD_RN_RM,       0},  // SUBS R1, R2, R3
    {0x1DD1, OP_ADD,    7,          2,  0,  1,  Fl(kF9, S),            DF_RD_RN_IMM,      0},  // ADDS R1, R2, #7
    {0x1E51, OP_SUB,    1,          2,  0,  1,  Fl(kF9, S),            DF_RD_RN_IMM,      0},  // SUBS R1, R2, #1
    {0x2001, OP_MOV,    1,          0,  0,  0,  Fl(kF8, S),            DF_RD_IMM,         0},  // MOVS R0, #1
    {0x2DFF, OP_CMP,    0xFF,       0,  0,  5,  Fl(kF8),               DF_RD_IMM,         0},  // CMP R5, #255
    {0x3710, OP_ADD,    0x10,       0,  0,  7,  Fl(kF8, S),            DF_RD_IMM,         0},  // ADDS R7, #16
    {0x3A01, OP_SUB,    1,          0,  0,  2,  Fl(kF8, S),            DF_RD_IMM,         0},  // SUBS R2, #1
    {0x4008, OP_AND,    1,          0,  0,  0,  Fl(kF4, S),            DF_RD_RM,          0},  // ANDS R0, R1
    {0x4140, OP_ADC,    0,          0,  0,  0,  Fl(kF4, S),            DF_RD_RM,          0},  // ADCS R0, R0
    {0x4088, OP_LSL,    1,          0,  0,  0,  Fl(kF4, S),            DF_RD_RM,          0},  // LSLS R0, R1
    {0x41C8, OP_ROR,    1,          0,  0,  0,  Fl(kF4, S),            DF_RD_RM,          0},  // RORS R0, R1
    {0x4208, OP_TST,    1,          0,  0,  0,  Fl(kF4),               DF_RD_RM,          0},  // TST R0, R1
    {0x4248, OP_RSB,    1,          0,  0,  0,  Fl(kF4, S),            DF_RD_RM,          0},  // RSBS R0, R1, #0
    {0x4288, OP_CMP,    1,          0,  0,  0,  Fl(kF4),               DF_RD_RM,          0},  // CMP R0, R1
    {0x42C8, OP_CMN,    1,          0,  0,  0,  Fl(kF4),               DF_RD_RM,          0},  // CMN R0, R1
    {0x4348, OP_MUL,    1,          0,  0,  0,  Fl(kF4, S),            DF_RD_RM,          0},  // MULS R0, R1, R0
    {0x43C8, OP_MVN,    1,          0,  0,  0,  Fl(kF4, S),            DF_RD_RM,          0},  // MVNS R0, R1
    {0x44EE, OP_ADD,    13,         0,  0,  14, Fl(kF4),               DF_RD_RM,          0},  // ADD LR, SP
    {0x4580, OP_CMP,    0,          0,  0,  8,  Fl(kF4),               DF_RD_RM,          0},  // CMP R8, R0
    {0x46F7, OP_MOV,    14,         0,  0,  15, Fl(kF4),               DF_RD_RM,          0},  // MOV PC, LR
    {0x4770, OP_BX,     14,         0,  0,  0,  Fl(kF4),               DF_RM,             0},  // BX LR
    {0x4788, OP_BLX,    1,          0,  0,  8,  Fl(kF4),               DF_RM,             0},  // BLX R1
    {0x4A03, OP_LDR,    12,         15, 0,  2,  Fl(kF9, U),            DF_RT_PC_IMM,      0},  // LDR R2, [PC, #12]
    {0x5088, OP_STR,    2,          1,  0,  0,  Fl(kF5),               DF_RT_RN_RM,       0},  // STR R0, [R1, R2]
    {0x5288, OP_STRH,   2,          1,  0,  0,  Fl(kF5),               DF_RT_RN_RM,       0},
    {0x5488, OP_STRB,   2,          1,  0,  0,  Fl(kF5),               DF_RT_RN_RM,       0},
    {0x5688, OP_LDRSB,  2,          1,  0,  0,  Fl(kF5),               DF_RT_RN_RM,       0},
    {0x5888, OP_LDR,    2,          1,  0,  0,  Fl(kF5),               DF_RT_RN_RM,       0},
    {0x5A88, OP_LDRH,   2,          1,  0,  0,  Fl(kF5),               DF_RT_RN_RM,       0},
    {0x5C88, OP_LDRB,   2,          1,  0,  0,  Fl(kF5),               DF_RT_RN_RM,       0},
    {0x5E88, OP_LDRSH,  2,          1,  0,  0,  Fl(kF5),               DF_RT_RN_RM,       0},
    {0x6448, OP_STR,    0x44,       1,  0,  0,  Fl(kF9, U | P),        DF_RT_RN_IMM,      0},  // STR R0, [R1, #68]
    {0x6FC8, OP_LDR,    0x7C,       1,  0,  0,  Fl(kF9, U | P),        DF_RT_RN_IMM,      0},  // LDR R0, [R1, #124]
    {0x77C8, OP_STRB,   0x1F,       1,  0,  0,  Fl(kF9, U | P),        DF_RT_RN_IMM,      0},  // STRB R0, [R1, #31]
    {0x7848, OP_LDRB,   1,          1,  0,  0,  Fl(kF9, U | P),        DF_RT_RN_IMM,      0},
    {0x87C8, OP_STRH,   0x3E,       1,  0,  0,  Fl(kF9, U | P),        DF_RT_RN_IMM,      0},  // STRH R0, [R1, #62]
    {0x8848, OP_LDRH,   2,          1,  0,  0,  Fl(kF9, U | P),        DF_RT_RN_IMM,      0},
    {0x9301, OP_STR,    4,          13, 0,  3,  Fl(kF9, U | P),        DF_RT_SP_IMM,      0},  // STR R3, [SP, #4]
    {0x9FFF, OP_LDR,    0x3FC,      13, 0,  7,  Fl(kF9, U | P),        DF_RT_SP_IMM,      0},
    {0xA102, OP_ADR,    8,          15, 0,  1,  Fl(kF9, U),            DF_RD_LABEL,       0},  // ADR R1, #8
    {0xA901, OP_ADD,    4,          13, 0,  1,  Fl(kF9),               DF_RD_SP_IMM,      0},  // ADD R1, SP, #4
    {0xB082, OP_SUB,    8,          13, 0,  13, Fl(kF9),               DF_RD_RN_IMM,      0},  // SUB SP, #8
    {0xB07F, OP_ADD,    0x1FC,      13, 0,  13, Fl(kF9),               DF_RD_RN_IMM,      0},  // ADD SP, #508
    {0xB108, OP_CBZ,    2,          0,  0,  0,  Fl(kF8),               DF_RD_LABEL,       0},  // CBZ R0, +2
    {0xBBFF, OP_CBNZ,   0x7E,       0,  0,  7,  Fl(kF8),               DF_RD_LABEL,       0},  // CBNZ R7, +126
    {0xB208, OP_SXTH,   1,          0,  0,  0,  Fl(kF5),               DF_RD_RM,          0},
    {0xB248, OP_SXTB,   1,          0,  0,  0,  Fl(kF5),               DF_RD_RM,          0},
    {0xB288, OP_UXTH,   1,          0,  0,  0,  Fl(kF5),               DF_RD_RM,          0},
    {0xB2C8, OP_UXTB,   1,          0,  0,  0,  Fl(kF5),               DF_RD_RM,          0},
    {0xB580, OP_PUSH,   0x4080,     0,  0,  0,  Fl(kF8),               DF_REGLIST,        0},  // PUSH {R7, LR}
    {0xB410, OP_PUSH,   0x0010,     0,  0,  0,  Fl(kF8),               DF_REGLIST,        0},
    {0xBD80, OP_POP,    0x8080,     0,  0,  0,  Fl(kF8),               DF_REGLIST,        0},  // POP {R7, PC}
    {0xB672, OP_CPS,    0,          0,  0,  0,  Fl(0, kFlagCpsDisable | kFlagCpsI), DF_CPS, 0},  // CPSID I
    {0xB661, OP_CPS,    0,          0,  0,  0,  Fl(0, kFlagCpsF),      DF_CPS,            0},  // CPSIE F
    {0xB668, OP_UNDEF,  0,          0,  0,  0,  Fl(0),                 DF_NONE,           0},  // bit 3 set
    {0xB640, OP_UNDEF,  0,          0,  0,  0,  Fl(0),                 DF_NONE,           0},
    {0xBA08, OP_REV,    1,          0,  0,  0,  Fl(kF4),               DF_RD_RM,          0},
    {0xBA48, OP_REV16,  1,          0,  0,  0,  Fl(kF4),               DF_RD_RM,          0},
    {0xBA88, OP_UNDEF,  0,          0,  0,  0,  Fl(0),                 DF_NONE,           0},
    {0xBAC8, OP_REVSH,  1,          0,  0,  0,  Fl(kF4),               DF_RD_RM,          0},
    {0xBEAB, OP_BKPT,   0xAB,       0,  0,  0,  Fl(kF8),               DF_IMM,            0},
    {0xBF00, OP_NOP,    0,          0,  0,  0,  Fl(0),                 DF_NONE,           0},
    {0xBF10, OP_YIELD,  0,          0,  0,  0,  Fl(0),                 DF_NONE,           0},
    {0xBF20, OP_WFE,    0,          0,  0,  0,  Fl(0),                 DF_NONE,           0},
    {0xBF30, OP_WFI,    0,          0,  0,  0,  Fl(0),                 DF_NONE,           0},
    {0xBF40, OP_SEV,    0,          0,  0,  0,  Fl(0),                 DF_NONE,           0},
    {0xBF50, OP_UNDEF,  0,          0,  0,  0,  Fl(0),                 DF_NONE,           0},
    {0xBF08, OP_IT,     1,          0,  0,  0,  Fl(kF8),               DF_IT,             0},  // IT EQ
    {0xBF0C, OP_IT,     2,          2,  0,  0,  Fl(kF8),               DF_IT,             0},  // ITE EQ
    {0xBFF8, OP_UNPRE,  0,          0,  0,  0,  Fl(0),                 DF_NONE,           0},  // IT NV
    {0xBFEC, OP_UNPRE,  0,          0,  0,  0,  Fl(0),                 DF_NONE,           0},  // ITE AL
    {0xBFE4, OP_IT,     2,          0,  0,  14, Fl(kF8),               DF_IT,             0},  // ITT AL
    {0xC107, OP_STMIA,  0x07,       0,  0,  1,  Fl(kF8, W),            DF_RN_REGLIST,     0},  // STMIA R1!, {R0-R2}
    {0xCFFF, OP_LDMIA,  0xFF,       0,  0,  7,  Fl(kF8),               DF_RN_REGLIST,     0},  // base loaded: no writeback
    {0xC906, OP_LDMIA,  0x06,       0,  0,  1,  Fl(kF8),               DF_RN_REGLIST,     0},  // LDMIA R1, {R1, R2}
    {0xC90C, OP_LDMIA,  0x0C,       0,  0,  1,  Fl(kF8, W),            DF_RN_REGLIST,     0},  // LDMIA R1!, {R2, R3}
    {0xD0FE, OP_B,      0xFFFFFFFC, 0,  0,  0,  Fl(kF8, 0, 0),         DF_BRANCH,         0},  // BEQ .
    {0xDD7F, OP_B,      0xFE,       0,  0,  0,  Fl(kF8, 0, 13),        DF_BRANCH,         0},  // BLE +254
    {0xDE00, OP_UNDEF,  0,          0,  0,  0,  Fl(kF8),               DF_NONE,           0},  // UDF #0
    {0xDF05, OP_SVC,    5,          0,  0,  0,  Fl(kF8),               DF_BRANCH,         0},
    {0xE7FE, OP_B,      0xFFFFFFFC, 0,  0,  0,  Fl(kF8),               DF_BRANCH,         0},  // B .
    {0xE400, OP_B,      0xFFFFF800, 0,  0,  0,  Fl(kF8),               DF_BRANCH,         0},  // B -2048
    {0xE3FF, OP_B,      0x7FE,      0,  0,  0,  Fl(kF8),               DF_BRANCH,         0},
};

// One case for each row of the table. op1 holds the value after scaling and not the raw field: LDR
// R2, [PC, #12] is 0x4A03 with 3 in its low byte, and 3 words make 12. For branches it is the
// distance from the instruction's address plus 4, so B . (0xE7FE) gives -4, written 0xFFFFFFFC. A
// shift field of 0 in LSRS or ASRS means 32, as in the 0x0808 row.
class Thumb16Cases : public ::testing::TestWithParam<Expected> {};

TEST_P(Thumb16Cases, Decode) {
    const Expected& e = GetParam();
    // The last two arguments are the address and the xPSR. Branch and label rows hold distances,
    // so the table does not depend on the address.
    DECODEDINSTR d = Decode(e.window, 0x08000100, 0);
    ExpectRecord(d, e);
    EXPECT_EQ(d.address, 0x08000100u);
}

// Cases are numbered by row from 0, as in Groups/Thumb16Cases.Decode/5; a row put in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Groups, Thumb16Cases, ::testing::ValuesIn(kCases16));

// The first halfword of a 32-bit instruction is no 16-bit instruction.
TEST(Thumb16Decoder, FirstHalvesAreUndefined) {
    // The top five bits 11101, 11110 and 11111 announce a 32-bit instruction, and 0xE800 is the
    // lowest such value. DecodeThumb16 is called directly, so it has to refuse them itself and
    // still report its own length of 2.
    for (uint32_t hw : {0xE800u, 0xF000u, 0xF8DFu, 0xFFFFu}) {
        DECODEDINSTR d;
        InitDecodedInstr(d);
        DecodeThumb16(d, 0, hw, 0);
        EXPECT_EQ(d.opcode, OP_UNDEF);
        EXPECT_EQ(d.length, 2u);
        EXPECT_EQ(d.displayForm, DF_NONE);
    }
}

// Decodes a sequence at consecutive addresses in one record, as the core and disassembler do.
struct Step {
    uint32_t window;
    uint32_t opcode;
    uint32_t cond;  // condition field
    bool s;
};

// The record d is shared by all steps and cleared only once, because the decoder reads in it what
// the previous instruction left of an IT block. Clearing it for each step would make each
// instruction decode as if outside a block. An empty sequence checks nothing.
void RunSequence(const std::vector<Step>& steps, uint32_t address = 0x100) {
    DECODEDINSTR d;
    InitDecodedInstr(d);
    for (size_t i = 0; i < steps.size(); ++i) {
        DecodeInstruction(d, address, steps[i].window, 0);
        SCOPED_TRACE(testing::Message() << "step " << i << " 0x" << std::hex << steps[i].window);
        EXPECT_EQ(d.opcode, steps[i].opcode);
        EXPECT_EQ(InstrCondition(d), steps[i].cond);
        EXPECT_EQ((d.flags & kFlagS) != 0, steps[i].s);
        // The next address comes from the decoded length, 4 for a 32-bit instruction. With a wrong
        // length the next decode would not follow on and would lose its block.
        address += d.length;
    }
}

TEST(ItBlock, MovsInsideAndOutside) {
    // The same opcode 0x2001 is decoded three times. Only the one behind IT EQ gets condition 0
    // and no S; IT itself and the instructions outside have condition 15, which stands for no
    // condition.
    RunSequence({{0x2001, OP_MOV, 15, true},      // MOVS R0, #1
                 {0xBF08, OP_IT, 15, false},      // IT EQ
                 {0x2001, OP_MOV, 0, false},      // MOVEQ R0, #1
                 {0x2001, OP_MOV, 15, true}});    // after the block
}

TEST(ItBlock, ThenElse) {
    // 0xBF0C holds first condition 0 and mask 1100. The upper mask bit differs from the
    // condition's low bit 0, so the second instruction is an else and gets condition 0 with its
    // low bit flipped, 1.
    RunSequence({{0xBF0C, OP_IT, 15, false},      // ITE EQ
                 {0x2001, OP_MOV, 0, false},      // MOVEQ
                 {0x2000, OP_MOV, 1, false},      // MOVNE
                 {0x2000, OP_MOV, 15, true}});
    // The mask is 1100 here too, but the first condition is 1. The upper mask bit now equals its
    // low bit, so the same mask means a second then.
    RunSequence({{0xBF1C, OP_IT, 15, false},      // ITT NE
                 {0x2001, OP_MOV, 1, false},
                 {0x2000, OP_MOV, 1, false},
                 {0x2000, OP_MOV, 15, true}});
}

TEST(ItBlock, FourPositionsAndAThirtyTwoBitMember) {
    // The first mask bit, 1, equals the low bit of condition 5 and gives a then; the next two are
    // 0 and give elses; the last 1 only ends the mask. The conditions are therefore 5, 5, 4, 4.
    // The block counts instructions and not halfwords, so the 32-bit MOV uses up one position. The
    // final AND, in fifth place, is outside and has S again.
    RunSequence({{0xBF59, OP_IT, 15, false},      // ITTEE PL (firstcond 5, mask 1001)
                 {0x4008, OP_AND, 5, false},      // PL
                 {W32(0xF04F, 0x0001), OP_MOV, 5, false},  // MOVPL.W
                 {0x2800, OP_CMP, 4, false},      // MI
                 {0x4770, OP_BX, 4, false},       // BXMI LR
                 {0x4008, OP_AND, 15, true}});
}

// In the second sequence IT LT sits in the first position of ITT EQ. It decodes with condition 15
// and not 0, and the position that ITT EQ had left is not carried over: after one LT instruction
// the block is over.
TEST(ItBlock, SecondBlockStartsAfresh) {
    RunSequence({{0xBF0C, OP_IT, 15, false},      // ITE EQ
                 {0x2001, OP_MOV, 0, false},
                 {0x2000, OP_MOV, 1, false},
                 {0xBFC8, OP_IT, 15, false},      // IT GT
                 {0x2001, OP_MOV, 12, false},
                 {0x2001, OP_MOV, 15, true}});
    // An IT inside a block replaces it.
    RunSequence({{0xBF04, OP_IT, 15, false},      // ITT EQ
                 {0xBFB8, OP_IT, 15, false},      // IT LT
                 {0x2001, OP_MOV, 11, false},
                 {0x2001, OP_MOV, 15, true}});
}

TEST(ItBlock, AbandonedWhenDecodedElsewhere) {
    DECODEDINSTR d;
    InitDecodedInstr(d);
    DecodeThumb16(d, 0x100, 0xBF04, 0);  // ITT EQ at 0x100
    DecodeThumb16(d, 0x102, 0x2001, 0);
    EXPECT_EQ(InstrCondition(d), 0u);
    EXPECT_EQ(d.itLeft, 1u);
    // After 0x102 the record expects 0x104. The decode at 0x200 does not follow on, so 0x2001 is
    // MOVS again, and the open position is given up rather than kept for a return.
    DecodeThumb16(d, 0x200, 0x2001, 0);  // a branch left the block
    EXPECT_EQ(InstrCondition(d), kCondNone);
    EXPECT_TRUE(d.flags & kFlagS);
    EXPECT_EQ(d.itLeft, 0u);
    EXPECT_FALSE(IsInItBlock(d));
}

TEST(ItBlock, CompareOutsideKeepsNoS) {
    // CMP and TST change the flags by nature, and the record has no S for them even outside a
    // block. Code that looks for flag writers must not go by S alone.
    RunSequence({{0x2800, OP_CMP, 15, false}, {0x4288, OP_CMP, 15, false}, {0x4208, OP_TST, 15, false}});
}

TEST(ItBlock, RecordCarriesBlockState) {
    DECODEDINSTR d;
    InitDecodedInstr(d);
    DecodeThumb16(d, 0x100, 0xBF59, 0);  // ITTEE PL
    // The record holds the block in its own form and not as encoded: the number of instructions in
    // op1, the first condition in rd, and in op2 a bit for each else, with bit 0 for the first
    // instruction. In ITTEE the third and fourth are elses, so op2 is binary 1100, although the
    // encoded mask is 1001.
    EXPECT_EQ(d.op1, 4u);
    EXPECT_EQ(d.op2, 0xCu);
    EXPECT_EQ(d.rd, 5u);
    EXPECT_EQ(GetItCount(d), 4u);
    EXPECT_EQ(GetItMask(d), 0xCu);
    EXPECT_EQ(d.nextAddress, 0x102u);
    DecodeThumb16(d, 0x102, 0xBF00, 0);
    EXPECT_EQ(d.itPosition, 1u);
    EXPECT_EQ(d.nextAddress, 0x104u);
    // The same object has to come back and not a copy, so the addresses are compared.
    EXPECT_EQ(&GetDecodedInstr(d), &d);
}

TEST(Thumb16Decoder, EveryHalfwordDecodes) {
    DECODEDINSTR d;
    InitDecodedInstr(d);
    uint32_t address = 0;
    // Addresses run on without a gap and the record is not cleared between decodes, so an IT
    // opcode in the sweep also affects what is decoded after it. The counter is 32 bits wide,
    // since a 16-bit one could not reach 0x10000.
    for (uint32_t hw = 0; hw < 0x10000; ++hw) {
        // The opcode shifted up by 16 serves as xPSR, so the flag bits vary over the sweep as
        // well.
        DecodeThumb16(d, address, hw, hw << 16);
        ASSERT_LE(d.opcode, kOpcodeCount - 1) << hw;
        ASSERT_LT(d.displayForm, kDisplayFormCount) << hw;
        ASSERT_EQ(d.length, 2u);
        ASSERT_LE(InstrCondition(d), 15u);
        ASSERT_LE(d.itLeft, 4u);
        ASSERT_LE(d.itPosition, 4u);
        ASSERT_LE(d.op2, 15u + 0x1FCu);
        address += 2;
    }
}

}  // namespace
