/*
 * Runs short Thumb programs on a simulated core and checks what the system instructions do: MSR
 * and MRS on the special registers, CPS on the mask registers, then hints, barriers, preloads,
 * UDF, BKPT, WFI and WFE. The tests load code at 0x100, set the core state s by hand, step it and
 * look at the result. The MSR and MRS tests compare a snapshot of the registers taken before the
 * step with one taken after it, so a change to a register the instruction should leave alone also
 * fails. The registers must be set after the program is started and before the step.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "platform/Edition.h"
#include "ThumbCode.h"

namespace {
using namespace thumb;

// The special registers MSR and MRS reach, as one comparable record.
struct Special {
    // Now() fills this by position, so a field added or moved here has to be added or moved there
    // too, and also in the comparison and the printer. All fields are uint32_t, so a swapped pair
    // would still compile.
    uint32_t N, Z, C, V, Q, MSP, PSP, R13, PRIMASK, BASEPRI, FAULTMASK, nPRIV, SPSEL;
    bool operator==(const Special& o) const {
        return N == o.N && Z == o.Z && C == o.C && V == o.V && Q == o.Q && MSP == o.MSP && PSP == o.PSP &&
               R13 == o.R13 && PRIMASK == o.PRIMASK && BASEPRI == o.BASEPRI && FAULTMASK == o.FAULTMASK &&
               nPRIV == o.nPRIV && SPSEL == o.SPSEL;
    }
};
std::ostream& operator<<(std::ostream& os, const Special& x) {
    return os << std::hex << "NZCVQ " << x.N << x.Z << x.C << x.V << x.Q << " MSP " << x.MSP << " PSP " << x.PSP
              << " R13 " << x.R13 << " PRIMASK " << x.PRIMASK << " BASEPRI " << x.BASEPRI << " FAULTMASK "
              << x.FAULTMASK << " nPRIV " << x.nPRIV << " SPSEL " << x.SPSEL;
}

// The values index kModeNames, so both lists keep the same order. The third mode is a handler that
// interrupted an unprivileged thread: nPRIV is 1, yet the code runs privileged.
enum Mode { kPrivilegedThread, kUnprivilegedThread, kUnprivilegedThreadsHandler };
const char* const kModeNames[] = {"privileged thread", "unprivileged thread", "handler, thread unprivileged"};

class SpecialRegisters : public ::testing::Test, public ProgramCore {
protected:
    static constexpr uint32_t kMsp = 0x20001000, kPsp = 0x20002000;
    // Distinct values everywhere: flags N C Q, PRIMASK 1, BASEPRI 0x20, FAULTMASK 1.
    void Enter(Mode mode, const Code& code) {
        Start(0x100, code);
        s.N = 1, s.Z = 0, s.C = 1, s.V = 0, s.Q = 1;
        s.MSP = kMsp;
        s.PSP = kPsp;
        s.PRIMASK = 1;
        s.BASEPRI = 0x20;
        s.FAULTMASK = 1;
        s.nPRIV = mode == kPrivilegedThread ? 0 : 1;
        s.handlerMode = mode == kUnprivilegedThreadsHandler ? 1 : 0;
        s.IPSR = s.handlerMode ? 0x23 : 0;
        s.SPSEL = mode == kUnprivilegedThread ? 1 : 0;
        // R13 has to mirror the stack SPSEL selects: 0x20002000 in the unprivileged thread,
        // 0x20001000 in the other two modes.
        s.R[13] = s.SPSEL ? kPsp : kMsp;
    }
    Special Now() const {
        return {s.N, s.Z, s.C, s.V, s.Q, s.MSP, s.PSP, s.R[13], s.PRIMASK, s.BASEPRI, s.FAULTMASK, s.nPRIV, s.SPSEL};
    }
};

// SYSm values besides the defined ones, which both instructions ignore.
constexpr uint32_t kUndefinedSysm[] = {10, 15, 21, 0x80, 0xFF};

TEST_F(SpecialRegisters, EveryMsr) {
    struct Case {
        uint32_t sysm;
        uint32_t value;
        // Applies the expected change to a copy of the registers. The lambdas capture nothing, so
        // they convert to this plain function pointer.
        void (*effect)(Special& x, uint32_t value, bool handler);  // when privileged
    };
    auto flags = [](Special& x, uint32_t v, bool) {
        x.N = v >> 31 & 1, x.Z = v >> 30 & 1, x.C = v >> 29 & 1, x.V = v >> 28 & 1, x.Q = v >> 27 & 1;
    };
    auto nothing = [](Special&, uint32_t, bool) {};
    const uint32_t a = 0x58000041, b = 0x8000FF12;  // NZCVQ 01011 / 10000; bits 1:0 01 / 10
    std::vector<Case> cases;
    // Between them the two values change all five flags from the N1 Z0 C1 V0 Q1 that Enter sets: a
    // flips N, Z, C and V, b flips C and Q.
    for (uint32_t sysm = 0; sysm <= 3; ++sysm) cases.push_back({sysm, a, flags}), cases.push_back({sysm, b, flags});
    for (uint32_t sysm = 4; sysm <= 7; ++sysm) cases.push_back({sysm, a, nothing});
    for (uint32_t sysm : kUndefinedSysm) cases.push_back({sysm, a, nothing});
    for (uint32_t v : {a, b}) {
        cases.push_back({8, v, [](Special& x, uint32_t v, bool) { x.MSP = v, x.R13 = x.SPSEL ? x.R13 : v; }});
        // R13 follows the PSP only while SPSEL is 1. The modes in which this effect is applied
        // both start with SPSEL 0, so R13 stays at kMsp.
        cases.push_back({9, v, [](Special& x, uint32_t v, bool) { x.PSP = v, x.R13 = x.SPSEL ? v : x.R13; }});
        cases.push_back({16, v, [](Special& x, uint32_t v, bool) { x.PRIMASK = v & 1; }});
        cases.push_back({17, v, [](Special& x, uint32_t v, bool) { x.BASEPRI = v & 0xFF; }});
        cases.push_back({19, v, [](Special& x, uint32_t v, bool) { x.FAULTMASK = v & 1; }});
        cases.push_back({20, v, [](Special& x, uint32_t v, bool handler) {
                             // a ends in binary 01 and gives nPRIV 1, SPSEL 0; b ends in 10 and
                             // gives nPRIV 0, SPSEL 1, which in thread mode moves R13 to
                             // 0x20002000.
                             x.nPRIV = v & 1;
                             if (handler) return;  // handler mode stays on the main stack
                             x.SPSEL = v >> 1 & 1;
                             x.R13 = x.SPSEL ? x.PSP : x.MSP;
                         }});
    }
    // BASEPRI_MAX only raises the priority (a lower nonzero value) or sets it from 0.
    cases.push_back({18, 0x41, nothing});
    // Enter leaves BASEPRI at 0x20: 0x12 is lower and goes in, while 0x41 above is higher and is
    // dropped.
    cases.push_back({18, 0x12, [](Special& x, uint32_t, bool) { x.BASEPRI = 0x12; }});
    cases.push_back({18, 0x100, nothing});  // bits 7:0 are 0

    for (Mode mode : {kPrivilegedThread, kUnprivilegedThread, kUnprivilegedThreadsHandler}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << kModeNames[mode] << ": MSR " << c.sysm << ", 0x" << std::hex << c.value);
            Enter(mode, Msr(c.sysm, 0));
            s.R[0] = c.value;
            Special expected = Now();
            // The flags can be written from any mode. Everything else needs privilege, which the
            // handler has even with nPRIV 1; in the unprivileged thread the write is ignored and
            // the record must stay as it was.
            if (c.sysm <= 3 || mode != kUnprivilegedThread) c.effect(expected, c.value, s.handlerMode != 0);
            EXPECT_EQ(Step(), 0);
            EXPECT_EQ(Now(), expected);
            EXPECT_EQ(s.R[15], 0x104u);
        }
    }
}

// Zero means no masking, so 0x40 has to go in although it is not lower than 0. FAULTMASK, one SYSm
// value further on, must not change.
TEST_F(SpecialRegisters, BasepriMaxFromZero) {
    Enter(kPrivilegedThread, Msr(18, 0));
    s.BASEPRI = 0;
    s.R[0] = 0x40;
    Step();
    EXPECT_EQ(s.BASEPRI, 0x40u);
    EXPECT_EQ(s.FAULTMASK, 1u);
}

TEST_F(SpecialRegisters, EveryMrs) {
    const uint32_t flags = 0xA8000000;  // N C Q
    for (Mode mode : {kPrivilegedThread, kUnprivilegedThread, kUnprivilegedThreadsHandler}) {
        bool privileged = mode != kUnprivilegedThread;
        uint32_t ipsr = mode == kUnprivilegedThreadsHandler ? 0x23 : 0;
        // Bit 0 is nPRIV and bit 1 is SPSEL, so the unprivileged thread on its process stack reads
        // 3. CONTROL needs no privilege to be read.
        uint32_t control = mode == kPrivilegedThread ? 0 : mode == kUnprivilegedThread ? 3 : 1;
        // In the unprivileged thread the stack pointers and masks read as 0 without a fault. SYSm
        // 18 reads the same BASEPRI as 17.
        const struct {
            uint32_t sysm, value;
        } cases[] = {
            {0, flags},
            {1, flags | ipsr},
            {2, flags},
            {3, flags | ipsr},  // never the T bit
            {4, 0},
            {5, ipsr},
            {6, 0},
            {7, ipsr},
            {8, privileged ? kMsp : 0},
            {9, privileged ? kPsp : 0},
            {16, privileged ? 1u : 0},
            {17, privileged ? 0x20u : 0},
            {18, privileged ? 0x20u : 0},
            {19, privileged ? 1u : 0},
            {20, control},
            {10, 0},
            {15, 0},
            {21, 0},
            {0xFF, 0},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << kModeNames[mode] << ": MRS R1, " << c.sysm);
            Enter(mode, Mrs(1, c.sysm));
            // A nonzero start value makes a result of 0 prove that R1 was written.
            s.R[1] = 0xDEAD;
            Special before = Now();
            EXPECT_EQ(Step(), 0);
            EXPECT_EQ(s.R[1], c.value);
            EXPECT_EQ(Now(), before);
        }
    }
}

// The examples of a thread switching to its process stack and of an RTOS's SVC handler, which
// sets the task's stack and drops thread privilege while thread mode is unprivileged.
TEST_F(SpecialRegisters, StackSwitches) {
    // PSP is loaded before CONTROL switches to it; in the other order R13 would be the old PSP for
    // one instruction. R0 = 2 sets SPSEL and keeps nPRIV 0, so the thread stays privileged and the
    // last MRS reads 2.
    Enter(kPrivilegedThread, Join({Msr(9, 1), Msr(20, 0), Mrs(2, 20)}));
    s.R[0] = 2;
    s.R[1] = 0x20003000;
    Steps(3);
    EXPECT_EQ(s.SPSEL, 1u);
    EXPECT_EQ(s.R[13], 0x20003000u);
    EXPECT_EQ(s.MSP, kMsp);
    EXPECT_EQ(s.R[2], 2u);

    // With CONTROL = 3 written from the handler only nPRIV is taken; SPSEL stays 0 and R13 stays
    // on the main stack. The closing MRS of PSP returns the new value, since a handler is
    // privileged.
    Enter(kUnprivilegedThreadsHandler, Join({Msr(9, 1), Msr(20, 0), Mrs(2, 9)}));
    s.R[0] = 3;
    s.R[1] = 0x20004000;
    Steps(3);
    EXPECT_EQ(s.PSP, 0x20004000u);
    EXPECT_EQ(s.R[2], 0x20004000u);
    EXPECT_EQ(s.nPRIV, 1u);
    EXPECT_EQ(s.SPSEL, 0u);
    EXPECT_EQ(s.R[13], kMsp);
}

TEST_F(SpecialRegisters, Cps) {
    // primask and faultmask are looked at only where i or f is set; a mask that is not named must
    // keep its start value.
    const struct {
        bool disable, i, f;
        uint32_t primask, faultmask;
    } cases[] = {
        {true, true, false, 1, 0},  {true, false, true, 0, 1},  {true, true, true, 1, 1},
        {false, true, false, 0, 1}, {false, false, true, 1, 0}, {false, true, true, 0, 0},
    };
    for (const auto& c : cases) {
        for (uint32_t start : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << (c.disable ? "CPSID " : "CPSIE ") << (c.i ? "i" : "") << (c.f ? "f" : "")
                                            << " from " << start);
            Enter(kUnprivilegedThread, Cps(c.disable, c.i, c.f));  // no privilege needed
            s.PRIMASK = s.FAULTMASK = start;
            EXPECT_EQ(Step(), 0);
            EXPECT_EQ(s.PRIMASK, c.i ? c.primask : start);
            EXPECT_EQ(s.FAULTMASK, c.f ? c.faultmask : start);
            EXPECT_EQ(s.R[15], 0x102u);
        }
    }
}

class Hints : public ::testing::Test, public ProgramCore {};

// Instructions that only take their cycle: PC moves on, nothing is requested.
TEST_F(Hints, DoNothing) {
    const struct {
        const char* name;
        Code code;
    } cases[] = {
        {"NOP", Nop()},
        {"NOP.W", {0xF3AF, 0x8000}},
        {"YIELD", Yield()},
        {"YIELD.W", {0xF3AF, 0x8001}},
        {"SEV", Sev()},
        {"DBG", {0xF3AF, 0x80F5}},
        {"CLREX", {0xF3BF, 0x8F2F}},
        {"DSB", {0xF3BF, 0x8F4F}},
        {"DMB", {0xF3BF, 0x8F5F}},
        {"ISB", {0xF3BF, 0x8F6F}},
        {"PLD [R0] (unmapped)", {0xF890, 0xF000}},
        {"PLD [R0, #-4]", {0xF810, 0xFC04}},
        {"PLI [R0] (unmapped)", {0xF990, 0xF000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nvic.Reset();
        Start(0x100, c.code);
        // Nothing is mapped at this address, so a preload that really accessed memory would show
        // up as a fault.
        s.R[0] = 0x90000000;
        // A stale 7 cannot pass for the one cycle expected below.
        s.lastCycles = 7;
        EXPECT_EQ(Step(), 0);
        EXPECT_EQ(s.R[15], 0x100u + 2 * c.code.size());
        EXPECT_EQ(s.lastCycles, 1u);
        EXPECT_EQ(s.IPSR, 0u);
        EXPECT_EQ(nvic.PeekNextException(), kNoException);
        EXPECT_EQ(s.sleepState, 0u);
    }
}

TEST_F(Hints, UndefinedRequestsUsageFault) {
    // On Cortex-M a UsageFault that is not enabled escalates to HardFault, and IPSR would then
    // hold another number.
    EnableFaults();
    Start(0x100, Udf(0));
    Step();
    EXPECT_EQ(s.IPSR, kExceptionUsageFault);
    EXPECT_EQ(s.lastCycles, 1u);
}

TEST_F(Hints, Bkpt) {
    Start(0x100, Join({Bkpt(1), Nop()}));
    int result = Step();
    // Outside a template both branches are still compiled, so names used in either one have to
    // exist in both editions.
    if constexpr (kEdition == 2) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(s.R[15], 0x102u);
        EXPECT_EQ(s.IPSR, 0u);
    } else {
        // The debug monitor is entered with PC on the BKPT.
        EXPECT_EQ(result, 1);
        EXPECT_EQ(s.IPSR, kExceptionDebugMonitor);
        EXPECT_EQ(StackedPc(), 0x100u);
    }
}

// Edition 1 never sleeps: WFI and WFE take their cycle and go on.
TEST_F(Hints, WfiAndWfeOfEditionOne) {
    if constexpr (kEdition != 1) GTEST_SKIP() << "edition 2 sleeps";
    Start(0x100, Join({Wfi(), Wfe(), Nop()}));
    Steps(2);
    EXPECT_EQ(s.sleepState, 0u);
    EXPECT_EQ(s.R[15], 0x104u);
    EXPECT_EQ(s.lastCycles, 1u);
}

}  // namespace
