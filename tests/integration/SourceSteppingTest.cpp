// Source-level run control in the simulator through the real driver and its debug information
// (edition 2: the libdw-based debug-information library; edition 1: its own DWARF readers): steps
// over, into and out land where the toolchain's addr2line says the source lines are, and host
// breakpoints at a stop address neither hide the stop nor get lost.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "SimulatorSessionFixture.h"

namespace {

using simsession::kEd;

// The first addr2line on the path, or empty.
std::string Addr2LineTool() {
    for (const char* tool : {"llvm-addr2line", "arm-none-eabi-addr2line"}) {
        const std::string probe = std::string("command -v ") + tool + " >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0) return tool;
    }
    return std::string();
}

struct SourcePlace {
    std::string file;  // base name
    uint32_t line = 0;
};

// What addr2line names for the address: "dir/sample.c:52" (a discriminator may follow).
SourcePlace Addr2Line(const std::string& tool, const std::string& elf, uint32_t address) {
    char command[1024];
    std::snprintf(command, sizeof command, "%s -e '%s' 0x%x 2>/dev/null", tool.c_str(), elf.c_str(), address);
    SourcePlace place;
    FILE* pipe = popen(command, "r");
    if (pipe == nullptr) return place;
    char text[1024] = {};
    const bool read = std::fgets(text, sizeof text, pipe) != nullptr;
    pclose(pipe);
    if (!read) return place;
    std::string s(text);
    const size_t colon = s.rfind(':');
    if (colon == std::string::npos) return place;
    place.line = static_cast<uint32_t>(std::strtoul(s.c_str() + colon + 1, nullptr, 10));
    std::string file = s.substr(0, colon);
    const size_t slash = file.find_last_of('/');
    place.file = slash == std::string::npos ? file : file.substr(slash + 1);
    return place;
}

class SourceStepping : public simsession::SimulatorSession {
protected:
    void SetUp() override {
        if (kEd == 2 && !std::filesystem::exists(std::string(TAVRIK_BINARY_DIR) + "/lib/Brevan.dll"))
            GTEST_SKIP() << "the debug-information library is not built here";
        tool_ = Addr2LineTool();
        if (tool_.empty()) GTEST_SKIP() << "no addr2line on the path";
        elf_ = firmware::Path(kEd == 2 ? "clang-O0" : "clang-O0-dwarf2", "sample");
        loadDebugInfo_ = true;
        ASSERT_TRUE(Open(elf_));
        ASSERT_TRUE(Enter());
    }

    uint32_t Line(uint32_t address) { return static_cast<uint32_t>(driver().GetNearestLine(address)); }
    // The driver's line for the PC, checked against addr2line's.
    uint32_t CheckedLine(const char* after) {
        const uint32_t pc = Pc();
        const SourcePlace oracle = Addr2Line(tool_, elf_, pc);
        const uint32_t line = Line(pc);
        EXPECT_EQ(line, oracle.line) << after << " at 0x" << std::hex << pc;
        EXPECT_EQ(oracle.file, "sample.c") << after;
        return line;
    }
    bool InFunction(const char* name, uint32_t size = 0x100) {
        const uint32_t start = Symbol(name), pc = Pc();
        return pc >= start && pc < start + size;
    }
    void RunToMain() {
        ASSERT_EQ(driver().RunToAddress(Symbol("main")), 0);
        ASSERT_EQ(Pc(), Symbol("main"));
    }
    // Steps over lines of main until the PC is on the line.
    bool NextUntilLine(uint32_t line) {
        for (int i = 0; i < 32 && Line(Pc()) != line; ++i) driver().StepOver();
        return Line(Pc()) == line;
    }
    std::vector<std::string> CallStack() {
        std::vector<std::string> lines;
        for (const hoststandin::CallStackLine& l : session().log().Snapshot().callStack) lines.push_back(l.text);
        return lines;
    }

    std::string tool_;
    std::string elf_;
};

// Each step over ends on main's next statement, as addr2line reads the line table; the calls on
// the way have run.
TEST_F(SourceStepping, StepOverWalksTheLinesOfMain) {
    RunToMain();
    std::vector<uint32_t> lines{CheckedLine("run to main")};
    for (int i = 0; i < 14 && InFunction("main"); ++i) {
        driver().StepOver();
        if (!InFunction("main")) break;
        lines.push_back(CheckedLine("step over"));
    }
    const std::vector<uint32_t> expected{47, 48, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 62, 63, 65};
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines, std::vector<uint32_t>(expected.begin(), expected.begin() + lines.size()));
    EXPECT_EQ(Word(Symbol("calls")), 12u);  // square ran for line 51, perimeter's own calls too
    EXPECT_EQ(Word(Symbol("total")), 204u);
    EXPECT_EQ(session().status().simulatorRunning, 0u);
}

