/*
 * Exercises the way from a host session through a loaded driver library to the entries of its
 * function table. The fixture creates a session, opens the fake driver and connects the two. Tests
 * then enter the driver directly through session->driver() or by way of CallEntry, and check both
 * the result and the calls the driver made back into the host, which the session's log and window
 * recorder keep. The last test takes the same path through text commands and looks at the printed
 * output.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "DriverLibrary.h"
#include "EntryCall.h"
#include "HostProgram.h"
#include "HostSession.h"

using namespace hoststandin;

namespace {

class FakeDriver : public ::testing::Test {
protected:
    // The order is fixed: Connect needs both an existing session and an opened library. A fatal
    // assertion here makes gtest skip the test body, so the tests use session and library without
    // checking them for null.
    void SetUp() override {
        SessionDescription d;
        d.deviceName = "CM3DEV";
        std::string error;
        session = HostSession::Create(d, &error);
        ASSERT_TRUE(session) << error;
        library = DriverLibrary::Open(FAKE_DRIVER_PATH, &error);
        ASSERT_TRUE(library) << error;
        ASSERT_TRUE(session->Connect(*library, &error)) << error;
    }
    // A refusal is recorded as a test failure but does not stop the test, and the caller then gets
    // whatever the outcome held. Tests that expect a refusal call CallEntry themselves.
    EntryOutcome Call(Entry entry, const EntryArgs& args = {}) {
        EntryOutcome outcome;
        std::string error;
        EXPECT_TRUE(CallEntry(session->driver(), entry, args, &outcome, &error)) << error;
        return outcome;
    }
    // Members are destroyed in reverse order, so the library object goes first, while the session
    // it was connected to still exists.
    std::unique_ptr<HostSession> session;
    std::unique_ptr<DriverLibrary> library;
};

}  // namespace

TEST(DriverLibrary, ReportsWhatDoesNotLoad) {
    std::string error;
    EXPECT_FALSE(DriverLibrary::Open("/nonexistent/Driver.so", &error));
    // The message has to name the path that failed, not just say that loading did.
    EXPECT_NE(error.find("/nonexistent/Driver.so"), std::string::npos) << error;
    EXPECT_FALSE(DriverLibrary::Open("", &error));
    // A bare name is the file in the current directory, not one on the search path.
    EXPECT_FALSE(DriverLibrary::Open("libc.so.6", &error));
}

TEST_F(FakeDriver, ConnectFillsTheHostWordsAfterTheTable) {
    EXPECT_TRUE(library->freshLoad());
    EXPECT_NE(library->getInterface(), nullptr);
    EXPECT_EQ(library->configXDI(), nullptr);
    const DBGDRVFUNCS* table = session->driver().table();
    EXPECT_EQ(table->word[DrvE2::HostClearCallStack], reinterpret_cast<DRVWORD>(&HostClearCallStack));
    // DriverWords serves as an index here: one past the last driver word is the first word that
    // belongs to the host.
    EXPECT_EQ(table->word[DrvE2::DriverWords], reinterpret_cast<DRVWORD>(&HostUnusedWord));
}

TEST_F(FakeDriver, EnteringRecordsEveryKindOfHostCall) {
    std::vector<std::string> echoed;
    session->window().SetEcho([&](uintptr_t, const std::string& t) { echoed.push_back(t); });
    // The answers have to be in the log before EnterDebug runs, because the fake calls the script
    // service while entering and returns its answer. The 3 set here is the 3 expected from
    // EnterDebug.
    HostAnswers answers;
    answers.initScriptResult = 3;
    session->log().SetAnswers(answers);
    EXPECT_EQ(session->driver().EnterDebug(), 3);
    EXPECT_EQ(session->window().OutputText(), "entering\r\n");
    EXPECT_EQ(echoed, std::vector<std::string>{"entering\r\n"});
    EXPECT_EQ(session->status().inDebug, 1u);

    // The snapshot is a copy taken at this moment. Later calls do not show in it, which is why the
    // check after ExitDebug takes a new one.
    const HostCalls calls = session->log().Snapshot();
    ASSERT_EQ(calls.services.size(), 3u);
    EXPECT_EQ(calls.services[0].words[1], 37u);
    EXPECT_EQ(calls.services[1].text, "script text");
    ASSERT_EQ(calls.symbolsAdded.size(), 1u);
    EXPECT_EQ(calls.symbolsAdded[0].name, "R0");
    ASSERT_EQ(calls.sfrServices.size(), 1u);
    ASSERT_EQ(calls.sfrServices[0].groups.size(), 2u);
    EXPECT_EQ(calls.sfrServices[0].groups[1].lines, std::vector<std::string>{"device CM3DEV"});
    ASSERT_EQ(calls.sourceLines.size(), 1u);
    EXPECT_EQ(calls.sourceLines[0].line, 12u);
    ASSERT_EQ(calls.callStack.size(), 1u);
    EXPECT_EQ(calls.callStack[0].text, "main");
    EXPECT_EQ(calls.shownPositions, std::vector<uint32_t>{0x100});
    EXPECT_EQ(calls.viewRefreshes, std::vector<uint32_t>{2});

    // Changing the local struct has no effect until SetAnswers hands it over again. Leaving debug
    // clears the call stack view, so the 9 travels from HostClearCallStack back out through
    // ExitDebug, and the "main" line seen above is gone.
    answers.clearCallStackResult = 9;
    session->log().SetAnswers(answers);
    EXPECT_EQ(session->driver().ExitDebug(), 9);
    EXPECT_TRUE(session->log().Snapshot().callStack.empty());
}

// Which fields of EntryArgs are used, and which field of the outcome holds the result, depends on
// the entry called. The arguments are reset with {} between entries so that a leftover number or
// text cannot reach the next one.
TEST_F(FakeDriver, CallEntryMarshalsEachForm) {
    EntryArgs args;
    args.number[0] = 0x20000010;
    args.number[1] = 4;
    EntryOutcome o = Call(Entry::ReadMemory, args);
    EXPECT_EQ(o.integer, 1);
    // The fake answers each byte with the low byte of its address, so 4 bytes from 0x20000010 read
    // as 0x10 to 0x13. A wrong address or length would show.
    EXPECT_EQ(o.memory, (std::vector<uint8_t>{0x10, 0x11, 0x12, 0x13}));

    args = {};
    args.number[0] = 0x100;
    args.bytes = {1, 2, 3};
    // Address 0x100 plus 3 bytes gives 0x103, which proves that the address and the byte count
    // both arrived.
    EXPECT_EQ(Call(Entry::WriteMemory, args).integer, 0x103);

    args = {};
    args.text = "0x1F";
    o = Call(Entry::ParseNumber, args);
    EXPECT_EQ(o.integer, 1);
    EXPECT_EQ(o.wordOut, 31u);
    // nullText wins over text: "0x1F" is still set from the call above, yet the parse now fails.
    // The preset value coming back unchanged shows that the driver did not write the out word.
    args.nullText = true;
    args.outPreset = 0xABCD;
    o = Call(Entry::ParseNumber, args);
    EXPECT_EQ(o.integer, 0);
    EXPECT_EQ(o.wordOut, 0xABCDu);

    args = {};
    args.number[0] = 0x1F0;
    o = Call(Entry::Disassemble, args);
    EXPECT_EQ(o.textOut, "NOP at 0x1F0");
    EXPECT_FALSE(o.overrun);
    args.number[1] = 1;  // the fake writes past 256 bytes
    o = Call(Entry::Disassemble, args);
    EXPECT_TRUE(o.overrun);
    // After an overrun the text is cut to the size of the host's buffer, and the flag tells the
    // caller that the driver wrote more.
    EXPECT_EQ(o.textOut.size(), kHostTextSize);

    args = {};
    args.number[0] = 0x1234;
    EXPECT_EQ(Call(Entry::ReadWordText, args).textOut, "0x00001234");

    o = Call(Entry::GetProgramCounter);
    // The counter comes back in a signed field, so it is compared as 32 unsigned bits.
    // DescribeResult has to print it as an address too, not as a negative number.
    EXPECT_EQ(static_cast<uint32_t>(o.integer), 0xFFFFFFF0u);
    EXPECT_EQ(DescribeResult(o), "0xFFFFFFF0");
    EXPECT_EQ(session->driver().GetProgramCounter(), 0xFFFFFFF0u);

    o = Call(Entry::GetCycleCount);
    EXPECT_EQ(o.kind, ResultKind::Unsigned64);
    // The value needs 33 bits. Passed through a 32-bit result it would come back as 5.
    EXPECT_EQ(o.u64, 0x100000005ull);
    EXPECT_EQ(Call(Entry::GetElapsedTime).real, 1.5);

    args = {};
    args.number[0] = 1;
    o = Call(Entry::GetSourceFile, args);
    EXPECT_EQ(DescribeResult(o), "\"main.c\"");
    // With default arguments the number is 0, for which the fake has no file. A null text is shown
    // as the bare word null, without the quotes a real text gets.
    EXPECT_EQ(DescribeResult(Call(Entry::GetSourceFile)), "null");

    HOSTBREAKPOINT* bp = session->breakpoints().Add(0x200);
    args = {};
    args.number[0] = 1;
    args.breakpoint = bp;
    // The fake adds number[0] to the breakpoint's address, 1 + 0x200 = 0x201, so both arguments
    // are seen to arrive. Without a breakpoint it answers -1, which is printed as a signed number,
    // unlike the program counter.
    EXPECT_EQ(Call(Entry::ChangeBreakpoint, args).integer, 0x201);
    EXPECT_EQ(DescribeResult(Call(Entry::ChangeBreakpoint)), "-1");

    args = {};
    args.hostInfo = session->info();
    EXPECT_EQ(Call(Entry::UpdateHostInfo, args).integer, 1);
    EXPECT_EQ(Call(Entry::GetVariable).kind, ResultKind::Pointer);
    EXPECT_EQ(Call(Entry::Four35).kind, ResultKind::Integer);  // the fake answers 0 for the rest
    EXPECT_EQ(Call(Entry::Nop36).kind, ResultKind::None);
}

// An entry is refused when its word is empty, when the table's edition lacks it or when an
// argument is out of range. CallEntry reports this by returning false with a message, while the
// methods of DriverTable throw std::runtime_error.
TEST_F(FakeDriver, EntriesThatCannotBeCalledAreRefused) {
    EntryOutcome o;
    std::string error;
    EXPECT_FALSE(CallEntry(session->driver(), Entry::Nop47, {}, &o, &error));  // word left empty
    EXPECT_NE(error.find("not set"), std::string::npos) << error;
    EXPECT_THROW(session->driver().ConstantEntry(Entry::Nop47), std::runtime_error);

    // Wraps the very same words under another edition number, so the refusals below come from the
    // edition alone and not from an empty word.
    const DriverTable asEditionOne(session->driver().table(), 1);
    EXPECT_FALSE(CallEntry(asEditionOne, Entry::ParseNumber, {}, &o, &error));
    EXPECT_NE(error.find("edition 1"), std::string::npos) << error;
    EXPECT_THROW(asEditionOne.NotifyDbgInfo(0), std::runtime_error);

    EntryArgs args;
    // number[1] is the length for ReadMemory, and this is the first value over the limit.
    args.number[1] = kMaxMemoryLength + 1;
    EXPECT_FALSE(CallEntry(session->driver(), Entry::ReadMemory, args, &o, &error));

    EXPECT_THROW(DriverTable().Run(), std::runtime_error);
}

TEST(FakeDriverProgram, RunsCommandsAndShowsTheDriversText) {
    std::ostringstream out;
    {
        // The inner scope ends the program before its output is read. The stream is declared
        // outside it because the program writes to it by reference.
        HostProgram program(out);
        ProgramOptions options;
        options.library = FAKE_DRIVER_PATH;
        std::string error;
        ASSERT_TRUE(program.Start(options, &error)) << error;
        using S = HostProgram::Status;
        EXPECT_EQ(program.Execute("interface"), S::Ok);
        EXPECT_EQ(program.Execute("call ParseNumber 0x1F"), S::Ok);
        EXPECT_EQ(program.Execute("call ReadMemory 0x20000000 2"), S::Ok);
        // Quotes keep the blanks at both ends, while the unquoted form below loses them but keeps
        // those around the comma. The two [cmd] texts expected further down differ in just this.
        EXPECT_EQ(program.Execute("call ExecuteCommand \" g , main \""), S::Ok);
        EXPECT_EQ(program.Execute("call ExecuteCommand g , main"), S::Ok);
        EXPECT_EQ(program.Execute("call GetVariable x"), S::Ok);
        EXPECT_EQ(program.Execute("enter"), S::Ok);
        EXPECT_EQ(program.Execute("status"), S::Ok);
        // A failed command does not end the program: the commands after it still run, and each
        // failure leaves its message in the output.
        EXPECT_EQ(program.Execute("call nothing"), S::Failed);
        EXPECT_EQ(program.Execute("call ParseNumber 1 2"), S::Failed);
        EXPECT_EQ(program.Execute("call ReadMemory zero"), S::Failed);
        EXPECT_EQ(program.Execute("call FreeItem 0x1234"), S::Failed);  // not an item handed out
        EXPECT_EQ(program.Execute("call Nop47"), S::Failed);
        EXPECT_EQ(program.Execute("bogus"), S::Failed);
        EXPECT_EQ(program.Execute("call \"open"), S::Failed);
        EXPECT_EQ(program.Execute("quit"), S::Quit);  // leaves debug: it was entered
        // Quitting also lets go of the driver, so a later command fails with "no driver loaded".
        EXPECT_EQ(program.Execute("status"), S::Failed);
    }
    const std::string text = out.str();
    // Each text may stand anywhere in the output; their order is not checked. 52 of 53 words are
    // set because Nop47 is the one the fake leaves empty.
    for (const char* expected : {"52 of 53 driver words set", "47 Nop47                    empty", "DrvParseNumber -> 1, out 0x0000001F",
                                 "20000000: 00 01", "[cmd] [ g , main ]", "[cmd] [g , main]",
                                 "[out] entering", "enter debug -> 1 (entered)", "in debug 1",
                                 "leave debug -> 1", "no entry \"nothing\"", "DrvParseNumber takes text",
                                 "unknown command \"bogus\"", "no driver loaded"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\nin:\n" << text;
    }
}
