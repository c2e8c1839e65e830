// The RDI agent over the scripted board: connection and processors, result handling, registers,
// chunked memory, breakpoints, run control, downloads and the tool configuration it hands over.
#include <gtest/gtest.h>

#include <memory>

#include "BackendFixture.h"
#include "backends/CRDIAgent.h"

using namespace backendtest;
using fakeboard::BoardCall;
using fakeboard::Fault;

namespace {

class RdiAgent : public HardwareTest {
public:
    void SetUp() override {
        HardwareTest::SetUp();
        UseDriver("RdiBoard.dll");
        FlashProgram();
    }
    std::unique_ptr<CRDIAgent> Connect() {
        // The trace is cleared after the constructor and Initialize, so the opening calls do not
        // show up in tests that use Connect. Tests that check the opening build a CRDIAgent
        // themselves.
        auto agent = std::make_unique<CRDIAgent>();
        EXPECT_EQ(agent->Initialize(&g_HostInfo), 1) << Output();
        board->ClearTrace();
        output.clear();
        return agent;
    }
    std::vector<std::vector<uint64_t>> Args(const std::string& name) const {
        std::vector<std::vector<uint64_t>> out;
        for (const BoardCall& c : Calls(name)) out.push_back(c.args);
        return out;
    }
    // For read and write calls the second argument is the byte count, so this gives the chunk
    // sizes in the order they were sent.
    std::vector<uint64_t> Counts(const std::string& name) const {
        std::vector<uint64_t> out;
        for (const BoardCall& c : Calls(name)) out.push_back(c.args[1]);
        return out;
    }
    // For info calls the second argument is the request code, after the processor number. Code 256
    // is the stop request.
    std::vector<uint64_t> InfoCodes() const {
        std::vector<uint64_t> out;
        for (const BoardCall& c : Calls("info")) out.push_back(c.args[1]);
        return out;
    }
};

TEST_F(RdiAgent, ConstructionOpensTheAgentAndItsProcessors) {
    CRDIAgent agent;
    EXPECT_EQ(agent.LastResult(), 0u) << Output();
    EXPECT_EQ(board->Noted("rdi.version"), "151");
    EXPECT_EQ(board->Noted("rdi.config"),
              "CONTROLLER_RDIVERSION=151;TARGET_DIR=;CONTROLLER_TRYNONSTOP=TRUE;CONTROLLER_FORCENONSTOP=TRUE;"
              "CONTROLLER_STARTEDNONSTOP=TRUE;BYTESEX=L;");
    EXPECT_EQ(board->Noted("rdi.state"), "16");
    EXPECT_EQ(board->Noted("rdi.host"), "1101111010");
    EXPECT_EQ(board->Noted("rdi.hostAnswers"), "4294967295,0");
    // The first opening passes 10. When a download opens the agent again it passes 1, as the
    // download tests below show.
    EXPECT_EQ(Args("openAgent")[0][0], 10u);
    EXPECT_EQ(InfoCodes(), (std::vector<uint64_t>{28, 28, 2, 391}));
    auto opens = Args("open");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0][0], 1u);
    EXPECT_EQ(opens[0][1], 10u);
    EXPECT_EQ(agent.ProcessorCount(), 1u);
    // Processor numbers start at 1, so 1 is the first in the list and is what the driver calls
    // below carry as their first argument.
    EXPECT_EQ(agent.Processor(), 1u);
    // A maximum of 0 means the driver gave no limit, and a transfer then goes out as one call.
    EXPECT_EQ(agent.MaximumBlock(), 0u);
}

TEST_F(RdiAgent, TheArmProcessorIsChosen) {
    struct Case {
        const char* types;
        uint32_t count;
        uint32_t chosen;
    };
    // The name is matched without regard to case, so "arm" is found in second place. With no match
    // the first processor is taken, and of several matches the last wins: "ARM,Arm,x" gives 2.
    for (const Case& c : {Case{"OTHER,arm", 2, 2}, Case{"CORTEX,DSP", 2, 1}, Case{"ARM,Arm,x", 3, 2}}) {
        SCOPED_TRACE(c.types);
        board->Reset();
        board->SetText("rdi.processors", c.types);
        CRDIAgent agent;
        EXPECT_EQ(agent.ProcessorCount(), c.count);
        EXPECT_EQ(agent.Processor(), c.chosen);
        // Each listed processor is opened, not just the chosen one.
        EXPECT_EQ(Calls("open").size(), c.count);
    }
    // A second answer past the list is held to the list.
    board->Reset();
    board->SetNumber("rdi.processors.second", 50);
    CRDIAgent agent;
    EXPECT_EQ(agent.ProcessorCount(), 1u);
}

