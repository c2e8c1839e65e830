// The JDI agent over the scripted board: the table, the init record, result handling, program
// load, registers, memory kinds, breakpoints, run control and downloads.
#include <gtest/gtest.h>

#include <memory>

#include "BackendFixture.h"
#include "backends/CJDIAgent.h"

using namespace backendtest;
using fakeboard::BoardCall;
using fakeboard::Fault;

namespace {

class JdiAgent : public HardwareTest {
public:
    void SetUp() override {
        HardwareTest::SetUp();
        UseDriver("JdiBoard.dll");
        FlashProgram();
    }
    // The trace and output are emptied after start-up, so tests that use Connect can index calls
    // from 0 and compare the output exactly.
    std::unique_ptr<CJDIAgent> Connect() {
        auto agent = std::make_unique<CJDIAgent>();
        EXPECT_EQ(agent->Initialize(&g_HostInfo), 1) << Output();
        board->ClearTrace();
        output.clear();
        return agent;
    }
    // Each entry is the argument list of one executionControl call, with the request code first.
    // The tests below show 1 for stop, 2 for a single step, 3 for running to an address, 5 for
    // reset and 7 for the program-written notice.
    std::vector<std::vector<uint64_t>> Controls() const {
        std::vector<std::vector<uint64_t>> out;
        for (const BoardCall& c : Calls("executionControl")) out.push_back(c.args);
        return out;
    }
};

TEST_F(JdiAgent, ConstructionHandsTheDriverTheDevice) {
    // No Initialize is needed here: the constructor alone loads the driver and passes the device
    // description.
    CJDIAgent agent;
    EXPECT_EQ(board->Noted("jdi.hostWords"), "1,17185,12");
    EXPECT_EQ(board->Noted("jdi.device"), "TVK3M100");
    EXPECT_EQ(board->Noted("jdi.clock"), "72500000") << "72.5 MHz keeps its fraction";
    EXPECT_EQ(board->Noted("jdi.rom"), "1:0,262144");
    EXPECT_EQ(board->Noted("jdi.ram"), "1:536870912,65536");
    EXPECT_EQ(board->Noted("jdi.options"), "-speed 4000");
    EXPECT_EQ(agent.IsResultGood(), 1);

    // Resetting the board drops the notes of the first agent, so what is read below can only come
    // from the second.
    board->Reset();
    SetDeviceLine("CPU CLOCK(8000000)");
    CJDIAgent bare;
    EXPECT_EQ(board->Noted("jdi.rom"), "1:0,0") << "a missing range is start 0 and size 0";
    EXPECT_EQ(board->Noted("jdi.ram"), "1:0,0");
    // The driver is told start 0 for the absent RAM range, while the agent's own state falls back
    // to 0x20000000. The two values are kept apart.
    EXPECT_EQ(bare.State().iramStart, 0x20000000u);
}

TEST_F(JdiAgent, StartsUpWithTheProgramWrittenInOneList) {
    // One flash segment of 0x100 bytes starts with the vector table, and one RAM segment has 32
    // bytes. Together they show that order and kind are kept within one list.
    program.segments = {{0x0, VectorTable(0x20001000, 0x101, 0x100)}, {0x20000000, std::vector<uint8_t>(32, 9)}};
    program.entry = 0x101;
    CJDIAgent agent;
    board->ClearTrace();
    ASSERT_EQ(agent.Initialize(&g_HostInfo), 1) << Output();
    auto writes = Calls("writeMemory");
    ASSERT_GE(writes.size(), 1u);
    // The fourth argument of writeMemory is the number of blocks in the list.
    EXPECT_EQ(writes[0].args[3], 2u) << "both segments in one list";
    auto blocks = Calls("writeBlock");
    ASSERT_GE(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].args, (std::vector<uint64_t>{1, 0x0, 0x100})) << "flash first, kind 1";
    EXPECT_EQ(blocks[1].args, (std::vector<uint64_t>{0, 0x20000000, 32}));
    // Code 7 has to be the first execution request of start-up.
    EXPECT_EQ(Controls()[0], (std::vector<uint64_t>{7, 0, 0}));
    EXPECT_EQ(board->Register(fakeboard::kSP), 0x20001000u);
    // The entry 0x101 carries the Thumb bit, and start-up clears it before it writes PC.
    // SetProgramCounter, tested further down, leaves bit 0 as given.
    EXPECT_EQ(board->Register(fakeboard::kPC), 0x100u);
    EXPECT_EQ(Output(), "JDI is initializing!\r\n");
    // A snapshot reads 23 registers in one call, which fits driver ids 0 to 22, with CONTROL as
    // 22.
    EXPECT_EQ(Calls("readRegisters").back().args[0], 23u) << "the snapshot";
    EXPECT_EQ(agent.State().opened, 1u);
}

