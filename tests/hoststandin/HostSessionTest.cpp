/*
 * Checks the records a session lays out for a driver: that they point at each other correctly,
 * take the form of the chosen edition and hold the texts and numbers of the description. Create
 * either builds the whole set or refuses with a message. Further tests cover which session is
 * current, where the host's functions go in the driver table, and the linked breakpoint list that
 * the driver reads by pointer.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "HostSession.h"

using namespace hoststandin;

namespace {

// Fills nearly every field with a recognisable value, so that one left out or copied to the wrong
// place shows in the checks.
SessionDescription FullDescription(int edition) {
    SessionDescription d;
    d.edition = edition;
    d.driverPath = "/opt/drivers/board.so";
    d.installFolder = "/opt/host";
    d.projectFolder = "/work/project";
    d.debugFile = "/work/project/app.elf";
    d.simulator = false;
    d.loadDebugInfo = true;
    d.runToMain = true;
    d.deviceName = "CM3DEV";
    d.deviceText = "-dCM3DEV";
    d.deviceLines = {"CPU IROM(0x00000000-0x0003FFFF) IRAM(0x20000000-0x2000FFFF)", "SIM UartSim.dll"};
    d.initScript = "/work/project/init.ini";
    d.compiler = 1;
    d.kindText = "AGDI";
    d.driverOptions = "-O1 -S2";
    d.download = 1;
    // Regions are given for edition 2 alone, since Create refuses an edition 1 description that
    // has them.
    if (edition == 2) d.regions = {{true, 0x20010000, 0x1000, "", false}, {false, 0x60000000, 0x100, "/tmp/r.bin", true}};
    d.clockMHz = 72.0;
    d.windowMessage = 0x500;
    return d;
}

}  // namespace

TEST(HostSessionLayout, HostInfoPointsAtTheSessionsRecords) {
    for (int edition : {1, 2}) {
        SCOPED_TRACE(edition);
        std::string error;
        auto s = HostSession::Create(FullDescription(edition), &error);
        ASSERT_TRUE(s) << error;
        // The record belongs to the session, so this reference is good only while s lives.
        const DBGHOSTINFO& info = *s->info();
        EXPECT_EQ(info.status, &s->status());
        EXPECT_EQ(info.window, s->window().handle());
        EXPECT_EQ(info.message, 0x500u);
        EXPECT_EQ(info.clockMHz, 72.0);
        EXPECT_STREQ(info.projectFolder, "/work/project");
        EXPECT_STREQ(info.installFolder, "/opt/host/");  // a separator added
        // The driver gets the address of the list's head pointer, not the first breakpoint, so it
        // also sees breakpoints added or removed later.
        EXPECT_EQ(info.breakpoints, s->breakpoints().headAddress());
        EXPECT_EQ(info.device, &s->device());
        EXPECT_NE(info.service, nullptr);
        EXPECT_NE(info.periDialogs, nullptr);
        EXPECT_NE(info.periMenu, nullptr);
        EXPECT_EQ(info.projOptions, &s->projOptions());
        // Combining the words with OR checks in one step that each of them is zero.
        EXPECT_EQ(info.word3 | info.word8 | info.word15, 0u);

        const DBGPROJOPTIONS& p = s->projOptions();
        EXPECT_EQ(p.simulator, 0u);
        // One flag of the description sets both the simulator and the hardware field, hence the
        // sum of 2. The same holds for running to main below.
        EXPECT_EQ(p.loadDebugInfoSim + p.loadDebugInfoHw, 2u);
        EXPECT_EQ(p.runToMainSim + p.runToMainHw, 2u);
        EXPECT_STREQ(p.driverPath, "/opt/drivers/board.so");
        EXPECT_STREQ(p.debugFile, "/work/project/app.elf");

        const DEVICERECORD& dev = s->device();
        EXPECT_STREQ(dev.name, "CM3DEV");
        EXPECT_STREQ(dev.agdiText, "-dCM3DEV");
        ASSERT_NE(dev.lines, nullptr);
        EXPECT_STREQ(dev.lines[0], "CPU IROM(0x00000000-0x0003FFFF) IRAM(0x20000000-0x2000FFFF)");
        EXPECT_STREQ(dev.lines[1], "SIM UartSim.dll");
        // A null pointer ends the list of device lines; the record is checked for no count.
        EXPECT_EQ(dev.lines[2], nullptr);
        EXPECT_EQ(s->runningWord(), 0u);
    }
}

TEST(HostSessionLayout, TargetOptionsTakeTheEditionsForm) {
    std::string error;
    auto s2 = HostSession::Create(FullDescription(2), &error);
    ASSERT_TRUE(s2) << error;
    ASSERT_EQ(s2->targetOptionsE1(), nullptr);
    const DBGTARGETOPTIONS_E2* t2 = s2->targetOptionsE2();
    // The options record differs between editions but is reached through the same pointer, so it
    // has to lead to the form that matches the edition. The accessor for the other form returns
    // null.
    ASSERT_EQ(s2->projOptions().targetOptions, t2);
    EXPECT_NE(t2->driverPathChanged, nullptr);
    EXPECT_NE(t2->debugFileChanged, nullptr);
    EXPECT_NE(t2->agdiOptionText, nullptr);
    EXPECT_STREQ(t2->initScript, "/work/project/init.ini");
    EXPECT_EQ(t2->compiler, 1u);
    EXPECT_STREQ(t2->kindText, "AGDI");
    EXPECT_STREQ(t2->driverOptions, "-O1 -S2");
    EXPECT_EQ(t2->download, 1u);
    // The true and false of the description become 1 and 0 in the record.
    EXPECT_EQ(t2->regions[0].ram, 1u);
    EXPECT_EQ(t2->regions[0].start, 0x20010000u);
    EXPECT_EQ(t2->regions[0].size, 0x1000u);
    EXPECT_EQ(t2->regions[1].ram, 0u);
    EXPECT_STREQ(t2->regions[1].path, "/tmp/r.bin");
    EXPECT_EQ(t2->regions[1].load, 1u);
    EXPECT_EQ(t2->regions[2].size, 0u);  // unused

    auto s1 = HostSession::Create(FullDescription(1), &error);
    ASSERT_TRUE(s1) << error;
    ASSERT_EQ(s1->targetOptionsE2(), nullptr);
    const DBGTARGETOPTIONS_E1* t1 = s1->targetOptionsE1();
    ASSERT_EQ(s1->projOptions().targetOptions, t1);
    EXPECT_NE(t1->driverPathChanged, nullptr);
    EXPECT_NE(t1->debugFileChanged, nullptr);
    EXPECT_STREQ(t1->initScript, "/work/project/init.ini");
    EXPECT_STREQ(t1->kindText, "AGDI");
    EXPECT_STREQ(t1->driverOptions, "-O1 -S2");
    EXPECT_EQ(t1->download, 1u);
}

// Each case changes one thing in a description that is otherwise accepted, so the refusal can be
// put down to that change. Texts that do not fit are refused, never cut short.
TEST(HostSessionLayout, DescriptionsThatDoNotFitAreRefused) {
    struct Case {
        const char* what;
        // The lambdas capture nothing, which is what lets them convert to this plain function
        // pointer.
        void (*change)(SessionDescription&);
    } cases[] = {
        {"edition 3", [](SessionDescription& d) { d.edition = 3; }},
        {"debug file too long", [](SessionDescription& d) { d.debugFile.assign(kPathSize, 'a'); }},
        {"driver path too long", [](SessionDescription& d) { d.driverPath.assign(kDriverPathSize, 'a'); }},
        {"init script too long", [](SessionDescription& d) { d.initScript.assign(kPathSize, 'a'); }},
        {"kind text too long", [](SessionDescription& d) { d.kindText.assign(kKindTextSize, 'a'); }},
        {"options too long", [](SessionDescription& d) { d.driverOptions.assign(kDriverOptionsSize, 'a'); }},
        {"regions in edition 1", [](SessionDescription& d) { d.edition = 1; d.regions.resize(1); }},
        {"33 regions", [](SessionDescription& d) { d.regions.resize(kUserRegions + 1); }},
        {"region path too long", [](SessionDescription& d) { d.regions.resize(1); d.regions[0].path.assign(kPathSize, 'a'); }},
    };
    for (const Case& c : cases) {
        SessionDescription d = FullDescription(2);
        c.change(d);
        std::string error;
        EXPECT_FALSE(HostSession::Create(d, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // The longest texts that fit are taken whole.
    SessionDescription d = FullDescription(2);
    // One character less than the field leaves just enough room for the ending null. A text of
    // exactly kPathSize characters, as in the cases above, does not fit.
    d.debugFile.assign(kPathSize - 1, 'b');
    d.regions.resize(kUserRegions);
    std::string error;
    auto s = HostSession::Create(d, &error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(std::strlen(s->projOptions().debugFile), kPathSize - 1);
}

TEST(HostSessionLayout, TheLastSessionCreatedIsCurrent) {
    std::string error;
    auto a = HostSession::Create(FullDescription(2), &error);
    // Creating b takes the place of a as the current session, although a is still alive.
    auto b = HostSession::Create(FullDescription(2), &error);
    EXPECT_EQ(HostSession::Current(), b.get());
    a->MakeCurrent();
    EXPECT_EQ(HostSession::Current(), a.get());
    b.reset();  // not current: leaves a alone
    EXPECT_EQ(HostSession::Current(), a.get());
    // Destroying the current session clears the pointer, so callbacks arriving later find no
    // session instead of a dead one.
    a.reset();
    EXPECT_EQ(HostSession::Current(), nullptr);
}

TEST(HostSessionLayout, HostWordsFollowTheEditionsDriverWords) {
    for (int edition : {1, 2}) {
        SCOPED_TRACE(edition);
        SessionDescription d;
        d.edition = edition;
        std::string error;
        auto s = HostSession::Create(d, &error);
        ASSERT_TRUE(s) << error;
        DBGDRVFUNCS table;
        // The address of a function that FillHostWords does not store, so a word still holding it
        // was not written.
        DRVWORD sentinel = reinterpret_cast<DRVWORD>(&HostSession::Current);
        for (DRVWORD& w : table.word) w = sentinel;
        s->FillHostWords(&table);
        const uint32_t driverWords = DriverWordCount(edition);
        // The driver's own words must stay as they were, or connecting would wipe out the entries
        // the driver has set.
        for (uint32_t w = 0; w < driverWords; ++w) EXPECT_EQ(table.word[w], sentinel) << w;
        // Each word after them must be written and not null, including those with no special
        // function, so a driver calling one of them still lands in a function.
        for (uint32_t w = driverWords; w < kDrvFuncsWords; ++w) {
            EXPECT_NE(table.word[w], sentinel) << w;
            EXPECT_NE(table.word[w], nullptr) << w;
        }
        // The six known functions sit in a row from here. For edition 2 that is HostRefreshView at
        // 54 up to HostShowPosition at 59.
        const uint32_t base = edition == 1 ? 50 : 54;
        const DRVWORD expected[] = {
            reinterpret_cast<DRVWORD>(&HostRefreshView), reinterpret_cast<DRVWORD>(&HostSourceLines),
            reinterpret_cast<DRVWORD>(&HostSfrService), reinterpret_cast<DRVWORD>(&HostAddCallStackLine),
            reinterpret_cast<DRVWORD>(&HostClearCallStack), reinterpret_cast<DRVWORD>(&HostShowPosition)};
        for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(table.word[base + i], expected[i]) << base + i;
    }
}

TEST(HostBreakpointList, KeepsTheListLinkedInOrder) {
    HostBreakpointList list;
    EXPECT_EQ(list.head(), nullptr);
    // The pointers are used again after further additions, so the list must not move its elements
    // when it grows: both the driver and the next links hold their addresses.
    HOSTBREAKPOINT* a = list.Add(0x100);
    HOSTBREAKPOINT* b = list.Add(0x200, kBreakActive | 1);
    HOSTBREAKPOINT* c = list.Add(0x300, 0);
    EXPECT_EQ(*list.headAddress(), a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->next, c);
    EXPECT_EQ(c->next, nullptr);
    // Without a flags argument a breakpoint starts active. Flags that are given replace this
    // default, so b has to name kBreakActive itself to keep it.
    EXPECT_EQ(a->flags, kBreakActive);
    EXPECT_EQ(b->flags, kBreakActive | 1u);
    EXPECT_EQ(b->address, 0x200u);
    EXPECT_EQ(b->word1 | b->word6 | b->hitCount | b->word18, 0u);
    EXPECT_EQ(list.Find(0x300), c);
    EXPECT_EQ(list.Find(0x400), nullptr);

    EXPECT_TRUE(list.Remove(0x200));
    // Removing from the middle links a straight to c. b must not be used from here on.
    EXPECT_EQ(a->next, c);
    EXPECT_FALSE(list.Remove(0x200));
    EXPECT_TRUE(list.Remove(a));
    // Removing the first element moves the head on, and the driver sees this through the unchanged
    // head address.
    EXPECT_EQ(*list.headAddress(), c);
    // A null pointer is reported as not found and leaves the list alone.
    EXPECT_FALSE(list.Remove(static_cast<const HOSTBREAKPOINT*>(nullptr)));
    list.Clear();
    EXPECT_EQ(*list.headAddress(), nullptr);
    EXPECT_EQ(list.size(), 0u);
}
