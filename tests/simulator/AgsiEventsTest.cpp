/*
 * Exercises the host's callbacks, interrupt requests and sleep control without running any
 * instructions. The callbacks are plain functions with no context argument, so they reach the host
 * through Device() and write to the shared Log(), whose order is what the tests compare. Interrupt
 * requests pass from the host to the target, and acknowledgements come back through the host to
 * the stored callback. The edition decides whether acknowledge callbacks exist at all.
 */
#include <gtest/gtest.h>

#include <thread>

#include "AgsiTestSupport.h"
#include "core/CNVIC.h"
#include "platform/Edition.h"
#include "support/SimulatedCore.h"

using namespace agsitest;

namespace {

void Exec1(uint32_t pc, uint32_t old) { Log().push_back("1 " + Hex(pc) + " " + Hex(old)); }
void Exec2(uint32_t pc, uint32_t) { Log().push_back("2 " + Hex(pc)); }
// Grows the callback list while the host is walking it. Every run adds one more Exec2, so two
// passes leave two of them registered.
void RegistersAnother(uint32_t, uint32_t) {
    Log().push_back("registers");
    Device()->RegisterExecCallBack(Exec2);
}
// Whether another thread can take the host's critical section right now.
void ProbesTheLock(uint32_t, uint32_t) {
    bool taken = false;
    // The attempt needs a second thread: the thread that runs the callback is the one holding the
    // lock, and its own attempt would not show whether others are kept out.
    std::thread other([&] {
        taken = Device()->GetLock().TryEnter();
        // The thread that entered must also leave, so the lock is given back here and not after
        // the join.
        if (taken) Device()->GetLock().Leave();
    });
    // The join makes the plain bool fit to read, as the other thread has finished writing it.
    other.join();
    Log().push_back(taken ? "lock free" : "lock held");
}
void ProbingTimer() { ProbesTheLock(0, 0); }
[[maybe_unused]] void Ack(uint32_t n) { Log().push_back("ack " + std::to_string(n)); }
[[maybe_unused]] void OtherAck(uint32_t n) { Log().push_back("other ack " + std::to_string(n)); }

using AgsiEvents = AgsiFixture;

TEST_F(AgsiEvents, ExecCallbacksInOrderWithThePc) {
    SimTarget target;
    target.pc = 0x1234;
    EXPECT_FALSE(device.HasExecCallBacks());
    EXPECT_EQ(device.RegisterExecCallBack(nullptr), 0);
    EXPECT_EQ(device.RegisterExecCallBack(Exec1), 1);
    EXPECT_EQ(device.RegisterExecCallBack(RegistersAnother), 1);
    EXPECT_TRUE(device.HasExecCallBacks());
    device.CallExecCallBacks(&target);
    // Both arguments carry the target's pc. Exec2 was added during this pass and is missing from
    // the log; it first runs in the next one.
    EXPECT_EQ(Log(), (std::vector<std::string>{"1 1234 1234", "registers"}));
    Log().clear();
    target.pc = 0x2000;
    device.CallExecCallBacks(&target);
    EXPECT_EQ(Log(), (std::vector<std::string>{"1 2000 2000", "registers", "2 2000"}));
    Log().clear();
    // Without a target there is no pc to pass, so no callback runs even though several are
    // registered.
    device.CallExecCallBacks(nullptr);
    EXPECT_TRUE(Log().empty());
}

TEST_F(AgsiEvents, CallbacksRunUnderTheLock) {
    SimTarget target;
    device.RegisterExecCallBack(ProbesTheLock);
    device.CallExecCallBacks(&target);
    device.SetTimer(device.CreateTimer(ProbingTimer), 1);
    device.AdvanceTimers(1);
    // Called outside the host as a control: "lock free" here shows that the probe can succeed,
    // which gives the two "lock held" entries their meaning.
    ProbesTheLock(0, 0);
    EXPECT_EQ(Log(), (std::vector<std::string>{"lock held", "lock held", "lock free"}));
}

TEST_F(AgsiEvents, InterruptsNeedASimulator) {
    FakeTarget hardware;
    SimTarget simulator;
#if TAVRIK_EDITION == 2
    EXPECT_EQ(device.TriggerInterrupt(nullptr, 16, Ack), 0);
    EXPECT_EQ(device.TriggerInterrupt(&hardware, 16, Ack), 0);
    device.AcknowledgeInterrupt(16);
    EXPECT_TRUE(Log().empty());  // nothing was stored by the refused requests
    EXPECT_EQ(device.TriggerInterrupt(&simulator, 16, Ack), 1);
    // A request without a callback is still accepted; acknowledging 17 later simply logs nothing.
    EXPECT_EQ(device.TriggerInterrupt(&simulator, 17, nullptr), 1);
    device.AcknowledgeInterrupt(16);
    // The stored callback is not used up by the first acknowledge, so this one logs "ack 16"
    // again.
    device.AcknowledgeInterrupt(16);
    device.AcknowledgeInterrupt(17);
    EXPECT_EQ(device.TriggerInterrupt(&simulator, 16, OtherAck), 1);
    EXPECT_EQ(device.TriggerInterrupt(&simulator, 16, nullptr), 1);  // keeps the stored one
    device.AcknowledgeInterrupt(16);
    EXPECT_EQ(Log(), (std::vector<std::string>{"ack 16", "ack 16", "other ack 16"}));
#else
    EXPECT_EQ(device.TriggerInterrupt(nullptr, 16), 0);
    EXPECT_EQ(device.TriggerInterrupt(&hardware, 16), 0);
    EXPECT_EQ(device.TriggerInterrupt(&simulator, 16), 1);
    EXPECT_EQ(device.TriggerInterrupt(&simulator, 17), 1);
#endif
    const std::vector<uint32_t> requested =
        kEdition == 2 ? std::vector<uint32_t>{16, 17, 16, 16} : std::vector<uint32_t>{16, 17};
    // Only accepted requests reach the simulator. In edition 2 the two later requests for 16
    // arrive as well, whichever callback they carried.
    EXPECT_EQ(simulator.requested, requested);
}

#if TAVRIK_EDITION == 2
// The simulator's wiring: requests go to the controller, which calls the host back on return.
class ControllerTarget : public FakeTarget, public SimulatorControl {
public:
    explicit ControllerTarget(SimulatedCore& core) : core_(core) {}
    // Uses the exception number unchanged, so 16 in TriggerInterrupt is 16 in the controller.
    void PendException(uint32_t n) override { core_.nvic.RequestException(n, 0); }
    uint32_t GetSleepState() override { return core_.s.sleepState; }
    void SetSleepState(uint32_t state) override { core_.s.sleepState = state; }

private:
    SimulatedCore& core_;
};

TEST_F(AgsiEvents, AcknowledgeRunsAtEveryReturnFromTheInterrupt) {
    SimulatedCore core;
    ControllerTarget target(core);
    core.nvic.SetAcknowledgeHook(&CSimCM3Device::AcknowledgeHook, &device);
    core.Enable(16);
    core.SetPriority(16, 0x40);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(device.TriggerInterrupt(&target, 16, Ack), 1);
        EXPECT_EQ(core.nvic.IsPending(16), 1);
        ASSERT_EQ(core.nvic.GetNextException(), 16u);
        core.nvic.TakeException();
        // Taking the exception must not acknowledge it. The log still holds only the earlier
        // rounds' entries, 0 in round 0 and 1 in round 1, until ReturnFromException adds the next.
        EXPECT_TRUE(Log().size() == static_cast<size_t>(round));
        core.nvic.ReturnFromException();
    }
    EXPECT_EQ(Log(), (std::vector<std::string>{"ack 16", "ack 16"}));
}
#endif