TEST_F(RdiAgent, WithoutProcessorsNothingStopsOrResetsInTheDriver) {
    // An empty list prints a message but is not an error: the result stays good, so the agent has
    // to guard Stop() and Reset() by the processor count.
    board->SetText("rdi.processors", "");
    CRDIAgent agent;
    EXPECT_EQ(Output(), "Found no processors for agent!\r\n");
    EXPECT_EQ(agent.IsResultGood(), 1);
    EXPECT_EQ(agent.ProcessorCount(), 0u);
    board->ClearTrace();
    agent.Stop();
    agent.Reset();
    for (const BoardCall& c : Calls("info")) EXPECT_NE(c.args[1], 256u);
    // No list: nothing to close either.
}

TEST_F(RdiAgent, AFailedProcessorOpenClosesTheOpenedOnes) {
    board->SetText("rdi.processors", "ARM,ARM,ARM");
    // One open passes and the second fails. The first must then be closed and the third not tried,
    // so that no processor stays open in an agent that reports none.
    board->AddFault(Fault{"open", 77, 1, 1});
    CRDIAgent agent;
    EXPECT_EQ(agent.IsResultGood(), 0);
    EXPECT_EQ(Args("close"), (std::vector<std::vector<uint64_t>>{{1}})) << "the first one again";
    EXPECT_EQ(Calls("open").size(), 2u) << "no more after the failure";
    EXPECT_EQ(agent.ProcessorCount(), 0u);
    EXPECT_EQ(Output(), "RDI fatal error: \r\nRDI board error 77\r\n");
    uint32_t word;
    EXPECT_EQ(agent.ReadMemory(&word, 0, 4), 0);
}

TEST_F(RdiAgent, InvalidDriversAreRefused) {
    struct Case {
        const char* name;
        std::function<void(RdiAgent&)> arrange;
        const char* message;
    };
    const Case cases[] = {
        {"not valid", [](RdiAgent& t) { t.board->SetNumber("rdi.valid", 0); },
         "RDI fatal error: \r\nIt is not a valid RDI driver!\r\n"},
        {"no vector", [](RdiAgent& t) { t.board->SetNumber("rdi.novector", 1); },
         "RDI fatal error: \r\nIt is not a valid RDI driver!\r\n"},
        {"no library",
         [](RdiAgent& t) { std::snprintf(t.options.driverPath, sizeof t.options.driverPath, "/nonexistent.dll"); },
         "RDI fatal error: \r\nLoad RDI Agent DLL Failed!\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board->Reset();
        output.clear();
        // The last row changes the path in the options, which board->Reset() does not restore, so
        // it is set again for each row.
        std::snprintf(options.driverPath, sizeof options.driverPath, "%s", DriverPath("RdiBoard.dll").c_str());
        c.arrange(*this);
        CRDIAgent agent;
        EXPECT_EQ(Output(), c.message);
        // 9 is what the agent stores for any fatal result here. The number the driver gave is not
        // kept.
        EXPECT_EQ(agent.LastResult(), 9u);
        EXPECT_TRUE(Calls("openAgent").empty());
        EXPECT_EQ(agent.Initialize(&g_HostInfo), 0);
        uint32_t word = 0;
        EXPECT_EQ(agent.ReadMemory(&word, 0, 4), 0);
        EXPECT_EQ(agent.Step(1), 0);
        // Run() and Stop() return nothing to check. They are called to show that an agent without
        // a driver vector survives them.
        agent.Run(1);
        agent.Stop();
    }
}

TEST_F(RdiAgent, ResultCodesAreHandledByTheTable) {
    struct Case {
        uint32_t code;
        const char* output;
        uint32_t lastAfter;
    };
    // Codes such as 600 and 242 pass silently and are kept; 5 and 145 print a line and set the
    // result back to 0; fatal ones leave 9. Note that 242 is harmless here, while the JDI agent
    // uses it as its fatal mark.
    const Case cases[] = {
        {0, "", 0},
        {600, "", 600},
        {242, "", 242},
        {5, "RDI Data abort!\r\n", 0},
        {145, "RDI can not find this breakpoint!\r\n", 0},
        {148, "RDI fatal error: \r\nRDI can not set breakpoint!\r\n\r\n", 9},
        {33, "RDI fatal error: \r\nRDI board error 33\r\n", 9},
    };
    CRDIAgent agent;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        output.clear();
        // A fatal row leaves 9 behind, so the result is set back to good before the next code is
        // handled.
        agent.HandleResult(0);
        agent.HandleResult(c.code);
        EXPECT_EQ(Output(), c.output);
        EXPECT_EQ(agent.LastResult(), c.lastAfter);
    }
}