TEST_F(JdiAgent, WithoutDownloadTheProgramWrittenCodeStillGoesOut) {
    target.download = 0;
    // With no download the start values come from the vector table already in the target: word 0
    // gives SP, and the second word, 0x81, gives PC 0x80 after bit 0 is cleared.
    board->WriteMemory(0, VectorTable(0x20000400, 0x81).data(), 8);
    CJDIAgent agent;
    ASSERT_EQ(agent.Initialize(&g_HostInfo), 1);
    EXPECT_TRUE(Calls("writeMemory").size() == 1u) << "only the VTOR write";
    EXPECT_EQ(Controls()[0], (std::vector<uint64_t>{7, 0, 0}));
    EXPECT_EQ(board->Register(fakeboard::kPC), 0x80u);
}

TEST_F(JdiAgent, AProgramTheDriverCannotWriteDoesNotStart) {
    // The numbers after the name are the error code, how many calls pass first and how many then
    // fail. Here the first writeMemory fails with 9, once.
    board->AddFault(Fault{"writeMemory", 9, 0, 1});
    CJDIAgent agent;
    EXPECT_EQ(agent.Initialize(&g_HostInfo), 0);
    EXPECT_EQ(Output(), "JDI fatal error: \nJDI board error 9");
    EXPECT_EQ(agent.State().opened, 0u);
}

// The table has three outcomes. Accepted codes are kept as the last result, handled errors such as
// 5 or 142 set it back to 0, with or without a message, and the rest are fatal and leave 242,
// which makes IsResultGood() return 0.
TEST_F(JdiAgent, ResultCodesAreHandledByTheTable) {
    struct Case {
        uint32_t code;
        const char* output;
        bool goodAfter;
        uint32_t lastAfter;
    };
    const Case cases[] = {
        {0, "", true, 0},
        {143, "", true, 143},
        {147, "", true, 147},
        {158, "", true, 158},
        {240, "", true, 240},
        {241, "", true, 241},
        {5, "JDI Data abort!\r\n", true, 0},
        {142, "JDI can not set more breakpoint!\r\n", true, 0},
        {145, "JDI can not find this breakpoint!\r\n", true, 0},
        {172, "", true, 0},
        {148, "JDI fatal error: \nJDI can not set breakpoint!\r\n", false, 242},
        {256, "JDI fatal error: \nThe target could not be connected or recognized!\r\n", false, 242},
        {9, "JDI fatal error: \nJDI board error 9", false, 242},
    };
    CJDIAgent agent;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        output.clear();
        // This clears what the previous row left behind, such as 242 after a fatal code, so each
        // row starts from a good result.
        agent.HandleResult(0);
        agent.HandleResult(c.code);
        EXPECT_EQ(Output(), c.output);
        EXPECT_EQ(agent.IsResultGood(), c.goodAfter ? 1 : 0);
        EXPECT_EQ(agent.State().lastResult.load(), c.lastAfter);
    }
}