TEST_F(AgsiEvents, SleepRequests) {
    SimTarget target;
    EXPECT_EQ(CSimCM3Device::IsSleeping(nullptr), 0);
    EXPECT_EQ(CSimCM3Device::EnterSleep(nullptr), 0);
    EXPECT_EQ(CSimCM3Device::ExitSleep(nullptr), 0);
    FakeTarget hardware;
    EXPECT_EQ(CSimCM3Device::EnterSleep(&hardware), 0);

    EXPECT_EQ(CSimCM3Device::IsSleeping(&target), 0);
    EXPECT_EQ(CSimCM3Device::EnterSleep(&target), 1);
    // EnterSleep only leaves a request in the target's state, yet IsSleeping already answers 1 for
    // it.
    EXPECT_EQ(target.sleep.load(), kSleepRequested);
    EXPECT_EQ(CSimCM3Device::IsSleeping(&target), 1);
    EXPECT_EQ(CSimCM3Device::ExitSleep(&target), 1);
    EXPECT_EQ(target.sleep.load(), kSleepRunning);
#if TAVRIK_EDITION == 2
    struct Case {
        uint32_t state, flag, after;
    };
    // A target in kSleepWfi wakes only with flag 0, one in kSleepWfe with either flag. A sleep
    // that is merely requested is left as it is, and so is a running target.
    const Case cases[] = {
        {kSleepWfi, 1, kSleepWfi},           {kSleepWfi, 0, kSleepRunning},
        {kSleepWfe, 1, kSleepRunning},       {kSleepWfe, 0, kSleepRunning},
        {kSleepRequested, 0, kSleepRequested}, {kSleepRunning, 1, kSleepRunning},
    };
    for (const Case& c : cases) {
        // Set directly, because EnterSleep leaves only kSleepRequested and could not produce the
        // other states.
        target.sleep = c.state;
        CSimCM3Device::TriggerEvent(&target, c.flag);
        EXPECT_EQ(target.sleep.load(), c.after) << "state " << c.state << " flag " << c.flag;
    }
    CSimCM3Device::TriggerEvent(nullptr, 0);
#endif
}

}  // namespace