TEST_F(RdiAgent, DriverErrorTextsAreBoundedOrReplacedByTheBox) {
    {
        board->SetText("rdi.errortext", "fill");
        CRDIAgent agent;
        output.clear();
        agent.HandleResult(40);
        // A fatal message goes out in three pieces: heading, driver text and line end. The text in
        // the middle is cut to 256 characters.
        ASSERT_EQ(output.size(), 3u);
        EXPECT_EQ(output[1], std::string(256, 'E'));
    }
    {
        // A driver whose entry answers the text's length still has its text shown.
        board->SetText("rdi.errortext", "");
        board->SetNumber("rdi.errorlength", 1);
        CRDIAgent agent;
        output.clear();
        agent.HandleResult(40);
        EXPECT_EQ(Output(), "RDI fatal error: \r\nRDI board error 40\r\n");
        EXPECT_TRUE(Boxes().empty());
        board->SetNumber("rdi.errorlength", 0);
    }
    {
        // With no text from the driver a message box takes its place, and the agent still counts
        // the result as bad.
        board->SetText("rdi.errortext", "none");
        CRDIAgent agent;
        agent.HandleResult(40);
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].text, "Unkown error caused by RDI agent!");
        EXPECT_EQ(agent.IsResultGood(), 0);
    }
    {
        board->Reset();
        // Without the driver's error text entry even code 5, otherwise a plain data abort, is
        // reported as a failed initialization.
        board->SetNumber("rdi.noerrormessage", 1);
        CRDIAgent agent;
        output.clear();
        agent.HandleResult(5);
        EXPECT_EQ(Output(), "RDI fatal error: \r\nRDI initialization failed!\r\n\r\n");
    }
}

TEST_F(RdiAgent, DriverTextGoesToTheOutputWindowCut) {
    board->SetText("rdi.say", std::string(5000, 's'));
    CRDIAgent agent;
    ASSERT_FALSE(output.empty());
    // The driver speaks while the agent is being constructed, so its text is the first piece of
    // output. 5000 characters are cut to 4095.
    EXPECT_EQ(output[0], std::string(4095, 's'));
}

TEST_F(RdiAgent, ReadsAreSplitIntoTheDriversBlocksAndCached) {
    board->SetNumber("rdi.maxblock", 1024);
    auto agent = Connect();
    EXPECT_EQ(agent->MaximumBlock(), 1024u);
    std::vector<uint8_t> image(2500);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 3);
    board->WriteMemory(0x20000000, image.data(), 2500);
    std::vector<uint8_t> got(2500);
    ASSERT_EQ(agent->ReadMemory(got.data(), 0x20000000, 2500), 1);
    EXPECT_EQ(got, image);
    // 2500 bytes with a limit of 1024 give 1024 + 1024 + 452.
    EXPECT_EQ(Counts("read"), (std::vector<uint64_t>{1024, 1024, 452}));
    EXPECT_TRUE(board->Noted("rdi.oversize").empty());
#if TAVRIK_EDITION == 2
    // The cache holds the whole 2500-byte read as one block, not one block per chunk, so the same
    // request is later answered without the driver.
    EXPECT_EQ(agent->CachedBlockCount(), 1u);
    ASSERT_EQ(agent->ReadMemory(got.data(), 0x20000000, 2500), 1);
    EXPECT_EQ(Calls("read").size(), 3u) << "from the cache";
#endif

    // A chunk the driver cut short fails the read and caches nothing.
    board->ClearTrace();
    // The first chunk delivers 100 bytes of 1024. The read stops there, and the incomplete data
    // must not enter the cache, or a later read would return it as good.
    board->ShortTransfer("read", 100, 1);
    EXPECT_EQ(agent->ReadMemory(got.data(), 0x20004000, 2500), 0);
    EXPECT_EQ(Calls("read").size(), 1u);
