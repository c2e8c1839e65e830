// Entry 37: the session reads one instruction from the target and has the disassembler show it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "disasm/CM3Disasm.h"
#include "session/DriverEntries.h"
#include "session/Session.h"
#include "support/FakeTarget.h"

namespace {

// A target whose span answer and reads a test controls.
class SpanTarget : public FakeTarget {
public:
    // When this is false GetInstructionSize returns without touching its out parameter, so the
    // size the caller put there beforehand stands.
    bool answerSpan = true;
    bool overrideSize = false;  // else by the halfword, as the fake target does
    uint32_t spanSize = 0;
    bool failReads = false;
    int reads = 0;
    uint32_t lastReadLength = 0;

    // The mask keeps the offset even and within 64 KB, and the bytes are taken as a little-endian
    // halfword: 10 B5 is 0xB510, below 0xE800, so 2; 4D F8 is 0xF84D, so 4.
    void GetInstructionSize(uint32_t address, INSTRSPAN* out) override {
        if (!answerSpan) return;
        uint16_t h = 0;
        std::memcpy(&h, memory.data() + (address & 0xFFFEu), 2);
        out->start = address & ~1u;
        out->size = overrideSize ? spanSize : h < 0xE800 ? 2 : 4;
    }
    int ReadMemory(void* buffer, uint32_t address, uint32_t length) override {
        // Counted before the failure switch, so a count of 0 proves that no read was even
        // attempted.
        ++reads;
        lastReadLength = length;
        if (failReads) return 0;
        return FakeTarget::ReadMemory(buffer, address, length);
    }
};

struct DisassembleEntry : ::testing::Test {
    SpanTarget target;
    CM3Disasm disasm;
    char text[kDisasmTextSize];

    void SetUp() override {
        g_pDbgTarget = &target;
        g_pDisasm = &disasm;
        // The filler makes a line that was never written fail its comparison, and the terminator
        // keeps that comparison inside the buffer.
        std::memset(text, 'x', sizeof text);
        text[sizeof text - 1] = '\0';
    }
    void TearDown() override {
        // The globals point at members of this fixture, which is destroyed after each test.
        g_pDbgTarget = nullptr;
        g_pDisasm = nullptr;
    }
    void PutBytes(uint32_t address, std::initializer_list<uint8_t> bytes) {
        std::memcpy(target.memory.data() + address, bytes.begin(), bytes.size());
    }
};

TEST_F(DisassembleEntry, ShowsSixteenAndThirtyTwoBitInstructions) {
    // Three instructions back to back: 0xB510 at 0x100, the halfwords 0xF84D 0x4D04 at 0x102, and
    // 0xE7FE at 0x106. The last has offset -4 from PC 0x10A, so it branches to itself.
    PutBytes(0x100, {0x10, 0xB5, 0x4D, 0xF8, 0x04, 0x4D, 0xFE, 0xE7});
    ASSERT_EQ(DrvDisassemble(0x100, text, 0), 1);
    EXPECT_STREQ(text, "00000100    0xB510        PUSH  { R4 ,R14  }");
    EXPECT_EQ(target.lastReadLength, 2u);
    ASSERT_EQ(DrvDisassemble(0x102, text, 7), 1);
    EXPECT_STREQ(text, "00000102    0x4D04F84D    STR  R4 , [ R13 , #-0x00000004 ] !");
    EXPECT_EQ(target.lastReadLength, 4u);
    ASSERT_EQ(DrvDisassemble(0x106, text, 0), 1);
    EXPECT_STREQ(text, "00000106    0xE7FE        B  0x00000106");
}

TEST_F(DisassembleEntry, BigEndianTarget) {
    target.littleEndian = false;
    // The fake target sizes by its little-endian halfword: ask for the word explicitly.
    target.overrideSize = true;
    target.spanSize = 4;
    PutBytes(0x100, {0xF8, 0x4D, 0x4D, 0x04});
    ASSERT_EQ(DrvDisassemble(0x100, text, 0), 1);
    EXPECT_STREQ(text, "00000100    0x4D04F84D    STR  R4 , [ R13 , #-0x00000004 ] !");
}

TEST_F(DisassembleEntry, NoLineWithoutAnAnswerableSpan) {
    PutBytes(0x100, {0x70, 0x47});
    // No span answer leaves the size at 0xFFFFFFFF: nothing is read into the one-word buffer.
    target.answerSpan = false;
    EXPECT_EQ(DrvDisassemble(0x100, text, 0), 0);
    for (uint32_t size : {0u, 1u, 3u, 8u, 0x100u}) {
        target.answerSpan = true;
        target.overrideSize = true;
        target.spanSize = size;
        EXPECT_EQ(DrvDisassemble(0x100, text, 0), 0) << size;
    }
    // Covers the unanswered span and the five bad sizes together: all are refused before memory is
    // touched.
    EXPECT_EQ(target.reads, 0);
}

TEST_F(DisassembleEntry, NoLineWhenTheReadFailsOrPartsAreMissing) {
    PutBytes(0x100, {0x70, 0x47});
    target.failReads = true;
    EXPECT_EQ(DrvDisassemble(0x100, text, 0), 0);
    target.failReads = false;
    EXPECT_EQ(DrvDisassemble(0x100, nullptr, 0), 0);
    g_pDisasm = nullptr;
    EXPECT_EQ(DrvDisassemble(0x100, text, 0), 0);
    // Restored first, so that the missing target alone accounts for the last refusal.
    g_pDisasm = &disasm;
    g_pDbgTarget = nullptr;
    EXPECT_EQ(DrvDisassemble(0x100, text, 0), 0);
}

TEST_F(DisassembleEntry, ItBlockAcrossEntryCalls) {
    PutBytes(0x200, {0x0C, 0xBF, 0x01, 0x20, 0x02, 0x20});
    std::string lines;
    // The addresses must ascend without gaps, because the disassembler object carries the IT state
    // from one entry call to the next.
    for (uint32_t a = 0x200; a < 0x206; a += 2) {
        ASSERT_EQ(DrvDisassemble(a, text, 0), 1);
        // The address and code columns take 26 characters for both instruction sizes.
        lines += std::string(text + 26) + "|";
    }
    EXPECT_EQ(lines, "ITE EQ|MOVEQ  R0 , #0x00000001|MOVNE  R0 , #0x00000002|");
}

}  // namespace
