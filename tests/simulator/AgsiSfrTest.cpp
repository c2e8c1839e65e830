/*
 * Checks how SFR values are defined, read, written and watched. ReadSFR and WriteSFR want the
 * exact address and size, while ReadSFRMemory and WriteSFRMemory also serve accesses that fall
 * inside an SFR, and these are the calls that set off watches. Watches report through the shared
 * Log(). The editions differ in lane handling, in the number of watches and in when a watch runs,
 * so many tests skip themselves on the other edition.
 */
#include <gtest/gtest.h>

#include "AgsiTestSupport.h"
#include "platform/Edition.h"

using namespace agsitest;

namespace {

constexpr uint32_t kSfr = 0x40010000;

void PlainWatch() { Log().push_back("plain"); }
void OtherWatch() { Log().push_back("other"); }
void MemoryWatch(uint32_t address, uint32_t end, uint32_t access, uint32_t value) {
    Log().push_back(Hex(address) + " " + Hex(end) + " " + std::to_string(access) + " " + Hex(value));
}
// A read watch that refreshes the register before the core sees it.
void RefreshingWatch(uint32_t address, uint32_t, uint32_t, uint32_t) {
    // The exact path works here because the watch is handed the word's address. For a core read at
    // kSfr + 1 it still gets kSfr; a four-byte write at the byte's own address would be refused.
    Device()->WriteSFR(address, 4, 0xA1B2C3D4);
}
// A plain watch that looks at the register when it is called.
void PeekingWatch() {
    uint32_t v = 0;
    // Reads on the exact path, so looking at the register does not call the watch again.
    Device()->ReadSFR(kSfr, 4, &v);
    Log().push_back("saw " + Hex(v));
}

class AgsiSfr : public AgsiFixture {
protected:
    // Can be used repeatedly on one address: a second DefineSFR is refused and changes nothing,
    // but the write that follows still sets the value. The table loops rely on this to start each
    // case afresh.
    void Word(uint32_t address, uint32_t value) {
        device.DefineSFR(address, 4, value);
        device.WriteSFR(address, 4, value);  // edition 1 defines every SFR as 0
    }
};

TEST_F(AgsiSfr, DefineKeepsTheFirstDefinition) {
    EXPECT_EQ(device.DefineSFR(kSfr, 4, 5), 1);
    EXPECT_EQ(device.DefineSFR(kSfr, 4, 9), 0);
    // The address alone decides what counts as a duplicate, so another size is refused as well.
    EXPECT_EQ(device.DefineSFR(kSfr, 2, 9), 0);
    uint32_t v = 0xEE;
    EXPECT_EQ(device.ReadSFR(kSfr, 4, &v), 1);
    EXPECT_EQ(v, kEdition == 2 ? 5u : 0u);
}

TEST_F(AgsiSfr, AgsiPathNeedsExactAddressAndSize) {
    Word(kSfr, 0x11223344);
    device.DefineSFR(kSfr + 6, 1, 0);
    uint32_t v = 0xEE;
    EXPECT_EQ(device.ReadSFR(kSfr, 2, &v), 0);
    // A refused read leaves the caller's variable as it was.
    EXPECT_EQ(v, 0xEEu);
    EXPECT_EQ(device.ReadSFR(kSfr + 1, 4, &v), 0);
    EXPECT_EQ(device.WriteSFR(kSfr, 1, 7), 0);
    EXPECT_EQ(device.WriteSFR(kSfr + 6, 1, 0x5A), 1);
    EXPECT_EQ(device.ReadSFR(kSfr + 6, 1, &v), 1);
    EXPECT_EQ(v, 0x5Au);
    EXPECT_EQ(device.ReadSFR(kSfr, 4, &v), 1);
    // Neither the refused one-byte write nor the write to the SFR at +6 has touched the word.
    EXPECT_EQ(v, 0x11223344u);
    // Nothing defined: both paths answer 0.
    EXPECT_EQ(device.ReadSFR(0x40020000, 4, &v), 0);
    EXPECT_EQ(device.WriteSFR(0x40020000, 4, 1), 0);
    EXPECT_EQ(device.ReadSFRMemory(0x40020000, 4, 0), 0u);
    EXPECT_EQ(device.WriteSFRMemory(0x40020000, 4, 1), 0);
}

struct LaneCase {
    uint32_t offset, size, value, expected;  // expected: read result, or the SFR after a write
};

// The word is shifted right by eight bits per byte of offset and then cut to the access size.
// Offset 1 with size 2 gives 0x11223344 >> 8 = 0x112233, cut to 0x2233. Bytes past the end of the
// word read as 0, so offset 3 with size 2 gives 0x11.
TEST_F(AgsiSfr, CorePathReadsSelectTheLane) {
    if (kEdition != 2) GTEST_SKIP() << "edition 1 looks up exact addresses";
    Word(kSfr, 0x11223344);
    const LaneCase cases[] = {
        {0, 4, 0, 0x11223344}, {0, 2, 0, 0x3344}, {2, 2, 0, 0x1122}, {1, 2, 0, 0x2233},
        {0, 1, 0, 0x44},       {1, 1, 0, 0x33},   {2, 1, 0, 0x22},   {3, 1, 0, 0x11},
        {1, 4, 0, 0x00112233}, {3, 2, 0, 0x11},
    };
    for (const LaneCase& c : cases)
        EXPECT_EQ(device.ReadSFRMemory(kSfr + c.offset, c.size, 0), c.expected)
            << "offset " << c.offset << " size " << c.size;
    // An SFR off a word boundary is reachable on the AGSI path only.
    device.DefineSFR(0x40030002, 1, 0x77);
    EXPECT_EQ(device.ReadSFRMemory(0x40030002, 1, 0), 0u);
}

// The value is cut to the access size, shifted to its lane and merged with the other bytes. At
// offset 1 with size 2, 0x12BEEF becomes 0xBEEF, then 0xBEEF00, and the outer bytes 0x11 and 0x44
// stay: 0x11BEEF44. With size 4 the mask covers everything, so 0x1234 at offset 2 leaves
// 0x12340000.
TEST_F(AgsiSfr, CorePathWritesPlaceTheBytesAtTheLane) {
    if (kEdition != 2) GTEST_SKIP() << "edition 1 looks up exact addresses";
    const LaneCase cases[] = {
        {1, 1, 0xAB, 0x1122AB44},  {0, 1, 0x1FF, 0x112233FF},    {3, 1, 0x77, 0x77223344},
        {2, 2, 0xBEEF, 0xBEEF3344}, {1, 2, 0x12BEEF, 0x11BEEF44}, {0, 4, 0xCAFEBABE, 0xCAFEBABE},
        {2, 4, 0x1234, 0x12340000},  // a word at a lane keeps nothing of the old value
    };
    for (const LaneCase& c : cases) {
        Word(kSfr, 0x11223344);
        EXPECT_EQ(device.WriteSFRMemory(kSfr + c.offset, c.size, c.value), 1);
        uint32_t v = 0;
        device.ReadSFR(kSfr, 4, &v);
        EXPECT_EQ(v, c.expected) << "offset " << c.offset << " size " << c.size;
    }
}

TEST_F(AgsiSfr, MemoryWatchesGetTheWordTheEndAndTheOldValue) {
    if (kEdition != 2) GTEST_SKIP() << "edition 1 passes no arguments";
    Word(kSfr, 0x11223344);
    // With a range end of 0 the watch covers this one SFR and is told an end of address + 4.
    ASSERT_EQ(device.SetWatchOnMemory(kSfr, 0, MemoryWatch, 2), 1);
    EXPECT_EQ(device.ReadSFRMemory(kSfr + 2, 1, 0), 0x22u);
    EXPECT_EQ(device.WriteSFRMemory(kSfr + 1, 1, 0xAB), 1);
    // Both byte accesses are reported with the word's address and whole value, not with the lane.
    // The write reports 11223344, the value before 0xAB went in.
    EXPECT_EQ(Log(), (std::vector<std::string>{"40010000 40010004 0 11223344", "40010000 40010004 1 11223344"}));
    Log().clear();
    // The debugger's reads call no watch; its writes do.
    EXPECT_EQ(device.ReadSFRMemory(kSfr, 4, 1), 0x1122AB44u);
    EXPECT_TRUE(Log().empty());
    device.WriteSFRMemory(kSfr, 4, 1);
    EXPECT_EQ(Log(), std::vector<std::string>{"40010000 40010004 1 1122AB44"});
}

TEST_F(AgsiSfr, ReadWatchMayChangeTheValueFirst) {
    if (kEdition != 2) GTEST_SKIP() << "edition 1 passes no arguments";
    Word(kSfr, 0x11223344);
    device.SetWatchOnMemory(kSfr, 0, RefreshingWatch, 0);
    // The watch runs before the lane is selected, so the byte comes from the new value: 0xA1B2C3D4
    // >> 8 ends in 0xC3.
    EXPECT_EQ(device.ReadSFRMemory(kSfr + 1, 1, 0), 0xC3u);
    EXPECT_EQ(device.ReadSFRMemory(kSfr, 4, 1), 0xA1B2C3D4u);
}

TEST_F(AgsiSfr, WatchRangesStepByWordsUntilAGap) {
    if (kEdition != 2) GTEST_SKIP() << "edition 1 watches one SFR";
    Word(kSfr, 0);
    Word(kSfr + 4, 0);
    Word(kSfr + 12, 0);
    // The walk covers kSfr and kSfr + 4 and stops at +8, where nothing is defined. The SFR at +12
    // lies inside the range but is never reached, and the call still answers 1.
    EXPECT_EQ(device.SetWatchOnSFR(kSfr, kSfr + 12, PlainWatch, 2), 1);
    device.ReadSFRMemory(kSfr, 4, 0);
    device.WriteSFRMemory(kSfr + 4, 4, 0);
    EXPECT_EQ(Log().size(), 2u);
    Log().clear();
    device.ReadSFRMemory(kSfr + 12, 4, 0);  // behind the gap at +8
    EXPECT_TRUE(Log().empty());

    // The range starts in the gap, so the walk ends at once and nothing is watched.
    EXPECT_EQ(device.SetWatchOnMemory(kSfr + 8, kSfr + 12, MemoryWatch, 2), 0);
    // Kind 1 replaces the write watch only; the range end is what the watch is told.
    EXPECT_EQ(device.SetWatchOnMemory(kSfr, kSfr + 7, MemoryWatch, 1), 1);
    device.ReadSFRMemory(kSfr + 4, 4, 0);
    device.WriteSFRMemory(kSfr + 4, 4, 0);
    // The read watch set earlier is still in place and logs "plain". The end of 40010007 is passed
    // on as given, without rounding to a word.
    EXPECT_EQ(Log(), (std::vector<std::string>{"plain", "40010004 40010007 1 0"}));
}

TEST_F(AgsiSfr, EditionOneLooksAroundTheAddress) {
    if (kEdition != 1) GTEST_SKIP() << "edition 2 selects lanes of the word";
    Word(kSfr, 0x11223344);
    device.DefineSFR(0x40020002, 1, 0);
    device.WriteSFR(0x40020002, 1, 0x5A);
    // An access at the SFR's own address is only masked, one nearby is shifted first. The
    // four-byte read at offset 1 gives 0x2233, where the lanes of edition 2 give 0x00112233.
    const LaneCase reads[] = {
        {0, 4, 0, 0x11223344}, {0, 1, 0, 0x44}, {0, 2, 0, 0x3344},  // exact: masked by size
        {2, 1, 0, 0x22}, {2, 2, 0, 0x1122}, {1, 4, 0, 0x2233},       // nearby: shifted, masked
    };
    for (const LaneCase& c : reads)
        EXPECT_EQ(device.ReadSFRMemory(kSfr + c.offset, c.size, 0), c.expected)
            << "offset " << c.offset << " size " << c.size;
    // The SFR at 0x40020002 is the second byte of this access, so its 0x5A appears shifted up by
    // eight bits.
    EXPECT_EQ(device.ReadSFRMemory(0x40020001, 2, 0), 0x5A00u);  // an SFR inside the access
    EXPECT_EQ(device.ReadSFRMemory(0x40020000, 4, 0), 0u);       // beyond the search
    EXPECT_EQ(device.WriteSFRMemory(0x40020000, 4, 1), 0);

    const LaneCase writes[] = {{0, 1, 0xAB, 0x112233AB}, {0, 4, 0xCAFEBABE, 0xCAFEBABE},
                               {1, 1, 0xAB, 0x1122AB44}, {2, 2, 0xBEEF, 0xBEEF3344}};
    for (const LaneCase& c : writes) {
        // Each case starts from the same word, so one write's result cannot leak into the next.
        device.WriteSFR(kSfr, 4, 0x11223344);
        EXPECT_EQ(device.WriteSFRMemory(kSfr + c.offset, c.size, c.value), 1);
        uint32_t v = 0;
        device.ReadSFR(kSfr, 4, &v);
        EXPECT_EQ(v, c.expected) << "offset " << c.offset << " size " << c.size;
    }
}

TEST_F(AgsiSfr, EditionOneHasOneWatchCalledBeforeTheStore) {
    if (kEdition != 1) GTEST_SKIP() << "edition 2 keeps a read and a write watch";
    Word(kSfr, 0x11223344);
    Word(kSfr + 4, 0);
    // The range end does not spread the watch in this edition: only the SFR at kSfr receives it,
    // although kSfr + 4 is defined too.
    EXPECT_EQ(device.SetWatchOnSFR(kSfr, kSfr + 8, PeekingWatch, 1), 1);
    // No SFR is defined at kSfr + 8, so there is nothing to attach a watch to.
    EXPECT_EQ(device.SetWatchOnSFR(kSfr + 8, 0, PlainWatch, 2), 0);
    device.ReadSFRMemory(kSfr, 4, 0);      // kind 1: reads are not watched
    device.WriteSFRMemory(kSfr + 4, 4, 0);  // only the SFR at the exact address got it
    device.WriteSFRMemory(kSfr, 4, 0x55);
    // One entry means that only the last write was watched. It shows 11223344 and not 55, so the
    // watch ran before the store.
    EXPECT_EQ(Log(), std::vector<std::string>{"saw 11223344"});
    Log().clear();
    device.SetWatchOnSFR(kSfr, 0, OtherWatch, 2);  // replaces the one watch
    device.ReadSFRMemory(kSfr, 4, 0);
    device.ReadSFRMemory(kSfr, 4, 1);
    // Of the two reads only the first counts; the one with the last argument 1 is the debugger's
    // and calls no watch.
    EXPECT_EQ(Log(), std::vector<std::string>{"other"});
}

TEST_F(AgsiSfr, PlainWatchesSeeTheStoredValue) {
    if (kEdition != 2) GTEST_SKIP() << "edition 1 calls the watch before storing";
    Word(kSfr, 0x11223344);
    device.SetWatchOnSFR(kSfr, 0, PeekingWatch, 1);
    device.WriteSFRMemory(kSfr, 2, 0xBEEF);
    // The low half already holds BEEF when the watch looks. A plain watch gets no arguments and
    // has to read the register, so it sees the new value, while a memory watch is handed the old
    // one.
    EXPECT_EQ(Log(), std::vector<std::string>{"saw 1122BEEF"});
}

}  // namespace