#if TAVRIK_EDITION == 2
    EXPECT_EQ(agent->CachedBlockCount(), 1u);
#endif
}

TEST_F(RdiAgent, WithoutABlockLimitAReadIsOneCallAndAShortOneFails) {
    auto agent = Connect();
    std::vector<uint8_t> got(2500);
    ASSERT_EQ(agent->ReadMemory(got.data(), 0x20000000, 2500), 1);
    EXPECT_EQ(Counts("read"), std::vector<uint64_t>{2500});
    // 10 of 16 bytes arrive. The driver reports no error, so the agent has to compare the count it
    // gets back with the one it asked for.
    board->ShortTransfer("read", 10, 1);
    EXPECT_EQ(agent->ReadMemory(got.data(), 0x20001000, 16), 0);
    board->ShortTransfer("write", 3, 1);
    EXPECT_EQ(agent->WriteMemory(got.data(), 0x20001000, 16), 0);
    EXPECT_EQ(agent->IsResultGood(), 1) << "a short transfer is no driver error";
}

TEST_F(RdiAgent, WritesAreSplitAndEmptyTheCache) {
    board->SetNumber("rdi.maxblock", 1024);
    auto agent = Connect();
    std::vector<uint8_t> data(2500, 0x42);
    uint8_t probe[4];
    // This read puts a block in the cache first; otherwise an empty cache after the write would
    // prove nothing.
    agent->ReadMemory(probe, 0x20000000, 4);
    ASSERT_EQ(agent->WriteMemory(data.data(), 0x20000000, 2500), 1);
    EXPECT_EQ(Counts("write"), (std::vector<uint64_t>{1024, 1024, 452}));
#if TAVRIK_EDITION == 2
    EXPECT_EQ(agent->CachedBlockCount(), 0u);
#endif
    // The first chunk writes 1000 of its 1024 bytes. The result stays good, so the next write
    // still reaches the driver and meets the fault set for it.
    board->ShortTransfer("write", 1000, 1);
    EXPECT_EQ(agent->WriteMemory(data.data(), 0x20000000, 2500), 0) << "a short chunk fails the write";
    board->AddFault(Fault{"write", 77, 0, 1});
    EXPECT_EQ(agent->WriteMemory(data.data(), 0x20000000, 4), 0);
    const size_t writes = Calls("write").size();
    EXPECT_EQ(agent->WriteMemory(data.data(), 0x20000000, 4), 0) << "the last result is bad";
    EXPECT_EQ(Calls("write").size(), writes);
}

TEST_F(RdiAgent, RegistersThroughModesAndMasks) {
    auto agent = Connect();
    agent->UpdateRegisters(0);
    // Each read is processor, mode and register mask. 0x7FFF covers R0 to R14 and 0x10000 is PC.
    // 0x2000 is bit 13, the stack pointer, read in mode 0 and in mode 2, where mode 2 gives PSP.
    // The nine reads make one snapshot.
    std::vector<std::vector<uint64_t>> expected = {{1, 255, 0x7FFF},    {1, 255, 0x10000},   {1, 255, 0x20000},
                                                   {1, 0, 0x2000},      {1, 2, 0x2000},      {1, 255, 1u << 24},
                                                   {1, 255, 1u << 25},  {1, 255, 1u << 26},  {1, 255, 1u << 28}};
    EXPECT_EQ(Args("cpuRead"), expected);

    board->ClearTrace();
    // PSP is altered after the snapshot, so the item read next differs from it and is marked as
    // changed.
    board->SetRegister(fakeboard::kPSP, 0x20003000);
    REGITEM item{};
    ASSERT_EQ(agent->GetRegisterItem(Reg::PSP, &item), 1);
    EXPECT_EQ(Args("cpuRead"), (std::vector<std::vector<uint64_t>>{{1, 2, 0x2000}}));
    EXPECT_STREQ(item.text, "0x20003000");
    EXPECT_EQ(item.changed, 1);

    board->ClearTrace();
    const uint32_t value = 0x99;
    EXPECT_EQ(agent->SetRegister(Reg::MSP, &value), 1);
    EXPECT_TRUE(Calls("cpuWrite").empty()) << "MSP only refreshes the snapshot";
    EXPECT_EQ(Calls("cpuRead").size(), 9u);
    EXPECT_EQ(agent->SetRegister(3, &value), 1);
    // A register below PC is addressed by its own bit: R3 is 1 << 3 = 8. PC is the exception and
    // uses 0x10000, not bit 15.
    EXPECT_EQ(Args("cpuWrite").back(), (std::vector<uint64_t>{1, 255, 8, 0x99}));
    EXPECT_EQ(agent->SetRegister(Reg::PC, &value), 1);
    EXPECT_EQ(Args("cpuWrite").back(), (std::vector<uint64_t>{1, 255, 0x10000, 0x99}));
    agent->SetProgramCounter(0x08000101);
    EXPECT_EQ(board->Register(fakeboard::kPC), 0x08000101u) << "bit 0 stays";
}

