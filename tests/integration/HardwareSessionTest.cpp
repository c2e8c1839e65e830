// Hardware sessions through the host stand-in: the driver library enters debug on each agent over
// the fake board's driver libraries, first on the scripted engine, then on the processor-core
// engine, which runs the committed firmware as a board would.
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <future>
#include <sstream>
#include <thread>

#include "BoardControl.h"
#include "HostProgram.h"
#include "SimulatorSessionFixture.h"

using namespace simsession;

namespace {

// One agent to test: the text that selects it in the session description, and the file name of the
// fake board's driver library under lib/.
struct Kind {
    const char* text;
    const char* driver;
};
const Kind kKinds[] = {{"AGDI", "AgdiBoard.dll"}, {"JDI", "JdiBoard.dll"}, {"RDI", "RdiBoard.dll"}};

std::string BoardPath(const char* file) { return std::string(TAVRIK_BINARY_DIR) + "/lib/" + file; }

class HardwareSession : public SimulatorSession {
protected:
    // The board of the driver library; the library stays loaded, so the session's agent drives it.
    fakeboard::BoardControl* Board(const char* file) {
        // Opening a path that is already loaded gives the same instance again, so the control
        // found here and the session's agent share one board. The handle is not closed.
        void* handle = dlopen(BoardPath(file).c_str(), RTLD_NOW | RTLD_LOCAL);
        // The comma operator records the failure and then returns null, all in one statement.
        if (handle == nullptr) return ADD_FAILURE() << dlerror(), nullptr;
        auto control = reinterpret_cast<fakeboard::PFN_TavrikBoardControl>(dlsym(handle, "TavrikBoardControl"));
        // A missing symbol gives null without a message of its own, so callers must check the
        // result before using the board.
        return control ? control() : nullptr;
    }

    bool OpenHardware(const Kind& kind, const std::string& elf) {
        hoststandin::SessionDescription d;
        d.edition = kEd;
        // With the simulator off, kindText and driverPath decide which agent and which board
        // library the session uses.
        d.simulator = false;
        d.kindText = kind.text;
        d.driverPath = BoardPath(kind.driver);
        d.installFolder = std::string(TAVRIK_BINARY_DIR) + "/lib/";
        d.projectFolder = ::testing::TempDir();
        d.debugFile = elf;
        // The tests need no source information; they take their addresses from the symbols read
        // from the ELF file at the end of this function.
        d.loadDebugInfo = false;
        d.deviceName = "TVK3M100";
        d.deviceLines = {kCpuLine};
        d.download = 1;
        d.clockMHz = 72.0;
        std::string error;
        // The tests call this once per kind, so the assignment replaces the previous kind's
        // session. Each pass ends with Leave, which takes the driver out of debug first.
        session_ = hoststandin::HostSession::Create(d, &error);
        if (!session_) return ADD_FAILURE() << error, false;
        // Opened once per process and not closed, so the driver library stays mapped while
        // library_ is replaced between kinds.
        static void* const keepLoaded = dlopen(DriverLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (keepLoaded == nullptr) return ADD_FAILURE() << dlerror(), false;
        library_ = hoststandin::DriverLibrary::Open(DriverLibraryPath(), &error);
        if (!library_) return ADD_FAILURE() << error, false;
        if (!session_->Connect(*library_, &error)) return ADD_FAILURE() << error, false;
        symbols_ = firmware::Symbols(elf);
        return true;
    }

    // Clears the fixture's flag together with leaving debug, because the loops enter again with a
    // new session for the next kind.
    void Leave() {
        driver().ExitDebug();
        entered_ = false;
    }
};

TEST_F(HardwareSession, EachAgentEntersDebugOnTheScriptedBoard) {
    const std::string elf = firmware::Path("clang-O0", "sample");
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.text);
        fakeboard::BoardControl* board = Board(kind.driver);
        ASSERT_NE(board, nullptr);
        // The board lives in a library that stays loaded, so state from an earlier test or pass
        // would still be there without this reset.
        board->Reset();
        ASSERT_TRUE(OpenHardware(kind, elf));
        ASSERT_TRUE(Enter()) << session().window().OutputText();
        EXPECT_EQ(session().status().inDebug, 1u);
        EXPECT_EQ(Pc(), Symbol("Reset_Handler"));
        // On a Cortex-M core this address is the vector table offset register. Zero puts the table
        // at address 0, where the next check reads its first word, the initial stack pointer.
        EXPECT_EQ(Word(0xE000ED08), 0u);
        EXPECT_EQ(Word(0), 0x20010000u) << "the program's vector table is on the board";
        // Read from the board itself and not through the driver, so it shows that the initial
        // stack pointer really arrived in the register.
        EXPECT_EQ(board->Register(fakeboard::kSP), 0x20010000u);

