// The simulator's run loop and the sleep thread: a WFI sleep ends with SysTick's interrupt, and
// stopping or resetting a sleeping core ends the thread.
#include <atomic>
#include <future>
#include <thread>

#include "SimulatorFixture.h"

using namespace simtest;

namespace {

#if TAVRIK_EDITION == 2
// 0x100 wfi; 0x102 b .; the SysTick handler at 0x300: b .
struct SleepProgram {
    static constexpr uint32_t kWfi = kCode, kAfter = kCode + 2, kHandler = 0x300;
    static FakeProgram Make() {
        Image code;
        code.Put32(0, kStackTop).Put32(4, kCode | 1).Put32(4 * 15, kHandler | 1);
        code.Code(kWfi, {0xBF30, kBSelf}).Code(kHandler, {kBSelf});
        FakeProgram p;
        p.segments.push_back({kSegmentLoadable, 0, code.bytes, false});
        return p;
    }
};

class SimulatorSleep : public SimulatorTest {
protected:
    void SetSysTick(uint32_t ctrl, uint32_t load) {
        PutWord(kSysTickLoad, load);
        PutWord(kSysTickVal, load);
        PutWord(kSysTickCtrl, ctrl);
    }
    // Runs on another thread until the core sleeps, then stops the run.
    void RunIntoSleepAndStop() {
        std::atomic<bool> done{false};
        auto run = std::async(std::launch::async, [&] {
            sim_->Run(1);
            done = true;
        });
        while (sim_->GetSleepState() == 0) std::this_thread::yield();
        while (!done) {
            sim_->Stop();
            std::this_thread::yield();
        }
        run.get();
    }
};

TEST_F(SimulatorSleep, SysTickEndsAWfiSleepAndItsHandlerRuns) {
    ASSERT_EQ(Start(SleepProgram::Make()), 1);
    SetSysTick(3, 200);
    HOSTBREAKPOINT handler = Breakpoint(SleepProgram::kHandler);
    sim_->SetBreakpoint(&handler);
    sim_->Run(1);
    EXPECT_EQ(sim_->GetProgramCounter(), SleepProgram::kHandler);
    EXPECT_EQ(sim_->State().IPSR, kExceptionSysTick);
    EXPECT_EQ(sim_->GetSleepState(), 0u);
    // Only the WFI: the sleep executes nothing and the handler is entered before the branch.
    EXPECT_EQ(sim_->GetCycleCount(), 1u);
    EXPECT_EQ(Word(kSysTickVal), 200u);  // reloaded on the wake
}

// Stopped while asleep: the core stays asleep and its clock stops; the next run resumes the
// sleep until SysTick wakes it; a reset wakes it for good.
TEST_F(SimulatorSleep, StopAndResetWhileAsleep) {
    ASSERT_EQ(Start(SleepProgram::Make()), 1);
    SetSysTick(1, 0xFFFFFF);  // counts, no interrupt
    RunIntoSleepAndStop();
    EXPECT_EQ(sim_->GetSleepState(), 2u);
    const uint32_t stopped = Word(kSysTickVal);
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();
    EXPECT_EQ(Word(kSysTickVal), stopped);  // halted: nothing counts

    PutWord(kSysTickVal, 100);
    PutWord(kSysTickCtrl, 3);
    HOSTBREAKPOINT handler = Breakpoint(SleepProgram::kHandler);
    sim_->SetBreakpoint(&handler);
    sim_->Run(1);
    EXPECT_EQ(sim_->GetProgramCounter(), SleepProgram::kHandler);

    sim_->Reset();
    RunIntoSleepAndStop();
    sim_->Reset();
    EXPECT_EQ(sim_->GetSleepState(), 0u);
    EXPECT_EQ(sim_->GetProgramCounter(), kCode);
}

// A WFI with SLEEPDEEP set sleeps with SysTick stopped.
TEST_F(SimulatorSleep, SleepDeepStopsSysTick) {
    ASSERT_EQ(Start(SleepProgram::Make()), 1);
    PutWord(kScbScr, kScrSleepDeep);
    SetSysTick(3, 50);
    RunIntoSleepAndStop();
    EXPECT_EQ(sim_->GetSleepState(), 2u);
    EXPECT_EQ(Word(kSysTickVal), 49u);  // the WFI's own cycle only
}
#endif

}  // namespace