TEST_F(RdiAgent, StartsUpWithTheProgramAndTheVectorTable) {
    CRDIAgent agent;
    board->ClearTrace();
    ASSERT_EQ(agent.Initialize(&g_HostInfo), 1) << Output();
    // The 0x200 bytes of the program go out in one write, ahead of the others in start-up.
    EXPECT_EQ(Counts("write").front(), 0x200u);
    if (kEdition == 2) {
        ASSERT_FALSE(Calls("openAgent").empty());
        EXPECT_EQ(Args("openAgent").front()[0], 1u) << "the download re-opens the agent";
    }
    EXPECT_EQ(board->Register(fakeboard::kSP), 0x20001000u);
    EXPECT_EQ(board->Register(fakeboard::kPC), 0x100u);
    // It starts as 1 so that the 0 expected below must come from the board's VTOR at 0xE000ED08
    // and not from the variable.
    uint32_t vtor = 1;
    board->ReadMemory(0xE000ED08, &vtor, 4);
    EXPECT_EQ(vtor, 0u);

    board->Reset();
    output.clear();
    board->AddFault(Fault{"write", 77});
    CRDIAgent failing;
    EXPECT_EQ(failing.Initialize(&g_HostInfo), 0);
    EXPECT_NE(Output().find("Write Memory fail..."), std::string::npos);

    board->Reset();
    output.clear();
    // The program now has just a RAM segment and offers nothing to start from, so start-up fails
    // with the entry point message although the driver works.
    program.segments = {{0x20000100, std::vector<uint8_t>(16, 1)}};
    CRDIAgent noEntry;
    EXPECT_EQ(noEntry.Initialize(&g_HostInfo), 0);
    EXPECT_EQ(Output(), std::string("RDI fatal error: \r\n") + kNoEntryPointMessage + "\r\n");
}

TEST_F(RdiAgent, BreakpointsByInstructionSizeAndWatchpointsByRange) {
    auto agent = Connect();
    const uint16_t code[] = {0xBF00, 0xF000, 0xF800};
    board->WriteMemory(0x200, code, sizeof code);
    HOSTBREAKPOINT two{}, four{}, watch{};
    two.flags = four.flags = kBreakActive;
    two.address = 0x200;
    four.address = 0x202;
    ASSERT_EQ(agent->SetBreakpoint(&two), 1);
    ASSERT_EQ(agent->SetBreakpoint(&four), 1);
    auto sets = Args("setBreak");
    ASSERT_EQ(sets.size(), 2u);
    // The third argument depends on the instruction size: 16 for the 2-byte NOP at 0x200 and 0 for
    // the 4-byte BL at 0x202. The agent reads the code at the address to find out.
    EXPECT_EQ(sets[0], (std::vector<uint64_t>{1, 0x200, 16, 0, 0xFFFFFFFF}));
    EXPECT_EQ(sets[1], (std::vector<uint64_t>{1, 0x202, 0, 0, 0xFFFFFFFF}));
    EXPECT_EQ(agent->FindBreakpoint(0x202), &four);

    watch.flags = kBreakActive | 2;
    watch.address = 0x20000010;
    watch.word6 = 4;
    watch.word8 = 2;
#if TAVRIK_EDITION == 2
    ASSERT_EQ(agent->SetBreakpoint(&watch), 1);
    // The watch range is passed with its last byte: 0x20000010 + 4 - 1 = 0x20000013.
    EXPECT_EQ(Args("setWatch")[0], (std::vector<uint64_t>{1, 0x20000010, 0, 4, 0x20000013, 0xFFFFFFFF}));
    HOSTBREAKPOINT empty = watch;
    empty.address = 0x20000020;
    // With a length of 0 the last byte would lie before the start, so the agent refuses the
    // record.
    empty.word6 = 0;
    EXPECT_EQ(agent->SetBreakpoint(&empty), 0) << "a watch of no bytes";

    // While the last result is bad a clear keeps the entry.
    agent->HandleResult(77);
    output.clear();
    // The answer is 1 although nothing was cleared. The entry has to stay in the list because the
    // breakpoint is still set in the driver; dropping it would leave one that nobody could clear.
    EXPECT_EQ(agent->ClearBreakpoint(&two), 1);
    EXPECT_EQ(agent->FindBreakpoint(0x200), &two);
    EXPECT_TRUE(Calls("clearBreak").empty());
    agent->HandleResult(0);
    EXPECT_EQ(agent->ClearBreakpoint(&two), 1);
    EXPECT_EQ(agent->ClearBreakpoint(&watch), 1);
    EXPECT_EQ(Calls("clearBreak").size(), 1u);
    EXPECT_EQ(Calls("clearWatch").size(), 1u);
    // This copy of the record at 0x202 is inactive, but that address is still in the list, so it
    // is found before anything is set.
    HOSTBREAKPOINT inactive = four;
    inactive.flags = 0;
    board->ClearTrace();
    EXPECT_EQ(agent->SetBreakpoint(&inactive), 1) << "an inactive record at a set address is already there";
#else
    ASSERT_EQ(agent->SetBreakpoint(&watch), 1);
    EXPECT_TRUE(Calls("setWatch").empty()) << "edition 1 sets execution breakpoints only";
    EXPECT_EQ(agent->ClearBreakpoint(0x200), 1);
    EXPECT_EQ(Calls("clearBreak").size(), 1u);
#endif
}

