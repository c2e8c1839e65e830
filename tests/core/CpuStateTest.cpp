/*
 * Checks the register-level rules of CPUSTATE without running an instruction: reset values, PC
 * reads and writes, the two stack pointers, xPSR packing and the two-halfword fetch. The fixture
 * resets the state before each test and attaches a small memory double, which the fetch reads
 * through the state's memory map pointer. Expected values are literal words, so a bit field that
 * moves shows up at once.
 */
#include <gtest/gtest.h>

#include "core/CpuState.h"
#include "support/MemoryDouble.h"

namespace {

class CpuStateTest : public ::testing::Test {
protected:
    void SetUp() override { ResetCpuState(s, nullptr, &mem); }
    // The double covers 0x20000000 to 0x200000FF; the fetch test relies on that end.
    MemoryDouble mem{0x20000000, 0x100};
    CPUSTATE s;
};

TEST_F(CpuStateTest, ResetState) {
    EXPECT_EQ(s.R[14], 0xFFFFFFFFu);
    EXPECT_EQ(s.T, 1u);
    EXPECT_EQ(s.R[15], 0u);
    EXPECT_EQ(s.decoded.length, 2u);
    EXPECT_EQ(s.pMemoryMap, &mem);
    EXPECT_EQ(s.instructionCount, 0u);
    // Only T, bit 24, is set after reset.
    EXPECT_EQ(s.ComposeXpsr(), 0x01000000u);
}

TEST_F(CpuStateTest, PcReadsAsAddressPlusFourWhateverTheLength) {
    s.R[15] = 0x08000100;
    for (uint32_t length : {2u, 4u}) {
        s.decoded.length = length;
        EXPECT_EQ(s.ReadCoreRegister(15), 0x08000104u);
    }
    s.R[3] = 77;
    EXPECT_EQ(s.ReadCoreRegister(3), 77u);
}

// Both write paths keep bit 0 for the three exact EXC_RETURN values only. 0xFFFFFFF5 looks similar
// but is stored as 0xFFFFFFF4. Bit 1 stays, so 0x20000002 is not rounded to a word.
TEST_F(CpuStateTest, PcWritesDropBitZeroExceptExcReturn) {
    struct Case { uint32_t written, stored; };
    for (Case c : {Case{0x20000001, 0x20000000}, Case{0x20000002, 0x20000002},
                   Case{kExcReturnHandler, kExcReturnHandler},
                   Case{kExcReturnThreadMsp, kExcReturnThreadMsp},
                   Case{kExcReturnThreadPsp, kExcReturnThreadPsp}, Case{0xFFFFFFFF, 0xFFFFFFFE},
                   Case{0xFFFFFFF5, 0xFFFFFFF4}}) {
        s.WriteCoreRegister(15, c.written);
        EXPECT_EQ(s.R[15], c.stored) << std::hex << c.written;
        s.WriteBranchTarget(c.written);
        EXPECT_EQ(s.R[15], c.stored) << std::hex << c.written;
    }
}

// R13 mirrors the stack pointer in use: each write must reach both R13 and the copy SPSEL selects,
// and leave the other copy alone.
TEST_F(CpuStateTest, StackPointerWritesGoToTheSelectedCopy) {
    s.MSP = 0x100;
    s.PSP = 0x200;
    s.SPSEL = 1;
    s.WriteCoreRegister(13, 0x20000800);
    EXPECT_EQ(s.R[13], 0x20000800u);
    EXPECT_EQ(s.PSP, 0x20000800u);
    EXPECT_EQ(s.MSP, 0x100u);
    s.SPSEL = 0;
    s.WriteCoreRegister(13, 0x20000400);
    EXPECT_EQ(s.MSP, 0x20000400u);
    EXPECT_EQ(s.PSP, 0x20000800u);
    s.WriteCoreRegister(4, 9);
    EXPECT_EQ(s.R[4], 9u);
}

TEST_F(CpuStateTest, ExchangeTargetNeedsThumbBit) {
    s.R[15] = 0x08000000;
    EXPECT_TRUE(s.WriteExchangeTarget(0x08000201));
    EXPECT_EQ(s.R[15], 0x08000200u);
    EXPECT_TRUE(s.WriteExchangeTarget(kExcReturnThreadPsp));
    EXPECT_EQ(s.R[15], kExcReturnThreadPsp);
    s.R[15] = 0x08000010;
    // A refused even target returns false and leaves PC where it was.
    EXPECT_FALSE(s.WriteExchangeTarget(0x08000200));
    EXPECT_EQ(s.R[15], 0x08000010u);
}

TEST_F(CpuStateTest, ComposeAndDecomposeXpsr) {
    s.N = s.Z = s.C = s.V = s.Q = 1;
    s.T = 1;
    s.ITSTATE = 0xFF;
    s.IPSR = 0x1FF;
    // ITSTATE is split: its bits 1-0 go to xPSR bits 26-25 and its bits 7-2 to bits 15-10. Bits
    // 23-16 and bit 9 stay 0, hence 0xFF00FDFF.
    EXPECT_EQ(s.ComposeXpsr(), 0xFF00FDFFu);

    struct Case { uint32_t xpsr; uint32_t n, z, c, v, q, it, t, ipsr; };
    // In 0x07000C0B, bits 26-25 give 3 and bits 11-10 give 0x0C, together ITSTATE 0x0F; bit 24 is
    // T and the low nine bits are exception 0x0B.
    for (Case c : {Case{0xFF00FDFF, 1, 1, 1, 1, 1, 0xFF, 1, 0x1FF},
                   Case{0x01000000, 0, 0, 0, 0, 0, 0, 1, 0},
                   Case{0x20000000, 0, 0, 1, 0, 0, 0, 0, 0},
                   Case{0x07000C0B, 0, 0, 0, 0, 0, 0x0F, 1, 0x0B},
                   Case{0x0000F000, 0, 0, 0, 0, 0, 0xF0, 0, 0}}) {
        s.DecomposeXpsr(c.xpsr);
        EXPECT_EQ(s.N, c.n);
        EXPECT_EQ(s.Z, c.z);
        EXPECT_EQ(s.C, c.c);
        EXPECT_EQ(s.V, c.v);
        EXPECT_EQ(s.Q, c.q);
        EXPECT_EQ(s.ITSTATE, c.it) << std::hex << c.xpsr;
        EXPECT_EQ(s.T, c.t);
        EXPECT_EQ(s.IPSR, c.ipsr);
        EXPECT_EQ(s.ComposeXpsr(), c.xpsr) << std::hex << c.xpsr;
    }
    // Reserved bits are dropped on the way in.
    s.DecomposeXpsr(0xFFFFFFFF);
    EXPECT_EQ(s.ComposeXpsr(), 0xFF00FDFFu);
}

TEST_F(CpuStateTest, FetchInstructionWindow) {
    mem.WriteWord(0x20000010, 0xBF004770);
    mem.WriteWord(0x20000014, 0xF000E92D);
    s.R[15] = 0x20000010;
    s.FetchInstructionWindow();
    EXPECT_EQ(s.instructionWindow, 0xBF004770u);
    s.R[15] = 0x20000012;
    s.FetchInstructionWindow();
    // A PC in the middle of a word takes 0xBF00 from the first word and 0xE92D from the next.
    EXPECT_EQ(s.instructionWindow, 0xE92DBF00u);
    // The second halfword lies outside memory: it reads 0 and the access is reported.
    s.R[15] = 0x200000FE;
    mem.WriteHalfword(0x200000FE, 0x4770);
    s.FetchInstructionWindow();
    EXPECT_EQ(s.instructionWindow, 0x4770u);
    EXPECT_EQ(mem.unmappedAccesses, 1u);
}

}  // namespace
