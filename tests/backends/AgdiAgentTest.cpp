// The AGDI agent over the scripted board: start-up, program load and start address, memory and
// the read cache, registers, breakpoints, run control and the download loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "BackendFixture.h"
#include "backends/AgdiRecords.h"
#include "backends/CAGDIAgent.h"

using namespace backendtest;
using fakeboard::BoardCall;
using fakeboard::Fault;

namespace {

// Holds the pointer the option-text callback was given, not a copy, so a test may read it only
// while the buffer behind it lives. SetUp sets it back to null, which keeps a pointer from one
// test out of the next. In an edition without the callback it stays null.
const char* g_optionTextSeen = nullptr;
#if TAVRIK_EDITION == 2
void RecordOptionText(const char* text) { g_optionTextSeen = text; }
#endif

// Each test gets a new fixture with the AGDI board chosen and a small flash program ready. Tests
// that examine start-up build a CAGDIAgent themselves; the others take a started one from Connect.
class AgdiAgent : public HardwareTest {
protected:
    void SetUp() override {
        HardwareTest::SetUp();
        UseDriver("AgdiBoard.dll");
        FlashProgram();
#if TAVRIK_EDITION == 2
        target.agdiOptionText = &RecordOptionText;
#endif
        g_optionTextSeen = nullptr;
    }
    // Starts an agent, then drops the trace and output of the start-up, so counts and lists in the
    // test begin at zero. What the start-up left in the board's memory and registers remains. The
    // check is an EXPECT because ASSERT needs a function that returns void.
    std::unique_ptr<CAGDIAgent> Connect() {
        auto agent = std::make_unique<CAGDIAgent>();
        EXPECT_EQ(agent->Initialize(&g_HostInfo), 1) << Output();
        board->ClearTrace();
        output.clear();
        return agent;
    }
    // Lists the control codes in call order. The code is the first argument of AG_Init; tests that
    // care about the second argument look at the calls themselves.
    std::vector<uint32_t> InitCodes() const {
        std::vector<uint32_t> codes;
        for (const BoardCall& c : Calls("AG_Init")) codes.push_back(static_cast<uint32_t>(c.args[0]));
        return codes;
    }
    // Counts only accesses with code 1, the plain data read. Program writes (2), the vector table
    // register write (3) and code reads (4) also go through AG_MemAcc and must not disturb the
    // cache tests.
    size_t MemReads() const {
        size_t n = 0;
        for (const BoardCall& c : Calls("AG_MemAcc")) n += c.args[0] == 1;
        return n;
    }
};

TEST_F(AgdiAgent, StartsUpLoadsTheProgramAndStartsFromTheVectorTable) {
    CAGDIAgent agent;
    ASSERT_EQ(agent.Initialize(&g_HostInfo), 1) << Output();

    // The list is compared whole, so an added, dropped or moved code fails the test. 801 and 802
    // are the pair that also brackets a download in the tests further down, and 0x40D is the code
    // that Reset sends.
    const std::vector<uint32_t> startup = {0x40D, 0x307, 0x308, 0x309, 0x30A, 0x30B, 0x30E, 0x310, 0x311, 0x30F,
                                           0x312, 0x320, 0x100, 0x201, 0x202, 0x203, 0x204, 0x205, 0x206, 0x207,
                                           0x20C, 0x20E, 801,   802,   0x40D, 0x11};
    EXPECT_EQ(InitCodes(), startup);
    auto enums = Calls("EnumUvARM7");
    ASSERT_EQ(enums.size(), 3u);
    EXPECT_EQ(enums[0].args, (std::vector<uint64_t>{0, 0}));
    EXPECT_EQ(enums[1].args[1], 2u);
    EXPECT_EQ(enums[2].args[1], 0x80000000u);
    EXPECT_EQ(board->Noted("agdi.flag"), "1");
    auto init = Calls("AG_Init");
    // The indexes into init follow the start-up list above: entry 8 is 0x311 and entry 6 is 0x30E.
    // Edition 2 passes on the host's own message number, which the fixture sets to 0x4321.
    EXPECT_EQ(init[8].args[1], kEdition == 2 ? 0x4321u : 17u) << "0x311 carries the message number";
    // What is passed is the address of the head pointer, not of a first breakpoint. The list is
    // empty here, so the pointer's value would be null.
    EXPECT_EQ(init[6].args[1], reinterpret_cast<uintptr_t>(&head)) << "0x30E carries the list head's address";

    // The start-up record as the driver read it.
    EXPECT_EQ(board->Noted("agdi.adapter"), "Kestrel");
    // The fixture's host record says 72.5 MHz. The fraction is dropped before scaling, giving 72 *
    // 1000000, and the CLOCK entry of the device line plays no part.
    EXPECT_EQ(board->Noted("agdi.clock"), "72000000");
    EXPECT_EQ(board->Noted("agdi.optionText"), "-speed 4000");
    EXPECT_EQ(board->Noted("agdi.deviceText"), "-DTVK3M100");
    EXPECT_EQ(board->Noted("agdi.deviceName"), "TVK3M100");
    EXPECT_EQ(board->Noted("agdi.programPath"), "/project/program.elf");
    EXPECT_EQ(board->Noted("agdi.projectFolder"), "/project");
    EXPECT_EQ(board->Noted("agdi.blocks"), "4");
    EXPECT_EQ(board->Noted("agdi.targetInfo"), "2864,3,3");
    if (kEdition == 2) {
        ASSERT_NE(g_optionTextSeen, nullptr);
        EXPECT_STREQ(g_optionTextSeen, "-speed 4000");
    }

    // The program is in the target, SP and PC come from the table at 0, VTOR points at it.
    uint8_t flash[8] = {};
    // Memory is read from the board itself, not through the agent, so what is checked is what
    // arrived in the target.
    board->ReadMemory(0, flash, 8);
    EXPECT_EQ(std::vector<uint8_t>(flash, flash + 8), VectorTable(0x20001000, 0x101));
    EXPECT_EQ(board->Register(fakeboard::kSP), 0x20001000u);
    // The table's reset word is 0x101. Its low bit is the Thumb bit, not part of the address, so
    // the program counter becomes 0x100.
    EXPECT_EQ(board->Register(fakeboard::kPC), 0x100u);
    // Starts from a value other than the expected 0, so a read that fills nothing in cannot pass
    // for a correct result.
    uint32_t vtor = 0xFFFFFFFF;
    board->ReadMemory(0xE000ED08, &vtor, 4);
    EXPECT_EQ(vtor, 0u);

    // The driver's register window goes to the host instead of the session's.
    ASSERT_EQ(services.size(), 1u);
    EXPECT_EQ(services[0].first, kServiceRegisterWindow);
    EXPECT_EQ(services[0].second, &g_AgdiRegWindow);
    EXPECT_EQ(agent.State().connected, 1u);
}

TEST_F(AgdiAgent, TheDriversRegisterWindowReachesTheHostAsTheDriverGaveIt) {
    auto agent = Connect();
    // The descriptor is a global that outlives any one agent, which is why this reference can
    // still be used after the first agent is gone.
    const REGWINDOWDESC& d = g_AgdiRegWindow;
    EXPECT_EQ(d.groupCount, 1u);
    EXPECT_EQ(d.itemCount, 17u);
    ASSERT_NE(d.groups, nullptr);
    ASSERT_NE(d.items, nullptr);
    // EXPECT_EQ takes its operands by reference, and a field of a host record may lie misaligned,
    // so the two bytes are copied into a local first.
    uint16_t flags;
    std::memcpy(&flags, &d.groups[0].flags, 2);
    EXPECT_EQ(flags, 0x0101) << "the low byte is the driver's, the core-group bit is added";
    board->SetRegister(3, 0x1234);
    // Works on a copy, so the text that get writes lands here and not in the driver's item table.
    // Item 3 shows register 3, set to 0x1234 just before.
    REGITEM item = d.items[3];
    EXPECT_EQ(d.get(&item), 1);
    EXPECT_STREQ(item.text, "0x00001234");

    // A later session whose driver hands back no descriptor passes no stale one on to the host.
    agent.reset();
    // Set before the second Connect because the descriptor is fetched during start-up. The counts
    // and both pointers must then be cleared, or the host would go on showing the first driver's
    // table.
    board->SetNumber("agdi.nodescriptor", 1);
    auto second = Connect();
    EXPECT_EQ(d.groupCount, 0u);
    EXPECT_EQ(d.groups, nullptr);
    EXPECT_EQ(d.items, nullptr);
}

TEST_F(AgdiAgent, StartUpFailuresAreReportedInTheAgentsWords) {
    // arrange runs after the board and program have been put back to their defaults, so each case
    // describes only its own departure from a start-up that works.
    struct Case {
        const char* name;
        std::function<void(AgdiAgent&)> arrange;
        const char* message;
    };
    // In the second case the fault lets three AG_Init calls through and fails the fourth, so the
    // failure falls in the middle of the sequence. In the last case the only segment begins at
    // 0x20000100, past the start of IRAM at 0x20000000, and nothing lies in flash, so there is no
    // vector table to start from.
    const Case cases[] = {
        {"driver not for this core", [](AgdiAgent& t) { t.board->SetNumber("agdi.enum", 6); },
         "This driver is not for Cortex-M3...\n"},
        {"a start-up code fails", [](AgdiAgent& t) { t.board->AddFault(Fault{"AG_Init", 1, 3, 1}); },
         "Initialize Fail...\n"},
        {"the program cannot be written", [](AgdiAgent& t) { t.board->AddFault(Fault{"AG_MemAcc", 1}); },
         "Write Memory fail...\n"},
        {"a RAM program without an entry",
         [](AgdiAgent& t) { t.program.segments = {{0x20000100, std::vector<uint8_t>(16, 1)}}; },
         "Cann't get the entry point,please use the init script file for entry. like word \"PC=0x20000000;\"\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the driver number set by the first case would still hold in the later ones,
        // and they would all stop with the first message.
        board->Reset();
        output.clear();
        FlashProgram();
        c.arrange(*this);
        CAGDIAgent agent;
        EXPECT_EQ(agent.Initialize(&g_HostInfo), 0);
        // The whole output is compared, so a failure must give exactly one message, with nothing
        // before or after it.
        EXPECT_EQ(Output(), std::string("AGDI fatal error: ") + c.message);
        EXPECT_EQ(agent.State().connected, 0u);
    }
    // Before any control code when the driver is not for this core.
    board->Reset();
    // The same arrangement as the first case, run again on a fresh trace. The start-up ends at the
    // enumeration, so the program left over from the last case does not matter.
    board->SetNumber("agdi.enum", 6);
    CAGDIAgent agent;
    agent.Initialize(&g_HostInfo);
    EXPECT_TRUE(Calls("AG_Init").empty());
}

TEST_F(AgdiAgent, ALibraryThatDoesNotLoadFailsEveryOperation) {
    // Replaces the path set by UseDriver. This must come before the agent is declared, since the
    // constructor is what loads the library and reports the failure.
    std::snprintf(options.driverPath, sizeof options.driverPath, "%s", "/nonexistent/AgdiBoard.dll");
    CAGDIAgent agent;
    EXPECT_EQ(Output(), "AGDI fatal error: Loading AGDI Agent DLL Failed!");
    // Separates the constructor's message from the one Initialize adds, so each can be compared
    // whole.
    output.clear();
    EXPECT_EQ(agent.Initialize(&g_HostInfo), 0);
    EXPECT_EQ(Output(), "AGDI fatal error: The Kestrel Cortex-M3 DLL is invalid, please recheck it!\n");
    uint8_t buffer[4];
    EXPECT_EQ(agent.ReadMemory(buffer, 0, 4), 0);
    EXPECT_EQ(agent.WriteMemory(buffer, 0, 4), 0);
    EXPECT_EQ(agent.Step(1), 0);
    // Run, Stop and Reset return nothing; here it is enough that they come back without calling
    // into a library that was not loaded.
    agent.Run(1);
    agent.Stop();
    agent.Reset();
    EXPECT_EQ(agent.GetProgramCounter(), 0u);
    EXPECT_EQ(agent.SetRegister(0, nullptr), 0);
}

TEST_F(AgdiAgent, ReportErrorWithoutTextShowsTheMessageBox) {
    CAGDIAgent agent;
    // A null text goes to a message box with a fixed wording, whereas other errors go to the
    // output window. It needs no Initialize first.
    agent.ReportError(nullptr);
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Unkown error caused by AGDI agent!");
}

TEST_F(AgdiAgent, StartAddressFollowsWhereTheProgramLies) {
    struct Case {
        const char* name;
        std::string cpuLine;
        std::vector<Segment> segments;
        uint32_t entry;
        uint32_t expectedStart;
    };
    // The two tables differ in both words, and each is padded with zeros to 0x100 bytes. The RAM
    // one therefore ends exactly where the second RAM segment of the first case begins.
    const std::vector<uint8_t> ramTable = VectorTable(0x20008000, 0x20000201, 0x100);
    const std::vector<uint8_t> flashTable = VectorTable(0x20001000, 0x101, 0x100);
    const std::string line = "CPU IROM(0x00000000-0x0003FFFF) IRAM(0x20000000-0x2000FFFF)";
    // With code in both areas the entry decides: 0x20000201 lies within IRAM and gives 0x20000000,
    // 0x101 gives 0, and 0x20010001 is just past the IRAM end 0x2000FFFF and gives 0 as well. With
    // everything in RAM the start is the RAM base even for an entry of 0. An IRAM range at
    // 0x40001000 does not count as RAM, so the start stays 0.
    const Case cases[] = {
        {"all in RAM from its start", line, {{0x20000000, ramTable}, {0x20000100, std::vector<uint8_t>(8, 2)}}, 0, 0x20000000},
        {"all in flash", line, {{0x0, flashTable}}, 0x101, 0},
        {"flash and RAM, entry in RAM", line, {{0x0, flashTable}, {0x20000000, ramTable}}, 0x20000201, 0x20000000},
        {"flash and RAM, entry in flash", line, {{0x0, flashTable}, {0x20000000, ramTable}}, 0x101, 0},
        {"flash and RAM, entry past the IRAM end", line, {{0x0, flashTable}, {0x20000000, ramTable}}, 0x20010001, 0},
        {"IRAM in the peripheral area",
         "CPU IROM(0x00000000-0x0003FFFF) IRAM(0x40001000-0x40001FFF)",
         {{0x40001000, ramTable}},
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board->Reset();
        SetDeviceLine(c.cpuLine);
        program.segments = c.segments;
        program.entry = c.entry;
        // Distinct vector tables tell which one the registers came from.
        board->WriteMemory(0, VectorTable(0x11110000, 0x22220001).data(), 8);
        CAGDIAgent agent;
        ASSERT_EQ(agent.Initialize(&g_HostInfo), 1) << Output();
        EXPECT_EQ(agent.State().startAddress, c.expectedStart);
        // The expected registers are read back from the board after the start-up, so they follow
        // whatever the load left there. In the peripheral case nothing is loaded at 0, and SP and
        // PC come from the table written above: 0x11110000 and 0x22220000.
        uint32_t table[2] = {};
        board->ReadMemory(c.expectedStart, table, 8);
        EXPECT_EQ(board->Register(fakeboard::kSP), table[0]);
        EXPECT_EQ(board->Register(fakeboard::kPC), table[1] & ~1u);
    }
}

TEST_F(AgdiAgent, WithoutDownloadNothingIsWrittenAndTheTableAtZeroStarts) {
    // Switches off the program load only. The file is still opened, since its byte order is
    // needed.
    target.download = 0;
    program.littleEndian = false;
    board->WriteMemory(0, VectorTable(0x20000800, 0x201).data(), 8);
    CAGDIAgent agent;
    ASSERT_EQ(agent.Initialize(&g_HostInfo), 1);
    // Program data is written with code 2. The vector table register is set with code 3 and may
    // still appear in the trace.
    for (const BoardCall& c : Calls("AG_MemAcc")) EXPECT_NE(c.args[0], 2u) << "nothing written";
    EXPECT_EQ(agent.State().startAddress, 0u);
    EXPECT_EQ(board->Register(fakeboard::kPC), 0x200u);
    EXPECT_EQ(agent.IsLittleEndian(), 0) << "the byte order still comes from the file";
    EXPECT_EQ(program.opens, 1);
    EXPECT_EQ(program.closes, 0) << "the file stays open while the agent lives";
}

TEST_F(AgdiAgent, AFailedSegmentReadIsSkipped) {
    // The true makes the fake loader's read return 0 for this segment, while the flash segment
    // before it reads normally.
    program.segments.push_back({0x20000000, std::vector<uint8_t>(64, 7), true});
    CAGDIAgent agent;
    ASSERT_EQ(agent.Initialize(&g_HostInfo), 1) << Output();
    EXPECT_EQ(agent.State().startAddress, 0u) << "only the flash segment counts";
    for (const BoardCall& c : Calls("AG_MemAcc")) EXPECT_NE(c.args[1], 0x20000000u);
}

TEST_F(AgdiAgent, AFailedPcReadAtStartIsReported) {
    // A count of -1 keeps the fault in force for every access, so the first word read for the
    // start registers already fails.
    board->AddFault(Fault{"AG_MemAcc", 1, 0, -1});
    // With the download on, the same fault would hit the program write first and fail the whole
    // start-up with another message.
    target.download = 0;
    CAGDIAgent agent;
    EXPECT_EQ(agent.Initialize(&g_HostInfo), 1) << "the start registers do not fail the start-up";
    EXPECT_EQ(Output(), "AGDI fatal error: Set Start PC value fail...\n");
}

TEST_F(AgdiAgent, AFailedStackReadAtStartLeavesSpAndStillSetsTheVectorTable) {
    // Without a program load, the reads for the start registers are the first memory accesses, and
    // the fault below can count on them: one call passes and the next is refused.
    target.download = 0;
    // The PC word is read first; the stack word after it is refused.
    board->AddFault(Fault{"AG_MemAcc", 1, 1, 1});
    CAGDIAgent agent;
    ASSERT_EQ(agent.Initialize(&g_HostInfo), 1) << Output();
    EXPECT_EQ(Output(), "") << "only a failed PC read is reported";
    for (const BoardCall& c : Calls("AG_RegAcc"))
        EXPECT_FALSE(c.args[0] == 2 && c.args[1] == 13) << "no stack pointer of 0 from a failed read";
    // Looks for the write to 0xE000ED08, the Cortex-M vector table offset register. It must still
    // happen after the failed stack read, so one missing word does not cut the rest short.
    bool vtor = false;
    for (const BoardCall& c : Calls("AG_MemAcc"))
        if (c.args[0] == 3 && c.args[1] == 0xE000ED08u) vtor = true;
    EXPECT_TRUE(vtor);
}

#if TAVRIK_EDITION == 2
TEST_F(AgdiAgent, ReadCacheServesRepeatedReadsUntilTheTargetChanges) {
    auto agent = Connect();
    uint8_t a[16], b[16], c[8];
    // A block is found by its address and length together. The first read of 16 bytes reaches the
    // driver, and an equal request right after it does not.
    ASSERT_EQ(agent->ReadMemory(a, 0x20000000, 16), 1);
    ASSERT_EQ(agent->ReadMemory(b, 0x20000000, 16), 1);
    EXPECT_EQ(MemReads(), 1u) << "the second read comes from the cache";
    ASSERT_EQ(agent->ReadMemory(c, 0x20000000, 8), 1);
    EXPECT_EQ(MemReads(), 2u) << "another length is another block";
    ASSERT_EQ(agent->ReadMemory(c, 0x20000000, 8), 1);
    EXPECT_EQ(MemReads(), 2u);
    EXPECT_EQ(agent->CachedBlockCount(), 1u) << "the 8-byte block replaced the 16-byte one";
    // This range runs from 0x1FFFFFFC to 0x20000003, so its last four bytes are already in the
    // cached block. The read still goes to the driver in full.
    ASSERT_EQ(agent->ReadMemory(c, 0x1FFFFFFC, 8), 1);
    EXPECT_EQ(MemReads(), 3u) << "no overlap test";

    // Whatever changes the target empties the cache.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"write", [&] { uint8_t x = 1; agent->WriteMemory(&x, 0x30000000, 1); }},
        {"step", [&] { agent->Step(1); }},
        {"run", [&] { agent->Run(1); }},
        {"reset", [&] { agent->Reset(); }},
    };
    // The write goes to 0x30000000, far from the cached 0x20000000, which shows that the cache is
    // emptied as a whole and not by address.
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // Fills the cache again, since the change tried in the previous round emptied it.
        agent->ReadMemory(a, 0x20000000, 16);
        const size_t before = MemReads();
        change();
        // A step, run or reset may read memory on its own account. Counting again after the change
        // leaves exactly one read to be explained by the request below.
        const size_t during = MemReads();
        agent->ReadMemory(a, 0x20000000, 16);
        EXPECT_EQ(MemReads(), during + 1) << "read after the change goes to the driver";
        EXPECT_GE(during, before);
    }
}

TEST_F(AgdiAgent, AReadTheDriverRejectsIsNotCached) {
    auto agent = Connect();
    // The fault applies to one call, so the same request succeeds when repeated. That repeat must
    // reach the driver, which makes two reads in all.
    board->AddFault(Fault{"AG_MemAcc", 1, 0, 1, true});
    uint8_t buffer[4] = {};
    EXPECT_EQ(agent->ReadMemory(buffer, 0x20000000, 4), 0);
    EXPECT_EQ(agent->CachedBlockCount(), 0u);
    EXPECT_EQ(agent->ReadMemory(buffer, 0x20000000, 4), 1);
    EXPECT_EQ(MemReads(), 2u);
    // The same address and length were cached by the read just before, yet this request goes to
    // the driver with code 4.
    EXPECT_EQ(agent->ReadCodeMemory(buffer, 0x20000000, 4), 1);
    auto calls = Calls("AG_MemAcc");
    EXPECT_EQ(calls.back().args[0], 4u) << "code reads use their own code and no cache";
}
#endif

TEST_F(AgdiAgent, ReadsAndWritesPastTheAddressSpaceReachNoDriver) {
    auto agent = Connect();
    uint8_t buffer[16] = {};
    // 0xFFFFFFF8 + 16 is 0x100000008, past the 32-bit space. In 32-bit arithmetic the end would
    // wrap to 8 and look small, so the agent must refuse before it calls the driver.
    EXPECT_EQ(agent->ReadMemory(buffer, 0xFFFFFFF8, 16), 0);
    EXPECT_EQ(agent->WriteMemory(buffer, 0xFFFFFFF8, 16), 0);
    EXPECT_TRUE(Calls("AG_MemAcc").empty());
    // 0xFFFFFFF0 + 16 is exactly 0x100000000. The last byte read is 0xFFFFFFFF, so this request is
    // the largest still allowed at that address.
    EXPECT_EQ(agent->ReadMemory(buffer, 0xFFFFFFF0, 16), 1) << "the last bytes of the space are fine";
}

TEST_F(AgdiAgent, RegistersGoThroughRegisterAccess) {
    auto agent = Connect();
    board->SetRegister(fakeboard::kPC, 0x08000124);
    EXPECT_EQ(agent->GetProgramCounter(), 0x08000124u);
    agent->SetProgramCounter(0x08000201);
    EXPECT_EQ(board->Register(fakeboard::kPC), 0x08000200u) << "bit 0 cleared";
    const uint32_t value = 0x55;
    EXPECT_EQ(agent->SetRegister(2, &value), 1);
    EXPECT_EQ(board->Register(2), 0x55u);
    REGITEM item;
    // Fills the item with a known byte so that fields the agent leaves alone can be told from
    // those it sets.
    std::memset(&item, 0x11, sizeof item);
    EXPECT_EQ(agent->GetRegisterItem(2, &item), 1);
    EXPECT_EQ(ValueOf(item), 0x55u);
    EXPECT_EQ(item.text[0], 0x11) << "the text is the driver window's business";
    EXPECT_EQ(agent->GetRegisterItem(2, nullptr), 0);
    // The agent offers no cycle count or elapsed time here; callers get zero and not an error.
    EXPECT_EQ(agent->GetCycleCount(), 0u);
    EXPECT_EQ(agent->GetElapsedTime(), 0.0);
    EXPECT_EQ(agent->Reserved23(5), 0);
}

TEST_F(AgdiAgent, InstructionSizeComesFromTheCodeRead) {
    auto agent = Connect();
    // A halfword of 0xE800 or more opens a 32-bit Thumb instruction. The first two halfwords form
    // one such instruction at 0x100; the other two stand alone at 0x104 and 0x106.
    const uint16_t code[] = {0xF000, 0xF800, 0x4770, 0xE7FE};
    board->WriteMemory(0x100, code, sizeof code);
    INSTRSPAN span{};
    // The address carries the Thumb bit. It is cleared before the code is read, so the span starts
    // at 0x100.
    agent->GetInstructionSize(0x101, &span);
    EXPECT_EQ(span.start, 0x100u);
    EXPECT_EQ(span.size, 4u);
    agent->GetInstructionSize(0x104, &span);
    EXPECT_EQ(span.size, 2u);
    agent->GetInstructionSize(0x106, &span);
    EXPECT_EQ(span.size, 2u) << "0xE7FE lies below 0xE800";
    EXPECT_EQ(Calls("AG_MemAcc").front().args[0], 4u);
}

TEST_F(AgdiAgent, StepOverACallRunsToTheAddressAfterIt) {
    auto agent = Connect();
    const uint16_t code[] = {0xF000, 0xF802, 0xBF00, 0xBF00, 0x4770};  // BL +4, NOP, NOP, BX LR
    board->WriteMemory(0x100, code, sizeof code);
    board->SetRegister(fakeboard::kPC, 0x100);
#if TAVRIK_EDITION == 1
    agent->m_bStepInto = 1;
#endif
    // Edition 2 is told to step over by the argument 0, and runs to 0x104, the address after the
    // four-byte call. Edition 1 takes its choice from m_bStepInto and here goes into the call,
    // whose target is 0x100 + 4 + 4 = 0x108.
    ASSERT_EQ(agent->Step(kEdition == 2 ? 0 : 1), 1);
    auto steps = Calls("AG_GoStep");
    ASSERT_FALSE(steps.empty());
    if (kEdition == 2) {
        EXPECT_EQ(steps[0].args, (std::vector<uint64_t>{3, 0, 0x104}));
        EXPECT_EQ(board->Register(fakeboard::kPC), 0x104u);
    } else {
        EXPECT_EQ(steps[0].args, (std::vector<uint64_t>{2, 1, 0}));
        EXPECT_EQ(board->Register(fakeboard::kPC), 0x108u) << "into the call";
    }
    board->ClearTrace();
    // 0x104 holds a NOP. With no call to step over, both editions send the same single step, even
    // with m_bStepInto at 0.
    board->SetRegister(fakeboard::kPC, 0x104);
#if TAVRIK_EDITION == 1
    agent->m_bStepInto = 0;
#endif
    ASSERT_EQ(agent->Step(1), 1);
    EXPECT_EQ(Calls("AG_GoStep")[0].args, (std::vector<uint64_t>{2, 1, 0}));
}

// Connect has emptied the trace, so the one AG_Init code found after Stop is Stop's own, sent in
// addition to its AG_GoStep call.
TEST_F(AgdiAgent, RunStopAndReset) {
    auto agent = Connect();
    agent->Run(0);
    EXPECT_EQ(Calls("AG_GoStep").back().args, (std::vector<uint64_t>{4, 0, 0xFFFFFFFF}));
    agent->Stop();
    EXPECT_EQ(Calls("AG_GoStep").back().args, (std::vector<uint64_t>{1, 0, 0}));
    EXPECT_EQ(InitCodes(), std::vector<uint32_t>{0x411});
    board->ClearTrace();
    // Moves the program counter away from the start first. Reset must then load both SP and PC
    // from the vector table again, and not merely send its code.
    board->SetRegister(fakeboard::kPC, 0x180);
    agent->Reset();
    EXPECT_EQ(InitCodes(), std::vector<uint32_t>{0x40D});
    EXPECT_EQ(board->Register(fakeboard::kPC), 0x100u);
    EXPECT_EQ(board->Register(fakeboard::kSP), 0x20001000u);
}

TEST_F(AgdiAgent, DestructionDisconnectsOnlyAConnectedAgent) {
    {
        CAGDIAgent agent;
        // Cleared inside the block, after the constructor, so that only the destructor's calls are
        // left to look at once the block ends.
        board->ClearTrace();
    }
    EXPECT_TRUE(Calls("AG_Init").empty());
    {
        auto agent = Connect();
    }
    EXPECT_EQ(InitCodes(), std::vector<uint32_t>{0x40C});
    // The first agent never opened the program file, so the single close belongs to the connected
    // one.
    EXPECT_EQ(program.closes, 1);
}

#if TAVRIK_EDITION == 2
TEST_F(AgdiAgent, BreakpointsGoToTheDriverByKind) {
    auto agent = Connect();
    HOSTBREAKPOINT exec{}, access{};
    exec.flags = kBreakActive;
    exec.address = 0x120;
    // The added 2 makes this an access breakpoint. It goes to AG_BreakFunc with the address of the
    // host's record, while an execution breakpoint goes to AG_BpInfo with just its address. In
    // both calls 11 sets and 10 clears.
    access.flags = kBreakActive | 2;
    access.address = 0x20000010;
    EXPECT_EQ(agent->SetBreakpoint(&exec), 1);
    EXPECT_EQ(Calls("AG_BpInfo").back().args, (std::vector<uint64_t>{11, 0x120}));
    EXPECT_EQ(agent->SetBreakpoint(&access), 1);
    auto funcs = Calls("AG_BreakFunc");
    ASSERT_EQ(funcs.size(), 1u);
    EXPECT_EQ(funcs[0].args, (std::vector<uint64_t>{11, 0, 0x20000010, reinterpret_cast<uintptr_t>(&access)}));
    EXPECT_EQ(agent->ClearBreakpoint(&exec), 1);
    EXPECT_EQ(Calls("AG_BpInfo").back().args, (std::vector<uint64_t>{10, 0x120}));
    EXPECT_EQ(agent->ClearBreakpoint(&access), 1);
    EXPECT_EQ(Calls("AG_BreakFunc").back().args[0], 10u);
    // The two driver functions signal failure in opposite ways: AG_BpInfo by a result other than
    // 0, AG_BreakFunc by 0. The agent turns both into a return of 0.
    board->AddFault(Fault{"AG_BpInfo", 3});
    EXPECT_EQ(agent->SetBreakpoint(&exec), 0);
    board->AddFault(Fault{"AG_BreakFunc", 0});
    EXPECT_EQ(agent->SetBreakpoint(&access), 0);
}

TEST_F(AgdiAgent, FindBreakpointSearchesTheHostsListAndLoadResetsExecutionHits) {
    auto agent = Connect();
    HOSTBREAKPOINT second{}, first{};
    first.next = &second;
    first.address = 0x200;
    first.flags = 2;
    first.hitCount = 5;
    second.address = 0x200;
    second.hitCount = 7;
    // Set after the agent has started. The search still finds the records because the agent
    // reaches the list through the head pointer and keeps no copy of it in this edition.
    head = &first;
    // Both records hold 0x200, and the first in list order is returned, whatever its kind.
    EXPECT_EQ(agent->FindBreakpoint(0x200), &first);
    EXPECT_EQ(agent->FindBreakpoint(0x204), nullptr);
    // Only the hit count of the execution breakpoint is cleared; the record with flag 2 keeps its
    // 5. Loading sends nothing to AG_BpInfo.
    agent->LoadBreakpoints(head);
    EXPECT_EQ(first.hitCount, 5u);
    EXPECT_EQ(second.hitCount, 0u);
    EXPECT_TRUE(Calls("AG_BpInfo").empty());
}

TEST_F(AgdiAgent, DownloadWritesChunksWithProgressAndStopsOnCancel) {
    auto agent = Connect();
    std::vector<uint8_t> image(10000);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7);
    DOWNLOADBLOCK block{image.data(), 10000, 0x20000000, 0, nullptr};

