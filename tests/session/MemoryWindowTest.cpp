/*
 * Checks how the driver's memory entries act with no target, with a fake one, with failing reads
 * and while code runs. UseTarget connects the fixture's fake target, so calls made before it
 * exercise the unconnected case. The entries differ in how they report trouble: the plain read and
 * write return 0, the window read fills the buffer with zeros or leaves it alone, and the word
 * entries answer in text. Buffers are therefore preset to marker values, which shows whether a
 * call wrote to them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SessionTestHost.h"
#include "session/DriverEntries.h"
#include "session/MemoryWindow.h"
#include "session/WordText.h"

namespace {

using MemoryEntries = SessionTest;

// Copies the bytes in the order of the machine running the test and needs no alignment. The
// address must leave four bytes inside the fake memory, as nothing here checks it.
uint32_t Word(const FakeTarget& t, uint32_t address) {
    uint32_t w;
    std::memcpy(&w, t.memory.data() + address, 4);
    return w;
}

TEST_F(MemoryEntries, ReadAndWriteAnswerZeroWithoutATarget) {
    uint8_t buffer[4] = {1, 2, 3, 4};
    EXPECT_EQ(DrvReadMemory(buffer, 0x100, 4), 0);
    EXPECT_EQ(DrvWriteMemory(buffer, 0x100, 4), 0);
    UseTarget();
    EXPECT_EQ(DrvWriteMemory(buffer, 0x100, 4), 1);
    uint8_t back[4] = {};
    EXPECT_EQ(DrvReadMemory(back, 0x100, 4), 1);
    EXPECT_EQ(std::memcmp(back, buffer, 4), 0);
    EXPECT_EQ(DrvReadMemory(back, 0xFFFFFFF0u, 4), 0);  // the target's own failure
}

TEST_F(MemoryEntries, MemoryWindowDescriptorFollowsTheTarget) {
    MEMWINDOWDESC* d = nullptr;
    EXPECT_EQ(DrvGetMemoryWindow(&d), 0);
    // A refused call leaves the caller's pointer as it was.
    EXPECT_EQ(d, nullptr);
    UseTarget();
    EXPECT_EQ(DrvGetMemoryWindow(nullptr), 0);
    ASSERT_EQ(DrvGetMemoryWindow(&d), 1);
    ASSERT_EQ(d, MemoryWindowDescriptor());
    EXPECT_STREQ(d->name, "Memory");
    EXPECT_EQ(d->word1, 0u);
    EXPECT_EQ(d->word3, 0xFFFFFFFFu);
    EXPECT_EQ(d->word4, 0u);
    EXPECT_EQ(d->bigEndian, 0u);
    EXPECT_EQ(d->read, &ReadMemoryWindow);
    EXPECT_EQ(d->write, &WriteMemoryWindow);
    // This is not a template, so both branches are compiled in either edition, and the descriptor
    // must have these fields in both.
    if constexpr (kEdition == 2) {
        EXPECT_STREQ(d->addressFormat, "0x%x");
        EXPECT_EQ(d->download, &DrvDownloadCode);
    } else {
        EXPECT_EQ(d->addressFormat, nullptr);
        EXPECT_EQ(d->download, nullptr);
    }
    // Byte order is taken from the target on each request, so the same descriptor changes with it.
    // Switching back shows that the flag is cleared as well as set.
    target.littleEndian = false;
    ASSERT_EQ(DrvGetMemoryWindow(&d), 1);
    EXPECT_EQ(d->bigEndian, 1u);
    target.littleEndian = true;
    ASSERT_EQ(DrvGetMemoryWindow(&d), 1);
    EXPECT_EQ(d->bigEndian, 0u);
}

TEST_F(MemoryEntries, MemoryWindowReadsZerosWhenNothingCanBeRead) {
    // A nonzero byte in memory makes a zero in the buffer mean that the read was refused, not that
    // memory was empty.
    target.memory[0x200] = 0x5A;
    uint8_t buffer[4];
    std::memset(buffer, 0x77, sizeof buffer);
    ReadMemoryWindow(buffer, 0, 0x200, 4);  // no target
    EXPECT_EQ(std::string(4, '\0'), std::string(reinterpret_cast<char*>(buffer), 4));

    UseTarget();
    ReadMemoryWindow(buffer, 0, 0x200, 4);
    EXPECT_EQ(buffer[0], 0x5A);
    target.failMemoryReads = true;
    ReadMemoryWindow(buffer, 0, 0x200, 4);
    EXPECT_EQ(std::string(4, '\0'), std::string(reinterpret_cast<char*>(buffer), 4));
}

TEST_F(MemoryEntries, MemoryWindowLeavesTheBufferWhileRunning) {
    UseTarget();
    target.memory[0x200] = 0x5A;
    // Writes need both running words at 0, while reads need just the one that simulator selects.
    // With {1, 0, 1} the simulator is selected and idle, so the read returns 0x5A, but the running
    // hardware still blocks the write.
    struct Case {
        uint32_t simulator, simRunning, hwRunning;
        bool reads, writes;
    } cases[] = {
        {1, 0, 0, true, true},
        {1, 1, 0, false, false},
        {1, 0, 1, true, false},   // reads look at the selected back-end's word only
        {0, 0, 1, false, false},
        {0, 1, 0, true, false},
    };
    for (const Case& c : cases) {
        options.simulator = c.simulator;
        status.simulatorRunning = c.simRunning;
        status.hardwareRunning = c.hwRunning;
        uint8_t buffer[1] = {0x11};
        ReadMemoryWindow(buffer, 0, 0x200, 1);
        // A skipped read keeps the marker 0x11, unlike a failed one, which would give 0.
        EXPECT_EQ(buffer[0], c.reads ? 0x5A : 0x11) << c.simulator << c.simRunning << c.hwRunning;
        // Cleared in each round, or the 0x66 written by an earlier row would look like a write in
        // this one.
        target.memory[0x300] = 0;
        const uint8_t v = 0x66;
        WriteMemoryWindow(&v, 0x300, 1);
        EXPECT_EQ(target.memory[0x300], c.writes ? 0x66 : 0) << c.simulator << c.simRunning << c.hwRunning;
    }
}

TEST_F(MemoryEntries, WordTextReadsFourBytes) {
    char text[16] = "untouched";
    const uint32_t address = 0x40;
    DrvReadWordText(&address, text);
    EXPECT_STREQ(text, "0x00000000");  // no target: the word stays 0
    UseTarget();
    const uint32_t w = 0x12AB34CD;
    std::memcpy(target.memory.data() + address, &w, 4);
    DrvReadWordText(&address, text);
    EXPECT_STREQ(text, "0x12AB34CD");
    target.failMemoryReads = true;
    DrvReadWordText(&address, text);
    EXPECT_STREQ(text, "0x00000000");
    target.failMemoryReads = false;

    std::strcpy(text, "untouched");
    g_bBusy = 1;  // entering debug
    DrvReadWordText(&address, text);
    // While busy the text is not touched at all, whereas a missing target or a failed read
    // produces the text for 0.
    EXPECT_STREQ(text, "untouched");
}

TEST_F(MemoryEntries, WordTextWritesTheParsedValue) {
    // The prefix is taken once: in 0x0x10 the digit 0 is read and the second x ends the number,
    // giving 0. Values above 32 bits stay at 0xFFFFFFFF, and text without a leading digit, such as
    // -5, gives 0.
    struct Case {
        const char* text;
        uint32_t value;
        const char* back;
    } cases[] = {
        {"0X10", 16, "0x00000010"},
        {"0x10", 16, "0x00000010"},
        {"10", 10, "0x0000000A"},
        {"0xffffFFFF", 0xFFFFFFFFu, "0xFFFFFFFF"},
        {"4294967295", 0xFFFFFFFFu, "0xFFFFFFFF"},
        {"0x100000000", 0xFFFFFFFFu, "0xFFFFFFFF"},  // beyond 32 bits never wraps to 0
        {"99999999999", 0xFFFFFFFFu, "0xFFFFFFFF"},
        {"12ab", 12, "0x0000000C"},                  // stops at the first character that does not fit
        {"0x1G", 1, "0x00000001"},
        {"0x0x10", 0, "0x00000000"},
        {"", 0, "0x00000000"},
        {"-5", 0, "0x00000000"},
    };
    UseTarget();
    const uint32_t address = 0x80;
    for (const Case& c : cases) {
        char out[16] = "";
        DrvWriteWordText(&address, c.text, out);
        // All rows share one address, so the 0 for 0x0x10 must really be stored over the 1 left by
        // the row before it.
        EXPECT_EQ(Word(target, address), c.value) << c.text;
        EXPECT_STREQ(out, c.back) << c.text;
        EXPECT_EQ(ParseWordText(c.text), c.value) << c.text;
    }
}

TEST_F(MemoryEntries, WordTextWritesNothingWithoutATarget) {
    const uint32_t address = 0x80;
    char out[16] = "untouched";
    DrvWriteWordText(&address, "0x10", out);
    EXPECT_STREQ(out, "untouched");
    EXPECT_EQ(Word(target, address), 0u);
    UseTarget();
    DrvWriteWordText(&address, "0x10", nullptr);  // no text wanted back
    EXPECT_EQ(Word(target, address), 16u);
}

}  // namespace
