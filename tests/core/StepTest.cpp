// The instruction step: results, PC update and window refill, conditions and IT blocks, cycles
// and their charges, the decode cache, exceptions at the end of the step.
#include <gtest/gtest.h>

#include "StepFixture.h"
#include "core/CNVIC.h"
#include "core/Handlers.h"
#include "core/SysTick.h"
#include "platform/Edition.h"
#include "support/OutputCapture.h"

namespace {

class InstructionStep : public StepFixture {};

TEST_F(InstructionStep, ResultsOfPlainBranchAndCall) {
    Code({0x1888,           // adds r0, r1, r2
          0xE001,           // b .+6
          0xBF00, 0xBF00,   // (skipped)
          0xF000, 0xF87E}); // bl .+0x100
    EXPECT_EQ(Step(), kExecDone);
    EXPECT_EQ(s.R[15], kCode + 2);
    EXPECT_EQ(Step(), kExecBranch);
    EXPECT_EQ(s.R[15], kCode + 8);
    EXPECT_EQ(Step(), kExecCall);
    EXPECT_EQ(s.R[15], kCode + 8 + 0x100);
    EXPECT_EQ(s.R[14], (kCode + 12) | 1);
    EXPECT_EQ(s.instructionCount, 3u);
}

TEST_F(InstructionStep, MovPcIsABranchAndFetchesTheNewWindow) {
    Code({0x46F7});                   // mov pc, lr
    Code({0x1888, 0x3001}, 0x300);    // adds r0, r1, r2; adds r0, #1
    s.R[14] = 0x301;
    EXPECT_EQ(Step(), kExecBranch);
    EXPECT_EQ(s.R[15], 0x300u);
    EXPECT_EQ(s.instructionWindow, 0x30011888u);
    EXPECT_EQ(s.windowAddress, 0x300u);
}

TEST_F(InstructionStep, WindowIsRefilledForTheNextInstruction) {
    Code({0x1888, 0xF110, 0x0001, 0x3001, 0xBF00});  // adds; adds.w r0, r0, #1; adds r0, #1; nop
    EXPECT_EQ(s.instructionWindow, 0xF1101888u);
    Step();
    EXPECT_EQ(s.instructionWindow, 0x0001F110u);
    Step();
    EXPECT_EQ(s.R[15], kCode + 6);
    EXPECT_EQ(s.instructionWindow, 0xBF003001u);
}

// A memory double in front of the map that counts the halfword reads.
class CountingMemory final : public CoreMemory {
public:
    explicit CountingMemory(CoreMemory& inner) : inner_(inner) {}
    uint32_t ReadWord(uint32_t a) override { return inner_.ReadWord(a); }
    uint32_t ReadHalfword(uint32_t a) override {
        ++halfwordReads;
        return inner_.ReadHalfword(a);
    }
    uint32_t ReadByte(uint32_t a) override { return inner_.ReadByte(a); }
    void WriteWord(uint32_t a, uint32_t v) override { inner_.WriteWord(a, v); }
    void WriteHalfword(uint32_t a, uint32_t v) override { inner_.WriteHalfword(a, v); }
    void WriteByte(uint32_t a, uint32_t v) override { inner_.WriteByte(a, v); }
    int halfwordReads = 0;

private:
    CoreMemory& inner_;
};

TEST_F(InstructionStep, TwoByteInstructionReadsOneHalfwordFourByteReadsTwo) {
    Code({0x1888, 0xF110, 0x0001, 0xBF00});
    CountingMemory counting(core.map);
    s.pMemoryMap = &counting;
    Step();
    EXPECT_EQ(counting.halfwordReads, 1);
    Step();
    EXPECT_EQ(counting.halfwordReads, 3);
}

TEST_F(InstructionStep, PcMovedWithoutAFetchIsRefetched) {
    Code({0x3001}, 0x300);  // adds r0, #1
    s.R[15] = 0x300;        // as a careless writer would
    Step();
    EXPECT_EQ(s.R[0], 1u);
    EXPECT_EQ(s.R[15], 0x302u);
}

// The halfword after a 16-bit instruction is read ahead of need: at the end of memory that read
// must not fault, while an instruction that starts or runs past the end does.
TEST_F(InstructionStep, InstructionsAtTheEndOfMemory) {
    constexpr uint32_t kEnd = SimulatedCore::kRam + SimulatedCore::kRamSize;
    struct Case {
        const char* what;
        uint32_t start;
        std::vector<uint16_t> code;  // placed so that it ends at kEnd
        int steps;
        uint32_t pc;        // PC afterwards
        uint32_t faultAt;   // stacked return address of the HardFault taken, 0: none
    };
    const Case cases[] = {
        {"sequential into the last halfword", kEnd - 4, {0xBF00, 0xE7FE}, 3, kEnd - 2, 0},  // nop; b .
        {"a branch to the last halfword", kEnd - 6, {0xE000, 0xBF00, 0xE7FE}, 2, kEnd - 2, 0},  // b; (nop); b .
        {"a 32-bit instruction cut by the end", kEnd - 4, {0xBF00, 0xF110}, 2, 0, kEnd - 2},  // nop; adds.w ...
        {"running off the end", kEnd - 2, {0xBF00}, 2, 0, kEnd},
    };
    HandlersReturn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        core.nvic.Reset();
        ResetCpuState(s, &core.nvic, &core.map, &timers, &cache);
        for (size_t i = 0; i < c.code.size(); ++i) {
            uint16_t h = c.code[i];
            core.map.WriteBlock(kEnd - 2 * static_cast<uint32_t>(c.code.size() - i), &h, 2);
        }
        core.StartThread(c.start, kStack);
        Steps(c.steps);
        if (c.faultAt == 0) {
            EXPECT_EQ(s.handlerMode, 0u);
            EXPECT_EQ(s.R[15], c.pc);
            EXPECT_EQ(core.nvic.PeekNextException(), kNoException);
        } else {
            EXPECT_EQ(s.IPSR, kExceptionHardFault);
            EXPECT_EQ(ReadWord(s.R[13] + 24), c.faultAt);
        }
    }
    // A handler that starts in the last halfword is entered without a fault.
    core.nvic.Reset();
    ResetCpuState(s, &core.nvic, &core.map, &timers, &cache);
    Code({0x4770}, kEnd - 2);  // bx lr
    core.SetVector(kExceptionSvCall, (kEnd - 2) | 1);
    Code({0xDF00, 0xBF00});  // svc #0; nop
    core.StartThread(kCode, kStack);
    Step();
    EXPECT_EQ(s.IPSR, kExceptionSvCall);
    EXPECT_EQ(s.R[15], kEnd - 2);
    Step();
    EXPECT_EQ(s.handlerMode, 0u);
    EXPECT_EQ(s.R[15], kCode + 2);
}

