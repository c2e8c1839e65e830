/*
 * Exercises exception entry and return on a simulated core, from the request through stacking to
 * the return into the interrupted code. A typical test starts a thread at 0x400, requests an
 * exception through nvic, calls EnterPendingException and checks registers, stack frame and
 * pending state; Return then plays the handler's BX LR. The order matters, because the return
 * value that entry leaves in R14 decides which mode and stack the return goes back to. Table tests
 * build a separate core for each row, so that an active exception or a mask cannot leak into the
 * next one.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/ExceptionEntry.h"
#include "support/SimulatedCore.h"

namespace {

// Inheriting from SimulatedCore lets the tests use s, map, nvic and the setup calls as their own
// members, with a new core for each test.
class Exceptions : public ::testing::Test, public SimulatedCore {
protected:
    void SetUp() override {
        // Each register gets a different value, so a frame word stored in the wrong slot shows up.
        for (uint32_t i = 0; i < 13; ++i) s.R[i] = 0x100 + i;
        s.R[14] = 0x0801;
        // N, C and Q, together with the Thumb bit, make up the xPSR word 0xA9000000 expected in
        // the SVC frame.
        s.N = 1;
        s.C = 1;
        s.Q = 1;
    }
    uint32_t Word(uint32_t address) { return map.ReadWord(address); }
    // The handler returns with BX LR.
    void Return() {
        // The branch must leave the special value in R15, where the return code looks for it. A
        // failing ASSERT leaves only this helper; the calling test runs on.
        s.WriteBranchTarget(s.R[14]);
        ASSERT_TRUE(IsExcReturn(s.R[15]));
        PerformExceptionReturn(s);
    }
};

TEST_F(Exceptions, SvcInThreadModeOnTheMainStack) {
    StartThread(0x400, 0x20001000);
    nvic.RequestException(kExceptionSvCall);
    s.R[15] = 0x402;  // the step has moved past the SVC
    ASSERT_TRUE(EnterPendingException(s));
    // Frame order from the lowest address: R0 to R3, R12, LR, return address, xPSR. These eight
    // words take 32 bytes, so the stack pointer drops from 0x20001000 to 0x20000FE0.
    const uint32_t frame[8] = {0x100, 0x101, 0x102, 0x103, 0x10C, 0x0801, 0x402, 0xA9000000};
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(Word(0x20000FE0 + 4 * i), frame[i]) << i;
    EXPECT_EQ(s.R[13], 0x20000FE0u);
    EXPECT_EQ(s.MSP, 0x20000FE0u);
    EXPECT_EQ(s.R[14], kExcReturnThreadMsp);
    EXPECT_EQ(s.IPSR, 11u);
    EXPECT_EQ(s.handlerMode, 1u);
    EXPECT_EQ(s.R[15], Handler(11));  // vector with bit 0 cleared
    EXPECT_EQ(nvic.IsActive(11), 1);
    EXPECT_EQ(nvic.IsPending(11), 0);

    // The handler changes registers and returns.
    s.R[0] = 0xAAAA;
    // The flags and R0 are changed so that the checks after the return can pass only if the old
    // values come back from the frame.
    s.N = 0;
    s.Z = 1;
    Return();
    EXPECT_EQ(s.R[15], 0x402u);
    EXPECT_EQ(s.R[0], 0x100u);
    EXPECT_EQ(s.R[12], 0x10Cu);
    EXPECT_EQ(s.R[14], 0x0801u);
    EXPECT_EQ(s.R[13], 0x20001000u);
    EXPECT_EQ(s.MSP, 0x20001000u);
    EXPECT_EQ(s.handlerMode, 0u);
    EXPECT_EQ(s.IPSR, 0u);
    EXPECT_EQ(s.N, 1u);
    EXPECT_EQ(s.Z, 0u);
    EXPECT_EQ(nvic.IsActive(11), 0);
    // The window holds the instructions at the return address.
    EXPECT_EQ(s.instructionWindow, map.ReadHalfword(0x402) | map.ReadHalfword(0x404) << 16);
}

// Entry stacks on the process stack but runs the handler on the main one, so PSP moves down by 32
// while MSP stays put and R13 switches to it. The return value in R14 records that the frame is on
// the process stack.
TEST_F(Exceptions, InterruptOnTheProcessStack) {
    StartThread(0x400, 0x20001000);
    s.PSP = 0x20002000;
    s.SPSEL = 1;
    s.R[13] = s.PSP;
    Enable(16);
    nvic.RequestException(16);
    ASSERT_TRUE(EnterPendingException(s));
    EXPECT_EQ(Word(0x20002000 - 32 + 24), 0x400u);  // the frame went to the process stack
    EXPECT_EQ(s.PSP, 0x20002000u - 32);
    EXPECT_EQ(s.SPSEL, 0u);
    EXPECT_EQ(s.R[13], 0x20001000u);
    EXPECT_EQ(s.R[14], kExcReturnThreadPsp);
    Return();
    EXPECT_EQ(s.SPSEL, 1u);
    EXPECT_EQ(s.R[13], 0x20002000u);
    EXPECT_EQ(s.PSP, 0x20002000u);
    EXPECT_EQ(s.MSP, 0x20001000u);
    EXPECT_EQ(s.R[15], 0x400u);
}

// A lower number is more urgent, so 17 at 0x40 preempts 16 at 0x80. Two frames then lie on the
// main stack, 64 bytes in all. The inner return restores the outer handler's own R14, which the
// second Return needs to get back to the thread.
TEST_F(Exceptions, NestedInterruptReturnsToTheOuterHandler) {
    StartThread(0x400, 0x20001000);
    Enable(16);
    Enable(17);
    SetPriority(16, 0x80);
    SetPriority(17, 0x40);
    nvic.RequestException(16);
    ASSERT_TRUE(EnterPendingException(s));
    // An address inside the handler, unlike its entry point, shows that the return resumes the
    // handler and does not restart it.
    s.R[15] = Handler(16) + 6;  // some way into the handler
    nvic.RequestException(17);
    ASSERT_TRUE(EnterPendingException(s));
    EXPECT_EQ(s.R[14], kExcReturnHandler);
    EXPECT_EQ(s.IPSR, 17u);
    EXPECT_EQ(s.R[13], 0x20001000u - 64);
    EXPECT_EQ(Word(s.R[13] + 28) & 0x1FF, 16u);  // stacked xPSR holds the outer exception
    Return();
    EXPECT_EQ(s.handlerMode, 1u);
    EXPECT_EQ(s.IPSR, 16u);
    EXPECT_EQ(s.R[15], Handler(16) + 6);
    EXPECT_EQ(s.R[13], 0x20001000u - 32);
    EXPECT_EQ(s.R[14], kExcReturnThreadMsp);
    Return();
    EXPECT_EQ(s.handlerMode, 0u);
    EXPECT_EQ(s.R[15], 0x400u);
}

// The return finds 17 pending and enters it without unstacking. R14 gets the value for a return to
// the thread, as no handler is left underneath, and only the last return pops the frame.
TEST_F(Exceptions, ReturnTailChainsIntoAPendingException) {
    StartThread(0x400, 0x20001000);
    Enable(16);
    Enable(17);
    nvic.RequestException(16);
    ASSERT_TRUE(EnterPendingException(s));
    nvic.RequestException(17);  // same priority: waits
    EXPECT_FALSE(EnterPendingException(s));
    Return();
    EXPECT_EQ(s.IPSR, 17u);
    EXPECT_EQ(s.R[15], Handler(17));
    EXPECT_EQ(s.R[14], kExcReturnThreadMsp);
    EXPECT_EQ(s.R[13], 0x20001000u - 32);  // the frame stays for the last handler
    EXPECT_EQ(s.handlerMode, 1u);
    Return();
    EXPECT_EQ(s.handlerMode, 0u);
    EXPECT_EQ(s.R[13], 0x20001000u);
    EXPECT_EQ(s.R[15], 0x400u);
}

// PRIMASK is checked again at the return, so 17 cannot chain and the thread resumes with it still
// pending. Clearing the mask lets the next entry take it.
TEST_F(Exceptions, TailChainRespectsTheMasks) {
    StartThread(0x400, 0x20001000);
    Enable(16);
    Enable(17);
    nvic.RequestException(16);
    ASSERT_TRUE(EnterPendingException(s));
    nvic.RequestException(17);
    s.PRIMASK = 1;  // the handler masks interrupts before it returns
    Return();
    EXPECT_EQ(s.handlerMode, 0u);
    EXPECT_EQ(s.R[15], 0x400u);
    EXPECT_EQ(nvic.IsPending(17), 1);
    s.PRIMASK = 0;  // CPSIE i
    EXPECT_TRUE(EnterPendingException(s));
    EXPECT_EQ(s.IPSR, 17u);
}

// Masks hold an exception off; it stays pending and is taken once they allow it.
TEST_F(Exceptions, Masks) {
    // FAULTMASK raises the execution priority to -1, which stops HardFault at -1 but not NMI at
    // -2. A nonzero BASEPRI of 0x40 holds priorities numbered 0x40 and above, so 0x3F gets
    // through.
    struct Case {
        const char* what;
        uint32_t primask, faultmask, basepri;
        uint32_t n;
        uint8_t priority;
        bool taken;
    } cases[] = {
        {"PRIMASK holds an interrupt", 1, 0, 0, 16, 0x00, false},
        {"PRIMASK lets HardFault through", 1, 0, 0, 3, 0, true},
        {"PRIMASK lets NMI through", 1, 0, 0, 2, 0, true},
        {"FAULTMASK holds HardFault", 0, 1, 0, 3, 0, false},
        {"FAULTMASK lets NMI through", 0, 1, 0, 2, 0, true},
        {"BASEPRI holds an equal priority", 0, 0, 0x40, 16, 0x40, false},
        {"BASEPRI holds a lower priority", 0, 0, 0x40, 16, 0x41, false},
        {"BASEPRI lets a higher one through", 0, 0, 0x40, 16, 0x3F, true},
        {"BASEPRI holds PendSV", 0, 0, 0x40, 14, 0x80, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimulatedCore t;
        t.StartThread(0x400, 0x20001000);
        // Only interrupts, numbered from 16, have an enable bit to set here; NMI and HardFault (2
        // and 3) also have fixed priorities, so the next line skips them.
        if (c.n >= 16) t.Enable(c.n);
        if (c.n >= 4) t.SetPriority(c.n, c.priority);
        t.nvic.RequestException(c.n);
        t.s.PRIMASK = c.primask;
        t.s.FAULTMASK = c.faultmask;
        t.s.BASEPRI = c.basepri;
        EXPECT_EQ(EnterPendingException(t.s), c.taken);
        if (!c.taken) {
            EXPECT_EQ(t.s.R[15], 0x400u);
            EXPECT_EQ(t.s.R[13], 0x20001000u);
            // With all three masks cleared, the same request must be taken, which proves that it
            // was held and not dropped.
            t.s.PRIMASK = t.s.FAULTMASK = t.s.BASEPRI = 0;
            EXPECT_TRUE(EnterPendingException(t.s));
        }
        EXPECT_EQ(t.s.IPSR, c.n);
    }
}

// With STKALIGN set, a stack pointer of 0x20000FFC is not a multiple of 8, so entry skips four
// more bytes and sets bit 9 of the stacked xPSR. The last two rows both end at frame 0x20000FD8,
// and only that bit tells the return whether to restore 0x20000FFC or 0x20000FF8.
TEST_F(Exceptions, StackAlignmentBit) {
    struct Case {
        uint32_t sp;
        bool stkalign;
        uint32_t frame;
        bool realigned;
    } cases[] = {
        {0x20000FFC, false, 0x20000FDC, false},
        {0x20000FFC, true, 0x20000FD8, true},
        {0x20000FF8, true, 0x20000FD8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sp);
        SimulatedCore t;
        t.map.WriteWord(kScbCcr, c.stkalign ? kCcrStkAlign : 0);
        t.StartThread(0x400, c.sp);
        t.Enable(16);
        t.nvic.RequestException(16);
        ASSERT_TRUE(EnterPendingException(t.s));
        EXPECT_EQ(t.s.R[13], c.frame);
        EXPECT_EQ(t.map.ReadWord(c.frame + 24), 0x400u);
        EXPECT_EQ((t.map.ReadWord(c.frame + 28) >> 9) & 1, c.realigned ? 1u : 0u);
        t.s.WriteBranchTarget(t.s.R[14]);
        PerformExceptionReturn(t.s);
        EXPECT_EQ(t.s.R[13], c.sp);
    }
}

TEST_F(Exceptions, ItStateIsClearedOnEntryAndRestoredOnReturn) {
    StartThread(0x400, 0x20001000);
    s.ITSTATE = 0x2C;  // inside an IT block
    Enable(16);
    nvic.RequestException(16);
    ASSERT_TRUE(EnterPendingException(s));
    uint32_t xpsr = Word(s.R[13] + 28);
    // The stacked xPSR splits ITSTATE: its low two bits go to bits 26:25 and its upper six to bits
    // 15:10. The shifts put them together again; for 0x2C the low two are zero and the rest is
    // 0x2C00.
    EXPECT_EQ((xpsr >> 25 & 3) | (xpsr >> 8 & 0xFC), 0x2Cu);
    EXPECT_EQ(s.ITSTATE, 0u);
    Return();
    EXPECT_EQ(s.ITSTATE, 0x2Cu);
    EXPECT_EQ(s.T, 1u);
}

// Unlike the SVC case, which resumes after the instruction, a fault must stack the address of the
// instruction that caused it: 0x400, although R15 has already moved to 0x402.
TEST_F(Exceptions, FaultsStackTheFaultingInstruction) {
    EnableFaults();
    StartThread(0x400, 0x20001000);
    nvic.RequestException(kExceptionUsageFault);  // e.g. an undefined instruction at 0x400
    s.R[15] = 0x402;
    ASSERT_TRUE(EnterPendingException(s));
    EXPECT_EQ(Word(s.R[13] + 24), 0x400u);
    EXPECT_EQ(s.IPSR, 6u);
}

TEST_F(Exceptions, UnmappedAccessEscalatesToHardFault) {
    StartThread(0x400, 0x20001000);
    // This read is also the trigger: it returns 0 and leaves a fault pending. EnableFaults has not
    // been called, so the fault is taken as HardFault, number 3.
    EXPECT_EQ(map.ReadWord(0x90000000), 0u);
    s.R[15] = 0x402;
    ASSERT_TRUE(EnterPendingException(s));
    EXPECT_EQ(s.IPSR, 3u);
    EXPECT_EQ(Word(s.R[13] + 24), 0x400u);
}

TEST_F(Exceptions, PendSvThroughIcsrTailChainsAfterSysTick) {
    // The classic context switch: SysTick pends PendSV, which runs once SysTick returns.
    StartThread(0x400, 0x20001000);
    // PendSV gets the least urgent priority so that it cannot preempt SysTick and waits for its
    // return.
    SetPriority(kExceptionPendSv, 0xFF);
    SetPriority(kExceptionSysTick, 0x00);
    nvic.RequestException(kExceptionSysTick);
    ASSERT_TRUE(EnterPendingException(s));
    EXPECT_EQ(s.IPSR, 15u);
    map.WriteWord(kScbIcsr, kIcsrPendSvSet);
    EXPECT_EQ(map.ReadWord(kScbIcsr) & kIcsrPendSvSet, kIcsrPendSvSet);
    EXPECT_FALSE(EnterPendingException(s));
    Return();
    EXPECT_EQ(s.IPSR, 14u);
    EXPECT_EQ(map.ReadWord(kScbIcsr) & kIcsrPendSvSet, 0u);
    // The PendSV handler switches to another thread's stack and returns there.
    s.PSP = 0x20003000 - 32;
    // A hand-built frame for a thread that has not run yet: word 6 is its start address and word 7
    // an xPSR with only the Thumb bit set. Popping its 32 bytes leaves R13 at 0x20003000.
    uint32_t frame[8] = {0, 0, 0, 0, 0, 0, 0x600, 0x01000000};
    map.WriteBlock(s.PSP, frame, 32);
    // Replacing the main-stack value that entry left in R14 makes the return unstack from PSP, and
    // so switches threads.
    s.R[14] = kExcReturnThreadPsp;
    Return();
    EXPECT_EQ(s.R[15], 0x600u);
    EXPECT_EQ(s.SPSEL, 1u);
    EXPECT_EQ(s.R[13], 0x20003000u);
    EXPECT_EQ(s.MSP, 0x20001000u - 32);  // the first thread's frame waits on the main stack
}

// A more urgent request arriving while the frame is stacked is entered first; the one displaced
// is entered by tail-chaining when it returns, on the same frame.
class LateArrivalMemory final : public CoreMemory {
public:
    // The inner memory is held by reference and must outlive this wrapper.
    LateArrivalMemory(CoreMemory& inner, std::function<void()> onFirstWrite)
        : inner_(inner), onFirstWrite_(std::move(onFirstWrite)) {}
    uint32_t ReadWord(uint32_t a) override { return inner_.ReadWord(a); }
    uint32_t ReadHalfword(uint32_t a) override { return inner_.ReadHalfword(a); }
    uint32_t ReadByte(uint32_t a) override { return inner_.ReadByte(a); }
    void WriteWord(uint32_t a, uint32_t v) override {
        // The callback is emptied before it runs, so it fires just once, ahead of the first word
        // stored, even if it writes to this memory itself.
        if (onFirstWrite_) std::exchange(onFirstWrite_, nullptr)();
        inner_.WriteWord(a, v);
    }
    void WriteHalfword(uint32_t a, uint32_t v) override { inner_.WriteHalfword(a, v); }
    void WriteByte(uint32_t a, uint32_t v) override { inner_.WriteByte(a, v); }

private:
    CoreMemory& inner_;
    std::function<void()> onFirstWrite_;
};

TEST_F(Exceptions, LateArrival) {
    StartThread(0x400, 0x20001000);
    Enable(16);
    Enable(17);
    SetPriority(16, 0x80);
    SetPriority(17, 0x10);
    // The request for 17 comes in during the stacking for 16. Since 0x10 beats 0x80, entry goes to
    // 17 and leaves 16 pending and not active, with a single frame on the stack.
    LateArrivalMemory memory(map, [this] { nvic.RequestException(17); });
    s.pMemoryMap = &memory;
    nvic.RequestException(16);
    ASSERT_TRUE(EnterPendingException(s));
    EXPECT_EQ(s.IPSR, 17u);
    EXPECT_EQ(s.R[14], kExcReturnThreadMsp);
    EXPECT_EQ(nvic.IsPending(16), 1);
    EXPECT_EQ(nvic.IsActive(16), 0);
    Return();
    EXPECT_EQ(s.IPSR, 16u);  // tail-chained, not "resumed"
    EXPECT_EQ(s.R[13], 0x20001000u - 32);
    Return();
    EXPECT_EQ(s.handlerMode, 0u);
    EXPECT_EQ(s.R[15], 0x400u);
    EXPECT_EQ(s.R[13], 0x20001000u);
}

// Bit 0 of a stacked return address is dropped: 0x501 resumes at 0x500.
TEST_F(Exceptions, StackedReturnAddressKeepsBitZeroRule) {
    StartThread(0x400, 0x20001000);
    Enable(16);
    nvic.RequestException(16);
    ASSERT_TRUE(EnterPendingException(s));
    map.WriteWord(s.R[13] + 24, 0x501);
    Return();
    EXPECT_EQ(s.R[15], 0x500u);
}

TEST_F(Exceptions, NothingPendingChangesNothing) {
    StartThread(0x400, 0x20001000);
    EXPECT_FALSE(EnterPendingException(s));
    EXPECT_EQ(s.R[15], 0x400u);
    EXPECT_EQ(s.R[13], 0x20001000u);
}

}  // namespace