TEST_F(RdiAgent, RunFromABreakpointStepsOffItFirst) {
    auto agent = Connect();
    board->SetRegister(fakeboard::kPC, 0x100);
    HOSTBREAKPOINT here{}, later{};
    here.flags = later.flags = kBreakActive;
    here.address = 0x100;
    later.address = 0x110;
    ASSERT_EQ(agent->SetBreakpoint(&here), 1);
    ASSERT_EQ(agent->SetBreakpoint(&later), 1);
    board->ClearTrace();
    agent->Run(1);
    std::vector<std::string> names;
    // Register and memory reads are left out, since the test is about the order of the breakpoint,
    // step and run calls.
    for (const BoardCall& c : board->Trace())
        if (c.name != "cpuRead" && c.name != "read") names.push_back(c.name);
    // Running with the breakpoint still set would stop at once on the same instruction. So it is
    // cleared, one instruction is stepped, and it is set again before execute, or the next pass
    // over 0x100 would not stop.
    EXPECT_EQ(names, (std::vector<std::string>{"clearBreak", "step", "setBreak", "execute"}));
    EXPECT_EQ(board->Register(fakeboard::kPC), 0x110u) << "stopped at the next breakpoint";
    // The lift is invisible to the caller: the same record is still listed at 0x100 afterwards.
    EXPECT_EQ(agent->FindBreakpoint(0x100), &here);
    const uint64_t fresh = Args("setBreak")[0][1];
    EXPECT_EQ(fresh, 0x100u);
    EXPECT_EQ(Args("execute")[0][3], 255u) << "the point word starts as 255";
    EXPECT_EQ(board->Breakpoints().size(), 2u);

    // Stepping from a breakpoint moves too.
    board->SetRegister(fakeboard::kPC, 0x100);
    // The same rule holds for a single step: PC moves from 0x100 to 0x102, and both breakpoints
    // are in place afterwards.
    EXPECT_EQ(agent->Step(1), 1);
    EXPECT_EQ(board->Register(fakeboard::kPC), 0x102u);
    EXPECT_EQ(board->Breakpoints().size(), 2u);
}

