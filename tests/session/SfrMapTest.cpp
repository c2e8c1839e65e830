/*
 * Checks how register description lines become entries in a map from lower-case names to
 * addresses, and how a register is then read by name through the target. A refused line leaves the
 * map alone and sends one message to the host's output window, which the test host records. The
 * map is shared by the session and outlives a test, so the fixture clears it before and after each
 * one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SessionTestHost.h"
#include "session/SfrMap.h"

namespace {

struct SfrLines : SessionTest {
    void SetUp() override {
        SessionTest::SetUp();
        ClearSfrMap();
    }
    void TearDown() override {
        ClearSfrMap();
        SessionTest::TearDown();
    }
};

// The name is the text outside all brackets, trimmed and lowered, with inner blanks kept. The
// address is the number inside a single pair of parentheses. Text in other brackets is skipped, an
// unclosed bracket spoils the line, and a value that needs more than 32 bits is refused.
TEST_F(SfrLines, ParseTable) {
    struct Case {
        const char* line;
        const char* name;      // null: the line adds nothing and says why
        uint32_t address;
    } cases[] = {
        {"UART0_DR (0x40000000)", "uart0_dr", 0x40000000u},
        {"SCS_ICTR     (0xE000E004)", "scs_ictr", 0xE000E004u},     // blanks before the address dropped
        {"  \tLEAD (0x10)\r\n", "lead", 0x10u},
        {"OCT (010)", "oct", 8u},                                  // leading 0: octal
        {"DEC (42)", "dec", 42u},
        {"HEXUP (0XfF)", "hexup", 0xFFu},
        {"NEG (-4)", "neg", 0xFFFFFFFCu},
        {"TOP (0xFFFFFFFF)", "top", 0xFFFFFFFFu},
        {"Tight(0x30)", "tight", 0x30u},
        {"<io_cpu>TAGGED (0x44) [rw] {the (value) text}", "tagged", 0x44u},
        {"NOVALUE", "novalue", 0u},                                // no value: address 0
        {"TWO WORDS (0x50)", "two words", 0x50u},
        {"FIRST (0x1) LATER", "later", 0x1u},                      // a later name replaces
        {"AGAIN (0x1) (0x2)", "again", 0x2u},                      // a later value replaces
        {"INNER <(0x5)>", "inner", 0u},                            // not outside all brackets
        {"SPACED ( 0x60 )", "spaced", 0x60u},
        {"TRAIL (0x70 rw)", "trail", 0x70u},                       // %i stops where the number does
        {"MIXED [a)b] (0x80)", "mixed", 0x80u},                     // a mismatched closer is ignored
        {"(0x10)", nullptr, 0},
        {"", nullptr, 0},
        {"   ", nullptr, 0},
        {"<io_cpu>[rw]{x}", nullptr, 0},
        {"OPEN (0xE000E000", nullptr, 0},
        {"DEEP [(0x1)", nullptr, 0},
        {"WORD (zz)", nullptr, 0},
        {"WIDE (0x1FFFFFFFF)", nullptr, 0},
        {"NESTED ((0x3))", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ClearSfrMap();
        host.output.clear();
        bool added = ParseSfrLine(c.line);
        if (c.name) {
            EXPECT_TRUE(added);
            EXPECT_TRUE(host.output.empty());
            ASSERT_EQ(SfrMap().size(), 1u);
            EXPECT_EQ(SfrMap().begin()->first, c.name);
            EXPECT_EQ(SfrMap().begin()->second, c.address);
        } else {
            EXPECT_FALSE(added);
            EXPECT_TRUE(SfrMap().empty());
            ASSERT_EQ(host.output.size(), 1u);
            // The message must quote the whole line unchanged, so that the user can find it in the
            // description.
            EXPECT_NE(host.output[0].find(std::string("\"") + c.line + "\""), std::string::npos) << host.output[0];
        }
    }
    EXPECT_FALSE(ParseSfrLine(nullptr));
}

// The three spellings fold to the same key, and the address 0x1 stays. This differs from a
// repeated value within one line, where the last one counts.
TEST_F(SfrLines, FirstAddressOfANameStays) {
    ParseSfrLine("DUP (0x1)");
    ParseSfrLine("dup (0x2)");
    ParseSfrLine("Dup (0x3)");
    ASSERT_EQ(SfrMap().size(), 1u);
    EXPECT_EQ(SfrMap().at("dup"), 1u);
}

TEST_F(SfrLines, LongAndDeeplyNestedLinesParse) {
    // 5000 nested brackets and a line of about 10000 characters must hit no depth or length limit.
    // The x inside them stays out of the name.
    std::string line(5000, '<');
    line += "x";
    line += std::string(5000, '>');
    line = "LONG" + line + " (0x90)";
    EXPECT_TRUE(ParseSfrLine(line.c_str()));
    EXPECT_EQ(SfrMap().at("long"), 0x90u);
}

TEST_F(SfrLines, ReadByNameFindsLowerCaseAndReadsTheTarget) {
    ParseSfrLine("TESTREG (0x1000)");
    // The bytes are stored lowest first, so 78 56 34 12 reads back as 0x12345678.
    target.memory[0x1000] = 0x78;
    target.memory[0x1001] = 0x56;
    target.memory[0x1002] = 0x34;
    target.memory[0x1003] = 0x12;
    uint32_t address = 0, value = 0xDEAD;

    EXPECT_EQ(ReadSfrByName("  \tTESTREG", &address, &value), 1);  // no target: zeros
    EXPECT_EQ(address, 0x1000u);
    EXPECT_EQ(value, 0u);

    UseTarget();
    address = 0;
    EXPECT_EQ(ReadSfrByName("  TestReg", &address, &value), 1);
    EXPECT_EQ(address, 0x1000u);
    EXPECT_EQ(value, 0x12345678u);
    // The fake target now fills the buffer with 0xEE and reports failure. The result stays 1
    // because the name was found.
    target.failMemoryReads = true;
    EXPECT_EQ(ReadSfrByName("testreg", &address, &value), 1);
    EXPECT_EQ(value, 0u);  // a failed read never shows stale bytes

    // Marker values show that a failed lookup writes to neither output.
    address = 0x77;
    value = 0x77;
    EXPECT_EQ(ReadSfrByName("testreg ", &address, &value), 0);  // only the left is trimmed
    EXPECT_EQ(ReadSfrByName("nosuch", &address, &value), 0);
    EXPECT_EQ(ReadSfrByName(nullptr, &address, &value), 0);
    EXPECT_EQ(address, 0x77u);
    EXPECT_EQ(value, 0x77u);
    // Both outputs are optional.
    EXPECT_EQ(ReadSfrByName("testreg", nullptr, nullptr), 1);
}

}  // namespace
