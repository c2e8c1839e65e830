#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/CoreAgsiHost.h"
#include "core/SleepThread.h"
#include "core/SysTick.h"
#include "ThumbCode.h"

// The sleep thread against the real SysTick, interrupt controller and memory, with peripheral
// timers that count the cycles they are given.  Built for the thread sanitizer as well: the test
// thread touches only the sleep state and atomics while a sleep thread runs.
namespace {
using namespace thumb;

class CountingTimers final : public CoreAgsiHost {
public:
    explicit CountingTimers(CNVIC& nvic) : nvic_(nvic) {}
    uint32_t ReadSFRMemory(uint32_t, uint32_t, uint32_t) override { return 0; }
    int WriteSFRMemory(uint32_t, uint32_t, uint32_t) override { return 0; }
    bool HasPendingTimers() const override { return true; }
    // A timer that expires after wakeAfter cycles requests interrupt 16 (0: never).
    void AdvanceTimers(uint32_t cycles) override {
        uint32_t total = cycles_.fetch_add(cycles) + cycles;
        if (wakeAfter != 0 && total == wakeAfter) nvic_.RequestException(16);
    }
    uint32_t Cycles() const { return cycles_.load(); }

    uint32_t wakeAfter = 0;  // set before a thread runs

private:
    CNVIC& nvic_;
    std::atomic<uint32_t> cycles_{0};
};

class SleepThread : public ::testing::Test, public ProgramCore {
protected:
    SleepThread() {
        s.pSleep = &sleep;
        s.pAgsiHost = &timers;
        Enable(16);
    }
    ~SleepThread() override {
        sleep.Stop();
        s.pSleep = nullptr;
    }
    // Waits, without a time limit of its own (the test's timeout is the limit), until pred holds.
    template <class Pred>
    static void WaitUntil(Pred pred) {
        while (!pred()) std::this_thread::yield();
    }
    // The WFI at 0x100, then NOPs.
    void SleepAtWfi() {
        Start(0x100, Join({Wfi(), Nop(), Nop(), Nop()}));
        Step();
        ASSERT_EQ(s.sleepState, 2u);
    }
    void SetSysTick(uint32_t ctrl, uint32_t load, uint32_t val) {
        SetWord(kSysTickLoad, load);
        SetWord(kSysTickVal, val);
        SetWord(kSysTickCtrl, ctrl);
    }

    CountingTimers timers{nvic};
    CSleepThread sleep;  // after the core: ends first
};

// SysTick counts down one cycle per pass, in step with the timers; its request wakes the core,
// the thread ends, and the next step enters the SysTick handler.
TEST_F(SleepThread, SysTickWakesTheCore) {
    SetSysTick(3, 50, 30);
    SleepAtWfi();
    EXPECT_EQ(Word(kSysTickVal), 29u);  // WFI's own cycle
    uint32_t before = timers.Cycles();
    ASSERT_TRUE(sleep.Start(s));
    WaitUntil([&] { return s.sleepState == 0; });
    sleep.Join(s);
    EXPECT_FALSE(sleep.IsRunning());
    EXPECT_EQ(Word(kSysTickVal), 50u);
    EXPECT_EQ(timers.Cycles() - before, 29u);  // 29 passes: the last one wrapped
    EXPECT_EQ(nvic.IsPending(kExceptionSysTick), 1);
    Step();
    EXPECT_EQ(s.IPSR, kExceptionSysTick);
    EXPECT_EQ(StackedPc(), 0x104u);
}

// A peripheral timer's interrupt wakes the core with SysTick stopped.
TEST_F(SleepThread, TimerInterruptWakesTheCore) {
    timers.wakeAfter = 1000;
    SleepAtWfi();
    ASSERT_TRUE(sleep.Start(s));
    WaitUntil([&] { return s.sleepState == 0; });
    sleep.Join(s);
    EXPECT_EQ(timers.Cycles(), 1000u);
    Step();
    EXPECT_EQ(s.IPSR, 16u);
    // Awake: no thread starts.
    EXPECT_FALSE(sleep.Start(s));
}

// Join does not wait for a sleep that goes on; a second Start keeps the one thread.
TEST_F(SleepThread, JoinWhileAsleepDoesNothing) {
    SleepAtWfi();
    ASSERT_TRUE(sleep.Start(s));
    EXPECT_TRUE(sleep.Start(s));
    sleep.Join(s);
    EXPECT_TRUE(sleep.IsRunning());
    EXPECT_EQ(s.sleepState, 2u);
}

// Stop ends the thread and the core stays asleep; Start resumes the sleep's clock; a reset
// stops it and wakes the core.
TEST_F(SleepThread, StopResumeAndReset) {
    SleepAtWfi();
    ASSERT_TRUE(sleep.Start(s));
    WaitUntil([&] { return timers.Cycles() > 100; });
    sleep.Stop();
    EXPECT_FALSE(sleep.IsRunning());
    EXPECT_EQ(s.sleepState, 2u);
    uint32_t stopped = timers.Cycles();

    ASSERT_TRUE(sleep.Start(s));
    WaitUntil([&] { return timers.Cycles() > stopped + 100; });
    ResetCpuState(s, &nvic, &map, &timers);
    EXPECT_FALSE(sleep.IsRunning());
    EXPECT_EQ(s.sleepState, 0u);
    EXPECT_EQ(s.pSleep, &sleep);  // still attached
    EXPECT_FALSE(sleep.Start(s));
}

// A thread destroyed while the core sleeps is stopped and joined.
TEST_F(SleepThread, DestructionDuringSleep) {
    {
        CSleepThread other;
        s.pSleep = &other;
        SleepAtWfi();
        ASSERT_TRUE(other.Start(s));
        WaitUntil([&] { return timers.Cycles() > 100; });
    }
    s.pSleep = &sleep;
    EXPECT_EQ(s.sleepState, 2u);
}

// WFE sleeps the same way; a request from another thread ends it.
TEST_F(SleepThread, WfeWokenFromAnotherThread) {
    Start(0x100, Join({Wfe(), Nop()}));
    Step();
    ASSERT_EQ(s.sleepState, 3u);
    ASSERT_TRUE(sleep.Start(s));
    std::thread peripheral([&] {
        WaitUntil([&] { return timers.Cycles() > 100; });
        nvic.RequestException(kExceptionPendSv);
    });
    WaitUntil([&] { return s.sleepState == 0; });
    peripheral.join();
    sleep.Join(s);
    EXPECT_FALSE(sleep.IsRunning());
    Step();
    EXPECT_EQ(s.IPSR, kExceptionPendSv);
}

}  // namespace