TEST_F(InstructionStep, FailedConditionalWritingPcAdvances) {
    Code({0xBF08, 0x46F7, 0x3001});  // it eq; moveq pc, lr; adds r0, #1
    s.R[14] = 0x401;
    s.Z = 0;
    Steps(2);
    EXPECT_EQ(s.R[15], kCode + 4);
    EXPECT_EQ(s.instructionCount, 2u);
    Step();
    EXPECT_EQ(s.R[0], 1u);

    s.WriteCoreRegister(15, kCode);
    s.Z = 1;
    Steps(2);
    EXPECT_EQ(s.R[15], 0x400u);
}

TEST_F(InstructionStep, InstructionsNamingPcWithoutWritingItAdvance) {
    Code({0x4587,           // cmp pc, r0
          0xF8B0, 0xF000}); // ldrh.w pc, [r0]: a hint
    EXPECT_EQ(Step(), kExecDone);
    EXPECT_EQ(s.R[15], kCode + 2);
    EXPECT_EQ(Step(), kExecDone);
    EXPECT_EQ(s.R[15], kCode + 6);
}

TEST_F(InstructionStep, ConditionalBranches) {
    struct Case {
        uint16_t insn;
        Flags flags;
        bool taken;
    };
    // b<cond> .+8 with cond in bits 11:8
    const Case cases[] = {
        {0xD802, {0, 0, 1, 0}, true},  {0xD802, {0, 1, 1, 0}, false},  // HI
        {0xD902, {0, 1, 1, 0}, true},  {0xD902, {0, 0, 1, 0}, false},  // LS
        {0xDA02, {1, 0, 0, 1}, true},  {0xDA02, {1, 0, 0, 0}, false},  // GE
        {0xDB02, {1, 0, 0, 0}, true},  {0xDB02, {0, 0, 0, 0}, false},  // LT
        {0xDC02, {0, 0, 0, 0}, true},  {0xDC02, {0, 1, 0, 0}, false},  // GT
        {0xDD02, {0, 1, 0, 0}, true},  {0xDD02, {0, 0, 0, 0}, false},  // LE
        {0xD002, {0, 1, 0, 0}, true},  {0xD102, {0, 1, 0, 0}, false},  // EQ, NE
        {0xD602, {0, 0, 0, 1}, true},  {0xD702, {0, 0, 0, 1}, false},  // VS, VC
    };
    for (const Case& c : cases) {
        Code({c.insn});
        s.WriteCoreRegister(15, kCode);
        SetFlags(c.flags);
        EXPECT_EQ(Step(), c.taken ? kExecBranch : kExecDone) << std::hex << c.insn << " " << c.flags;
        EXPECT_EQ(s.R[15], kCode + (c.taken ? 8 : 2)) << std::hex << c.insn << " " << c.flags;
    }
}

