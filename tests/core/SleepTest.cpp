#include <gtest/gtest.h>

#include "core/SleepThread.h"
#include "core/SysTick.h"
#include "ThumbCode.h"

// Edition 2's sleeps after WFI and WFE, without a sleep thread running.
namespace {
using namespace thumb;

class Sleep : public ::testing::Test, public ProgramCore {
protected:
    static constexpr uint32_t kAwake = 0, kWfi = 2, kWfe = 3;
};

TEST_F(Sleep, WfiSleepsWithNothingPending) {
    Start(0x100, Join({Wfi(), Nop()}));
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(s.sleepState, kWfi);
    EXPECT_EQ(s.R[15], 0x102u);
    EXPECT_EQ(s.lastCycles, 1u);
}

// A pending exception that would preempt keeps WFI awake even while PRIMASK holds off its entry.
TEST_F(Sleep, WfiDoesNotSleepWithAMaskedPendingException) {
    Start(0x100, Join({Wfi(), Nop(), Nop()}));
    Enable(16);
    s.PRIMASK = 1;
    nvic.RequestException(16);
    Step();
    EXPECT_EQ(s.sleepState, kAwake);
    EXPECT_EQ(s.IPSR, 0u);
    EXPECT_EQ(s.R[15], 0x102u);
    s.PRIMASK = 0;
    Step();
    EXPECT_EQ(s.IPSR, 16u);
}

// In a handler, a pending exception of lower urgency lets WFI sleep and a request of lower
// urgency does not wake it; one that preempts does.
TEST_F(Sleep, WfiWakesOnlyForWhatPreempts) {
    Start(0x100, Nop());
    Put(Handler(17), Join({Wfi(), Nop()}));
    for (uint32_t n : {17u, 18u, 19u, 20u}) Enable(n);
    SetPriority(17, 0x40);
    SetPriority(18, 0x80);
    SetPriority(19, 0x80);
    SetPriority(20, 0x10);
    nvic.RequestException(17);
    Step();
    ASSERT_EQ(s.IPSR, 17u);
    nvic.RequestException(18);
    Step();
    EXPECT_EQ(s.sleepState, 2u);
    nvic.RequestException(19);
    EXPECT_EQ(s.sleepState, 2u);
    nvic.RequestException(20);
    EXPECT_EQ(s.sleepState, 0u);
    Step();
    EXPECT_EQ(s.IPSR, 20u);
}

TEST_F(Sleep, WfeConsumesTheEventRegister) {
    Start(0x100, Join({Wfe(), Sev(), Wfe(), Wfe()}));
    EXPECT_EQ(s.eventRegister, 0u);
    Step();
    EXPECT_EQ(s.sleepState, kWfe);
    s.sleepState = 0;
    Step();  // SEV
    EXPECT_EQ(s.eventRegister, 1u);
    Step();  // consumed
    EXPECT_EQ(s.sleepState, kAwake);
    EXPECT_EQ(s.eventRegister, 0u);
    Step();
    EXPECT_EQ(s.sleepState, kWfe);
}

// Exception entry and return are events: a WFE after either does not sleep.
TEST_F(Sleep, ExceptionEntryAndReturnAreEvents) {
    Start(0x100, Join({Nop(), Wfe(), Wfe()}));
    Put(Handler(16), Join({Wfe(), Bx(14)}));
    Enable(16);
    nvic.RequestException(16);
    Step();  // NOP, then the entry
    ASSERT_EQ(s.IPSR, 16u);
    Step();  // WFE in the handler
    EXPECT_EQ(s.sleepState, 0u);
    s.R[14] = kExcReturnThreadMsp;
    Step();  // BX LR: the return
    ASSERT_EQ(s.IPSR, 0u);
    EXPECT_EQ(s.R[15], 0x102u);
    Step();
    EXPECT_EQ(s.sleepState, 0u);
    Step();
    EXPECT_EQ(s.sleepState, 3u);
}

// Any request ends a WFE sleep, even one for an exception that is already pending.
TEST_F(Sleep, WfeWakesOnAnyRequest) {
    Start(0x100, Join({Wfe(), Nop()}));
    nvic.RequestException(16);  // disabled: pending, never chosen
    ASSERT_EQ(nvic.IsPending(16), 1);
    Step();
    ASSERT_EQ(s.sleepState, 3u);
    nvic.RequestException(16);
    EXPECT_EQ(s.sleepState, 0u);
}

TEST_F(Sleep, SleepDeepStartsNoThread) {
    Start(0x100, Join({Wfi(), Nop()}));
    CSleepThread sleep;
    s.pSleep = &sleep;
    SetWord(kScbScr, kScrSleepDeep);
    SetWord(kSysTickLoad, 100);
    SetWord(kSysTickVal, 50);
    SetWord(kSysTickCtrl, 3);
    Step();
    EXPECT_EQ(s.sleepState, kWfi);
    EXPECT_FALSE(sleep.Start(s));
    EXPECT_FALSE(sleep.IsRunning());
    EXPECT_EQ(Word(kSysTickVal), 49u);  // WFI's own cycle, then nothing
    s.pSleep = nullptr;
}

}  // namespace
