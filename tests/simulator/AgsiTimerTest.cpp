#include <gtest/gtest.h>

#include "AgsiTestSupport.h"
#include "platform/Edition.h"

using namespace agsitest;

namespace {

uint64_t g_now = 0;  // cycles passed, kept by the fixture's Run
uint32_t g_a = 0, g_b = 0, g_c = 0;
uint32_t g_rearm = 0;  // cycles the self-arming timer asks for

void Expired(const char* name) { Log().push_back(std::string(name) + "@" + std::to_string(g_now)); }
void A() { Expired("A"); }
void B() { Expired("B"); }
void C() { Expired("C"); }
void Rearming() {
    Expired("R");
    Device()->SetTimer(g_a, g_rearm);
}
// Sets C 3 cycles on from the point at which A expires.
void ASetsC() {
    Expired("A");
    Device()->SetTimer(g_c, 3);
}

class AgsiTimer : public AgsiFixture {
protected:
    AgsiTimer() {
        g_now = 0;
        g_a = device.CreateTimer(A);
        g_b = device.CreateTimer(B);
        g_c = device.CreateTimer(C);
    }
    // One cycle at a time, so each expiry is logged with its cycle.
    void Run(uint32_t cycles) {
        for (uint32_t i = 0; i < cycles; ++i) {
            ++g_now;
            device.AdvanceTimers(1);
        }
    }
};

TEST_F(AgsiTimer, HandlesCountFromZero) {
    EXPECT_EQ(g_a, 0u);
    EXPECT_EQ(g_c, 2u);
    EXPECT_EQ(device.SetTimer(3, 1), 0);
    EXPECT_FALSE(device.HasPendingTimers());
    EXPECT_EQ(device.SetTimer(g_b, 1), 1);
    EXPECT_TRUE(device.HasPendingTimers());
}

TEST_F(AgsiTimer, ExpireInOrder) {
    struct Case {
        const char* name;
        uint32_t a, b;  // cycles; 0 = not set
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"later first", 10, 4, {"B@4", "A@10"}},
        {"same cycle: the newer first", 10, 10, {"B@10", "A@10"}},
        {"earlier first", 3, 7, {"A@3", "B@7"}},
        {"zero", 0, 2, {"A@1", "B@2"}},
    };
    for (const Case& c : cases) {
        Log().clear();
        g_now = 0;
        device.SetTimer(g_a, c.a);
        device.SetTimer(g_b, c.b);
        Run(12);
        EXPECT_EQ(Log(), c.expected) << c.name;
        EXPECT_FALSE(device.HasPendingTimers()) << c.name;
    }
}

TEST_F(AgsiTimer, AdvanceByMoreThanOneCycle) {
    device.SetTimer(g_a, 10);
    device.SetTimer(g_b, 15);
    device.AdvanceTimers(12);
    EXPECT_EQ(Log(), std::vector<std::string>{"A@0"});
    device.AdvanceTimers(2);
    EXPECT_EQ(Log().size(), 1u);
    device.AdvanceTimers(1);  // B had 3 left
    EXPECT_EQ(Log().size(), 2u);

    Log().clear();
    device.SetTimer(g_a, 10);
    device.AdvanceTimers(20);
    EXPECT_EQ(Log(), std::vector<std::string>{"A@0"});
    EXPECT_FALSE(device.HasPendingTimers());

    // One advance that passes several expiries calls them all, in order.
    Log().clear();
    device.SetTimer(g_a, 2);
    device.SetTimer(g_b, 5);
    device.SetTimer(g_c, 5);
    device.AdvanceTimers(100);
    EXPECT_EQ(Log(), (std::vector<std::string>{"A@0", "C@0", "B@0"}));
}

TEST_F(AgsiTimer, StopRemovesTheFirstExpiryOnly) {
    if (kEdition != 2) GTEST_SKIP() << "edition 1 has no StopTimer";
#if TAVRIK_EDITION == 2
    device.SetTimer(g_a, 10);
    device.SetTimer(g_b, 15);
    device.StopTimer(g_a);
    Run(20);
    EXPECT_EQ(Log(), std::vector<std::string>{"B@15"});

    Log().clear();
    g_now = 0;
    device.SetTimer(g_a, 4);
    device.SetTimer(g_a, 8);  // pending twice: expires twice
    device.SetTimer(g_b, 6);
    device.StopTimer(g_a);
    device.StopTimer(g_c);  // not pending
    device.StopTimer(99);   // never created
    Run(10);
    EXPECT_EQ(Log(), (std::vector<std::string>{"B@6", "A@8"}));
    device.StopTimer(g_b);
    EXPECT_FALSE(device.HasPendingTimers());
#endif
}

TEST_F(AgsiTimer, CallbacksSetTimersRelativeToTheEntriesLeft) {
    uint32_t setsC = device.CreateTimer(ASetsC);
    device.SetTimer(setsC, 5);
    device.SetTimer(g_b, 7);
    Run(12);
    EXPECT_EQ(Log(), (std::vector<std::string>{"A@5", "B@7", "C@8"}));
}

TEST_F(AgsiTimer, SelfRearmingTimer) {
    g_a = device.CreateTimer(Rearming);
    g_rearm = 3;
    device.SetTimer(g_a, 2);
    Run(9);
    EXPECT_EQ(Log(), (std::vector<std::string>{"R@2", "R@5", "R@8"}));

    // Re-armed with 0 from its own callback it means the next cycle, not an endless pass.
    Log().clear();
    g_now = 0;
    g_rearm = 0;
    device.AdvanceTimers(2);  // the pending one (2 left) expires
    device.AdvanceTimers(4);  // then once per cycle
    EXPECT_EQ(Log().size(), 5u);
    EXPECT_TRUE(device.HasPendingTimers());
}

TEST_F(AgsiTimer, NullCallbackAndManyOnOneCycle) {
    uint32_t silent = device.CreateTimer(nullptr);
    EXPECT_EQ(device.SetTimer(silent, 1), 1);
    device.AdvanceTimers(1);
    EXPECT_FALSE(device.HasPendingTimers());

    for (int i = 0; i < 20; ++i) device.SetTimer(i % 2 ? g_a : g_b, 3);
    device.AdvanceTimers(3);
    EXPECT_EQ(Log().size(), 20u);
    EXPECT_EQ(Log().front(), "A@0");
    EXPECT_FALSE(device.HasPendingTimers());
}

}  // namespace