TEST_F(InstructionStep, ItBlockConditionsAndNoFlagsInside) {
    Code({0xBF0C,           // ite eq
          0x3001,           // addeq r0, #1
          0x3101,           // addne r1, #1
          0xBF1E,           // ittt ne
          0x4280,           // cmpne r0, r0: sets Z, so the rest of the block is skipped
          0x3101,           // addne r1, #1
          0x3201,           // addne r2, #1
          0xBF04,           // itt eq
          0xF500, 0x7080,   // addeq.w r0, r0, #256
          0x2305});         // moveq r3, #5
    SetFlags({0, 1, 0, 0});
    Steps(3);
    EXPECT_EQ(s.R[0], 1u);
    EXPECT_EQ(s.R[1], 0u);
    EXPECT_EQ(GetFlags(), (Flags{0, 1, 0, 0})) << "16-bit adds inside a block set no flags";
    EXPECT_EQ(s.ITSTATE, 0u);
    SetFlags({0, 0, 0, 0});
    Steps(4);
    EXPECT_EQ(s.Z, 1u);
    EXPECT_EQ(s.R[1], 0u);
    EXPECT_EQ(s.R[2], 0u);
    Steps(3);
    EXPECT_EQ(s.R[0], 0x101u);
    EXPECT_EQ(s.R[3], 5u);
    EXPECT_EQ(s.R[15], kCode + 22);
    EXPECT_EQ(s.instructionCount, 10u);
}

TEST_F(InstructionStep, ItStateTracksTheBlock) {
    Code({0xBF01, 0x3001, 0x3101, 0x3201, 0x3301, 0x3401});  // itttt eq; addeq r0..r3; adds r4
    SetFlags({0, 1, 0, 0});
    Step();
    EXPECT_EQ(s.ITSTATE, 0x01u);
    const uint32_t expected[] = {0x02, 0x04, 0x08, 0x00};
    for (uint32_t it : expected) {
        Step();
        EXPECT_EQ(s.ITSTATE, it);
    }
    Step();
    EXPECT_EQ(s.R[4], 1u);
    EXPECT_EQ(s.Z, 0u) << "after the block adds sets flags again";
}

TEST_F(InstructionStep, InterruptInsideAnItBlockResumesTheBlock) {
    Code({0xBF01, 0x3001, 0x3101, 0x3201, 0x3301, 0xBF00});  // itttt eq; addeq r0..r3; nop
    // The interrupt's handler runs outside the block and changes the flags.
    Code({0x3501, 0x2D00, 0x4770}, SimulatedCore::Handler(16));  // adds r5, #1; cmp r5, #0; bx lr
    core.Enable(16);
    SetFlags({0, 0, 0, 0});
    Steps(2);  // IT, first addeq (skipped)
    core.nvic.RequestException(16);
    Step();  // second addeq (skipped), then the interrupt is entered
    ASSERT_EQ(s.IPSR, 16u);
    EXPECT_EQ(s.ITSTATE, 0u);
    Steps(3);  // handler: its adds runs unconditionally
    EXPECT_EQ(s.R[5], 1u);
    ASSERT_EQ(s.handlerMode, 0u);
    EXPECT_EQ(s.R[15], kCode + 6);
    EXPECT_EQ(s.ITSTATE, 0x04u);
    EXPECT_EQ(GetFlags(), (Flags{0, 0, 0, 0}));
    Steps(3);
    EXPECT_EQ(s.R[0] | s.R[1] | s.R[2] | s.R[3], 0u) << "the rest of the block stays conditional";
    EXPECT_EQ(s.R[15], kCode + 12);
}

