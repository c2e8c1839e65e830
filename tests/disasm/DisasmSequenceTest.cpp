// The disassembler across lines (IT blocks), byte orders, refused spans and its name tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DisasmTestSupport.h"
#include "disasm/CountSetBits.h"
#include "disasm/MnemonicTable.h"
#include "disasm/OperandNames.h"
#include "session/SessionSteps.h"

using namespace disasm_test;

namespace {

struct Insn {
    uint32_t hw1, hw2;
};

// Bodies of the lines for instructions laid out from address on, requested in order.
std::vector<std::string> Lines(CM3Disasm& d, uint32_t address, const std::vector<Insn>& insns) {
    std::vector<std::string> out;
    for (const Insn& i : insns) {
        out.push_back(Body(Line(d, address, i.hw1, i.hw2)));
        address += i.hw1 >= 0xE800 ? 4 : 2;
    }
    return out;
}

using Bodies = std::vector<std::string>;

TEST(DisasmItBlock, ConditionsFollowTheBlockInAddressOrder) {
    CM3Disasm d;
    EXPECT_EQ(Lines(d, 0x100, {{0xBF0C, 0}, {0x2001, 0}, {0x2001, 0}, {0x2001, 0}}),
              (Bodies{"ITE EQ", "MOVEQ  R0 , #0x00000001", "MOVNE  R0 , #0x00000001",
                      "MOVS  R0 , #0x00000001"}));
    // NE with mask 0xC: both positions then.
    EXPECT_EQ(Lines(d, 0x200, {{0xBF1C, 0}, {0x4140, 0}, {0x4140, 0}}),
              (Bodies{"ITT NE", "ADCNE  R0 , R0", "ADCNE  R0 , R0"}));
    // 32-bit instructions inside a block; a compare keeps its condition too.
    EXPECT_EQ(Lines(d, 0x300, {{0xBFB6, 0}, {0xEB01, 0x00C2}, {0xF1B0, 0x0F00}, {0x4288, 0}}),
              (Bodies{"ITET LT", "ADDLT.W  R0 , R1 , R2 , LSL #3", "CMPGE  R0 , #0x00000000", "CMPLT  R0 , R1"}));
    // Form 0 shows the bare name inside a block.
    EXPECT_EQ(Lines(d, 0x400, {{0xBF08, 0}, {0xBF00, 0}}), (Bodies{"IT EQ", "NOP"}));
}

TEST(DisasmItBlock, SecondBlockStartsAfresh) {
    CM3Disasm d;
    EXPECT_EQ(Lines(d, 0x100, {{0xBF0C, 0}, {0x2001, 0}, {0xBF18, 0}, {0x2002, 0}}),
              (Bodies{"ITE EQ", "MOVEQ  R0 , #0x00000001", "IT NE", "MOVNE  R0 , #0x00000002"}));
}

TEST(DisasmItBlock, LinesOutOfOrderLoseTheBlock) {
    CM3Disasm d;
    EXPECT_EQ(Body(Line(d, 0x100, 0xBF0C)), "ITE EQ");
    // Not the next address: the block is abandoned and the line shows no condition.
    EXPECT_EQ(Body(Line(d, 0x180, 0x2001)), "MOVS  R0 , #0x00000001");
    EXPECT_EQ(Body(Line(d, 0x104, 0x2001)), "MOVS  R0 , #0x00000001");
    // The same line asked for twice: the second request is not the next address either.
    EXPECT_EQ(Body(Line(d, 0x100, 0xBF0C)), "ITE EQ");
    EXPECT_EQ(Body(Line(d, 0x102, 0x2001)), "MOVEQ  R0 , #0x00000001");
    EXPECT_EQ(Body(Line(d, 0x102, 0x2001)), "MOVS  R0 , #0x00000001");
    // Asking for the IT line again sets the block up again.
    EXPECT_EQ(Lines(d, 0x100, {{0xBF0C, 0}, {0x2001, 0}}), (Bodies{"ITE EQ", "MOVEQ  R0 , #0x00000001"}));
}

TEST(DisasmItBlock, UnpredictableItIsNoBlock) {
    CM3Disasm d;
    // firstcond 15, and AL with more than one instruction.
    EXPECT_EQ(Lines(d, 0x100, {{0xBFF8, 0}, {0x2001, 0}}), (Bodies{"UNPRE", "MOVS  R0 , #0x00000001"}));
    EXPECT_EQ(Lines(d, 0x100, {{0xBFEC, 0}, {0x2001, 0}}), (Bodies{"UNPRE", "MOVS  R0 , #0x00000001"}));
    EXPECT_EQ(Lines(d, 0x100, {{0xBFE8, 0}, {0x2001, 0}}), (Bodies{"IT AL", "MOVAL  R0 , #0x00000001"}));
}

// The code word as the session reads it: target bytes in memory order.
std::string FromBytes(CM3Disasm& d, uint32_t address, std::vector<uint8_t> bytes, int littleEndian) {
    uint32_t code = 0;
    std::memcpy(&code, bytes.data(), bytes.size());
    char text[kDisasmTextSize];
    if (!d.Disassemble(address, &code, static_cast<uint32_t>(bytes.size()), text, 0, littleEndian)) return "";
    return text;
}

TEST(DisasmByteOrder, BigEndianSwapsEachHalfword) {
    CM3Disasm d;
    EXPECT_EQ(FromBytes(d, 0x100, {0x70, 0x47}, 1), "00000100    0x4770        BX  R14");
    EXPECT_EQ(FromBytes(d, 0x100, {0x47, 0x70}, 0), "00000100    0x4770        BX  R14");
    EXPECT_EQ(FromBytes(d, 0x100, {0x4D, 0xF8, 0x04, 0x4D}, 1),
              "00000100    0x4D04F84D    STR  R4 , [ R13 , #-0x00000004 ] !");
    // The first halfword stays first: its bytes and the second's are each swapped.
    EXPECT_EQ(FromBytes(d, 0x100, {0xF8, 0x4D, 0x4D, 0x04}, 0),
              "00000100    0x4D04F84D    STR  R4 , [ R13 , #-0x00000004 ] !");
    EXPECT_EQ(FromBytes(d, 0x100, {0xF7, 0xFF, 0xFF, 0xFE}, 0), "00000100    0xFFFEF7FF    BL  0x00000100");
}

TEST(DisasmByteOrder, HalfwordIgnoresTheUpperBytes) {
    CM3Disasm d;
    uint32_t code = 0xDEAD4770;  // a caller that did not zero the word
    char text[kDisasmTextSize];
    ASSERT_EQ(d.Disassemble(0x100, &code, 2, text, 0, 1), 1);
    EXPECT_STREQ(text, "00000100    0x4770        BX  R14");
}

TEST(DisasmSpan, OnlyHalfwordsAndWordsGetALine) {
    CM3Disasm d;
    uint32_t code = 0x4770;
    char text[kDisasmTextSize];
    for (uint32_t size : {0u, 1u, 3u, 5u, 8u, 0xFFFFFFFFu}) {
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(d.Disassemble(0x100, &code, size, text, 0, 1), 0) << size;
        EXPECT_EQ(text[0], '\0') << size;
    }
    EXPECT_EQ(d.Disassemble(0x100, nullptr, 2, text, 0, 1), 0);
    EXPECT_EQ(d.Disassemble(0x100, &code, 2, nullptr, 0, 1), 0);
    // A refused span leaves the IT block alone.
    EXPECT_EQ(Body(Line(d, 0x100, 0xBF08)), "IT EQ");
    EXPECT_EQ(d.Disassemble(0x102, &code, 3, text, 0, 1), 0);
    EXPECT_EQ(Body(Line(d, 0x102, 0x2001)), "MOVEQ  R0 , #0x00000001");
    EXPECT_EQ(d.Reserved2(1, 2), 0);
}

TEST(DisasmSpan, SizeDecidesTheDecode) {
    CM3Disasm d;
    // A first halfword of a 32-bit instruction shown alone is no 16-bit instruction.
    uint32_t code = 0xF000;
    char text[kDisasmTextSize];
    ASSERT_EQ(d.Disassemble(0x100, &code, 2, text, 0, 1), 1);
    EXPECT_STREQ(text, "00000100    0xF000        UNDEF");
}

TEST(DisasmRegisterList, EntriesAndSeparators) {
    struct {
        uint32_t list;
        const char* text;
    } cases[] = {
        {0x4030, "R4 ,R5 ,R14 "}, {0x0001, "R0 "}, {0x8000, "R15 "}, {0, ""},
        {0xFFFF, "R0 ,R1 ,R2 ,R3 ,R4 ,R5 ,R6 ,R7 ,R8 ,R9 ,R10 ,R11 ,R12 ,R13 ,R14 ,R15 "},
        {0x10003, "R0 ,R1 "},  // bits above 15 are no registers
    };
    for (auto& c : cases) {
        CM3Disasm::Line out;
        CM3Disasm::FormatRegisterList(c.list, out);
        EXPECT_STREQ(out.c_str(), c.text) << std::hex << c.list;
    }
}

TEST(DisasmNames, Tables) {
    EXPECT_EQ(kOpcodeCount, kE2 ? 197u : 108u);
    EXPECT_STREQ(MnemonicTable[OP_UNDEF], "UNDEF");
    EXPECT_STREQ(MnemonicTable[OP_UNPRE], "UNPRE");
    EXPECT_STREQ(MnemonicTable[OP_SVC], "SVC");
    EXPECT_STREQ(MnemonicTable[kOpcodeCount - 1], kE2 ? "PKHBT" : "SVC");
    EXPECT_STREQ(GetMnemonic(kOpcodeCount), "UNDEF");
    const char* conds = "EQNECSCCMIPLVSVCHILSGELTGTLEAL";
    for (uint32_t c = 0; c < 15; ++c) EXPECT_EQ(std::string(GetConditionName(c)), std::string(conds + 2 * c, 2));
    EXPECT_STREQ(GetConditionName(15), "");
    EXPECT_STREQ(GetConditionName(16), "");
    struct {
        uint32_t sysm;
        const char* name;
    } regs[] = {{0, "APSR"}, {1, "IAPSR"}, {2, "EAPSR"}, {3, "XPSR"}, {4, "RSVD"}, {5, "IPSR"},
                {6, "EPSR"}, {7, "IEPSR"}, {8, "MSP"}, {9, "PSP"}, {10, "RSVD"}, {15, "RSVD"},
                {16, "PRIMASK"}, {17, "BASEPRI"}, {18, "BASEPRI_MAX"}, {19, "FAULTMASK"},
                {20, "CONTROL"}, {21, "RSVD"}, {255, "RSVD"}};
    for (auto& r : regs) EXPECT_STREQ(GetSpecialRegisterName(r.sysm), r.name) << r.sysm;
    const char* shifts[] = {"LSL", "LSR", "ASR", "ROR", "RRX", ""};
    for (uint32_t t = 0; t < 6; ++t) EXPECT_STREQ(GetShiftName(t), shifts[t]);
}

TEST(DisasmNames, CountSetBits) {
    static_assert(CountSetBits(0) == 0);
    static_assert(CountSetBits(0xFFFFFFFFu) == 32);
    static_assert(CountSetBits(0x80000001u) == 2);
    static_assert(CountSetBits(0x4030) == 3);
    for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(CountSetBits((1u << i) | 1u), i == 0 ? 1u : 2u);
}

TEST(DisasmLineText, StopsAtItsCapacity) {
    LineText<8> t;
    t.Append("%s", "abc");
    t.Append("%d", 12345);
    EXPECT_STREQ(t.c_str(), "abc1234");
    EXPECT_EQ(t.size(), 7u);
    t.Append("more");
    EXPECT_STREQ(t.c_str(), "abc1234");
    t.Clear();
    t.Append("x");
    EXPECT_STREQ(t.c_str(), "x");
}

TEST(DisasmFactory, MakesAndDeletesTheM3Disassembler) {
    CDisasm* d = CreateDisassembler(2);
    ASSERT_NE(dynamic_cast<CM3Disasm*>(d), nullptr);
    DeleteDisassembler(d);
    EXPECT_EQ(CreateDisassembler(1), nullptr);
    DeleteDisassembler(nullptr);
}

}  // namespace
