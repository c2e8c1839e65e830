/*
 * Drives the exception controller of a simulated core through the life of an exception and checks
 * both its answers and the register words behind them. A request marks an exception pending,
 * GetNextException chooses one against the current execution priority, TakeException moves that
 * choice from pending to active, and ReturnFromException ends it so that waiting ones can be
 * chosen. No instructions run: the tests make these calls in the order the core would. Masks,
 * sleep state and the program counter are set directly in the CPU state, because the controller
 * reads them at request time. Wake-up and the acknowledge hook have different expectations
 * depending on kEdition.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/CNVIC.h"
#include "platform/Edition.h"
#include "support/SimulatedCore.h"

namespace {

// Inheriting from SimulatedCore puts nvic, map, s and the setup helpers directly in scope.
// GoogleTest builds a new fixture for each test, so no pending or active state carries over.
class Nvic : public ::testing::Test, public SimulatedCore {
protected:
    // Enters what the controller chooses, as the core does (without stacking).
    uint32_t Enter() {
        // Choosing and entering are two steps: GetNextException leaves the exception pending, and
        // TakeException then acts on that choice. Tests that need something to happen between the
        // two call them separately.
        uint32_t n = nvic.GetNextException();
        if (n != kNoException) nvic.TakeException();
        return n;
    }
    // Goes through the memory map and not the controller, so a check on it proves that the
    // architectural register bit itself changed.
    uint32_t Word(uint32_t address) { return map.ReadRegister(address); }
};

TEST_F(Nvic, PrioritiesAndEnables) {
    // Gives each number its own value, 0x14 for 4 up to 0x1F for 15, so a lookup that reads a
    // neighbour's priority byte shows up.
    for (uint32_t n = 4; n < 16; ++n) SetPriority(n, static_cast<uint8_t>(0x10 + n));
    SetPriority(16, 0x40);
    SetPriority(255, 0xE0);
    struct Case {
        uint32_t n;
        // NMI and HardFault have fixed negative priorities, more urgent than any programmable one.
        // Numbers past 255 report 256, one more than an 8-bit priority can hold, so they rank
        // below every real exception.
        int32_t priority;
    } cases[] = {{2, -2}, {3, -1}, {4, 0x14}, {6, 0x16}, {11, 0x1B}, {14, 0x1E}, {15, 0x1F},
                 {16, 0x40}, {255, 0xE0}, {256, 256}, {1000, 256}};
    for (const Case& c : cases) EXPECT_EQ(nvic.GetExceptionPriority(c.n), c.priority) << c.n;

    EXPECT_EQ(nvic.IsExceptionEnabled(2), 1);
    EXPECT_EQ(nvic.IsExceptionEnabled(11), 1);
    EXPECT_EQ(nvic.IsExceptionEnabled(4), 0);  // the configurable faults by their SHCSR enables
    EnableFaults();
    EXPECT_EQ(nvic.IsExceptionEnabled(4), 1);
    EXPECT_EQ(nvic.IsExceptionEnabled(6), 1);
    EXPECT_EQ(nvic.IsExceptionEnabled(16), 0);
    Enable(16);
    Enable(255);
    EXPECT_EQ(nvic.IsExceptionEnabled(16), 1);
    EXPECT_EQ(nvic.IsExceptionEnabled(255), 1);
    // Interrupt bits start at exception 16: 255 - 16 = 239 = 7 * 32 + 15, hence the word at offset
    // 28 and bit 15.
    EXPECT_EQ(Word(kNvicIser + 28), 0x8000u);
    EXPECT_EQ(nvic.IsExceptionEnabled(256), 0);
}

TEST_F(Nvic, RegisterBits) {
    // A zero bit means the exception has no such state: setting it must then change nothing, and
    // the query must still answer 0. NMI has no active bit here, and 12 no pending bit. The SHCSR
    // pending bits do not follow exception numbers, since 6 sits at bit 12, below 4 and 5. For
    // interrupts, 48 - 16 = 32 moves to bit 0 of the second word.
    struct Case {
        uint32_t n;
        uint32_t pendingAddress, pendingBit, activeAddress, activeBit;
    } cases[] = {
        {2, kScbIcsr, 1u << 31, 0, 0},
        {4, kScbShcsr, 1u << 13, kScbShcsr, 1u << 0},
        {5, kScbShcsr, 1u << 14, kScbShcsr, 1u << 1},
        {6, kScbShcsr, 1u << 12, kScbShcsr, 1u << 3},
        {11, kScbShcsr, 1u << 15, kScbShcsr, 1u << 7},
        {12, 0, 0, kScbShcsr, 1u << 8},
        {14, kScbIcsr, 1u << 28, kScbShcsr, 1u << 10},
        {15, kScbIcsr, 1u << 26, kScbShcsr, 1u << 11},
        {16, kNvicIspr, 1u << 0, kNvicIabr, 1u << 0},
        {47, kNvicIspr, 1u << 31, kNvicIabr, 1u << 31},
        {48, kNvicIspr + 4, 1u << 0, kNvicIabr + 4, 1u << 0},
        {255, kNvicIspr + 28, 1u << 15, kNvicIabr + 28, 1u << 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        nvic.SetPending(c.n);
        EXPECT_EQ(nvic.IsPending(c.n), c.pendingBit != 0);
        // Compares the whole word, so a stray neighbouring bit fails too. That relies on each case
        // clearing what it set before the next one runs.
        if (c.pendingBit) {
            EXPECT_EQ(Word(c.pendingAddress), c.pendingBit);
        }
        nvic.ClearPending(c.n);
        EXPECT_EQ(nvic.IsPending(c.n), 0);
        if (c.pendingBit) {
            EXPECT_EQ(Word(c.pendingAddress), 0u);
        }
        nvic.SetActive(c.n);
        EXPECT_EQ(nvic.IsActive(c.n), c.activeBit != 0);
        if (c.activeBit) {
            EXPECT_EQ(Word(c.activeAddress), c.activeBit);
        }
        nvic.ClearActive(c.n);
        EXPECT_EQ(nvic.IsActive(c.n), 0);
    }
    // HardFault has no bits; numbers past 255 neither.
    nvic.SetPending(3);
    // As an interrupt this would be 300 - 16 = 284, word 8, which is past the last word at offset
    // 28.
    nvic.SetPending(300);
    EXPECT_EQ(nvic.IsPending(3), 0);
    EXPECT_EQ(nvic.IsPending(300), 0);
    map.WriteWord(kScbVtor, 0x08000000);
    EXPECT_EQ(nvic.GetVectorTableOffset(), 0x08000000u);
}

TEST_F(Nvic, InterruptFromThreadModeIsChosenAndTaken) {
    SetPriority(16, 0x40);
    Enable(16);
    nvic.RequestException(16);
    EXPECT_EQ(Word(kNvicIspr), 1u);
    int32_t priority = 0;
    EXPECT_EQ(nvic.PeekNextException(&priority), 16u);
    EXPECT_EQ(priority, 0x40);
    EXPECT_EQ(nvic.PeekNextException(), 16u);  // peeking changes nothing
    // Entry swaps the two bits: pending is cleared and active is set, and from here the handler's
    // own priority is the execution priority.
    EXPECT_EQ(Enter(), 16u);
    EXPECT_EQ(Word(kNvicIspr), 0u);
    EXPECT_EQ(Word(kNvicIabr), 1u);
    EXPECT_EQ(nvic.GetExecutionPriority(), 0x40);
    EXPECT_EQ(nvic.PeekNextException(), kNoException);
    nvic.ReturnFromException();
    EXPECT_EQ(Word(kNvicIabr), 0u);
    EXPECT_EQ(nvic.GetExecutionPriority(), kThreadPriority);
}

TEST_F(Nvic, EqualPriorityWaitsAndIsTakenOnReturn) {
    SetPriority(16, 0x40);
    SetPriority(17, 0x40);
    Enable(16);
    Enable(17);
    nvic.RequestException(16);
    EXPECT_EQ(Enter(), 16u);
    nvic.RequestException(17);
    EXPECT_EQ(nvic.IsPending(17), 1);
    EXPECT_EQ(nvic.PeekNextException(), kNoException);  // equal priority does not preempt
    nvic.ReturnFromException();
    EXPECT_EQ(nvic.PeekNextException(), 17u);  // the core tail-chains
    EXPECT_EQ(Enter(), 17u);
    nvic.ReturnFromException();
    EXPECT_EQ(nvic.PeekNextException(), kNoException);
    EXPECT_EQ(nvic.GetExecutionPriority(), kThreadPriority);
}

TEST_F(Nvic, RequestsWhilePendingOrActive) {
    Enable(16);
    nvic.RequestException(16);
    nvic.RequestException(16);  // already pending: nothing more
    EXPECT_EQ(Enter(), 16u);
    EXPECT_EQ(nvic.PeekNextException(), kNoException);
    nvic.RequestException(16);  // active: pending again, for after its return
    EXPECT_EQ(nvic.IsPending(16), 1);
    EXPECT_EQ(nvic.IsActive(16), 1);
    EXPECT_EQ(nvic.PeekNextException(), kNoException);
    nvic.ReturnFromException();
    // Pending is a single bit, so the three requests above lead to two entries: the duplicate made
    // before the first entry is lost, the one made while active is kept.
    EXPECT_EQ(Enter(), 16u);
    nvic.ReturnFromException();
    EXPECT_EQ(nvic.PeekNextException(), kNoException);
    EXPECT_EQ(nvic.IsPending(16), 0);
}

TEST_F(Nvic, DisabledInterruptsStayPendingUntilEnabled) {
    SetPriority(16, 0x80);
    SetPriority(17, 0x10);
    Enable(18);
    nvic.RequestException(18);
    EXPECT_EQ(Enter(), 18u);  // running at the default priority 0
    // Changing the priority of a running handler takes effect at once. Had the 0 from its entry
    // stayed in force, 17 at 0x10 could not preempt it below.
    SetPriority(18, 0x40);
    nvic.RequestException(16);  // less urgent than the running handler
    nvic.RequestException(17);  // more urgent
    EXPECT_EQ(Word(kNvicIspr), 0x3u);
    EXPECT_EQ(nvic.PeekNextException(), kNoException);
    Enable(16);
    EXPECT_EQ(nvic.PeekNextException(), kNoException);  // enabled, cannot preempt 0x40
    Enable(17);
    EXPECT_EQ(nvic.PeekNextException(), 17u);
    Disable(17);
    EXPECT_EQ(nvic.PeekNextException(), kNoException);
    EXPECT_EQ(nvic.IsPending(17), 1);
    nvic.ReturnFromException();
    // 17 is more urgent and still pending, but disabled again, so the choice falls to 16 at 0x80.
    EXPECT_EQ(Enter(), 16u);
}

TEST_F(Nvic, MostUrgentFirstAndTiesToTheLowerNumber) {
    for (uint32_t n : {16u, 17u, 20u, 40u}) Enable(n);
    SetPriority(16, 0x80);
    SetPriority(17, 0x20);
    SetPriority(20, 0x20);
    SetPriority(40, 0x20);
    SetPriority(14, 0x20);
    // The request order is deliberately unlike the expected one, so arrival order cannot produce
    // the right result. 14 needs no enable to take part.
    for (uint32_t n : {40u, 16u, 20u, 17u, 14u}) nvic.RequestException(n);
    std::vector<uint32_t> order;
    // Each handler returns before the next is chosen: that is the order of tail-chaining.
    for (uint32_t n; (n = Enter()) != kNoException;) {
        order.push_back(n);
        nvic.ReturnFromException();
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{14, 17, 20, 40, 16}));
}

// A request arriving between the choice and the entry displaces the chosen exception, which stays
// pending and is entered later: nothing is "resumed" that never ran.
TEST_F(Nvic, LateArrivalLeavesTheDisplacedExceptionPending) {
    Enable(16);
    Enable(17);
    SetPriority(16, 0x80);
    SetPriority(17, 0x10);
    nvic.RequestException(16);
    EXPECT_EQ(nvic.GetNextException(), 16u);
    nvic.RequestException(17);
    EXPECT_EQ(nvic.GetNextException(), 17u);
    nvic.TakeException();
    EXPECT_EQ(nvic.IsActive(17), 1);
    EXPECT_EQ(nvic.IsActive(16), 0);
    // Being chosen did not clear the pending bit; that happens on entry, which is why 16 can still
    // be found after 17 returns.
    EXPECT_EQ(nvic.IsPending(16), 1);
    nvic.ReturnFromException();
    EXPECT_EQ(Enter(), 16u);
    nvic.ReturnFromException();
    EXPECT_EQ(nvic.GetExecutionPriority(), kThreadPriority);
    EXPECT_EQ(nvic.IsActive(16), 0);
}

TEST_F(Nvic, FaultsEscalateToHardFault) {
    // The taken field is the exception that ends up chosen: the requested number itself, or 3 when
    // the request escalates to HardFault.
    struct Case {
        const char* what;
        bool enableFaults;
        uint32_t primask, faultmask, basepri;
        bool inHandler;  // inside an interrupt handler of priority 0x20
        uint32_t n;
        uint32_t taken;
    } cases[] = {
        {"usage fault disabled", false, 0, 0, 0, false, 6, 3},
        {"usage fault enabled", true, 0, 0, 0, false, 6, 6},
        {"mem manage disabled", false, 0, 0, 0, false, 4, 3},
        {"bus fault enabled", true, 0, 0, 0, false, 5, 5},
        {"usage fault under PRIMASK", true, 1, 0, 0, false, 6, 3},
        {"usage fault under BASEPRI", true, 0, 0, 0x40, false, 6, 3},
        {"usage fault in a more urgent handler", true, 0, 0, 0, true, 6, 3},
        {"SVC", false, 0, 0, 0, false, 11, 11},
        {"SVC under PRIMASK", false, 1, 0, 0, false, 11, 3},
        {"SVC in a more urgent handler", false, 0, 0, 0, true, 11, 3},
        {"PendSV is no fault", false, 1, 0, 0, false, 14, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new core per case keeps the pending faults and active handlers of one case out of the
        // next.
        SimulatedCore t;
        if (c.enableFaults) t.EnableFaults();
        // With 0x40 everywhere, BASEPRI 0x40 masks by equality, and the handler at 0x20 is more
        // urgent than any of these requests.
        for (uint32_t n : {4u, 5u, 6u, 11u, 14u}) t.SetPriority(n, 0x40);
        if (c.inHandler) {
            t.SetPriority(16, 0x20);
            t.Enable(16);
            t.nvic.RequestException(16);
            t.nvic.GetNextException();
            t.nvic.TakeException();
        }
        t.s.PRIMASK = c.primask;
        t.s.FAULTMASK = c.faultmask;
        t.s.BASEPRI = c.basepri;
        t.nvic.RequestException(c.n);
        // Escalation is decided when the request is made, so lifting the masks afterwards does not
        // undo it. They must be lifted, or PendSV, which merely waits under PRIMASK, would not be
        // chosen.
        t.s.PRIMASK = t.s.FAULTMASK = t.s.BASEPRI = 0;
        EXPECT_EQ(t.nvic.GetNextException(), c.taken);
        // An escalated request leaves its own pending bit clear, so it is not delivered a second
        // time after HardFault.
        EXPECT_EQ(t.nvic.IsPending(c.n), c.taken == c.n);
    }
}

TEST_F(Nvic, SynchronousFaultsRecordTheFaultingInstruction) {
    EnableFaults();
    s.R[15] = 0x200;
    nvic.RequestException(6);
    nvic.RequestException(11);
    s.R[15] = 0x202;  // the step moves on
    // A UsageFault stacks the address of the instruction that caused it, so a return would run it
    // again. SVC and interrupts resume at the address passed in.
    EXPECT_EQ(nvic.StackedReturnAddress(6, s.R[15]), 0x200u);
    EXPECT_EQ(nvic.StackedReturnAddress(11, s.R[15]), 0x202u);
    EXPECT_EQ(nvic.StackedReturnAddress(16, s.R[15]), 0x202u);
    // A disabled fault escalates and HardFault stacks the faulting instruction instead.
    SimulatedCore t;
    t.s.R[15] = 0x300;
    t.nvic.RequestException(4, 4);
    EXPECT_EQ(t.nvic.StackedReturnAddress(3, 0x304), 0x300u);
    t.nvic.GetNextException();
    t.nvic.TakeException();
    EXPECT_EQ(t.nvic.StackedReturnAddress(3, 0x304), 0x304u);  // consumed by the entry
}

TEST_F(Nvic, SleepingCoreIsWokenByRequests) {
    // Edition 2 clears the sleep state on a wake-up; otherwise the controller leaves it at 3.
    const uint32_t woken = kEdition == 2 ? 0 : 3;
    s.sleepState = 3;  // WFE: any request wakes it, even one that changes nothing
    Enable(16);
    nvic.RequestException(16);
    EXPECT_EQ(s.sleepState, woken);
    s.sleepState = 3;
    nvic.RequestException(16);
    EXPECT_EQ(s.sleepState, woken);
    EXPECT_EQ(Enter(), 16u);  // running at priority 0

    s.sleepState = 2;  // WFI: only a request that preempts
    SetPriority(17, 0x10);
    nvic.RequestException(17);
    // 17 is not enabled, and its 0x10 would not beat the running priority 0 anyway, so WFI sleep
    // continues in both editions.
    EXPECT_EQ(s.sleepState, 2u);
    nvic.RequestException(2);  // NMI preempts
    EXPECT_EQ(s.sleepState, kEdition == 2 ? 0u : 2u);
    s.sleepState = 1;  // a peripheral library's sleep is not ended here
    nvic.RequestException(15);
    EXPECT_EQ(s.sleepState, 1u);
}

TEST_F(Nvic, AcknowledgeHookRunsOutsideTheLock) {
    struct Seen {
        CNVIC* nvic;
        std::vector<uint32_t> numbers;
    } seen{&nvic, {}};
    // The lambda captures nothing and reaches its data through the context pointer. That data
    // lives on the test's stack, so the hook must not fire after the test body ends.
    nvic.SetAcknowledgeHook(
        [](void* context, uint32_t n) {
            auto* seen = static_cast<Seen*>(context);
            seen->numbers.push_back(n);
            // Another thread can take the controller's lock meanwhile (it would wait forever
            // if the hook ran under it).
            std::thread other([&] { seen->nvic->RequestException(20); });
            other.join();
        },
        &seen);
    Enable(16);
    nvic.RequestException(16);
    Enter();
    nvic.ReturnFromException();
    EXPECT_EQ(seen.numbers, kEdition == 2 ? std::vector<uint32_t>{16} : std::vector<uint32_t>{});
    // Shows that the other thread's request really went through during the hook. 20 is never
    // enabled, so it stays pending.
    EXPECT_EQ(nvic.IsPending(20), kEdition == 2 ? 1 : 0);
}

TEST_F(Nvic, ReturnWithNothingEnteredIsHarmless) {
    nvic.ReturnFromException();
    nvic.TakeException();
    EXPECT_EQ(nvic.GetExecutionPriority(), kThreadPriority);
    EXPECT_EQ(nvic.PeekNextException(), kNoException);
}

TEST_F(Nvic, ResetForgetsEnteredExceptions) {
    Enable(16);
    nvic.RequestException(16);
    Enter();
    EnableFaults();
    // HardFault has no register bit, so clearing the banks cannot remove this request; Reset has
    // to drop it from the controller's own state.
    nvic.RequestException(3);
    map.ClearBanks();
    nvic.Reset();
    EXPECT_EQ(nvic.GetExecutionPriority(), kThreadPriority);
    EXPECT_EQ(nvic.PeekNextException(), kNoException);
    Enable(16);
    nvic.RequestException(16);
    // If 16 were still recorded as active, its equal priority would keep it from being chosen
    // here.
    EXPECT_EQ(nvic.PeekNextException(), 16u);
}

}  // namespace
