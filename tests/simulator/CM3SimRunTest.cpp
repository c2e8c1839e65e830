// Running, stepping, stopping and resetting the simulator; its breakpoints and elapsed time.
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "SimulatorFixture.h"

using namespace simtest;

namespace {

// Runs on another thread and stops it from this one until it has returned; false when it was
// still running after a second of stop requests.
bool RunAndStopFromAnotherThread(CM3Sim& sim, uint32_t stopAtBreakpoints) {
    std::atomic<bool> started{false};
    auto run = std::async(std::launch::async, [&] {
        started = true;
        sim.Run(stopAtBreakpoints);
    });
    while (!started) std::this_thread::yield();
    // A stop that comes before Run clears the flag is lost; it is asked for again.
    for (int i = 0; i < 100; ++i) {
        sim.Stop();
        if (run.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready) return true;
    }
    sim.Stop();
    run.wait();
    return false;
}

TEST_F(SimulatorTest, BreakpointsKeepTheFirstRecordForAnAddress) {
    HOSTBREAKPOINT a = Breakpoint(0x104), b = Breakpoint(0x104);
    EXPECT_EQ(sim_->SetBreakpoint(&a), 1);
    EXPECT_EQ(sim_->SetBreakpoint(&b), 1);
    EXPECT_EQ(sim_->FindBreakpoint(0x104), &a);
    EXPECT_EQ(sim_->FindBreakpoint(0x106), nullptr);
    EXPECT_EQ(sim_->SetBreakpoint(nullptr), 0);
#if TAVRIK_EDITION == 2
    EXPECT_EQ(sim_->ClearBreakpoint(&b), 1);
    EXPECT_EQ(sim_->ClearBreakpoint(nullptr), 0);
#else
    EXPECT_EQ(sim_->ClearBreakpoint(0x104), 1);
#endif
    EXPECT_EQ(sim_->FindBreakpoint(0x104), nullptr);
}

TEST_F(SimulatorTest, CheckBreakpointNeedsAnActiveRecordAtPc) {
    ASSERT_EQ(Start(CallProgram::Make()), 1);
    HOSTBREAKPOINT inactive = Breakpoint(kCode, 0);
    sim_->SetBreakpoint(&inactive);
    EXPECT_EQ(sim_->CheckBreakpoint(), 0);
    inactive.flags = kBreakActive;
    EXPECT_EQ(sim_->CheckBreakpoint(), 1);
    // Another address that shares the quick filter's slot is no breakpoint.
    sim_->SetProgramCounter(kCode + 8192);
    EXPECT_EQ(sim_->CheckBreakpoint(), 0);
}

TEST_F(SimulatorTest, RunStopsAfterTheInstructionThatReachesABreakpoint) {
    ASSERT_EQ(Start(CallProgram::Make()), 1);
    HOSTBREAKPOINT callee = Breakpoint(CallProgram::kCallee), done = Breakpoint(CallProgram::kDone);
    sim_->SetBreakpoint(&callee);
    sim_->SetBreakpoint(&done);
    sim_->Run(1);
    EXPECT_EQ(sim_->GetProgramCounter(), CallProgram::kCallee);
    EXPECT_EQ(sim_->GetCycleCount(), 1u);
    sim_->Run(1);
    EXPECT_EQ(sim_->GetProgramCounter(), CallProgram::kDone);
    // Started on a breakpoint, Run executes that instruction first (b . comes back to it).
    sim_->Run(1);
    EXPECT_EQ(sim_->GetProgramCounter(), CallProgram::kDone);
    EXPECT_EQ(sim_->GetCycleCount(), 3u);
}

TEST_F(SimulatorTest, StopFromAnotherThreadEndsANeverEndingRun) {
    ASSERT_EQ(Start(CallProgram::Make()), 1);
    HOSTBREAKPOINT done = Breakpoint(CallProgram::kDone, 0);  // inactive: never stops
    sim_->SetBreakpoint(&done);
    sim_->SetProgramCounter(CallProgram::kDone);
    EXPECT_TRUE(RunAndStopFromAnotherThread(*sim_, 1));
    EXPECT_EQ(sim_->GetProgramCounter(), CallProgram::kDone);
    EXPECT_GE(sim_->GetCycleCount(), 1u);
    done.flags = kBreakActive;
    EXPECT_TRUE(RunAndStopFromAnotherThread(*sim_, 0));  // breakpoints not tested
}

TEST_F(SimulatorTest, ASleepingCoreRunsNothingUntilStopped) {
    ASSERT_EQ(Start(CallProgram::Make()), 1);
    sim_->SetSleepState(1);
    EXPECT_EQ(sim_->GetSleepState(), 1u);
    EXPECT_EQ(sim_->Step(1), 0);
    EXPECT_EQ(sim_->Step(0), 0);
    if (kEdition == 2) EXPECT_TRUE(RunAndStopFromAnotherThread(*sim_, 1));
    else sim_->Run(1);  // returns at once
    EXPECT_EQ(sim_->GetCycleCount(), 0u);
    EXPECT_EQ(sim_->GetProgramCounter(), kCode);
}

#if TAVRIK_EDITION == 2
TEST_F(SimulatorTest, StepOverACallRunsToTheInstructionAfterIt) {
    ASSERT_EQ(Start(CallProgram::Make()), 1);
    EXPECT_EQ(sim_->Step(0), 1);
    EXPECT_EQ(sim_->GetProgramCounter(), CallProgram::kDone);
    EXPECT_EQ(sim_->GetCycleCount(), 2u);
    // Not a call: one instruction.
    EXPECT_EQ(sim_->Step(0), 1);
    EXPECT_EQ(sim_->GetCycleCount(), 3u);
}

TEST_F(SimulatorTest, StepOverStopsAtAnActiveBreakpointInTheCallee) {
    ASSERT_EQ(Start(CallProgram::Make()), 1);
    HOSTBREAKPOINT callee = Breakpoint(CallProgram::kCallee);
    sim_->SetBreakpoint(&callee);
    EXPECT_EQ(sim_->Step(0), 0);
    EXPECT_EQ(sim_->GetProgramCounter(), CallProgram::kCallee);
    callee.flags = 0;
    sim_->SetProgramCounter(kCode);
    EXPECT_EQ(sim_->Step(0), 1);
    EXPECT_EQ(sim_->GetProgramCounter(), CallProgram::kDone);
}

TEST_F(SimulatorTest, StepOverReportsAnActiveBreakpointAfterTheCall) {
    ASSERT_EQ(Start(CallProgram::Make()), 1);
    HOSTBREAKPOINT after = Breakpoint(CallProgram::kDone);
    sim_->SetBreakpoint(&after);
    EXPECT_EQ(sim_->Step(0), 0);
    EXPECT_EQ(sim_->GetProgramCounter(), CallProgram::kDone);
    // An inactive record there is no stop.
    after.flags = 0;
    sim_->SetProgramCounter(kCode);
    EXPECT_EQ(sim_->Step(0), 1);
    EXPECT_EQ(sim_->GetProgramCounter(), CallProgram::kDone);
}
#endif

TEST_F(SimulatorTest, StepIntoExecutesOneInstruction) {
    ASSERT_EQ(Start(CallProgram::Make()), 1);
    EXPECT_EQ(sim_->Step(1), 1);
    EXPECT_EQ(sim_->GetProgramCounter(), CallProgram::kCallee);
    EXPECT_EQ(sim_->State().R[14], CallProgram::kDone | 1);
    EXPECT_EQ(sim_->GetCycleCount(), 1u);
}

TEST_F(SimulatorTest, TheExceptionThatWakesTheCoreComesBeforeTheNextInstruction) {
    // A SysTick handler at 0x300; the program's next instruction is a call that must wait.
    FakeProgram p = CallProgram::Make();
    Image vectors;
    vectors.bytes = p.segments[0].bytes;
    vectors.Put32(4 * kExceptionSysTick, 0x300 | 1).Code(0x300, {kBSelf});
    p.segments[0].bytes = vectors.bytes;
    ASSERT_EQ(Start(p), 1);
    sim_->SetSleepState(2);
    EXPECT_EQ(sim_->Step(1), 0);  // asleep: nothing runs
    sim_->PendException(kExceptionSysTick);
    sim_->SetSleepState(0);       // woken by it
    EXPECT_EQ(sim_->Step(1), 1);
    EXPECT_EQ(sim_->GetProgramCounter(), 0x300u);
    EXPECT_EQ(sim_->State().IPSR, kExceptionSysTick);
    EXPECT_EQ(sim_->GetCycleCount(), 0u);  // the call after the sleep has not run
    // Once in the handler, steps execute as usual.
    EXPECT_EQ(sim_->Step(1), 1);
    EXPECT_EQ(sim_->GetCycleCount(), 1u);
}

TEST_F(SimulatorTest, ElapsedTimeAddsTheCyclesOfExecutedInstructions) {
    ASSERT_EQ(Start(CallProgram::Make()), 1);
    EXPECT_EQ(sim_->GetElapsedTime(), 0.0);
    for (int i = 0; i < 3; ++i) sim_->Step(1);
    EXPECT_DOUBLE_EQ(sim_->GetElapsedTime(), 3 / 10e6);
    // Asking does not advance it.
    EXPECT_DOUBLE_EQ(sim_->GetElapsedTime(), 3 / 10e6);
    EXPECT_EQ(Text(Reg::ElapsedTime), "0.000000");
    // Without a usable clock no time passes.
    for (double clock : {0.0, -5.0}) {
        info_.clockMHz = clock;
        sim_->Step(1);
        EXPECT_DOUBLE_EQ(sim_->GetElapsedTime(), 3 / 10e6);
    }
}

TEST_F(SimulatorTest, ResetClearsRamAndStartsAgainFromTheVectors) {
    ASSERT_EQ(Start(CallProgram::Make()), 1);
    HOSTBREAKPOINT done = Breakpoint(CallProgram::kDone);
    sim_->SetBreakpoint(&done);
    sim_->Run(1);
    PutWord(0x20000010, 0x12345678);
    sim_->State().R[0] = 9;
    sim_->State().IPSR = 3;
    PutWord(kScbVtor, 0x400);
    const double elapsed = sim_->GetElapsedTime();
    sim_->SetSleepState(3);

    sim_->Reset();
    const CPUSTATE& s = sim_->State();
    EXPECT_EQ(sim_->GetProgramCounter(), kCode);
    EXPECT_EQ(s.MSP, kStackTop);
    EXPECT_EQ(s.R[13], kStackTop);
    EXPECT_EQ(s.R[14], 0xFFFFFFFFu);
    EXPECT_EQ(s.R[0], 0u);
    EXPECT_EQ(s.IPSR, 0u);
    EXPECT_EQ(s.T, 1u);
    EXPECT_EQ(sim_->GetSleepState(), 0u);
    EXPECT_EQ(sim_->GetCycleCount(), 0u);
    EXPECT_EQ(Word(0x20000010), 0u);
    EXPECT_EQ(Word(kScbVtor), 0u);
    EXPECT_EQ(Word(kCode), 0xF87EF000u);  // flash keeps the program
    EXPECT_DOUBLE_EQ(sim_->GetElapsedTime(), elapsed);
    EXPECT_EQ(sim_->FindBreakpoint(CallProgram::kDone), &done);
    EXPECT_EQ(Item(0).changed, 0);
    // And the program runs as before.
    sim_->Run(1);
    EXPECT_EQ(sim_->GetProgramCounter(), CallProgram::kDone);
    EXPECT_EQ(sim_->GetCycleCount(), 2u);
}

// A loop in RAM that stores over one of its own instructions before it runs it again: every
// pass must execute what the previous pass wrote (adds r0, #n with n = 1, 2, 3, 4), whether the
// program runs or is stepped, and whether a 16-bit instruction or the second halfword of a
// 32-bit one changes.
TEST_F(SimulatorTest, CodeThatRewritesItselfRunsTheNewInstructions) {
    constexpr uint32_t kLoop = 0x20000100;
    struct Case {
        const char* name;
        std::vector<uint16_t> code;  // the target instruction, then strh, adds, subs, bne, b .
        uint32_t storeAt, firstValue;
    };
    const Case cases[] = {
        {"16-bit adds", {0x3001, 0x8011, 0x3101, 0x3B01, 0xD1FA, kBSelf}, kLoop, 0x3002},
        {"32-bit add.w", {0xF100, 0x0001, 0x8011, 0x3101, 0x3B01, 0xD1F9, kBSelf}, kLoop + 2, 0x0002},
    };
    for (const Case& c : cases) {
        for (bool stepped : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (stepped ? ", stepped" : ", run"));
            Restart();
            ASSERT_EQ(Start(CallProgram::Make()), 1);
            ASSERT_TRUE(sim_->WriteMemory(c.code.data(), kLoop, static_cast<uint32_t>(2 * c.code.size())));
            const uint32_t done = kLoop + static_cast<uint32_t>(2 * (c.code.size() - 1));
            const uint32_t r0 = 0, r1 = c.firstValue, r2 = c.storeAt, r3 = 4;
            sim_->SetRegister(0, &r0);
            sim_->SetRegister(1, &r1);
            sim_->SetRegister(2, &r2);
            sim_->SetRegister(3, &r3);
            sim_->SetProgramCounter(kLoop);
            HOSTBREAKPOINT atDone = Breakpoint(done);
            sim_->SetBreakpoint(&atDone);
            if (stepped) {
                for (int i = 0; i < 100 && sim_->GetProgramCounter() != done; ++i) sim_->Step(1);
            } else {
                sim_->Run(1);
            }
            EXPECT_EQ(sim_->GetProgramCounter(), done);
            EXPECT_EQ(sim_->GetCycleCount(), 20u);
            EXPECT_EQ(sim_->State().R[0], 10u);
            uint16_t last = 0;
            ASSERT_EQ(sim_->ReadMemory(&last, c.storeAt, 2), 1);
            EXPECT_EQ(last, c.firstValue + 3);  // written by the last pass, never run
#if TAVRIK_EDITION == 2
            sim_->ClearBreakpoint(&atDone);
#else
            sim_->ClearBreakpoint(done);
#endif
        }
    }
}

}  // namespace