TEST_F(RdiAgent, StepOverACallUsesATemporaryBreakpoint) {
    auto agent = Connect();
    const uint16_t code[] = {0xF000, 0xF802, 0xBF00, 0xBF00, 0x4770};  // BL +4; NOP; NOP; BX LR
    board->WriteMemory(0x100, code, sizeof code);
    board->SetRegister(fakeboard::kPC, 0x100);
#if TAVRIK_EDITION == 2
    ASSERT_EQ(agent->Step(0), 1);
#else
    agent->m_bStepInto = 0;
    ASSERT_EQ(agent->Step(1), 1);
#endif
    EXPECT_EQ(board->Register(fakeboard::kPC), 0x104u);
    // The BL takes 4 bytes, so the temporary breakpoint goes to 0x104. A 2-byte NOP stands there,
    // which gives the 16.
    EXPECT_EQ(Args("setBreak"), (std::vector<std::vector<uint64_t>>{{1, 0x104, 16, 0, 0xFFFFFFFF}}));
    EXPECT_EQ(Calls("clearBreak").size(), 1u);
    EXPECT_TRUE(board->Breakpoints().empty());
    EXPECT_EQ(InfoCodes(), std::vector<uint64_t>{256}) << "the stop request first";

    // A user breakpoint already there: no temporary one, and it stays.
    HOSTBREAKPOINT user{};
    user.flags = kBreakActive;
    // This is the return address of the call, exactly where the step would put its own breakpoint.
    // Setting and clearing one there would remove the user's.
    user.address = 0x104;
    ASSERT_EQ(agent->SetBreakpoint(&user), 1);
    board->ClearTrace();
    board->SetRegister(fakeboard::kPC, 0x100);
#if TAVRIK_EDITION == 2
    ASSERT_EQ(agent->Step(0), 1);
#else
    ASSERT_EQ(agent->Step(1), 1);
#endif
    EXPECT_TRUE(Calls("setBreak").empty());
    EXPECT_TRUE(Calls("clearBreak").empty());
    EXPECT_EQ(board->Breakpoints(), std::vector<uint32_t>{0x104});

    // A temporary breakpoint that cannot be set keeps the target where it is.
    agent->ClearBreakpoint(
#if TAVRIK_EDITION == 2
        &user
#else
        0x104
#endif
    );
    board->SetRegister(fakeboard::kPC, 0x100);
    // The setting of the temporary breakpoint is refused once. Execute must then not be called,
    // since nothing would halt the target after the call returned.
    board->AddFault(Fault{"setBreak", 77, 0, 1});
    board->ClearTrace();
#if TAVRIK_EDITION == 2
    agent->Step(0);
#else
    agent->Step(1);
#endif
    EXPECT_TRUE(Calls("execute").empty());
    EXPECT_EQ(board->Register(fakeboard::kPC), 0x100u);
}

TEST_F(RdiAgent, StopAndReset) {
    auto agent = Connect();
    agent->Stop();
    auto info = Args("info");
    ASSERT_EQ(info.size(), 1u);
    // Only the first three arguments are compared. The fourth is an address that can differ from
    // run to run, so it is merely checked for not being 0.
    EXPECT_EQ(std::vector<uint64_t>(info[0].begin(), info[0].begin() + 3), (std::vector<uint64_t>{1, 256, 147}));
    EXPECT_NE(info[0][3], 0u) << "both arguments point at the word";
    board->ClearTrace();
    // PC is set away from 0x100, so finding 0x100 after Reset() shows that the start registers
    // were loaded again.
    board->SetRegister(fakeboard::kPC, 0x150);
    agent->Reset();
    EXPECT_EQ(InfoCodes(), std::vector<uint64_t>{256});
    EXPECT_EQ(board->Register(fakeboard::kPC), 0x100u);
    EXPECT_EQ(Calls("cpuRead").size(), 9u) << "the snapshot after the start registers";
}

