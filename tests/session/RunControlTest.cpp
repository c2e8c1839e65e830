/*
 * Drives the stepping, running and stopping entries and the command line against a scripted target
 * that moves a PC from address to address instead of executing code. The fixture hands a host
 * record to GetInterface, then points the session's globals at the fake target and the fake
 * manager, whose line table says which addresses belong to a source line. A test places the PC,
 * issues a command and checks the final PC, the number of runs and the breakpoints left behind.
 * Some expectations depend on kEdition, since edition 1 leaves source-line stepping to the
 * back-end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "session/DriverEntries.h"
#include "session/Exports.h"
#include "session/HostInterface.h"
#include "session/Session.h"
#include "session/SessionSteps.h"
#include "support/FakeManager.h"
#include "support/FakeTarget.h"

namespace {
// Global because RecordText is a plain callback without access to the fixture. SetUp empties it
// for each test.
std::vector<std::string> g_command;

// For the command window lParam carries a pointer to the text, which is copied at once so that the
// record does not depend on the caller's buffer.
intptr_t RecordText(HOSTWINDOW*, uint32_t, uintptr_t wParam, intptr_t lParam) {
    if (wParam == kCommandWindow) g_command.emplace_back(reinterpret_cast<const char*>(lParam));
    return 0;
}

// A target that follows a scripted control flow: Step(1) moves to the successor of the PC, Run
// follows successors until an address with a breakpoint (or the end of the script).
class FlowTarget : public FakeTarget {
public:
    // Maps an address to the one that follows it. An address without an entry continues at the
    // next halfword.
    std::map<uint32_t, uint32_t> next;
    std::vector<uint32_t> stepped;
    // Number of steps that still succeed before Step starts to fail. The default of -1 never
    // fails.
    int failStepAfter = -1;
    // Called inside Step after the PC has moved, so a test can act in the middle of a driver
    // command.
    std::function<void()> onStep;
    std::function<uint32_t(uint32_t)> flow;  // overrides the successor map when set
    bool refuseBreakpoints = false;
    // Atomic because Stop may set it from another thread while Run spins on it.
    std::atomic<bool> stop{false};
    bool runForever = false;
    std::atomic<int> runs{0};

    int Step(uint32_t) override {
        if (failStepAfter == 0) return 0;
        if (failStepAfter > 0) --failStepAfter;
        // Records the address the step starts from, not the one it reaches.
        stepped.push_back(pc);
        pc = Successor(pc);
        if (onStep) onStep();
        return 1;
    }
    // As the simulator: only an active record stops a run.
    void Run(uint32_t stopAtBreakpoints) override {
        // Cleared before runs is raised. A thread that waits for runs and then calls Stop could
        // otherwise have its request wiped out, and Run would spin forever.
        stop = false;
        ++runs;
        if (runForever) {
            while (!stop) std::this_thread::yield();
            return;
        }
        // The bound makes a missed stop end with a wrong PC instead of a hanging test. The PC
        // moves before the first check, so a breakpoint at the starting address does not stop the
        // run at once.
        for (int guard = 0; guard < 10000; ++guard) {
            pc = Successor(pc);
            const HOSTBREAKPOINT* bp = FindBreakpoint(pc);
            if (stopAtBreakpoints && bp && (bp->flags & kBreakActive)) return;
        }
    }
    void Stop() override { stop = true; }
    // As the simulator: the record already stored for an address stays.
    int SetBreakpoint(HOSTBREAKPOINT* bp) override {
        if (refuseBreakpoints) return 0;
        // Reports success without storing the new record. If the host's record at that address is
        // inactive, a run would therefore pass it, which is what the tests with host breakpoints
        // build on.
        if (FindBreakpoint(bp->address)) return 1;
        return FakeTarget::SetBreakpoint(bp);
    }

private:
    uint32_t Successor(uint32_t at) {
        if (flow) return flow(at);
        auto it = next.find(at);
        return it == next.end() ? at + 2 : it->second;
    }
};

struct RunControl : ::testing::Test {
    HOSTWINDOW window{RecordText, nullptr};
    DBGSTATUS status{};
    DBGPROJOPTIONS options{};
    DBGHOSTINFO info{};
    FlowTarget target;
    FakeManager manager;

    void SetUp() override {
        g_command.clear();
        options.simulator = 1;
        info.window = &window;
        info.status = &status;
        info.projOptions = &options;
        GetInterface(&info);
        // The globals point at members of this fixture, so TearDown clears them before the members
        // are destroyed.
        g_pDbgTarget = &target;
        g_pDbgInfo = &manager;
        // Line 10: 0x100-0x107 (BL at 0x102), line 11 from 0x108, a callee at 0x200 (line 30).
        manager.lines = {{0x100, 10}, {0x108, 11}, {0x110, 12}, {0x200, 30}, {0x210, 0}};
        target.Put16(0x102, 0xF000);
        target.Put16(0x104, 0xF8FD);  // BL (target not used by the flow script)
        target.Put16(0x200, 0x4770);
        target.next = {{0x102, 0x200}, {0x200, 0x202}, {0x202, 0x106}};
    }
    void TearDown() override {
        g_pDbgTarget = nullptr;
        g_pDbgInfo = nullptr;
    }
};
}  // namespace

TEST_F(RunControl, CommandLine) {
    // The symbol has the Thumb bit set. Bit 0 must be dropped before the breakpoint is placed,
    // since the script passes through 0x100 and never through 0x101.
    manager.symbols = {{"main", 0x101}};
    struct Case { const char* line; intptr_t result; const char* text; uint32_t pc; };
    // Blanks around the comma, a leading tab and a capital G are accepted, but "g main" without a
    // comma is refused. An unknown symbol returns 1 like a successful command, yet prints a
    // message and leaves the PC at 0x50.
    const Case cases[] = {
        {"g , main", 1, nullptr, 0x100},  {"\tG,main  ", 1, nullptr, 0x100},
        {"g main", 0, "Unkonw Command g main \r\n", 0x50}, {"go,main", 0, "Unkonw Command go,main \r\n", 0x50},
        {"g,", 0, "Unkonw Command g, \r\n", 0x50},         {"", 0, "Unkonw Command  \r\n", 0x50},
        {"g, nosuch", 1, "unkown symbol for g, command\r\n", 0x50},
    };
    for (const auto& c : cases) {
        g_command.clear();
        target.pc = 0x50;
        target.next = {{0x50, 0x100}, {0x100, 0x102}};
        EXPECT_EQ(DrvExecuteCommand(c.line), c.result) << c.line;
        EXPECT_EQ(target.pc, c.pc) << c.line;
        if (c.text) {
            ASSERT_EQ(g_command.size(), 1u) << c.line;
            EXPECT_EQ(g_command[0], c.text);
        } else {
            EXPECT_TRUE(g_command.empty()) << c.line;
        }
        // The breakpoint used to reach main must not stay behind.
        EXPECT_TRUE(target.breakpoints.empty());
    }
    EXPECT_EQ(DrvExecuteCommand(nullptr), 0);
    g_pDbgInfo = nullptr;
    EXPECT_EQ(DrvExecuteCommand("g, main"), 0);
}

// Steps go from 0x100 to the BL at 0x102, the run passes 0x200 and 0x202 and stops at 0x106, and
// one more step reaches 0x108 on the next line.
TEST_F(RunControl, StepOverRunsOverTheCall) {
    if (kEdition == 1) GTEST_SKIP() << "edition 1 steps source lines inside the back-end";
    target.pc = 0x100;
    DrvStepOver();
    EXPECT_EQ(target.pc, 0x108u);
    EXPECT_EQ(target.runs, 1);  // the call, to its return address 0x106
    EXPECT_TRUE(target.breakpoints.empty());
    EXPECT_EQ(status.simulatorRunning, 0u);
    EXPECT_EQ(manager.calls.back(), "BuildCallStack 63 20");
}

// The steps go from 0x100 to 0x102 and then to 0x200, where another line starts, so no run is
// needed.
TEST_F(RunControl, StepIntoEndsInTheCallee) {
    if (kEdition == 1) GTEST_SKIP() << "edition 1 steps source lines inside the back-end";
    target.pc = 0x100;
    DrvStepInto();
    EXPECT_EQ(target.pc, 0x200u);
    EXPECT_EQ(target.runs, 0);
}

#if TAVRIK_EDITION == 1
TEST_F(RunControl, EditionOneStepsThroughTheBackEndWithItsStepIntoFlag) {
    target.pc = 0x100;
    DrvStepInto();
    EXPECT_EQ(target.m_bStepInto, 1u);
    DrvStepOver();
    EXPECT_EQ(target.m_bStepInto, 0u);
    EXPECT_EQ(target.stepped.size(), 2u);
}
#endif

TEST_F(RunControl, InstructionStepModeStepsOneInstruction) {
    status.instructionStep = 1;
    target.pc = 0x100;
    DrvStepInto();
    EXPECT_EQ(target.stepped.size(), 1u);
    if constexpr (kEdition == 2) {
        EXPECT_EQ(target.pc, 0x102u);
    }
}

TEST_F(RunControl, LoopInsideTheLineRunsToTheInstructionAfterTheBranch) {
    // Line 10 at 0x100-0x107: 0x104 branches back to 0x100 three times, then falls to 0x106.
    target.Put16(0x102, 0xBF00);
    // A branch back by 4 halfwords from 0x104 + 4, which gives 0x100 and so agrees with the flow
    // function below.
    target.Put16(0x104, 0xE7FC);
    int loops = 0;
    // The first three visits to 0x104 go back to 0x100 and the fourth falls through to 0x106.
    // Without the map, the other addresses simply advance by two.
    target.flow = [&](uint32_t at) -> uint32_t { return at == 0x104 && loops++ < 3 ? 0x100 : at + 2; };
    target.pc = 0x100;
    EXPECT_EQ(StepSourceLine(0), 1);
    EXPECT_EQ(target.pc, 0x108u);
    EXPECT_EQ(target.runs, 1);
    EXPECT_TRUE(target.breakpoints.empty());
}

TEST_F(RunControl, StopDuringASourceStepEndsItAfterTheCurrentStep) {
    target.Put16(0x102, 0xBF00);
    target.next.clear();
    target.onStep = [] { DrvStop(); };
    target.pc = 0x100;
    EXPECT_EQ(StepSourceLine(1), 1);
    if constexpr (kEdition == 2) {
        EXPECT_EQ(target.stepped.size(), 1u);
    }
}

TEST_F(RunControl, FailedStepsEndTheStep) {
    target.pc = 0x100;
    target.failStepAfter = 0;
    EXPECT_EQ(StepSourceLine(1), 0);
    // The first call failed before the PC moved, so this one starts at 0x100 again. One step
    // reaches 0x102 and the next one fails there.
    target.failStepAfter = 1;
    target.Put16(0x102, 0xBF00);
    target.next.clear();
    EXPECT_EQ(StepSourceLine(1), 0);
    EXPECT_EQ(target.pc, 0x102u);
}

TEST_F(RunControl, HostBreakpointsAtTheDestinationSurvive) {
    HOSTBREAKPOINT host{};
    host.flags = kBreakActive;
    host.address = 0x110;
    target.breakpoints.push_back(&host);
    target.pc = 0x108;
    // The driver needs a stop at an address that already has a record. The same host record must
    // be the only one stored afterwards.
    EXPECT_EQ(DrvRunToAddress(0x110), 0);
    EXPECT_EQ(target.pc, 0x110u);
    ASSERT_EQ(target.breakpoints.size(), 1u);
    EXPECT_EQ(target.breakpoints[0], &host);

    // Step out to the same address keeps it too.
    manager.returnAddress = {0x110, 0x110};
    target.pc = 0x108;
    DrvStepOut();
    EXPECT_EQ(target.pc, 0x110u);
    ASSERT_EQ(target.breakpoints.size(), 1u);
    EXPECT_EQ(target.breakpoints[0], &host);
}

// Run to an address, step out and step over's run to the return address all stop at their
// address although the host has a breakpoint there, active or not; the host's record is stored
// again afterwards and never written.
TEST_F(RunControl, HostBreakpointsAtTheDestinationNeitherHideNorLoseTheStop) {
    enum class Command { RunToAddress, StepOut, StepOverCall };
    struct Case { Command command; uint32_t hostAddress; uint32_t flags; uint32_t pc; };
    // In the step-over rows the run stops at the return address 0x106, and the step then continues
    // to 0x108, the start of the next line.
    const Case cases[] = {
        {Command::RunToAddress, 0x110, 0, 0x110},
        {Command::RunToAddress, 0x110, kBreakActive, 0x110},
        {Command::RunToAddress, 0x110, 2, 0x110},  // an access breakpoint, inactive
        {Command::StepOut, 0x110, 0, 0x110},
        {Command::StepOut, 0x110, kBreakActive, 0x110},
        {Command::StepOverCall, 0x106, 0, 0x108},
        {Command::StepOverCall, 0x106, kBreakActive, 0x108},
    };
    for (const Case& c : cases) {
        if (c.command == Command::StepOverCall && kEdition == 1) continue;  // inside the back-end there
        SCOPED_TRACE(testing::Message() << "command " << int(c.command) << " flags " << c.flags);
        target.breakpoints.clear();
        target.runs = 0;
        HOSTBREAKPOINT host;
        // The pattern fills the fields that the test does not set as well, so a write to one of
        // them shows up in the memcmp at the end.
        std::memset(&host, 0x5A, sizeof host);
        host.next = nullptr;
        host.flags = c.flags;
        host.address = c.hostAddress;
        const HOSTBREAKPOINT before = host;
        ASSERT_EQ(target.SetBreakpoint(&host), 1);
        switch (c.command) {
            case Command::RunToAddress:
                target.pc = 0x108;
                EXPECT_EQ(DrvRunToAddress(c.hostAddress), 0);
                break;
            case Command::StepOut:
                manager.returnAddress = {c.hostAddress, c.hostAddress};
                target.pc = 0x108;
                DrvStepOut();
                break;
            case Command::StepOverCall:
                target.pc = 0x100;
                EXPECT_EQ(StepSourceLine(0), 1);
                break;
        }
        EXPECT_EQ(target.pc, c.pc);
        // Exactly one run shows that the stop was found directly, without running again after a
        // miss.
        EXPECT_EQ(target.runs, 1);
        ASSERT_EQ(target.breakpoints.size(), 1u);
        EXPECT_EQ(target.breakpoints[0], &host);
        EXPECT_EQ(std::memcmp(&host, &before, sizeof host), 0);
    }
}

TEST_F(RunControl, NothingRunsWithoutABreakpoint) {
    target.refuseBreakpoints = true;
    target.pc = 0x108;
    // With no breakpoint in place nothing would stop the target at the destination, so the command
    // must fail before it starts a run.
    EXPECT_EQ(DrvRunToAddress(0x110), -1);
    EXPECT_EQ(target.runs, 0);
    manager.returnAddress = {0x110, 0x112};
    DrvStepOut();
    EXPECT_EQ(target.runs, 0);
    // A return address of 0 gives step out nowhere to go, so it must not run even though
    // breakpoints are accepted again.
    manager.returnAddress = {0, 0};
    target.refuseBreakpoints = false;
    DrvStepOut();
    EXPECT_EQ(target.runs, 0);
    g_pDbgTarget = nullptr;
    EXPECT_EQ(DrvRunToAddress(0x110), -1);
}

TEST_F(RunControl, StopFromAnotherThreadEndsRun) {
    target.runForever = true;
    g_pDbgInfo = nullptr;  // edition 1's Stop rebuilds the call stack on the stopping thread
    // DrvRun blocks until the target stops, so it needs its own thread.
    std::thread host([] { DrvRun(); });
    while (target.runs.load() == 0) std::this_thread::yield();
    // Called only after the run has been counted, because Run clears the stop flag on entry and an
    // earlier request would be lost.
    DrvStop();
    host.join();
    EXPECT_EQ(target.runs, 1);
}
