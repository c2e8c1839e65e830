/*
 * Drives the simulated interrupt controller through its memory-mapped registers and through direct
 * requests, then asks which exception it would take next. Stores go in through the map, and
 * PeekNextException shows their effect without taking anything. The last test goes further: it
 * enters and returns from exceptions on the core state while a second thread makes the requests.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/ExceptionEntry.h"
#include "support/SimulatedCore.h"

namespace {

// The test is itself a simulated core, so map, nvic and the core state s are named directly, and
// each test starts with a new one.
class ControllerRegisters : public ::testing::Test, public SimulatedCore {};

// Program stores to ICSR set and clear the pending bits of NMI, PendSV and SysTick; the store's
// other bits are not kept.
TEST_F(ControllerRegisters, IcsrSetsAndClearsPendingBits) {
    // The rows run in order on one controller, so each expected value includes what the earlier
    // rows left pending: PendSV, then both, then SysTick alone, then nothing.
    struct Case {
        uint32_t write;
        uint32_t icsr;
    } cases[] = {
        {kIcsrPendSvSet, kIcsrPendSvSet},
        {kIcsrPendStSet, kIcsrPendSvSet | kIcsrPendStSet},
        {kIcsrPendSvClr, kIcsrPendStSet},
        {kIcsrPendStClr | 0x1FF, 0},
        {kIcsrNmiPendSet, kIcsrNmiPendSet},
    };
    for (const Case& c : cases) {
        map.WriteWord(kScbIcsr, c.write);
        EXPECT_EQ(map.ReadWord(kScbIcsr), c.icsr) << std::hex << c.write;
    }
    EXPECT_EQ(nvic.IsPending(kExceptionNmi), 1);
    EXPECT_EQ(nvic.PeekNextException(), kExceptionNmi);
}

TEST_F(ControllerRegisters, SetPendingClearPendingAndSoftwareTrigger) {
    // Exception numbers, not interrupt numbers: interrupt n is exception 16 + n, so bit 0 of the
    // first set-pending word stands for 16.
    Enable(16);
    Enable(50);
    map.WriteWord(kNvicIspr, 0x1);
    map.WriteWord(kNvicIspr, 0x2);  // merges: interrupt 16 stays pending
    EXPECT_EQ(map.ReadWord(kNvicIspr), 0x3u);
    EXPECT_EQ(nvic.PeekNextException(), 16u);
    map.WriteWord(kNvicIcpr, 0x1);
    EXPECT_EQ(map.ReadWord(kNvicIspr), 0x2u);
    EXPECT_EQ(map.ReadWord(kNvicIcpr), 0u);
    EXPECT_EQ(nvic.PeekNextException(), kNoException);  // 17 is disabled
    // Interrupt 34 is exception 50; its bit is 34 - 32 = 2 in the second set-pending word.
    map.WriteWord(kNvicStir, 34);
    EXPECT_EQ(map.ReadWord(kNvicIspr + 4), 1u << 2);
    EXPECT_EQ(map.ReadWord(kNvicStir), 0u);
    EXPECT_EQ(nvic.PeekNextException(), 50u);
    map.WriteWord(kNvicStir, 0x1FF);  // no interrupt 527: ignored
    // Cut to eight bits, 0x1FF would be interrupt 255, whose bit lies in this word.
    EXPECT_EQ(map.ReadWord(kNvicIspr + 28), 0u);
}

TEST_F(ControllerRegisters, PriorityStoresChangeTheChoice) {
    Enable(16);
    Enable(17);
    SetPriority(16, 0x20);
    SetPriority(17, 0x40);
    nvic.RequestException(16);
    nvic.RequestException(17);
    EXPECT_EQ(nvic.PeekNextException(), 16u);
    // The byte at offset 1 belongs to exception 17. Its priority drops from 0x40 to 0x10, below
    // the 0x20 of 16, and the lower value wins.
    map.WriteByte(kNvicIpr + 1, 0x10);  // a byte store, as the program makes it
    EXPECT_EQ(nvic.PeekNextException(), 17u);
    // Both priorities become 0x08; on a tie the lower exception number is chosen.
    map.WriteHalfword(kNvicIpr, 0x0808);
    EXPECT_EQ(nvic.PeekNextException(), 16u);
    uint8_t debuggerWrite = 0x00;
    map.WriteBlock(kNvicIpr + 1, &debuggerWrite, 1);
    EXPECT_EQ(nvic.PeekNextException(), 17u);
}

TEST_F(ControllerRegisters, UnmappedCoreAccessRequestsMemManage) {
    s.R[15] = 0x400;
    EXPECT_EQ(map.ReadWord(0x90000000), 0u);
    EXPECT_EQ(nvic.PeekNextException(), kExceptionHardFault);  // MemManage disabled: escalated
    // A second core, because the first already has a HardFault pending, which would be chosen
    // before MemManage.
    SimulatedCore t;
    t.EnableFaults();
    t.map.WriteByte(0x90000000, 1);
    EXPECT_EQ(t.nvic.IsPending(kExceptionMemManage), 1);
    EXPECT_EQ(t.nvic.PeekNextException(), kExceptionMemManage);
}

TEST_F(ControllerRegisters, BlockAccessesRequestNoFault) {
    uint8_t buffer[4];
    uint32_t length = 4;
    EXPECT_EQ(map.ReadBlock(0x90000000, buffer, &length), 0);
    EXPECT_EQ(map.WriteBlock(0x90000000, buffer, 4), 0);
    EXPECT_EQ(nvic.PeekNextException(), kNoException);
}

// Requests from a second thread while the core takes and returns from exceptions: every request
// is taken exactly once, and the acknowledge hook sees every return.
TEST_F(ControllerRegisters, RequestsFromAnotherThread) {
    constexpr uint32_t kFirst = 16, kCount = 8, kRounds = 2000;
    for (uint32_t n = kFirst; n < kFirst + kCount; ++n) {
        Enable(n);
        // Distinct priorities from 0x00 to 0x70, so that handlers can nest as well as follow one
        // another.
        SetPriority(n, static_cast<uint8_t>(0x10 * (n - kFirst)));
    }
    std::atomic<uint32_t> acknowledged{0};
    nvic.SetAcknowledgeHook(
        [](void* context, uint32_t) { static_cast<std::atomic<uint32_t>*>(context)->fetch_add(1); }, &acknowledged);
    StartThread(0x400, 0x20008000);

    std::atomic<bool> done{false};
    std::thread requester([&] {
        for (uint32_t i = 0; i < kRounds; ++i) {
            uint32_t n = kFirst + i % kCount;
            // Wait until the last request for n was taken, so that no two requests merge.
            while (nvic.IsPending(n)) std::this_thread::yield();
            nvic.RequestException(n);
        }
        done = true;
    });
    uint32_t entered = 0;
    size_t depth = 0;
    // The order of the tests matters: done is set after the last request, so once it reads true,
    // the look at pending exceptions cannot miss a later one. Depth counts the stack frames still
    // to be returned from.
    while (!done || nvic.PeekNextException() != kNoException || depth != 0) {
        if (EnterPendingException(s)) {
            ++entered;
            ++depth;
        } else if (depth != 0) {
            uint32_t sp = s.R[13];
            // The link register holds the exception return value here, and branching to it
            // prepares the return. Comparing the stack pointer before and after tells a popped
            // frame from a tail-chained handler, which reuses the frame.
            s.WriteBranchTarget(s.R[14]);
            PerformExceptionReturn(s);
            if (s.R[13] == sp)
                ++entered;  // tail-chained: the frame stays
            else
                --depth;
        } else {
            std::this_thread::yield();
        }
    }
    requester.join();
    EXPECT_EQ(entered, kRounds);
    // One acknowledge for each return, tail-chained ones included; edition 1 never calls the hook.
    EXPECT_EQ(acknowledged.load(), kEdition == 2 ? kRounds : 0u);
    EXPECT_EQ(s.R[13], 0x20008000u);
    EXPECT_EQ(s.handlerMode, 0u);
    EXPECT_EQ(nvic.GetExecutionPriority(), kThreadPriority);
}

}  // namespace
