/*
 * Exercises the device's VTR table: definition and lookup by name, reads and writes by index, and
 * the watches tied to an entry. The watches take no arguments, so they reach the device through
 * Device() and leave their trace in Log(), which the tests compare as a whole sequence. g_sin
 * hands the index from DefineVTR to the callbacks, so a test must set it before a watch that uses
 * it can run. Expectations differ with kEdition, and tests that fit one edition skip themselves in
 * the other.
 */
#include <gtest/gtest.h>

#include "AgsiTestSupport.h"
#include "platform/Edition.h"

using namespace agsitest;

namespace {

uint32_t g_sin = 0;

void First() { Log().push_back("first"); }
void Second() { Log().push_back("second"); }
void SeesValue() {
    uint32_t v = 0;
    Device()->ReadVTR(g_sin, &v);  // a write watch reading its own VTR
    Log().push_back("value " + Hex(v));
}
// A watch that grows the table and its own watch list while it is being called.
void Grows() {
    for (int i = 0; i < 100; ++i) {
        char name[16];
        snprintf(name, sizeof name, "V%d", i);
        uint32_t index = Device()->DefineVTR(name, static_cast<uint32_t>(i), 0);
        Device()->SetWatchOnVTR(index, First, 2);
    }
    // Kind 0 is a read watch, so this adds to the watches of the very read that is calling Grows.
    Device()->SetWatchOnVTR(g_sin, Second, 0);
    Log().push_back("grown");
}

using AgsiVtr = AgsiFixture;

TEST_F(AgsiVtr, DefineFindsByExactName) {
    uint32_t sin = device.DefineVTR("SIN", 0, 2);
    uint32_t sout = device.DefineVTR("SOUT", 0, 2);
    EXPECT_EQ(sin, 0u);
    EXPECT_EQ(sout, 1u);
    // Entries without a name are not matched with each other: each definition gets its own index,
    // and no lookup with null or "" finds them.
    uint32_t nameless = device.DefineVTR(nullptr, 3, 0);
    EXPECT_EQ(nameless, 2u);
    EXPECT_EQ(device.DefineVTR(nullptr, 4, 0), 3u);
    EXPECT_EQ(device.FindVTR("SOUT"), 1);
    EXPECT_EQ(device.FindVTR("sout"), -1);
    EXPECT_EQ(device.FindVTR("SIN "), -1);
    EXPECT_EQ(device.FindVTR(nullptr), -1);
    EXPECT_EQ(device.FindVTR(""), -1);

    uint32_t again = device.DefineVTR("SIN", 7, 1);
    uint32_t v = 0xEE;
    // In edition 2 a repeated name returns the existing index and keeps the old value, 0 and not
    // 7.
    if (kEdition == 2) {
        EXPECT_EQ(again, sin);
        EXPECT_EQ(device.ReadVTR(sin, &v), 1);
        EXPECT_EQ(v, 0u);
    } else {
        EXPECT_EQ(again, 4u);  // edition 1 always appends
        EXPECT_EQ(device.FindVTR("SIN"), 0);
    }
}

TEST_F(AgsiVtr, BadIndexesChangeNothing) {
    device.DefineVTR("SIN", 5, 2);
    uint32_t v = 0xEE;
    EXPECT_EQ(device.ReadVTR(1, &v), 0);
    EXPECT_EQ(v, 0xEEu);
    EXPECT_EQ(device.WriteVTR(1, 9), 0);
    EXPECT_EQ(device.SetWatchOnVTR(1, First, 2), 0);
    EXPECT_EQ(device.ReadVTR(0, &v), 1);
    EXPECT_EQ(v, 5u);
}

TEST_F(AgsiVtr, WatchesRunInOrderAroundTheValue) {
    if (kEdition != 2) GTEST_SKIP() << "edition 1 reads and writes call no watch";
    g_sin = device.DefineVTR("SIN", 0, 2);
    // Kind 0 fires on reads, 1 on writes and 2 on both, in the order of registration.
    device.SetWatchOnVTR(g_sin, First, 0);
    device.SetWatchOnVTR(g_sin, Second, 2);
    device.SetWatchOnVTR(g_sin, First, 0);  // again: called once per entry
    device.SetWatchOnVTR(g_sin, SeesValue, 1);
    device.SetWatchOnVTR(g_sin, Second, 7);  // no such kind: nothing added
    uint32_t v = 0;
    EXPECT_EQ(device.ReadVTR(g_sin, &v), 1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"first", "second", "first"}));
    Log().clear();
    EXPECT_EQ(device.WriteVTR(g_sin, 0x41), 1);
    // The write watches run after the store; the read inside runs the read watches.
    EXPECT_EQ(Log(), (std::vector<std::string>{"second", "first", "second", "first", "value 41"}));
}

TEST_F(AgsiVtr, WatchThatDefinesAndWatchesWhileCalled) {
    if (kEdition != 2) GTEST_SKIP() << "edition 1 reads call no watch";
    g_sin = device.DefineVTR("SIN", 0, 2);
    device.SetWatchOnVTR(g_sin, Grows, 0);
    device.SetWatchOnVTR(g_sin, First, 0);
    uint32_t v = 0xEE;
    EXPECT_EQ(device.ReadVTR(g_sin, &v), 1);
    // The watch added during the call waits for the next read.
    EXPECT_EQ(Log(), (std::vector<std::string>{"grown", "first"}));
    // SIN holds index 0, so V0 to V99 take 1 to 100.
    EXPECT_EQ(device.GetVTRCount(), 101u);
    EXPECT_EQ(device.FindVTR("V99"), 100);
    Log().clear();
    device.ReadVTR(100, &v);
    EXPECT_EQ(v, 99u);
    EXPECT_EQ(Log(), std::vector<std::string>{"first"});
}

TEST_F(AgsiVtr, EditionOneKeepsOneWatchAndCallsNone) {
    if (kEdition != 1) GTEST_SKIP();
    g_sin = device.DefineVTR("SIN", 0, 2);
    EXPECT_EQ(device.SetWatchOnVTR(g_sin, First, 2), 1);
    EXPECT_EQ(device.SetWatchOnVTR(g_sin, Second, 1), 1);
    uint32_t v = 0;
    device.WriteVTR(g_sin, 3);
    device.ReadVTR(g_sin, &v);
    EXPECT_EQ(v, 3u);
    EXPECT_TRUE(Log().empty());
}

}  // namespace