// A fault returns to the faulting instruction, which must run again as the same member of its
// block: the frame holds the IT state the instruction started in, not the one after it.
TEST_F(InstructionStep, FaultInsideAnItBlockRunsAgainInTheBlock) {
    core.EnableFaults();
    Code({0xBF0C, 0x680A, 0x3301, 0xBF00});  // ite eq; ldreq r2, [r1]; addne r3, #1; nop
    // MemManage handler: points the stacked r1 at readable memory and returns.
    Code({0x9601, 0x4770}, SimulatedCore::Handler(kExceptionMemManage));  // str r6, [sp, #4]; bx lr
    uint32_t value = 0x1234;
    core.map.WriteBlock(SimulatedCore::kRam + 0x100, &value, 4);
    s.R[1] = 0x90000000;  // unmapped
    s.R[6] = SimulatedCore::kRam + 0x100;
    SetFlags({0, 1, 0, 0});
    Steps(2);  // ite, then ldreq faults
    ASSERT_EQ(s.IPSR, kExceptionMemManage);
    EXPECT_EQ(ReadWord(s.R[13] + 24), kCode + 2);
    uint32_t xpsr = ReadWord(s.R[13] + 28);
    EXPECT_EQ((xpsr >> 25 & 3) | (xpsr >> 8 & 0xFC), 0x0Cu);
    Steps(2);  // the handler
    ASSERT_EQ(s.handlerMode, 0u);
    EXPECT_EQ(s.R[15], kCode + 2);
    EXPECT_EQ(s.ITSTATE, 0x0Cu);
    Steps(3);
    EXPECT_EQ(s.R[2], 0x1234u) << "ldreq runs again under EQ";
    EXPECT_EQ(s.R[3], 0u) << "addne stays the block's else";
    EXPECT_EQ(s.R[15], kCode + 8);
    EXPECT_EQ(s.ITSTATE, 0u);
}

TEST_F(InstructionStep, HostWriteToPcAbandonsTheBlock) {
    Code({0xBF04, 0x3001, 0x3101});  // itt eq; addeq r0, #1; addeq r1, #1
    SetFlags({0, 0, 0, 0});
    Step();
    ASSERT_NE(s.ITSTATE, 0u);
    s.WriteCoreRegister(15, kCode + 2);
    EXPECT_EQ(s.ITSTATE, 0u);
    Steps(2);
    EXPECT_EQ(s.R[0], 1u);
    EXPECT_EQ(s.R[1], 1u);
}

TEST_F(InstructionStep, CyclesOfTheMultipliesAndOfASkippedInstruction) {
    struct Case {
        uint16_t hw1, hw2;
        uint32_t cycles;
    };
    const Case cases[] = {
        {0xFB01, 0x3002, 2},  // mla
        {0xFB01, 0x3012, 2},  // mls
        {0xFB82, 0x0103, 3},  // smull
        {0xFBA2, 0x0103, 3},  // umull
        {0xFBC2, 0x0103, 3},  // smlal
        {0xFBE2, 0x0103, 3},  // umlal
        {0xFB01, 0xF000, 1},  // mul
        {0xFBB1, 0xF0F2, 1},  // udiv
        {0xF110, 0x0001, 1},  // adds.w
    };
    for (const Case& c : cases) {
        Code({c.hw1, c.hw2});
        s.WriteCoreRegister(15, kCode);
        Step();
        EXPECT_EQ(s.lastCycles, c.cycles) << std::hex << c.hw1 << " " << c.hw2;
    }
    Code({0xFB82, 0x0103, 0xBF18, 0x3001});  // smull; it ne; addne r0, #1
    s.WriteCoreRegister(15, kCode);
    s.Z = 1;
    Steps(3);
    EXPECT_EQ(s.lastCycles, 1u);
    EXPECT_EQ(s.R[15], kCode + 8);
}