// Into the call on line 51, on into square, out to sum_squares right after the call and out again
// to main: every stop on addr2line's line, the call stack following.
TEST_F(SourceStepping, StepIntoAndOutFollowTheCalls) {
    RunToMain();
    ASSERT_TRUE(NextUntilLine(51));
    driver().StepInto();
    EXPECT_TRUE(InFunction("sum_squares")) << std::hex << Pc();
    CheckedLine("step into sum_squares");
    // On through the loop's first line into square.
    for (int i = 0; i < 8 && !InFunction("square", 0x40); ++i) {
        driver().StepInto();
        CheckedLine("step into");
    }
    ASSERT_TRUE(InFunction("square", 0x40)) << std::hex << Pc();
    const std::vector<std::string> stack = CallStack();
    ASSERT_GE(stack.size(), 3u);
    EXPECT_NE(stack[0].find("square("), std::string::npos) << stack[0];
    EXPECT_NE(stack[1].find("sum_squares("), std::string::npos) << stack[1];
    EXPECT_NE(stack[2].find("main("), std::string::npos) << stack[2];

    const uint32_t returnAddress = ValueOf(Register(14)) & ~1u;
    driver().StepOut();
    EXPECT_EQ(Pc(), returnAddress);
    EXPECT_TRUE(InFunction("sum_squares"));
    EXPECT_EQ(CheckedLine("step out of square"), 32u);
    EXPECT_NE(CallStack().at(0).find("sum_squares("), std::string::npos);

    driver().StepOut();
    EXPECT_TRUE(InFunction("main")) << std::hex << Pc();
    EXPECT_EQ(CheckedLine("step out of sum_squares"), 51u);
    EXPECT_EQ(Word(Symbol("calls")), 8u);
    // A step over from the middle of line 51 ends on line 52.
    driver().StepOver();
    EXPECT_EQ(CheckedLine("step over the rest of line 51"), 52u);
}

// A host breakpoint the user disabled (stored in the target, flag 16 clear) sits where the run to
// an address, a step out or a step over's call ends: the stop still comes there, and afterwards
// the host's record is stored again, unchanged, and stops a run once it is enabled.
TEST_F(SourceStepping, DisabledHostBreakpointsAtTheStopAddress) {
    // Should a stop be missed, the run ends at done instead of running on for ever.
    HOSTBREAKPOINT* done = Break(Symbol("done"));
    // Run to an address.
    const uint32_t perimeter = Symbol("perimeter");
    HOSTBREAKPOINT* bp = Break(perimeter);
    bp->flags &= ~kBreakActive;
    HOSTBREAKPOINT before = *bp;
    ASSERT_EQ(driver().RunToAddress(perimeter), 0);
    EXPECT_EQ(Pc(), perimeter);
    EXPECT_EQ(std::memcmp(bp, &before, sizeof before), 0);

    // Step out to main with a disabled breakpoint at the return address.
    const uint32_t back = ValueOf(Register(14)) & ~1u;
    HOSTBREAKPOINT* atReturn = Break(back);
    atReturn->flags &= ~kBreakActive;
    const HOSTBREAKPOINT returnBefore = *atReturn;
    driver().StepOut();
    EXPECT_EQ(Pc(), back);
    EXPECT_EQ(std::memcmp(atReturn, &returnBefore, sizeof returnBefore), 0);
    Unbreak(atReturn);

    // Both records are still in the target: enabled again, the first one stops the run.
    driver().Reset();
    bp->flags |= kBreakActive;
    driver().Run();
    EXPECT_EQ(Pc(), perimeter);
    Unbreak(bp);

    if constexpr (kEd == 2) {
        // Step over line 51 with a disabled breakpoint where sum_squares returns to.
        driver().Reset();
        RunToMain();
        ASSERT_TRUE(NextUntilLine(51));
        driver().StepInto();
        const uint32_t callReturn = ValueOf(Register(14)) & ~1u;
        driver().Reset();
        RunToMain();
        ASSERT_TRUE(NextUntilLine(51));
        HOSTBREAKPOINT* afterCall = Break(callReturn);
        afterCall->flags &= ~kBreakActive;
        const HOSTBREAKPOINT callBefore = *afterCall;
        driver().StepOver();
        EXPECT_EQ(Line(Pc()), 52u);
        EXPECT_EQ(std::memcmp(afterCall, &callBefore, sizeof callBefore), 0);
        Unbreak(afterCall);
    }
    Unbreak(done);
}

}  // namespace