TEST_F(JdiAgent, DriverTextsAreBoundedAndMissingOnesShowTheBox) {
    {
        board->SetText("jdi.errortext", "long");
        CJDIAgent agent;
        output.clear();
        agent.HandleResult(77);
        ASSERT_EQ(output.size(), 2u);
        // The heading goes out as its own piece, so the driver's text is piece 1. It is cut to
        // 1024 characters however long the driver makes it.
        EXPECT_EQ(output[1], std::string(1024, 'L'));
    }
    {
        board->SetText("jdi.errortext", "null");
        CJDIAgent agent;
        // When the driver returns no text for the code, the user gets a message box instead, and
        // the result still counts as fatal.
        agent.HandleResult(77);
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].text, "Unkown error caused by JDI agent!");
        EXPECT_EQ(agent.IsResultGood(), 0);
    }
    {
        board->SetText("jdi.errortext", "missing");
        CJDIAgent agent;
        output.clear();
        // Code 5 is a mere data abort when the table is complete. Without the driver's error text
        // entry it becomes fatal, like the others.
        agent.HandleResult(5);
        EXPECT_EQ(Output(), "JDI fatal error: \nJDI initialization failed!\r\n") << "every bad code without the entry";
    }
}

TEST_F(JdiAgent, ABadResultStopsMemoryAccessUntilACallSucceeds) {
    auto agent = Connect();
    HOSTBREAKPOINT bp{};
    bp.flags = kBreakActive;
    bp.address = 0x120;
    ASSERT_EQ(agent->SetBreakpoint(&bp), 1);
    // The driver answers 145 to the clear. That code is handled and not fatal, so ClearBreakpoint
    // still returns 1 and the read below reaches the driver.
    board->AddFault(Fault{"clearBreakpoint", 145, 0, 1});
#if TAVRIK_EDITION == 2
    EXPECT_EQ(agent->ClearBreakpoint(&bp), 1);
#else
    EXPECT_EQ(agent->ClearBreakpoint(0x120), 1);
#endif
    EXPECT_EQ(Output(), "JDI can not find this breakpoint!\r\n");
    uint32_t word = 0;
    EXPECT_EQ(agent->ReadMemory(&word, 0x20000000, 4), 1) << "145 leaves the agent healthy";

    // The fault hits one call only. The failures after it come from the agent's remembered bad
    // result and not from the board.
    board->AddFault(Fault{"readMemory", 9, 0, 1});
    EXPECT_EQ(agent->ReadMemory(&word, 0x20000000, 4), 0);
    // The count is taken after the failing read. If it is unchanged after the read, write, run and
    // download below, they were refused before reaching the driver.
    const size_t reads = Calls("readMemory").size();
    EXPECT_EQ(agent->ReadMemory(&word, 0x20000000, 4), 0);
    EXPECT_EQ(agent->WriteMemory(&word, 0x20000000, 4), 0);
    agent->Run(1);
    EXPECT_EQ(agent->DownloadFile("/program.elf"), 0);
    EXPECT_EQ(Calls("readMemory").size(), reads) << "no driver call while the last result is bad";
    EXPECT_TRUE(Calls("run").empty());
    EXPECT_EQ(agent->Initialize(&g_HostInfo), 0);

    // Stop() must not be blocked by a bad result, as it is the way back: its driver call succeeds
    // and replaces the bad code, so the next read works without a new agent.
    agent->Stop();  // a call that is not skipped and succeeds makes the agent healthy again
    EXPECT_EQ(agent->ReadMemory(&word, 0x20000000, 4), 1);
}

TEST_F(JdiAgent, MemoryKindFollowsTheAddress) {
    auto agent = Connect();
    struct Case {
        uint32_t address;
        uint64_t kind;
    };
    // The expected kinds are 1 for addresses below 0x20000000, 0 for RAM, including 0x60000000 to
    // 0x9FFFFFFF, and 2 for peripherals and the system area at 0xE000ED00. 0x1FFFFFFF and
    // 0x9FFFFFFF check the last address of a range.
    for (const Case& c : {Case{0x08000000, 1}, Case{0x20000100, 0}, Case{0x40021000, 2}, Case{0x60000000, 0},
                          Case{0xE000ED00, 2}, Case{0x1FFFFFFF, 1}, Case{0x9FFFFFFF, 0}}) {
        board->ClearTrace();
        uint32_t word = 0;
        EXPECT_EQ(agent->ReadMemory(&word, c.address, 4), 1);
        ASSERT_EQ(Calls("readMemory").size(), 1u);
        EXPECT_EQ(Calls("readMemory")[0].args[0], c.kind) << std::hex << c.address;
    }
    uint32_t word = 0;
    board->ClearTrace();
    // 0xFFFFFFFE + 4 wraps to 2 in 32 bits, so a plain end comparison would let it through. The
    // agent has to refuse it before any driver call.
    EXPECT_EQ(agent->ReadMemory(&word, 0xFFFFFFFE, 4), 0) << "past the end of the address space";
    EXPECT_TRUE(Calls("readMemory").empty());
}

