/*
 * Checks driver entries that a host calls, with a recording window standing in for the host's own.
 * SetUp() only fills a host record; a test that needs it passes it on through GetInterface() or
 * AdoptHostInfo(). The function table, the adopted host record and g_pDbgTarget are globals, so
 * what one test leaves in them is visible to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/DriverEntries.h"
#include "session/Exports.h"
#include "session/HostInterface.h"
#include "session/Session.h"
#include "support/FakeTarget.h"

namespace {
std::vector<std::pair<uintptr_t, std::string>> g_text;

// Returns 7 so that a test can see the window's answer come back through PrintToOutputWindow().
intptr_t Record(HOSTWINDOW*, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    EXPECT_EQ(message, 0x4711u);
    g_text.emplace_back(wParam, reinterpret_cast<const char*>(lParam));
    return 7;
}

struct DriverTable : ::testing::Test {
    HOSTWINDOW window{Record, nullptr};
    DBGSTATUS status{};
    DBGPROJOPTIONS options{};
    DBGHOSTINFO info{};
    void SetUp() override {
        g_text.clear();
        info.window = &window;
        info.message = 0x4711;
        info.status = &status;
        info.projOptions = &options;
    }
    // The fake targets are locals of the test bodies, so their address must not carry over to the
    // next test.
    void TearDown() override { g_pDbgTarget = nullptr; }
};
}  // namespace

TEST_F(DriverTable, GetInterfaceFillsDriverWordsAndKeepsHostWords) {
    DBGDRVFUNCS* t = GetInterface(&info);
    ASSERT_EQ(t, &g_DrvFuncs);
    for (uint32_t w = 0; w < Drv::DriverWords; ++w) EXPECT_NE(t->word[w], nullptr) << w;
    // The host fills its words; a second call with a changed record keeps them.
    auto hostFn = reinterpret_cast<DRVWORD>(+[]() -> int { return 5; });
    t->word[Drv::HostClearCallStack] = hostFn;
    DrvSetCallStackOptions(1, 2);
    DBGHOSTINFO changed = info;
    changed.message = 0x4711;
    changed.clockMHz = 72.0;
    // Entry 25 takes the record during a session and keeps the host's call-stack numbers.
    changed.clockMHz = 48.0;
    EXPECT_EQ(DrvUpdateHostInfo(&changed), 1);
    EXPECT_EQ(g_HostInfo.clockMHz, 48.0);
    EXPECT_EQ(t->word[Drv::HostClearCallStack], hostFn);
    EXPECT_EQ(g_CallStackFirst, 1u);
    EXPECT_EQ(g_CallStackSecond, 2u);
    changed.clockMHz = 72.0;
    EXPECT_EQ(GetInterface(&changed), t);
    EXPECT_EQ(t->word[Drv::HostClearCallStack], hostFn);
    EXPECT_EQ(g_HostInfo.clockMHz, 72.0);
    // GetInterface() puts the call-stack numbers back to 63 and 20, unlike DrvUpdateHostInfo()
    // above, which left 1 and 2 alone.
    EXPECT_EQ(g_CallStackFirst, 63u);
    EXPECT_EQ(g_CallStackSecond, 20u);
    EXPECT_EQ(DrvExitDebug(), kEdition == 2 ? 5 : 0);  // leaving debug ends with the host's function
    // The table outlives the test, so a host function left here would still be called by later
    // ones.
    t->word[Drv::HostClearCallStack] = nullptr;
}

TEST_F(DriverTable, OutputHelpersSendToTheirWindowsAndCutLongText) {
    AdoptHostInfo(&info);
    EXPECT_EQ(PrintToOutputWindow("a %d\n", 1), 7);
    PrintToCommandWindow("%s", "b");
    std::string longText(5000, 'x');
    PrintToOutputWindow("%s", longText.c_str());
    ASSERT_EQ(g_text.size(), 3u);
    EXPECT_EQ(g_text[0], std::make_pair(uintptr_t{12}, std::string("a 1\n")));
    EXPECT_EQ(g_text[1], std::make_pair(uintptr_t{32}, std::string("b")));
    // 5000 characters go in and 2047 arrive; the rest is dropped, not sent as another message.
    EXPECT_EQ(g_text[2].second.size(), 2047u);
    // A null window is no fault.
    info.window = nullptr;
    AdoptHostInfo(&info);
    EXPECT_EQ(PrintToOutputWindow("lost"), 0);
}

TEST_F(DriverTable, ParseNumber) {
    // The prefix picks the base, so 017 is 1*8+7 = 15, and -1 wraps to 32 bits. Text without a
    // number gives 0 and leaves the caller's value, 0xAA here, as it was.
    struct Case { const char* text; intptr_t result; uint32_t value; } cases[] = {
        {"0x1F", 1, 31}, {"017", 1, 15}, {"42", 1, 42}, {"  7", 1, 7}, {"0", 1, 0},
        {"0xFFFFFFFF", 1, 0xFFFFFFFFu}, {"-1", 1, 0xFFFFFFFFu}, {"zz", 0, 0xAA}, {"", 0, 0xAA},
    };
    for (const auto& c : cases) {
        uint32_t out = 0xAA;
        EXPECT_EQ(DrvParseNumber(c.text, &out), c.result) << c.text;
        EXPECT_EQ(out, c.value) << c.text;
    }
    uint32_t out = 0xAA;
    EXPECT_EQ(DrvParseNumber(nullptr, &out), 0);
    EXPECT_EQ(out, 0xAAu);
    EXPECT_EQ(DrvParseNumber("1", nullptr), 0);
}

TEST_F(DriverTable, CycleEntriesUseTheTarget) {
    EXPECT_EQ(DrvGetCycleCount(), 0u);
    EXPECT_EQ(DrvGetCyclesSince(5), 0);
    FakeTarget t;
    g_pDbgTarget = &t;
    // Needs more than 32 bits, so a count cut to its low word would show. DrvGetCyclesSince()
    // works on that low word: 0x10 - 0x20 gives 0xFFFFFFF0.
    t.cycles = 0x100000010ull;
    EXPECT_EQ(DrvGetCycleCount(), 0x100000010ull);
    EXPECT_EQ(DrvGetCyclesSince(0x10), 0);
    EXPECT_EQ(static_cast<uint32_t>(DrvGetCyclesSince(0x20)), 0xFFFFFFF0u);  // wraps in 32 bits
    t.elapsed = 1.5;
    EXPECT_EQ(DrvGetElapsedTime(), 1.5);
}

TEST_F(DriverTable, BreakpointChangesAndRunToAddress) {
    AdoptHostInfo(&info);
    options.simulator = 1;
    HOSTBREAKPOINT bp{};
    bp.flags = kBreakActive;
    bp.address = 0x300;
    EXPECT_EQ(DrvChangeBreakpoint(1, &bp), -1);  // no target
    FakeTarget t;
    g_pDbgTarget = &t;
#if TAVRIK_EDITION == 2
    EXPECT_EQ(DrvChangeBreakpoint(1, &bp), 0);
    EXPECT_EQ(DrvChangeBreakpoint(0, &bp), 0);
    // The same call fails the second time, because the one before has already taken the breakpoint
    // away.
    EXPECT_EQ(DrvChangeBreakpoint(0, &bp), -1);
    // A first argument of 7 hands back the record's own address.
    EXPECT_EQ(DrvChangeBreakpoint(7, &bp), reinterpret_cast<intptr_t>(&bp));
#else
    // In this edition the first argument is the breakpoint's address, and the two calls differ
    // only in the record's active flag.
    EXPECT_EQ(DrvChangeBreakpoint(0x300, &bp), 0);
    bp.flags = 0;
    EXPECT_EQ(DrvChangeBreakpoint(0x300, &bp), 0);
#endif
    EXPECT_EQ(DrvChangeBreakpoint(1, nullptr), -1);
    EXPECT_EQ(DrvRunToAddress(0x400), 0);
    EXPECT_TRUE(t.breakpoints.empty());
    EXPECT_EQ(status.simulatorRunning, 0u);
}