        // The register window: the driver's own for AGDI, the session's for the others.
        auto windows = session().log().Snapshot().ServicesWithCode(kServiceRegisterWindow);
        ASSERT_EQ(windows.size(), 1u);
        if (std::string(kind.text) == "AGDI") {
            EXPECT_EQ(windows[0].words[0], 1u);
            EXPECT_EQ(windows[0].words[1], 17u);
        } else {
            EXPECT_EQ(ValueOf(Register(Reg::PC)), Pc());
            EXPECT_EQ(ValueOf(Register(Reg::MSP)), 0x20010000u);
            EXPECT_EQ(TextOf(Register(Reg::Mode)), "Thread");
        }

        // One instruction step moves the PC on.
        const uint32_t before = Pc();
        // Asks for instruction steps, so that StepInto does not depend on source lines; the
        // session loads no debug information.
        session().status().instructionStep = 1;
        driver().StepInto();
        EXPECT_NE(Pc(), before);
        EXPECT_EQ(session().runningWord(), 0u);

        // Memory through the entries reaches the board.
        const uint32_t value = 0xA5A55A5A;
        // Non-zero means the write succeeded; with no target the same entry answers 0.
        EXPECT_NE(driver().WriteMemory(&value, 0x20008000, 4), 0);
        uint32_t onBoard = 0;
        // Reads past the driver, straight from the board. Reading back through the driver could
        // not tell a board write from a value the driver merely kept.
        board->ReadMemory(0x20008000, &onBoard, 4);
        EXPECT_EQ(onBoard, value);
        Leave();
        EXPECT_TRUE(board->Trace().size() > 0);
    }
}

TEST_F(HardwareSession, EachAgentRunsTheFirmwareOnTheCoreEngine) {
    const std::string elf = firmware::Path("clang-O0", "sample");
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.text);
        fakeboard::BoardControl* board = Board(kind.driver);
        ASSERT_NE(board, nullptr);
        board->Reset();
        // The engine and its limit are set after Reset and before the session opens, so the whole
        // session runs on them.
        board->UseEngine(fakeboard::EngineKind::Core);
        board->SetNumber("run.limit", 50000000);
        ASSERT_TRUE(OpenHardware(kind, elf));
        ASSERT_TRUE(Enter()) << session().window().OutputText();
        EXPECT_EQ(Pc(), Symbol("Reset_Handler"));

        // Step over a call at instruction level: the step ends after it.
        RunToDone();
        EXPECT_EQ(Pc(), Symbol("done"));
        EXPECT_EQ(CheckExpected("sample"), 0);
        // Shows that the core engine really executed the program, beyond the PC having arrived at
        // done.
        EXPECT_GT(board->InstructionsExecuted(), 100u);

        // Reset starts the program over from the vector table.
        driver().Reset();
        // The PC stood at done before, so finding it at Reset_Handler proves that the reset moved
        // it.
        EXPECT_EQ(Pc(), Symbol("Reset_Handler"));
        Leave();
    }
}

TEST_F(HardwareSession, StepOverACallOnTheCoreEngine) {
    const std::string elf = firmware::Path("clang-O0", "sample");
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.text);
        fakeboard::BoardControl* board = Board(kind.driver);
        ASSERT_NE(board, nullptr);
        board->Reset();
        board->UseEngine(fakeboard::EngineKind::Core);
        board->SetNumber("run.limit", 50000000);
        ASSERT_TRUE(OpenHardware(kind, elf));
        ASSERT_TRUE(Enter()) << session().window().OutputText();
        // To main, then step over instructions until the call of sum_squares has been stepped over.
        EXPECT_EQ(driver().RunToAddress(Symbol("main")), 0);
        ASSERT_EQ(Pc(), Symbol("main"));
        session().status().instructionStep = 1;
        // The program counts in this variable, which lets the loop notice that the call has
        // happened without knowing the address of the call instruction.
        const uint32_t callsBefore = Word(Symbol("calls"));
        // Ends at the step that changes the count. The limit of 40 keeps a step that makes no
        // progress from looping forever; the check for 8 then fails.
        for (int i = 0; i < 40 && Word(Symbol("calls")) == callsBefore; ++i) {
            driver().StepOver();
            const uint32_t pc = Pc();
            // Relies on the callees being placed below main in the image.
            EXPECT_GE(pc, Symbol("main")) << "never inside a callee after a step over";
        }
        // The count must go to 8 within one step. Had the step stopped inside the call, the loop
        // would have ended on a smaller number.
        EXPECT_EQ(Word(Symbol("calls")), 8u) << "sum_squares ran whole within one step";
        Leave();
    }
}