TEST_F(JdiAgent, RegistersMapOntoTheDriverIds) {
    auto agent = Connect();
    agent->SetProgramCounter(0x08000101);
    EXPECT_EQ(Calls("writeRegisters")[0].args, (std::vector<uint64_t>{1, 15, 0x08000101})) << "bit 0 stays";
    board->SetRegister(fakeboard::kMSP, 0x20002000);
    board->SetRegister(fakeboard::kBASEPRI, 0x20);
    board->SetRegister(fakeboard::kXPSR, 0x21000000);
    // This snapshot is the base for the changed flags. MSP is altered right after it, so it alone
    // is reported as changed; the other rows still match.
    agent->UpdateRegisters(0);
    board->SetRegister(fakeboard::kMSP, 0x20001FF0);
    struct Case {
        uint32_t number;
        uint64_t id;
        const char* text;
        uint8_t changed;
    };
    // FlagC has no driver id of its own: it is read through XPSR, id 16, and cut out of the word.
    // 0x21000000 has bit 29 set, so the text is "1". The texts also show that the format depends
    // on the register.
    for (const Case& c : {Case{Reg::MSP, 17, "0x20001FF0", 1}, Case{Reg::BASEPRI, 20, "0x20", 0},
                          Case{Reg::XPSR, 16, "0x21000000", 0}, Case{Reg::FlagC, 16, "1", 0},
                          Case{Reg::CONTROL, 22, "0x00", 0}, Case{Reg::FAULTMASK, 21, "0", 0}}) {
        board->ClearTrace();
        REGITEM item{};
        ASSERT_EQ(agent->GetRegisterItem(c.number, &item), 1);
        auto reads = Calls("readRegisters");
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0].args, (std::vector<uint64_t>{1, c.id}));
        EXPECT_STREQ(item.text, c.text);
        EXPECT_EQ(item.changed, c.changed);
    }
    board->AddFault(Fault{"readRegisters", 9, 0, 1, true});
    REGITEM item{};
    EXPECT_EQ(agent->GetRegisterItem(Reg::PC, &item), 0) << "a refused read is no value";
    // A successful Stop() clears the bad result left by the refused read before the writes below
    // are tried.
    agent->Stop();

    const uint32_t value = 0x77;
    EXPECT_EQ(agent->SetRegister(4, &value), 1);
    EXPECT_EQ(board->Register(4), 0x77u);
    // The agent refuses MSP with 0. The RDI agent answers 1 to the same request and only refreshes
    // its snapshot.
    EXPECT_EQ(agent->SetRegister(Reg::MSP, &value), 0) << "only R0-R15";
}