#if TAVRIK_EDITION == 2
TEST_F(RdiAgent, DownloadsWriteInBlocksAndReopenTheTarget) {
    auto agent = Connect();
    std::vector<uint8_t> image(10000, 0x5C);
    DOWNLOADBLOCK block{image.data(), 10000, 0x20000000, 0, nullptr};
    TheApp().ShowProgress(1);
    ASSERT_EQ(agent->DownloadBlocks(&block), 1);
    TheApp().ShowProgress(0);
    // 10000 bytes in blocks of 4096 give 4096 + 4096 + 1808.
    EXPECT_EQ(Counts("write"), (std::vector<uint64_t>{4096, 4096, 1808}));
    // The driver named no limit at construction, so 4096 comes from the download, and it stays in
    // force for later writes.
    EXPECT_EQ(agent->MaximumBlock(), 4096u);
    // After the last block the agent and its processor are opened again, both with 1 where
    // construction passed 10.
    EXPECT_EQ(Args("openAgent"), (std::vector<std::vector<uint64_t>>{{1, 0, 0, 0}}));
    EXPECT_EQ(Args("open"), (std::vector<std::vector<uint64_t>>{{1, 1, 0, 0, 0}}));
    std::vector<std::string> texts;
    // Texts before the first "Download..." are skipped and every one from there on is kept, so the
    // last entry is the final progress line.
    for (const auto& s : presenter->Shows(ScriptedPresenter::Kind::ProgressText))
        if (!texts.empty() || s.text == "Download...") texts.push_back(s.text);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "Download ...\t\t\t\t10000 / 10000 Bytes");

    board->ClearTrace();
    ASSERT_EQ(agent->WriteMemory(image.data(), 0x20000000, 5000), 1);
    // 5000 bytes now split into 4096 + 904. Before the download the same write would have been one
    // call.
    EXPECT_EQ(Counts("write"), (std::vector<uint64_t>{4096, 904})) << "later writes keep the block size";

    // Cancel: 0, and the agent is not opened again.
    board->ClearTrace();
    // The flag is set while the first block is being written. The agent notices it before the
    // second, so one write is traced.
    board->OnCall("write", [] { TheApp().m_bCancelled = 1; });
    EXPECT_EQ(agent->DownloadBlocks(&block), 0);
    EXPECT_EQ(Calls("write").size(), 1u);
    EXPECT_TRUE(Calls("openAgent").empty());
}

TEST_F(RdiAgent, ADownloadEndsAtAShortOrRefusedChunk) {
    auto agent = Connect();
    std::vector<uint8_t> image(10000, 1);
    DOWNLOADBLOCK block{image.data(), 10000, 0x20000000, 0, nullptr};
    // 100 of 4096 bytes are taken. The download fails and the target is not opened again, but the
    // result stays good, so the next attempt still reaches the driver.
    board->ShortTransfer("write", 100, 1);
    EXPECT_EQ(agent->DownloadBlocks(&block), 0);
    EXPECT_EQ(Calls("write").size(), 1u);
    EXPECT_TRUE(Calls("openAgent").empty());
    board->ClearTrace();
    board->AddFault(Fault{"write", 77, 0, 1});
    EXPECT_EQ(agent->DownloadBlocks(&block), 0) << "a refused chunk is not covered by the ones after it";
    EXPECT_EQ(Calls("write").size(), 1u);
    board->ClearTrace();
    // The refused chunk left a bad result, and nothing has cleared it, so both forms of download
    // return 0 without a write.
    EXPECT_EQ(agent->DownloadBlocks(&block), 0) << "while the last result is bad";
    EXPECT_TRUE(Calls("write").empty());
    EXPECT_EQ(agent->DownloadFile("/x.elf"), 0);
}
#else
TEST_F(RdiAgent, EditionOneFindsTheTargetOfTheFirstCall) {
    auto agent = Connect();
    // NOP; BL +0x40 at 0x102; BLX R3 at 0x106.
    const uint16_t code[] = {0xBF00, 0xF000, 0xF820, 0x4798, 0xBF00};
    board->WriteMemory(0x100, code, sizeof code);
    EXPECT_EQ(agent->FindCallTarget(0x100, 0x10A), 0x102u + 4 + 0x40);
    board->SetRegister(3, 0x08001235);
    // For BLX the target is taken from the register as it stands, with the Thumb bit still set.
    EXPECT_EQ(agent->FindCallTarget(0x106, 0x10A), 0x08001235u);
    EXPECT_EQ(agent->FindCallTarget(0x108, 0x10A), 0x10Au) << "no call: the end";
    // The offset here is -4: 0x200 + 4 - 4 = 0x200. It checks that a backward offset is
    // sign-extended and not taken as a large forward one.
    const uint16_t back[] = {0xF7FF, 0xFFFE};  // BL to itself - 0
    board->WriteMemory(0x200, back, sizeof back);
    EXPECT_EQ(agent->FindCallTarget(0x200, 0x204), 0x200u);
}
#endif

TEST_F(RdiAgent, DestructionClosesTheProcessorAndTheAgent) {
    {
        auto agent = Connect();
    }
    // Connect() emptied the trace, so these calls come from the destructor: the opened processor
    // is closed once, the agent is closed once, and the program file too.
    EXPECT_EQ(Args("close"), (std::vector<std::vector<uint64_t>>{{1}}));
    EXPECT_EQ(Args("closeAgent"), (std::vector<std::vector<uint64_t>>{{0x4000}}));
    EXPECT_EQ(program.closes, 1);
}

}  // namespace