    TheApp().ShowProgress(1);
    EXPECT_EQ(agent->DownloadBlocks(&block), 1);
    TheApp().ShowProgress(0);
    std::vector<uint64_t> chunks;
    for (const BoardCall& c : Calls("AG_MemAcc"))
        if (c.args[0] == 2) chunks.push_back(c.args[2]);
    // 10000 bytes go out in pieces of at most 4096: 4096 + 4096 leaves 1808 for the last one.
    EXPECT_EQ(chunks, (std::vector<uint64_t>{4096, 4096, 1808}));
    EXPECT_EQ(InitCodes(), (std::vector<uint32_t>{801, 802}));
    std::vector<uint8_t> back(10000);
    board->ReadMemory(0x20000000, back.data(), 10000);
    EXPECT_EQ(back, image);
    auto texts = presenter->Shows(ScriptedPresenter::Kind::ProgressText);
    // Texts shown before the first "Download..." are skipped, and from there on everything is kept
    // in order.
    std::vector<std::string> seen;
    for (const auto& t : texts)
        if (!seen.empty() || t.text == "Download...") seen.push_back(t.text);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0], "Download...");
    EXPECT_EQ(seen[1], "Download ...\t\t\t\t4096 / 10000 Bytes");
    EXPECT_EQ(seen.back(), "Download ...\t\t\t\t10000 / 10000 Bytes");

    // Cancel during the first chunk: no second chunk, 802 still goes out, the result is 1.
    board->ClearTrace();
    // Sets the cancel flag from within the driver's write, as a user would during a transfer. The
    // write under way completes, and the flag is noticed before the next chunk.
    board->OnCall("AG_MemAcc", [] { TheApp().m_bCancelled = 1; });
    EXPECT_EQ(agent->DownloadBlocks(&block), 1);
    EXPECT_EQ(Calls("AG_MemAcc").size(), 1u);
    EXPECT_EQ(InitCodes(), (std::vector<uint32_t>{801, 802}));
}