TEST_F(JdiAgent, BreakpointsAndWatchpoints) {
    auto agent = Connect();
    // The NOP is at 0x200 and the BL fills 0x202 to 0x205. The end passed to the driver is the
    // address after the instruction, 0x206, so the agent has to read the code to learn its size.
    const uint16_t code[] = {0xBF00, 0xF000, 0xF800};
    board->WriteMemory(0x200, code, sizeof code);
    HOSTBREAKPOINT exec{}, wide{}, watch{}, other{};
    exec.flags = kBreakActive;
    exec.address = 0x202;
    ASSERT_EQ(agent->SetBreakpoint(&exec), 1);
    EXPECT_EQ(Calls("setBreakpoint")[0].args, (std::vector<uint64_t>{0x202, 0, 0x206})) << "end after the 4-byte BL";
    // The result is the caller's own record and not a copy, so a HOSTBREAKPOINT must stay alive
    // and in place for as long as it is set.
    EXPECT_EQ(agent->FindBreakpoint(0x202), &exec);
    // Setting a record twice succeeds without a second driver call. Edition 1 also prints a
    // notice.
    EXPECT_EQ(agent->SetBreakpoint(&exec), 1);
    EXPECT_EQ(Calls("setBreakpoint").size(), 1u) << "already set";
    if (kEdition == 1) {
        EXPECT_EQ(Output(), "Address 0x202 already has breakpoint.\r\n");
    }

    watch.flags = kBreakActive | 2;
    watch.address = 0x20000010;
    watch.word6 = 4;
    watch.word7 = 3;
    watch.word8 = 0x10002;
    ASSERT_EQ(agent->SetBreakpoint(&watch), 1);
    // The range covers word6 * word7 = 4 * 3 = 12 bytes, so it ends at 0x20000010 + 12 =
    // 0x2000001C, the first address after it. The RDI agent passes the last byte instead.
    EXPECT_EQ(Calls("setWatchpoint")[0].args, (std::vector<uint64_t>{0x20000010, 0, 6, 0x2000001C}));
    wide = watch;
    wide.address = 0xFFFFFFF0;
    // 4 * 0x40000000 is 0x100000000, which becomes 0 in 32 bits. The size must be computed wider,
    // or this range would look empty instead of too large.
    wide.word7 = 0x40000000;
    EXPECT_EQ(agent->SetBreakpoint(&wide), 0) << "a range past the address space";
    EXPECT_EQ(Calls("setWatchpoint").size(), 1u);

    // An active record with 3 in its low flag bits is turned down with the text that also belongs
    // to code 142.
    other.flags = kBreakActive | 3;
    other.address = 0x300;
    output.clear();
    EXPECT_EQ(agent->SetBreakpoint(&other), 0);
    EXPECT_EQ(Output(), "JDI can not set more breakpoint!\r\n");
#if TAVRIK_EDITION == 2
    HOSTBREAKPOINT inactive{};
    inactive.address = 0x400;
    EXPECT_EQ(agent->SetBreakpoint(&inactive), 1);
    EXPECT_EQ(Calls("setBreakpoint").size(), 1u) << "an inactive record sets nothing";
    EXPECT_EQ(agent->ClearBreakpoint(&exec), 1);
    EXPECT_EQ(agent->ClearBreakpoint(&watch), 1);
    EXPECT_EQ(agent->ClearBreakpoint(&exec), 1) << "nothing left to clear";
#else
    EXPECT_EQ(agent->ClearBreakpoint(0x202), 1);
    EXPECT_EQ(agent->ClearBreakpoint(0x20000010), 1);
#endif
    // The repeated clear in edition 2 succeeds but makes no driver call, so the count stays at
    // one.
    EXPECT_EQ(Calls("clearBreakpoint").size(), 1u);
    EXPECT_EQ(Calls("clearWatchpoint").size(), 1u);
    EXPECT_EQ(agent->FindBreakpoint(0x202), nullptr);
    EXPECT_TRUE(board->Breakpoints().empty());
}