TEST_F(InstructionStep, CyclesGoToSysTickAndThePendingTimers) {
    core.map.WriteWord(kSysTickLoad, 100);
    core.map.WriteWord(kSysTickVal, 50);
    core.map.WriteWord(kSysTickCtrl, 1);
    Code({0xFB01, 0x3002, 0xBF18, 0x3001, 0x3001});  // mla; it ne; addne r0, #1; adds r0, #1
    s.Z = 1;
    Step();
    EXPECT_EQ(core.map.ReadWord(kSysTickVal), 48u);
    EXPECT_TRUE(timers.charges.empty()) << "no timer pending, no charge";
    timers.SetPending(true);
    Steps(3);
    EXPECT_EQ(core.map.ReadWord(kSysTickVal), 45u);
    EXPECT_EQ(timers.charges, (std::vector<uint32_t>{1, 1, 1})) << "the skipped addne charges its cycle too";
}

TEST_F(InstructionStep, DspInstructionIsReportedAndSkipped) {
    if constexpr (kEdition == 2) {
        OutputCapture output;
        Code({0xFB10, 0xF000});  // smulbb r0, r0, r0
        s.R[0] = 3;
        s.lastCycles = 3;
        EXPECT_EQ(Step(), kExecDone);
        EXPECT_EQ(s.R[0], 3u);
        EXPECT_EQ(s.R[15], kCode + 4);
        EXPECT_EQ(s.lastCycles, 1u);
        EXPECT_EQ(output.lines, (std::vector<std::string>{"Cortex-M4 DSP instruction no support...\n"}));
    } else {
        // Edition 1 has no DSP decoding: the encoding is undefined and faults.
        HandlersReturn();
        core.EnableFaults();
        Code({0xFB10, 0xF000});
        Step();
        EXPECT_EQ(s.IPSR, kExceptionUsageFault);
    }
}

TEST_F(InstructionStep, SvcIsTakenAtTheEndOfItsStepAndReturnsByBxLr) {
    HandlersReturn();
    Code({0xDF00, 0x3001});  // svc #0; adds r0, #1
    EXPECT_EQ(Step(), kExecCall);
    EXPECT_EQ(s.IPSR, kExceptionSvCall);
    EXPECT_EQ(s.R[15], SimulatedCore::Handler(kExceptionSvCall));
    EXPECT_EQ(s.R[14], kExcReturnThreadMsp);
    EXPECT_EQ(ReadWord(kStack - 8), kCode + 2) << "stacked return address";
    EXPECT_EQ(Step(), kExecBranch);  // bx lr: exception return
    EXPECT_EQ(s.handlerMode, 0u);
    EXPECT_EQ(s.R[15], kCode + 2);
    EXPECT_EQ(s.R[13], kStack);
    Step();
    EXPECT_EQ(s.R[0], 1u);
}

// Only handler mode returns from an exception: in thread mode an EXC_RETURN value is an address
// like any other, and the fetch from it faults; no frame is popped.
TEST_F(InstructionStep, ExcReturnInThreadModeIsAPlainBranch) {
    HandlersReturn();
    for (uint32_t value : {kExcReturnHandler, kExcReturnThreadMsp, kExcReturnThreadPsp}) {
        SCOPED_TRACE(testing::Message() << std::hex << value);
        core.nvic.Reset();
        ResetCpuState(s, &core.nvic, &core.map, &timers, &cache);
        core.StartThread(kCode, kStack);
        Code({0x4770});  // bx lr
        for (uint32_t i = 0; i < 13; ++i) s.R[i] = 0x100 + i;
        s.R[14] = value;
        Step();
        ASSERT_EQ(s.IPSR, kExceptionHardFault) << "the fetch from the address faults";
        EXPECT_EQ(s.R[13], kStack - 32) << "a frame was stacked, none popped";
        EXPECT_EQ(ReadWord(s.R[13] + 24), value & ~1u);
        EXPECT_EQ(ReadWord(s.R[13]), 0x100u);
        EXPECT_EQ(ReadWord(s.R[13] + 16), 0x10Cu);
    }
}

