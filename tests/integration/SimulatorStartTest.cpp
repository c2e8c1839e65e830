// Entering debug in the simulator on the committed firmware: where each program starts, the
// RAM-program rule, registers and memory as the host sees them, reset and stop.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "SimulatorSessionFixture.h"

using namespace simsession;

namespace {

constexpr uint32_t kVtor = 0xE000ED08;
// One past the last IRAM byte of kCpuLine, 0x2000FFFF. The stack grows downwards, so the first
// word pushed lands at 0x2000FFFC, inside RAM.
constexpr uint32_t kInitialSp = 0x20010000;

TEST_F(SimulatorSession, EveryProgramStartsAtItsResetHandler) {
    for (const char* config : {"clang-O0", "clang-O2", "clang-Os"}) {
        for (const char* program : {"sample", "compute", "irq", "ramprog"}) {
            SCOPED_TRACE(std::string(config) + "/" + program);
            ASSERT_TRUE(Start(config, program));
            // The vector table lies at the start of IRAM for ramprog and at address 0 for the
            // programs in IROM.
            const uint32_t base = std::string(program) == "ramprog" ? 0x20000000 : 0;
            EXPECT_EQ(Pc(), Symbol("Reset_Handler"));
            EXPECT_EQ(Word(kVtor), base);
            // Word 0 of a Cortex-M vector table is the initial stack pointer. A failed read also
            // shows up here, since Word then gives 0xDEADBEEF.
            EXPECT_EQ(Word(base), kInitialSp);
            EXPECT_EQ(ValueOf(Register(Reg::MSP)), kInitialSp);
            EXPECT_EQ(ValueOf(Register(Reg::SP)), kInitialSp);
            EXPECT_EQ(ValueOf(Register(Reg::PC)), Pc());
            EXPECT_EQ(TextOf(Register(Reg::LR)), "0xFFFFFFFF");
            EXPECT_EQ(TextOf(Register(Reg::FlagT)), "1");
            EXPECT_EQ(TextOf(Register(Reg::ITState)), "Disable");
            EXPECT_EQ(TextOf(Register(Reg::Mode)), "Thread");
            EXPECT_EQ(driver().GetCycleCount(), 0u);
            driver().ExitDebug();
            // Each round replaces the session, so debug is left before the next Start. With the
            // flag cleared, TearDown does not leave the last session a second time.
            entered_ = false;
        }
    }
}

TEST_F(SimulatorSession, ARamProgramAwayFromTheIramStartNeedsAnInitScript) {
    const std::string ramprog = firmware::Path("clang-O0", "ramprog");
    // IRAM now starts below the program, which lies wholly in RAM.
    const std::vector<std::string> lines = {"CPU IROM(0x00000000-0x0003FFFF) IRAM(0x1FFF0000-0x2000FFFF)"};
    ASSERT_TRUE(Open(ramprog, lines));
    // Enter sets entered_ before it calls the driver, so TearDown calls ExitDebug even after this
    // refused entry.
    EXPECT_FALSE(Enter());
    EXPECT_NE(session().window().OutputText().find(
                  "Cann't get the entry point,please use the init script file for entry. like word "
                  "\"PC=0x20000000;\"\r\n"),
              std::string::npos);
}

TEST_F(SimulatorSession, StopFromAnotherThreadEndsARunThatNeverEnds) {
    ASSERT_TRUE(Start("clang-O0", "sample"));
    // The done loop never ends.
    driver().SetProgramCounter(Symbol("done"));
    std::atomic<bool> started{false};
    auto run = std::async(std::launch::async, [&] {
        // Set before Run is called, so the waiting thread knows only that the task is running, not
        // that the simulator is. That gap is why one stop may not be enough.
        started = true;
        driver().Run();
    });
    while (!started) std::this_thread::yield();
    bool ended = false;
    // A stop that comes before the run has begun is lost; it is asked for again.
    for (int i = 0; i < 100 && !ended; ++i) {
        driver().Stop();
        // Waits up to 10 ms per request; 100 requests give the run about one second to end.
        ended = run.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready;
    }
    if (!ended) {
        driver().Stop();
        // The task uses the fixture and the local flag by reference, so the test must not return
        // while it still runs.
        run.wait();
    }
    EXPECT_TRUE(ended) << "the run went on for a second of stop requests";
    EXPECT_EQ(Pc(), Symbol("done"));
    EXPECT_EQ(session().runningWord(), 0u);
}

TEST_F(SimulatorSession, ResetStartsAgainFromTheVectorTable) {
    ASSERT_TRUE(Start("clang-O0", "sample"));
    const uint32_t reset = Pc();
    driver().SetProgramCounter(Symbol("done"));
    // One step away from the reset handler makes the count 1 and moves the PC, so the checks after
    // Reset cannot pass on untouched state.
    driver().StepInto();
    EXPECT_EQ(driver().GetCycleCount(), 1u);
    driver().Reset();
    EXPECT_EQ(Pc(), reset);
    EXPECT_EQ(driver().GetCycleCount(), 0u);
    EXPECT_EQ(ValueOf(Register(Reg::MSP)), kInitialSp);
}

TEST_F(SimulatorSession, DebuggerWritesReachMemoryAndThePc) {
    ASSERT_TRUE(Start("clang-O0", "sample"));
    const uint32_t value = 0x5A5AA5A5;
    EXPECT_EQ(driver().WriteMemory(&value, 0x20008000, 4), 1);
    EXPECT_EQ(Word(0x20008000), value);
    uint32_t none = 0;
    // 0x30000000 is outside both ranges of kCpuLine, so the read entry reports 0.
    EXPECT_EQ(driver().ReadMemory(&none, 0x30000000, 4), 0);
    // Bit 0 is the Thumb mark of a code address. Symbol strips it, and the PC must read back even.
    driver().SetProgramCounter(Symbol("main") | 1);
    EXPECT_EQ(Pc(), Symbol("main"));
    EXPECT_EQ(TextOf(Register(Reg::PC)), [&] {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", Symbol("main"));
        return std::string(text);
    }());
}

}  // namespace