TEST_F(JdiAgent, StepRunStopAndReset) {
    auto agent = Connect();
    // The BL at 0x100 takes 4 bytes, so the step ends at 0x104. The halfword 0xE800 there opens a
    // 4-byte instruction, which is why the request carries size 4: the size belongs to the
    // instruction at the stop address and not to the call.
    const uint16_t code[] = {0xF000, 0xF802, 0xE800, 0xBF00, 0x4770};
    board->WriteMemory(0x100, code, sizeof code);
    board->SetRegister(fakeboard::kPC, 0x100);
#if TAVRIK_EDITION == 2
    // In edition 2 the argument decides: Step(0) goes over a call and Step(1) into it. In edition
    // 1 m_bStepInto decides, so Step(1) can do either.
    EXPECT_EQ(agent->Step(0), 1);
    EXPECT_EQ(Controls()[0], (std::vector<uint64_t>{3, 0x104, 4})) << "to the instruction after the call, sized";
#else
    agent->m_bStepInto = 0;
    EXPECT_EQ(agent->Step(1), 1);
    EXPECT_EQ(Controls()[0], (std::vector<uint64_t>{3, 0x104, 4}));
    EXPECT_EQ(Calls("readRegisters")[0].args[0], 23u) << "edition 1 refreshes the snapshot first";
#endif
    board->ClearTrace();
#if TAVRIK_EDITION == 1
    agent->m_bStepInto = 1;
#endif
    EXPECT_EQ(agent->Step(1), 1);
    // Stepping into needs no address: a single step from the BL enters the callee by itself.
    EXPECT_EQ(Controls()[0], (std::vector<uint64_t>{2, 0, 0}));
    board->ClearTrace();
    agent->Run(1);
    EXPECT_EQ(Calls("run")[0].args, std::vector<uint64_t>{1});
    agent->Stop();
    EXPECT_EQ(Controls().back(), (std::vector<uint64_t>{1, 0, 0}));
    board->ClearTrace();
    // PC is moved away from the start address first, so finding 0x100 afterwards proves that the
    // reset reloaded it.
    board->SetRegister(fakeboard::kPC, 0x150);
    agent->Reset();
    auto controls = Controls();
    ASSERT_GE(controls.size(), 2u);
    // The target is stopped before it is reset, and the register snapshot comes last so that it
    // holds the new start values.
    EXPECT_EQ(controls[0][0], 1u);
    EXPECT_EQ(controls[1][0], 5u);
    EXPECT_EQ(board->Register(fakeboard::kPC), 0x100u);
    EXPECT_EQ(Calls("readRegisters").back().args[0], 23u);

    board->AddFault(Fault{"executionControl", 9, 0, 1});
    EXPECT_EQ(agent->Step(1), 0);
}

#if TAVRIK_EDITION == 2
TEST_F(JdiAgent, DownloadBlocksWritesEachBlockAndStopsAtAFailure) {
    auto agent = Connect();
    std::vector<uint8_t> data(64, 1);
    // The blocks are declared last to first because each one stores a pointer to the next. The
    // list runs first, second, third.
    DOWNLOADBLOCK third{data.data(), 8, 0x20000800, 0, nullptr};
    DOWNLOADBLOCK second{data.data(), 16, 0x20000400, 0, &third};
    DOWNLOADBLOCK first{data.data(), 64, 0x20000000, 0, &second};
    EXPECT_EQ(agent->DownloadBlocks(nullptr), 0);
    EXPECT_EQ(agent->DownloadBlocks(&first), 1);
    EXPECT_EQ(Calls("writeMemory").size(), 3u);
    board->ClearTrace();
    // One write passes and the second fails, so two calls in the trace mean that the third block
    // was not sent.
    board->AddFault(Fault{"writeMemory", 9, 1, 1});
    EXPECT_EQ(agent->DownloadBlocks(&first), 0) << "a block that failed fails the download";
    EXPECT_EQ(Calls("writeMemory").size(), 2u);
}

TEST_F(JdiAgent, DownloadFileWritesTheListOnce) {
    auto agent = Connect();
    // This counts the "Download..." texts shown since the test began. The count is cumulative, so
    // it must still be 1 after the file that fails to open.
    auto downloadTexts = [&] {
        size_t n = 0;
        for (const auto& t : presenter->Shows(ScriptedPresenter::Kind::ProgressText)) n += t.text == "Download...";
        return n;
    };
    program.segments = {{0x20000000, std::vector<uint8_t>(100, 2)}, {0x20000100, std::vector<uint8_t>(50, 3)}};
    TheApp().ShowProgress(1);
    EXPECT_EQ(agent->DownloadFile("/other.elf"), 1);
    TheApp().ShowProgress(0);
    ASSERT_EQ(Calls("writeMemory").size(), 1u);
    EXPECT_EQ(Calls("writeMemory")[0].args[3], 2u);
    EXPECT_EQ(downloadTexts(), 1u);
    program.failOpen = true;
    TheApp().ShowProgress(1);
    EXPECT_EQ(agent->DownloadFile("/missing.elf"), 0);
    TheApp().ShowProgress(0);
    EXPECT_EQ(downloadTexts(), 1u) << "a file that does not open shows no download";
}
#endif