TEST_F(InstructionStep, SvcMaskedContinuesWithARefilledWindow) {
    HandlersReturn();
    s.PRIMASK = 1;  // SVC cannot preempt: it escalates to HardFault, which PRIMASK does not mask
    s.FAULTMASK = 1;
    Code({0xDF00, 0x3001});
    Step();
    EXPECT_EQ(s.handlerMode, 0u);
    EXPECT_EQ(s.R[15], kCode + 2);
    EXPECT_EQ(s.instructionWindow & 0xFFFF, 0x3001u);
    Step();
    EXPECT_EQ(s.R[0], 1u);
}

TEST_F(InstructionStep, DivideByZeroFaultsOnlyWithTheTrapBit) {
    HandlersReturn();
    core.EnableFaults();
    Code({0xFBB1, 0xF0F2});  // udiv r0, r1, r2
    s.R[0] = 55;
    s.R[1] = 7;
    EXPECT_EQ(Step(), kExecDone);
    EXPECT_EQ(s.R[0], 0u);
    EXPECT_EQ(s.handlerMode, 0u);

    core.map.WriteWord(kScbCcr, 1u << 4);  // DIV_0_TRP
    s.R[0] = 55;
    s.WriteCoreRegister(15, kCode);
    EXPECT_EQ(Step(), kExecDivideByZero);
    EXPECT_EQ(s.R[0], 55u);
    EXPECT_EQ(s.IPSR, kExceptionUsageFault);
}

TEST_F(InstructionStep, DecodeCacheFollowsRewrittenCode) {
    Code({0x3001});  // adds r0, #1
    Step();
    Code({0x3002});  // adds r0, #2, written over it by the debugger
    s.WriteCoreRegister(15, kCode);
    Step();
    EXPECT_EQ(s.R[0], 3u);
    Code({0xF110, 0x0001});  // adds.w r0, r0, #1: the first halfword changes too
    s.WriteCoreRegister(15, kCode);
    Step();
    EXPECT_EQ(s.R[0], 4u);
    EXPECT_EQ(s.R[15], kCode + 4);
}

TEST_F(InstructionStep, TheSameInstructionInAndOutOfAnItBlockDecodesApart) {
    // Inside the block 0x3001 is addeq r0, #1 (no flags); reached without the block it is
    // adds r0, #1.  Each pass must use the decode of its own IT state.
    Code({0xBF08, 0x3001, 0xE7FE});  // it eq; addeq r0, #1; b .
    s.Z = 1;
    Steps(2);
    EXPECT_EQ(s.R[0], 1u);
    EXPECT_EQ(s.Z, 1u) << "no flags inside the block";

    s.WriteCoreRegister(15, kCode + 2);
    s.Z = 0;
    s.R[0] = 0xFFFFFFFF;
    Step();
    EXPECT_EQ(s.R[0], 0u) << "unconditional outside the block";
    EXPECT_EQ(s.Z, 1u);
    EXPECT_EQ(s.C, 1u);

    s.WriteCoreRegister(15, kCode);
    s.Z = 0;
    Steps(2);
    EXPECT_EQ(s.R[0], 0u) << "EQ fails inside the block";
    EXPECT_EQ(s.R[15], kCode + 4);
}

TEST_F(InstructionStep, CachedImmediateTakesTheCarryOfItsExecution) {
    // ands.w with an unrotated immediate keeps C; with a rotated one C is its bit 31.
    Code({0xF011, 0x00FF, 0xF011, 0x4000});
    s.R[1] = 0x80000001;
    for (uint32_t carry : {1u, 0u, 1u}) {
        s.WriteCoreRegister(15, kCode);
        s.C = carry;
        Step();
        EXPECT_EQ(s.C, carry);
        EXPECT_EQ(s.R[0], 1u);
        s.C = 0;
        Step();
        EXPECT_EQ(s.C, 1u);
        EXPECT_EQ(s.R[0], 0x80000000u);
    }
}

TEST_F(InstructionStep, WithoutACacheTheSameResults) {
    s.pDecodeCache = nullptr;
    Code({0xBF0C, 0x3001, 0x3101, 0xF011, 0x00FF});  // ite eq; addeq r0, #1; addne r1, #1; ands.w
    s.Z = 1;
    s.R[1] = 0x100;
    s.C = 1;
    Steps(4);
    EXPECT_EQ(s.R[0], 0u);
    EXPECT_EQ(s.R[1], 0x100u);
    EXPECT_EQ(s.Z, 1u);
    EXPECT_EQ(s.C, 1u);
}

}  // namespace
