#include <gtest/gtest.h>

#include <cstring>

#include "session/CDbgTarget.h"
#include "session/DeviceLines.h"
#include "support/FakeTarget.h"

TEST(CallClassifier, RecognisesCallsOnly) {
    struct Case { uint32_t word; uint32_t size; } cases[] = {
        {0xF800F000u, 4},  // BL
        {0xD7FFF7FFu, 4},  // BL backwards
        {0x4788u, 2},      // BLX R1
        {0x47F0u, 2},      // BLX LR
        {0x4770u, 0},      // BX LR
        {0x4F80u, 0},      // LDR R7, [PC, #512]: would match a loose BLX mask
        {0xE780u, 0},      // B backwards
        {0xD780u, 0},      // BVC
        {0x0000u, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ClassifyCallInstruction(c.word), c.size) << std::hex << c.word;
}

TEST(CallClassifier, ReadsThroughTargetInItsByteOrder) {
    FakeTarget t;
    t.Put16(0x100, 0xF000);
    t.Put16(0x102, 0xF800);
    EXPECT_EQ(t.GetCallInstructionSize(0x100), 4u);
    t.Put16(0x200, 0x4788);
    EXPECT_EQ(t.GetCallInstructionSize(0x200), 2u);
    EXPECT_EQ(t.GetCallInstructionSize(0xFFFFFFF0u), 0u);  // failed read reads as 0
    // Big-endian: the four bytes are reversed, so a BLX halfword stored big-endian in the second
    // halfword's place is found in the low bits.
    t.littleEndian = false;
    uint8_t be[4] = {0x00, 0x00, 0x47, 0x88};
    std::memcpy(t.memory.data() + 0x300, be, 4);
    EXPECT_EQ(t.GetCallInstructionSize(0x300), 2u);
}

TEST(DeviceLines, FindLineCaseInsensitiveOverKey) {
    char l0[] = "SIM Uart.dll(-n)";
    char l1[] = "cpu IROM(0x0-0xFF)";
    char l2[] = "CP";
    char* lines[] = {l0, l2, l1, nullptr};
    EXPECT_EQ(FindDeviceLine(lines, "CPU"), 2);
    EXPECT_EQ(FindDeviceLine(lines, "SIM"), 0);
    EXPECT_EQ(FindDeviceLine(lines, "MON"), -1);
    char* empty[] = {nullptr};
    EXPECT_EQ(FindDeviceLine(empty, "CPU"), -1);
    EXPECT_EQ(FindDeviceLine(nullptr, "CPU"), -1);
}

TEST(DeviceLines, ExtractAndParseRanges) {
    const char* line = "CPU IROM(0x00000000-0x0003FFFF) IRAM(0x20000000-0x20007FFF)";
    EXPECT_EQ(ExtractKeyArgument(line, "IRAM"), "0x20000000-0x20007FFF");
    EXPECT_EQ(ExtractKeyArgument(line, "XRAM"), "");
    EXPECT_EQ(ExtractKeyArgument(line, nullptr), "");
    EXPECT_EQ(ExtractKeyArgument("CPU IRAM", "IRAM"), "");            // no bracket: no argument
    EXPECT_EQ(ExtractKeyArgument("CPU IRAM(0x1-0x2", "IRAM"), "0x1-0x2");  // never past the end

    struct Case { const char* line; const char* key; uint32_t start; uint32_t end; } cases[] = {
        {line, "IRAM", 0x20000000u, 0x20007FFFu},
        {line, "IROM", 0x0u, 0x3FFFFu},
        {line, "XROM", 0xDEADu, 0xFFFFFFFFu},
        {"CPU IROM(1000-1FFF)", "IROM", 0x1000u, 0x1FFFu},
        {"CPU IROM(0x1000)", "IROM", 0xDEADu, 0xFFFFFFFFu},             // no "-"
        {"CPU IROM(0x2000-0x1000)", "IROM", 0xDEADu, 0xFFFFFFFFu},      // end below start
        {"CPU IROM(0x1FFFFFFFF-0x2)", "IROM", 0xDEADu, 0xFFFFFFFFu},    // not 32 bits
        {"CPU IROM(-)", "IROM", 0xDEADu, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        uint32_t start = 0xDEAD;
        EXPECT_EQ(ParseMemoryRange(c.line, c.key, &start), c.end) << c.line;
        EXPECT_EQ(start, c.start) << c.line;
    }
}

TEST(DownloadBlocks, ListGrowsAtHeadAndFreesOwnedData) {
    DOWNLOADBLOCK* head = nullptr;
    uint8_t stackData[4] = {};
    PushDownloadBlock(&head, new uint8_t[16], 16, 0x0, 1);
    PushDownloadBlock(&head, stackData, 4, 0x100, 0);
    PushDownloadBlock(&head, new uint8_t[8], 8, 0x200, 1);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->address, 0x200u);
    EXPECT_EQ(head->next->address, 0x100u);
    EXPECT_EQ(head->next->next->address, 0x0u);
    EXPECT_EQ(head->next->next->next, nullptr);
    FreeDownloadBlocks(head);  // the sanitizer build checks nothing leaks and stackData is untouched
    FreeDownloadBlocks(nullptr);
}