TEST_F(JdiAgent, TheProgramWrittenNoticeDoesNotDecideTheStartUp) {
    // The failing call is the program-written notice, the first execution request of start-up. Its
    // error must neither fail Initialize nor print a message, though the same code is fatal
    // elsewhere.
    board->AddFault(Fault{"executionControl", 9, 0, 1});
    CJDIAgent agent;
    EXPECT_EQ(agent.Initialize(&g_HostInfo), 1) << Output();
    ASSERT_FALSE(Controls().empty());
    EXPECT_EQ(Controls().back()[0], 7u);
    EXPECT_EQ(Output(), "JDI is initializing!\r\n");
}

TEST_F(JdiAgent, TablesWithoutTheirEntriesCallNothing) {
    struct Case {
        const char* name;
        std::function<void(JdiAgent&)> arrange;
        const char* message;
    };
    // There are three ways to end up without a usable table: no library, a library without the
    // entry point, and a table with one entry empty. A single empty entry rejects the whole table.
    const Case cases[] = {
        {"no library",
         [](JdiAgent& t) { std::snprintf(t.options.driverPath, sizeof t.options.driverPath, "/nonexistent.dll"); },
         "JDI fatal error: \nLoading JDI Agent DLL Failed!\r\n"},
        {"no GetJDI",
         [](JdiAgent& t) {
             std::snprintf(t.options.driverPath, sizeof t.options.driverPath, "%s", DriverPath("AgdiBoard.dll").c_str());
         },
         "JDI fatal error: \nSearching JDI Interface failed!\r\n"},
        {"an entry missing", [](JdiAgent& t) { t.board->SetText("jdi.missing", "readMemory"); },
         "JDI fatal error: \nSearching JDI Interface failed!\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board->Reset();
        output.clear();
        // The earlier rows change the driver path, so it is set back here; board->Reset() alone
        // does not restore the options.
        std::snprintf(options.driverPath, sizeof options.driverPath, "%s", DriverPath("JdiBoard.dll").c_str());
        c.arrange(*this);
        CJDIAgent agent;
        EXPECT_EQ(Output(), c.message);
        EXPECT_EQ(agent.State().lastResult.load(), 242u);
        board->ClearTrace();
        uint32_t word = 0;
        EXPECT_EQ(agent.Initialize(&g_HostInfo), 0);
        EXPECT_EQ(agent.ReadMemory(&word, 0, 4), 0);
        EXPECT_EQ(agent.Step(1), 0);
        // With no table Stop() cannot make the agent healthy, unlike after an ordinary driver
        // error. The calls from here on must return quietly, and the empty trace shows that none
        // reached a driver.
        agent.Stop();
        agent.Reset();
        agent.UpdateRegisters(0);
        EXPECT_EQ(agent.GetProgramCounter(), 0u);
        EXPECT_TRUE(board->Trace().empty());
    }
}

TEST_F(JdiAgent, DestructionClosesOnlyAnOpenedDriver) {
    {
        // This agent is constructed but not initialized, so it has loaded the driver without
        // opening the target. Its destructor must not call close.
        CJDIAgent agent;
    }
    EXPECT_TRUE(Calls("close").empty());
    {
        auto agent = Connect();
    }
    EXPECT_EQ(Calls("close").size(), 1u);
    // The program file is closed once, for the agent that went through start-up.
    EXPECT_EQ(program.closes, 1);
}

}  // namespace

#if TAVRIK_EDITION == 1
TEST_F(JdiAgent, AnInitScriptThatFailsAfterResetIsAFatalAgentError) {
    auto agent = Connect();
    // The script is named only after Connect(), so start-up runs without one and Reset() is the
    // first to look for it.
    std::snprintf(target.initScript, sizeof target.initScript, "%s", "/no/such/init.ini");
    agent->Reset();
    const std::string text = Output();
    EXPECT_NE(text.find("Could not open Init Script: \"/no/such/init.ini\"! "), std::string::npos) << text;
    EXPECT_NE(text.find("JDI fatal error: \ncann't analyze the init script file...\n"), std::string::npos) << text;
    EXPECT_EQ(agent->IsResultGood(), 0);
    target.initScript[0] = '\0';
}
#endif