TEST_F(HardwareSession, StopFromAnotherThreadEndsARunOnEachAgent) {
    const std::string elf = firmware::Path("clang-O0", "sample");
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.text);
        fakeboard::BoardControl* board = Board(kind.driver);
        ASSERT_NE(board, nullptr);
        board->Reset();
        board->UseEngine(fakeboard::EngineKind::Core);
        board->SetNumber("run.limit", ~0ull);  // only a stop ends the done loop
        ASSERT_TRUE(OpenHardware(kind, elf));
        ASSERT_TRUE(Enter()) << session().window().OutputText();
        // Starts directly in the endless loop at done, so the run cannot finish by itself before
        // the stop arrives.
        driver().SetProgramCounter(Symbol("done"));
        // Taken before the thread starts, so that a higher count can only come from the run under
        // test.
        const uint64_t before = board->InstructionsExecuted();
        // Run blocks until the target stops, so it needs its own thread. The launch policy
        // matters: a deferred task would not start until get, and the wait for the first
        // instruction would never end.
        auto run = std::async(std::launch::async, [&] { driver().Run(); });
        while (board->InstructionsExecuted() == before) std::this_thread::yield();
        // The run is under way; a stop asked for before the driver's loop began would be lost,
        // so it is asked for until the run returns.
        while (run.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) driver().Stop();
        // Passes on an exception from the thread, if there was one, before the state is examined.
        run.get();
        EXPECT_EQ(Pc(), Symbol("done"));
        EXPECT_EQ(session().runningWord(), 0u);
        Leave();
    }
}

// tavrik-host's commands on a hardware session, as "--hardware --kind K --target-driver PATH
// --download" lays it out.
TEST(HardwareHostCommands, TheCommandLineHostRunsTheProgramOnEachAgent) {
    static void* const keepLoaded = dlopen(DriverLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(keepLoaded, nullptr);
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.text);
        void* handle = dlopen(BoardPath(kind.driver).c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr);
        auto control = reinterpret_cast<fakeboard::PFN_TavrikBoardControl>(dlsym(handle, "TavrikBoardControl"));
        ASSERT_NE(control, nullptr);
        // The board is prepared before program.Start, so the host program already finds the core
        // engine when it enters debug.
        control()->Reset();
        control()->UseEngine(fakeboard::EngineKind::Core);
        control()->SetNumber("run.limit", 50000000);

        hoststandin::ProgramOptions options;
        options.library = DriverLibraryPath();
        options.echo = false;
        hoststandin::SessionDescription& d = options.session;
        d.edition = kEd;
        d.simulator = false;
        d.kindText = kind.text;
        d.driverPath = BoardPath(kind.driver);
        d.download = 1;
        d.installFolder = std::string(TAVRIK_BINARY_DIR) + "/lib/";
        d.projectFolder = ::testing::TempDir();
        d.debugFile = firmware::Path("clang-O0", "sample");
        d.loadDebugInfo = false;
        d.deviceLines = {kCpuLine};
        std::ostringstream out;
        hoststandin::HostProgram program(out);
        std::string error;
        ASSERT_TRUE(program.Start(options, &error)) << error;
        // Empties the stream first, so the returned text belongs to this command alone and a
        // search cannot match older output.
        auto run = [&](const std::string& command) {
            out.str("");
            EXPECT_EQ(program.Execute(command), hoststandin::HostProgram::Status::Ok) << command << ": " << out.str();
            return out.str();
        };
        EXPECT_NE(run("enter").find("(entered)"), std::string::npos);
        EXPECT_NE(run("pc").find("<Reset_Handler>"), std::string::npos);
        // Without this breakpoint the run command would have nothing to stop it at done.
        run("break done");
        EXPECT_NE(run("run").find("<done>"), std::string::npos);
        // 204 is 0xCC, and the target stores the lowest byte first, so the word appears as CC 00
        // 00 00.
        EXPECT_NE(run("memory total 4").find("CC 00 00 00"), std::string::npos) << "total is 204";
        run("leave");
    }
}

}  // namespace
