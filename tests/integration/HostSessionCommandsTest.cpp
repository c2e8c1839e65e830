// tavrik-host's session commands on the real driver: breakpoints, registers, memory, the PC and
// reset, on the committed sample program.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "DriverLibraryPath.h"
#include "HostProgram.h"

using namespace hoststandin;

namespace {

constexpr int kEd = TAVRIK_EDITION;

// Starts a host program for each test but does not enter debug. Tests that need a target begin
// with the enter command, and those check its output with a fatal assertion, since later commands
// would fail without a session in debug.
class HostSessionCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // A static local, so the library is opened by the first test and stays mapped while later
        // tests start and end their own programs.
        static void* const keepLoaded = dlopen(DriverLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(keepLoaded, nullptr);
        ProgramOptions options;
        options.library = DriverLibraryPath();
        options.echo = false;
        SessionDescription& d = options.session;
        d.edition = kEd;
        d.installFolder = std::string(TAVRIK_BINARY_DIR) + "/lib/";
        d.projectFolder = ::testing::TempDir();
        d.debugFile = std::string(TAVRIK_SOURCE_DIR) + "/firmware/out/clang-O0/sample.elf";
        d.loadDebugInfo = false;
        d.deviceLines = {"CPU IROM(0x00000000-0x0003FFFF) IRAM(0x20000000-0x2000FFFF)"};
        std::string error;
        ASSERT_TRUE(program.Start(options, &error)) << error;
    }
    // The output of one command, and whether it went well.
    std::string Do(const std::string& command, HostProgram::Status expected = HostProgram::Status::Ok) {
        // The stream is shared by all commands of a test; emptying it here limits the result to
        // the command that follows.
        out.str("");
        EXPECT_EQ(program.Execute(command), expected) << command << ": " << out.str();
        return out.str();
    }

    // Must stay above program, which takes a reference to it: members are built in this order and
    // destroyed in reverse, so the stream outlives its user.
    std::ostringstream out;
    HostProgram program{out};
};

// No enter command comes first, so each command must be refused with the same message, even where
// its arguments are valid.
TEST_F(HostSessionCommands, NeedAnEnteredSession) {
    for (const char* command : {"break main", "registers", "memory 0", "reset", "pc", "run", "step", "runto main",
                                "stack", "locals", "print calls", "set calls 1", "disasm"})
        EXPECT_NE(Do(command, HostProgram::Status::Failed).find("not in debug"), std::string::npos) << command;
}

TEST_F(HostSessionCommands, ShowAndChangeTheSimulatedTarget) {
    ASSERT_NE(Do("enter").find("(entered)"), std::string::npos);
    const std::string registers = Do("registers");
    for (const char* text : {"Core:", "R13(SP)   0x20010000", "R14(LR)   0xFFFFFFFF", "IT        Disable",
                             "Banked:", "MSP       0x20010000", "Internal:", "MODE      Thread"})
        EXPECT_NE(registers.find(text), std::string::npos) << text << " in\n" << registers;

    // Compares just the 14 characters of "breakpoint at ", because the address after them depends
    // on the build.
    EXPECT_EQ(Do("break main").substr(0, 14), "breakpoint at ");
    // A second breakpoint at the same place is an error, not a silent success, and the first one
    // stays for the unbreak below.
    EXPECT_NE(Do("break main", HostProgram::Status::Failed).find("already set"), std::string::npos);
    EXPECT_NE(Do("break nosuchsymbol", HostProgram::Status::Failed).find("neither a number nor a symbol"),
              std::string::npos);

    // The vector table: initial SP 0x20010000.
    EXPECT_NE(Do("memory 0 16").find("00000000: 00 00 01 20"), std::string::npos);
    // The address lies outside both ranges of the device line, ROM up to 0x0003FFFF and RAM up to
    // 0x2000FFFF.
    EXPECT_NE(Do("memory 0x30000000 4", HostProgram::Status::Failed).find("no memory"), std::string::npos);
    // A length of zero is refused even though the address itself is readable.
    Do("memory 0 0", HostProgram::Status::Failed);

    EXPECT_NE(Do("pc done").find("<done>"), std::string::npos);
    // The command before moved the PC to done, so Reset_Handler here is a real change and not the
    // state left by enter.
    EXPECT_NE(Do("reset").find("<Reset_Handler>"), std::string::npos);
    EXPECT_NE(Do("unbreak main").find("cleared"), std::string::npos);
    // The breakpoint is already gone, so clearing it again must fail.
    Do("unbreak main", HostProgram::Status::Failed);
    Do("istep on");
    // The command works through the session's status block, the same word other tests set
    // directly.
    EXPECT_EQ(program.session()->status().instructionStep, 1u);
    Do("leave");
}

TEST_F(HostSessionCommands, RunAndStepThroughTheSampleProgram) {
    ASSERT_NE(Do("enter").find("(entered)"), std::string::npos);
    Do("break main");
    EXPECT_NE(Do("run").find("stopped: pc 0x"), std::string::npos);
    EXPECT_NE(Do("pc").find("<main>"), std::string::npos);
    // From here on step and next move by instructions. One step from main stays inside it, which
    // is why the output shows main with an offset.
    Do("istep on");
    EXPECT_NE(Do("step").find("<main+0x"), std::string::npos);
    EXPECT_NE(Do("next").find("<main+0x"), std::string::npos);
    Do("break done");
    // The breakpoint at main is still set, but the PC has moved past it, so this run goes on to
    // done.
    EXPECT_NE(Do("run").find("<done>"), std::string::npos);
    // total = 204 once the program is done.
    EXPECT_NE(Do("memory total 4").find(": CC 00 00 00"), std::string::npos);
    EXPECT_NE(Do("registers").find("R15(PC)  *0x"), std::string::npos);
    EXPECT_NE(Do("reset").find("<Reset_Handler>"), std::string::npos);
    Do("leave");
}

// Without debug information: no variables, disassembly by address,
// and the usage errors.
TEST_F(HostSessionCommands, SourceCommandsWithoutDebugInformation) {
    ASSERT_NE(Do("enter").find("(entered)"), std::string::npos);
    // Puts the PC at main, which the disassembly check further down depends on for its
    // current-line marker.
    EXPECT_NE(Do("runto main").find("stopped: pc 0x"), std::string::npos);
    EXPECT_NE(Do("pc").find("<main>"), std::string::npos);
    // Compared in full, so an extra line or a frame without debug information would fail.
    EXPECT_EQ(Do("stack"), "call stack: empty\n");
    EXPECT_NE(Do("print calls", HostProgram::Status::Failed).find("no variable \"calls\""), std::string::npos);
    EXPECT_NE(Do("set calls 3", HostProgram::Status::Failed).find("no variable"), std::string::npos);
    EXPECT_NE(Do("locals").find("nothing available"), std::string::npos);
    const std::string lines = Do("disasm main 3");
    EXPECT_NE(lines.find("<main>:\n=> "), std::string::npos) << lines;
    // Three instructions and the line with the label make four line ends.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 4) << lines;
    // Covers counts of 0 and 257, unknown symbols, missing arguments and arguments too many. Only
    // the failed status is checked, not the wording.
    for (const char* bad : {"disasm main 0", "disasm main 257", "disasm nosuch", "runto", "runto nosuch",
                            "print", "print calls octal", "set calls", "stack 1", "locals 1"})
        Do(bad, HostProgram::Status::Failed);
    Do("leave");
}

}  // namespace
