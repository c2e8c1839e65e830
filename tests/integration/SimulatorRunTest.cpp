// Whole programs in the simulator through the host stand-in: every committed program runs to its
// done loop with the results firmware/expected.txt gives, .data and .bss are set up as the
// startup code leaves them, a step over a call lands after it, and a reset runs the same again.
#include "SimulatorSessionFixture.h"

using namespace simsession;

namespace {

struct Build {
    const char* config;
    const char* program;
};

void PrintTo(const Build& b, std::ostream* os) { *os << b.config << "/" << b.program; }

std::string Name(const ::testing::TestParamInfo<Build>& info) {
    std::string name = std::string(info.param.config) + "_" + info.param.program;
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

std::vector<Build> Builds() {
    std::vector<Build> builds;
    for (const char* config : {"clang-O0", "clang-O2", "clang-Os"})
        for (const char* program : {"sample", "compute", "irq", "ramprog"}) builds.push_back({config, program});
    return builds;
}

class SimulatorProgram : public SimulatorSession, public ::testing::WithParamInterface<Build> {};

TEST_P(SimulatorProgram, RunsToDoneWithTheExpectedResults) {
    ASSERT_TRUE(Start(GetParam().config, GetParam().program));
    RunToDone();
    ASSERT_EQ(Pc(), Symbol("done"));
    EXPECT_EQ(CheckExpected(GetParam().program), 0);
    EXPECT_EQ(TextOf(Register(Reg::Mode)), "Thread");
    EXPECT_GT(driver().GetCycleCount(), 0u);
    EXPECT_GT(driver().GetElapsedTime(), 0.0);
}

TEST_P(SimulatorProgram, ResetThenRunGivesTheSameResults) {
    ASSERT_TRUE(Start(GetParam().config, GetParam().program));
    RunToDone();
    const uint64_t firstRun = driver().GetCycleCount();
    driver().Reset();
    EXPECT_EQ(driver().GetCycleCount(), 0u);
    if (std::string(GetParam().program) == "ramprog") {
        // Reset clears RAM, and this program's vector table and code lay there.
        EXPECT_EQ(Pc(), 0u);
        return;
    }
    EXPECT_EQ(Pc(), Symbol("Reset_Handler"));
    RunToDone();
    ASSERT_EQ(Pc(), Symbol("done"));
    EXPECT_EQ(CheckExpected(GetParam().program), 0);
    EXPECT_EQ(driver().GetCycleCount(), firstRun);
}

TEST_P(SimulatorProgram, DataHoldsItsInitialValuesAndBssIsZeroAtMain) {
    ASSERT_TRUE(Start(GetParam().config, GetParam().program));
    const auto sections = firmware::Sections(firmware::Path(GetParam().config, GetParam().program));
    auto data = sections.find(".data"), bss = sections.find(".bss");
    ASSERT_NE(data, sections.end());
    ASSERT_NE(bss, sections.end());
    ASSERT_TRUE(bss->second.nobits);
    // What the startup code must overwrite: RAM filled with a pattern first.
    std::vector<uint8_t> pattern(bss->second.size, 0xA5);
    if (!pattern.empty()) {
        ASSERT_EQ(driver().WriteMemory(pattern.data(), bss->second.address, bss->second.size), 1);
    }
    HOSTBREAKPOINT* main = Break(Symbol("main"));
    driver().Run();
    Unbreak(main);
    ASSERT_EQ(Pc(), Symbol("main"));
    std::vector<uint8_t> got(data->second.size);
    ASSERT_EQ(driver().ReadMemory(got.data(), data->second.address, data->second.size), 1);
    EXPECT_EQ(got, data->second.bytes);
    got.assign(bss->second.size, 0xEE);
    if (!got.empty()) {
        ASSERT_EQ(driver().ReadMemory(got.data(), bss->second.address, bss->second.size), 1);
    }
    EXPECT_EQ(got, std::vector<uint8_t>(bss->second.size, 0));
}

INSTANTIATE_TEST_SUITE_P(Committed, SimulatorProgram, ::testing::ValuesIn(Builds()), Name);

#if TAVRIK_EDITION == 2
// The first BL of main.
uint32_t FirstCallIn(const hoststandin::DriverTable& driver, uint32_t from, uint32_t to) {
    for (uint32_t a = from; a + 4 <= to; a += 2) {
        uint16_t hw[2] = {0, 0};
        if (!driver.ReadMemory(hw, a, 4)) return 0;
        if ((hw[0] & 0xF800) == 0xF000 && (hw[1] & 0xD000) == 0xD000) return a;
    }
    return 0;
}

TEST_F(SimulatorSession, StepOverACallInInstructionModeLandsAfterIt) {
    for (const char* config : {"clang-O0", "clang-O2"}) {
        SCOPED_TRACE(config);
        ASSERT_TRUE(Start(config, "sample"));
        session().status().instructionStep = 1;  // step entries take single instructions
        HOSTBREAKPOINT* main = Break(Symbol("main"));
        driver().Run();
        Unbreak(main);
        ASSERT_EQ(Pc(), Symbol("main"));
        const uint32_t call = FirstCallIn(driver(), Symbol("main"), Symbol("main") + 0x200);
        ASSERT_NE(call, 0u);
        // Instruction by instruction up to the call.
        for (int i = 0; i < 200 && Pc() != call; ++i) driver().StepInto();
        ASSERT_EQ(Pc(), call);
        const uint64_t before = driver().GetCycleCount();
        driver().StepOver();
        EXPECT_EQ(Pc(), call + 4);
        EXPECT_GT(driver().GetCycleCount(), before + 1) << "the callee ran";
        driver().ExitDebug();
        entered_ = false;
    }
}
#endif

}  // namespace
