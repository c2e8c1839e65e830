// The simulator's register items, register writes and the PC rule.
#include "SimulatorFixture.h"

using namespace simtest;

namespace {

// The upper four bits name the condition and the lower four are the mask. The lowest set mask bit
// only ends the block, and each bit above it adds a letter: 0x64 has mask 0100, so one 0 above
// gives ITT with condition 6, VS, and 0x0F has three 1s above, giving ITEEE. An empty mask means
// Disable, and bits above the low eight are ignored, as 0x1FF shows.
TEST(SimulatorItText, FollowsTheMaskBitsAboveTheLowestSetBit) {
    struct Case {
        uint32_t it;
        const char* text;
    } const cases[] = {
        {0x00, "Disable"}, {0x08, "IT EQ"},     {0x64, "ITT VS"},  {0x1C, "ITE NE"},
        {0x0F, "ITEEE EQ"}, {0x02, "ITTT EQ"}, {0xE8, "IT AL"},   {0xF8, "IT NV"},
        {0x10, "IT NE"},    {0x1FF, "ITEEE NV"},
    };
    for (const Case& c : cases) {
        char text[32];
        CM3Sim::FormatItState(c.it, text, sizeof text);
        EXPECT_STREQ(text, c.text) << std::hex << c.it;
    }
}

TEST_F(SimulatorTest, RegisterItemsShowTheCoreState) {
    ASSERT_EQ(Start(CallProgram::Make()), 1);
    CPUSTATE& s = sim_->State();
    s.R[3] = 0x1234;
    s.PSP = 0x20000800;
    s.FAULTMASK = 1;
    s.BASEPRI = 0x40;
    s.SPSEL = 1;
    s.nPRIV = 1;
    s.N = 1;
    s.C = 1;
    s.IPSR = 11;
    s.handlerMode = 1;
    // XPSR splits this value: bits 7 to 2 go to bits 15 to 10 and the low two to bits 26 and 25.
    // So 0x64 adds 0x6400, which with N, C, T and exception number 11 makes 0xA100640B.
    s.ITSTATE = 0x64;
    struct Case {
        uint32_t number;
        const char* text;
    } const cases[] = {
        {3, "0x00001234"},      {Reg::PC, "0x00000100"},      {Reg::LR, "0xFFFFFFFF"},
        {Reg::MSP, "0x20001000"}, {Reg::PSP, "0x20000800"},   {Reg::FAULTMASK, "1"},
        {Reg::PRIMASK, "0"},    {Reg::CONTROL, "0x03"},        {Reg::BASEPRI, "0x40"},
        {Reg::XPSR, "0xA100640B"}, {Reg::FlagN, "1"},         {Reg::FlagZ, "0"},
        {Reg::FlagC, "1"},      {Reg::FlagT, "1"},             {Reg::ITState, "ITT VS"},
        {Reg::ExceptionNumber, "11"}, {Reg::ActiveStack, "PSP"}, {Reg::Privilege, "User"},
        {Reg::Mode, "Handler"}, {Reg::ElapsedTime, "0.000000"}, {Reg::CycleCount, "0"},
        {Reg::EmptyRow, ""},    {999, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.number), c.text) << c.number;

    // Clears the three selectors to see the other text of each pair.
    s.SPSEL = 0;
    s.nPRIV = 0;
    s.handlerMode = 0;
    EXPECT_EQ(Text(Reg::ActiveStack), "MSP");
    EXPECT_EQ(Text(Reg::Privilege), "Privilege");
    EXPECT_EQ(Text(Reg::Mode), "Thread");

    EXPECT_EQ(ValueOf(Item(3)), 0x1234u);
    EXPECT_EQ(ValueOf(Item(Reg::XPSR)), s.ComposeXpsr());
    EXPECT_EQ(ValueOf(Item(999)), 0u);
    // Items without a value keep their changed flag.
    EXPECT_EQ(Item(Reg::Mode).changed, 0xEE);
    EXPECT_EQ(sim_->GetRegisterItem(0, nullptr), 0);
}

TEST_F(SimulatorTest, ChangedMarksCompareWithTheLastSnapshot) {
    ASSERT_EQ(Start(CallProgram::Make()), 1);
    EXPECT_EQ(Item(0).changed, 0);
    EXPECT_EQ(Item(Reg::PC).changed, 1);  // always
    sim_->State().R[0] = 5;
    sim_->State().Z = 1;
    EXPECT_EQ(Item(0).changed, 1);
    EXPECT_EQ(Item(Reg::FlagZ).changed, 1);
    EXPECT_EQ(Item(Reg::XPSR).changed, 1);
    EXPECT_EQ(Item(1).changed, 0);
    // Takes a new snapshot, so the R0 value set above becomes the reference and its mark goes
    // away.
    sim_->UpdateRegisters(0);
    EXPECT_EQ(Item(0).changed, 0);

    const uint32_t value = 7;
    // SetRegister must not take a snapshot itself, or the new R1 value would never show as
    // changed.
    EXPECT_EQ(sim_->SetRegister(1, &value), 1);
    EXPECT_EQ(Item(1).changed, 1);
    EXPECT_EQ(Item(0).changed, 0);
}

TEST_F(SimulatorTest, RegisterWritesFollowTheCoreRules) {
    ASSERT_EQ(Start(CallProgram::Make()), 1);
    CPUSTATE& s = sim_->State();
    uint32_t v = 0x20000400;
    // With SPSEL set, a write to SP has to reach both R13 and its banked copy PSP, and leave MSP
    // as it was.
    s.SPSEL = 1;
    ASSERT_EQ(sim_->SetRegister(Reg::SP, &v), 1);
    EXPECT_EQ(s.R[13], v);
    EXPECT_EQ(s.PSP, v);
    EXPECT_EQ(s.MSP, kStackTop);

    v = CallProgram::kCallee | 1;
    ASSERT_EQ(sim_->SetRegister(Reg::PC, &v), 1);
    EXPECT_EQ(sim_->GetProgramCounter(), CallProgram::kCallee);

    // Every other number is ignored.
    const uint32_t before = s.ComposeXpsr();
    v = 0;
    // Ignored writes still report 1; only a null value pointer gives 0. The value 0 would clear
    // the flags or MSP if one of these numbers were accepted.
    for (uint32_t number : {uint32_t{Reg::MSP}, uint32_t{Reg::XPSR}, uint32_t{Reg::FlagT}, 0xFFFFFFFFu}) EXPECT_EQ(sim_->SetRegister(number, &v), 1);
    EXPECT_EQ(s.ComposeXpsr(), before);
    EXPECT_EQ(s.MSP, kStackTop);
    EXPECT_EQ(sim_->SetRegister(0, nullptr), 0);
}

TEST_F(SimulatorTest, SetProgramCounterDropsBitZeroExceptForExceptionReturns) {
    ASSERT_EQ(Start(CallProgram::Make()), 1);
    struct { uint32_t value, stored; } const cases[] = {
        {0x08000131, 0x08000130}, {0xFFFFFFF9, 0xFFFFFFF9}, {0xFFFFFFF1, 0xFFFFFFF1},
        {0xFFFFFFFD, 0xFFFFFFFD}, {0xFFFFFFFB, 0xFFFFFFFA}, {0x104, 0x104},
    };
    // Bit 0 survives only in the exception return values ending in F1, F9 and FD. 0xFFFFFFFB looks
    // similar but is none of them, so it becomes 0xFFFFFFFA.
    for (const auto& c : cases) {
        sim_->SetProgramCounter(c.value);
        EXPECT_EQ(sim_->GetProgramCounter(), c.stored) << std::hex << c.value;
    }
    // Moving PC raises nothing, even to where no memory is.
    EXPECT_EQ(sim_->InterruptController().PeekNextException(), kNoException);
}

}  // namespace