TEST_F(AgdiAgent, DownloadStopsAtAFailedWriteAndAnEmptyListStillBrackets) {
    auto agent = Connect();
    EXPECT_EQ(agent->DownloadBlocks(nullptr), 1);
    EXPECT_EQ(InitCodes(), (std::vector<uint32_t>{801, 802}));
    board->ClearTrace();
    std::vector<uint8_t> image(9000, 1);
    DOWNLOADBLOCK second{image.data(), 100, 0x20004000, 0, nullptr};
    DOWNLOADBLOCK first{image.data(), 9000, 0x20000000, 0, &second};
    // The first chunk passes and the second is refused. Of the 9000-byte block the last 808 bytes
    // are not sent, and the second block is not begun. The closing 802 still goes out, but the
    // result is 0, unlike after a cancel.
    board->AddFault(Fault{"AG_MemAcc", 1, 1, 1});
    EXPECT_EQ(agent->DownloadBlocks(&first), 0);
    EXPECT_EQ(Calls("AG_MemAcc").size(), 2u);
    EXPECT_EQ(InitCodes(), (std::vector<uint32_t>{801, 802}));
}

TEST_F(AgdiAgent, DownloadFileWritesTheFilesSegments) {
    auto agent = Connect();
    // Replaced after the start-up, so these segments are seen only by the DownloadFile call. Both
    // are shorter than 4096 bytes and take one write each.
    program.segments = {{0x20000000, std::vector<uint8_t>(300, 3)}, {0x20001000, std::vector<uint8_t>(20, 4)}};
    EXPECT_EQ(agent->DownloadFile("/other.elf"), 1);
    std::vector<uint64_t> addresses;
    for (const BoardCall& c : Calls("AG_MemAcc"))
        if (c.args[0] == 2) addresses.push_back(c.args[1]);
    EXPECT_EQ(addresses, (std::vector<uint64_t>{0x20000000, 0x20001000})) << "in the file's order";
    EXPECT_EQ(program.paths.back(), "/other.elf");
    // A file without segments counts as a failure here, although DownloadBlocks accepts an empty
    // list.
    program.segments.clear();
    EXPECT_EQ(agent->DownloadFile("/empty.elf"), 0) << "nothing to load";
    program.failOpen = true;
    EXPECT_EQ(agent->DownloadFile("/missing.elf"), 0);
}
#else
TEST_F(AgdiAgent, EditionOneKeepsItsOwnBreakpoints) {
    HOSTBREAKPOINT bp{};
    bp.flags = kBreakActive;
    bp.address = 0x120;
    {
        CAGDIAgent unconnected;
        // The room for breakpoints is made by Initialize, so before it even the first breakpoint
        // is one too many.
        EXPECT_EQ(unconnected.SetBreakpoint(&bp), 0);
        EXPECT_EQ(Output(), "Too many Breakpoint...\n") << "no room before Initialize";
    }
    auto agent = Connect();
    // Clearing an address with no breakpoint reports the fact but returns 1.
    EXPECT_EQ(agent->ClearBreakpoint(0x120), 1);
    EXPECT_EQ(Output(), "No Breakpoint to be delete...\n");
    output.clear();
    EXPECT_EQ(agent->SetBreakpoint(&bp), 1);
    HOSTBREAKPOINT* copy = agent->FindBreakpoint(0x120);
    ASSERT_NE(copy, nullptr);
    // The agent keeps a copy, so the host may reuse its record. The test does so below, changing
    // bp to 0x130 while the breakpoint at 0x120 remains.
    EXPECT_NE(copy, &bp);
    EXPECT_EQ(Calls("AG_BpInfo").back().args, (std::vector<uint64_t>{11, 0x120}));
    board->AddFault(Fault{"AG_BpInfo", 1, 0, 1});
    bp.address = 0x130;
    EXPECT_EQ(agent->SetBreakpoint(&bp), 0);
    EXPECT_EQ(Output(), "Set Breakpoint fail...\n");
    // In this edition a breakpoint is cleared by address. The driver is told with code 10, and the
    // agent's copy goes as well.
    EXPECT_EQ(agent->ClearBreakpoint(0x120), 1);
    EXPECT_EQ(agent->FindBreakpoint(0x120), nullptr);
    EXPECT_EQ(Calls("AG_BpInfo").back().args, (std::vector<uint64_t>{10, 0x120}));
}

TEST_F(AgdiAgent, EditionOneWritesEachSegmentAsItIsRead) {
    // The two sizes differ so that the lengths alone show the order of the writes. The larger one
    // is over 4096 bytes, to show that the start-up load is not cut into chunks here.
    program.segments = {{0x0, VectorTable(0x20001000, 0x101, 0x40)}, {0x1000, std::vector<uint8_t>(10000, 5)}};
    CAGDIAgent agent;
    ASSERT_EQ(agent.Initialize(&g_HostInfo), 1);
    std::vector<uint64_t> writes;
    for (const BoardCall& c : Calls("AG_MemAcc"))
        if (c.args[0] == 2) writes.push_back(c.args[2]);
    EXPECT_EQ(writes, (std::vector<uint64_t>{10000, 0x40})) << "one write per segment, from the last";
}
#endif

}  // namespace
