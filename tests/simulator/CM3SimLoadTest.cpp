// Starting a simulator session: the memory map, the program's segments, the vector table, the
// RAM-program rule, downloads.
#include <algorithm>
#include <cstdio>
#include <fstream>

#include "SimulatorFixture.h"
#include "session/SessionSteps.h"
#include "support/TempDir.h"

using namespace simtest;

namespace {

// Compared byte for byte with the printed line, so the spelling and the trailing \r\n are part of
// the expectation.
constexpr char kEntryMessage[] =
    "Cann't get the entry point,please use the init script file for entry. like word \"PC=0x20000000;\"\r\n";

// The caller owns the target and deletes it through the base pointer, as the session does not take
// part here.
TEST(SimulatorFactory, MakesASimulatorForKindThreeOnly) {
    for (uint32_t kind : {0u, 1u, 2u, 4u, 5u, 6u, 7u}) EXPECT_EQ(CreateSimulatorTarget(kind), nullptr) << kind;
    CDbgTarget* target = CreateSimulatorTarget(kKindSimulator);
    EXPECT_NE(dynamic_cast<CM3Sim*>(target), nullptr);
    delete target;
}

// The banks are expected in the order IROM, IRAM, system control space. An inclusive range gives a
// size of end minus start plus one, so 0x00000000-0x0003FFFF becomes 0x40000 bytes.
TEST_F(SimulatorTest, BuildsTheMapFromTheCpuLineAndStartsFromTheVectorTable) {
    ASSERT_EQ(Start(CallProgram::Make()), 1);
    CMembankMap& map = sim_->MemoryMap();
    ASSERT_EQ(map.GetCount(), 3);
    struct { uint32_t start, size, attribute; } const expected[] = {
        {0, 0x40000, kBankReadOnly}, {0x20000000, 0x10000, kBankRam}, {kScsBase, kScsSize, kBankSystem}};
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(map.GetBank(i), nullptr);
        EXPECT_EQ(map.GetBank(i)->Start(), expected[i].start);
        EXPECT_EQ(map.GetBank(i)->Size(), expected[i].size);
        EXPECT_EQ(map.GetBank(i)->Attribute(), expected[i].attribute);
    }
    const CPUSTATE& s = sim_->State();
    EXPECT_EQ(sim_->GetProgramCounter(), kCode);  // Thumb bit dropped
    EXPECT_EQ(s.MSP, kStackTop);
    EXPECT_EQ(s.R[13], kStackTop);
    EXPECT_EQ(Word(kScbVtor), 0u);
    EXPECT_EQ(sim_->GetVectorTableBase(), 0u);
    EXPECT_EQ(sim_->IsLittleEndian(), 1);
    EXPECT_TRUE(out_.lines.empty());
    // The program file stays open until the target goes.
    EXPECT_EQ(loader_.openNow(), 1);
    sim_.reset();
    EXPECT_EQ(loader_.openNow(), 0);
}

// Initialize returns 0 both for a program that cannot be opened and for a null info pointer. The
// first of these prints nothing, unlike a segment that cannot be read.
TEST_F(SimulatorTest, AMissingProgramFileFailsWithoutAMessage) {
    std::snprintf(project_.debugFile, sizeof project_.debugFile, "%s", "missing.elf");
    EXPECT_EQ(sim_->Initialize(&info_), 0);
    EXPECT_TRUE(out_.lines.empty());
    EXPECT_EQ(sim_->Initialize(nullptr), 0);
}

TEST_F(SimulatorTest, SegmentsAreWrittenFromTheLastToTheFirst) {
    FakeProgram p = CallProgram::Make();
    // Two segments over the same RAM word: the first one is written last and stays.
    p.segments.push_back({kSegmentLoadable, 0x20000000, {1, 2, 3, 4}, false});
    p.segments.push_back({kSegmentLoadable, 0x20000000, {9, 9, 9, 9, 5, 6}, false});
    p.segments.push_back({kSegmentLoadable, 0x20000100, {}, false});          // empty: skipped
    p.segments.push_back({0, 0x20000200, {7, 7, 7, 7}, false});                // not loadable
    ASSERT_EQ(Start(p), 1);
    // The later segment goes first and leaves 9 9 9 9 5 6. The earlier one then covers only the
    // first four bytes with 1 2 3 4, so the word reads 0x04030201 and the 5 and 6 survive in the
    // next word.
    EXPECT_EQ(Word(0x20000000), 0x04030201u);
    EXPECT_EQ(Word(0x20000004), 0x00000605u);
    EXPECT_EQ(Word(0x20000200), 0u);
}

TEST_F(SimulatorTest, ASegmentThatCannotBeReadFailsTheStart) {
    FakeProgram p = CallProgram::Make();
    // The final true makes reading this segment fail. That ends the start with 0, and the last
    // line printed has to name the program file.
    p.segments.push_back({kSegmentLoadable, 0x20000000, {1, 2, 3, 4}, true});
    EXPECT_EQ(Start(p), 0);
    ASSERT_FALSE(out_.lines.empty());
    EXPECT_NE(out_.lines.back().find("program.elf"), std::string::npos);
}

TEST_F(SimulatorTest, ASegmentOutsideTheMemoryIsReported) {
    FakeProgram p = CallProgram::Make();
    p.segments.push_back({kSegmentLoadable, 0x30000000, {1, 2, 3, 4}, false});
    // Data that no bank takes is only reported: the start still succeeds, in contrast to a segment
    // that cannot be read.
    EXPECT_EQ(Start(p), 1);
    ASSERT_EQ(out_.lines.size(), 1u);
    EXPECT_EQ(out_.lines[0], "The program's segment at 0x30000000 lies outside the simulated memory !\n");
}

TEST_F(SimulatorTest, ABigEndianProgramReadsItsVectorsBigEndian) {
    Image code(false);
    code.Code(kCode, {kBSelf});
    ASSERT_EQ(Start(FlashProgram(code, false)), 1);
    EXPECT_EQ(sim_->IsLittleEndian(), 0);
    EXPECT_EQ(sim_->GetProgramCounter(), kCode);
    EXPECT_EQ(sim_->State().MSP, kStackTop);
    // The span is filled with a value no answer has, so an untouched span would fail the check.
    // Size 2 also shows that the halfword was read in the right byte order: a branch to itself,
    // 0xE7FE, would read as 0xFEE7 when swapped, and its top bits mark a 32-bit instruction.
    INSTRSPAN span{0xFFFFFFFFu, 0xFFFFFFFFu};
    sim_->GetInstructionSize(kCode, &span);
    EXPECT_EQ(span.size, 2u);
}

TEST_F(SimulatorTest, DeviceRangesAreCheckedBeforeBanksAreMade) {
    struct Case {
        const char* line;
        int banks;  // besides the system control space
        bool message;
    } const cases[] = {
        {"CPU IROM(0x00000000-0x0003FFFF) IRAM(0x20000000-0x2000FFFF)", 2, false},
        {"cpu IRAM(0x20000000-0x2000FFFF)", 1, false},
        {"CPU IROM(0x00000000-0x00000000) IRAM(0x20000000-0x2000FFFF)", 1, false},  // end 0: no bank
        {"CPU IROM(0x00000000-0xBFFFFFFF) IRAM(0x20000000-0x2000FFFF)", 1, true},   // 3 GiB
        {"CPU IROM(0x00000000-0xFFFFFFFF) IRAM(0x20000000-0x2000FFFF)", 1, false},  // end -1: none
        {"CPU IROM(0x08000000-0x07FFFFFF)", 0, false},                               // end below start
        {"CPU", 0, false},
        {"SIM Qind.dll", 0, false},
    };
    for (const Case& c : cases) {
        // Each case needs a new simulator, since the bank count and the printed lines are checked
        // per case.
        Restart();
        SetCpuLine(c.line);
        Target().initScript[0] = 'x';  // a program outside IRAM may start anyway
        EXPECT_EQ(Start(CallProgram::Make()), 1) << c.line;
        EXPECT_EQ(sim_->MemoryMap().GetCount(), c.banks + 1) << c.line;
        // Searches for the refusal text instead of counting lines, because without a bank at its
        // address the program's own segment is reported as well. Only the 3 GiB range is refused
        // aloud; the ends 0 and 0xFFFFFFFF and an end below the start just make no bank.
        bool refused = false;
        for (const std::string& line : out_.lines) refused |= line.find("cannot be simulated") != std::string::npos;
        EXPECT_EQ(refused, c.message) << c.line;
    }
}

TEST_F(SimulatorTest, ProgramsInRamStartFromTheStartOfIram) {
    // A RAM image with its own vector table: the stack pointer at offset 0, the entry address with
    // the Thumb bit at offset 4, and the code at 0x100. It is placed unchanged at every address a
    // case lists.
    Image ram;
    ram.Put32(0, 0x20008000).Put32(4, 0x20000101).Code(0x100, {kBSelf});
    struct Case {
        const char* name;
        std::vector<uint32_t> segmentAddresses;
        bool script;
        bool options;
        int result;
        uint32_t base;
    } const cases[] = {
        {"one segment at the IRAM start", {0x20000000}, false, true, 1, 0x20000000},
        {"flash and RAM", {0x00000000, 0x20000000}, false, true, 1, 0},
        {"RAM only, not at its start", {0x20000400}, false, true, 0, 0},
        {"RAM only with an init script", {0x20000400}, true, true, 1, 0},
        {"RAM only without target options", {0x20000400}, false, false, 1, 0},
        {"no loadable segment", {}, false, true, 0, 0},
    };
    // A lone segment at the IRAM start moves the vector table there, while a program that also has
    // a flash segment keeps base 0. A program only elsewhere in RAM is refused unless an init
    // script can set the entry or there are no target options to check against. Having no loadable
    // segment at all is refused too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        Target().initScript[0] = c.script ? 's' : '\0';
        project_.targetOptions = c.options ? target_.get() : nullptr;
        FakeProgram p;
        for (uint32_t a : c.segmentAddresses) p.segments.push_back({kSegmentLoadable, a, ram.bytes, false});
        EXPECT_EQ(Start(p), c.result);
        // A refused start prints the entry message and nothing else. The map and the registers are
        // not looked at in that case.
        if (c.result == 0) {
            ASSERT_EQ(out_.lines.size(), 1u);
            EXPECT_EQ(out_.lines[0], kEntryMessage);
            continue;
        }
        EXPECT_TRUE(out_.lines.empty());
        EXPECT_EQ(sim_->GetVectorTableBase(), c.base);
        EXPECT_EQ(Word(kScbVtor), c.base);
        // Here the vectors come from the RAM image, so 0x20000101 becomes PC 0x20000100 with the
        // Thumb bit dropped.
        if (c.base == 0x20000000) {
            EXPECT_EQ(sim_->GetProgramCounter(), 0x20000100u);
            EXPECT_EQ(sim_->State().MSP, 0x20008000u);
        }
    }
}

TEST_F(SimulatorTest, InitializeForgetsEarlierBreakpoints) {
    HOSTBREAKPOINT bp = Breakpoint(CallProgram::kDone);
    // Set before the start on purpose: Initialize has to clear the list, so a breakpoint that
    // should hold must be set after it.
    sim_->SetBreakpoint(&bp);
    ASSERT_EQ(Start(CallProgram::Make()), 1);
    EXPECT_EQ(sim_->FindBreakpoint(CallProgram::kDone), nullptr);
}

TEST_F(SimulatorTest, DownloadFileWritesSegmentsAndLeavesPcAndTheProgramFileAlone) {
    ASSERT_EQ(Start(CallProgram::Make()), 1);
    const int opens = loader_.opens();
    EXPECT_EQ(sim_->DownloadFile("missing.elf"), 0);
    EXPECT_EQ(sim_->DownloadFile(nullptr), 0);
    EXPECT_EQ(Word(0x20000000), 0u);

    FakeProgram extra;
    extra.segments.push_back({kSegmentLoadable, 0x20000000, {0x11, 0x22, 0x33, 0x44}, false});
    loader_.Add("extra.elf", extra);
    // Moves PC away from the entry point first, so a download that reloaded PC from the vector
    // table would be noticed.
    sim_->SetProgramCounter(CallProgram::kDone);
    EXPECT_EQ(sim_->DownloadFile("extra.elf"), 1);
    EXPECT_EQ(Word(0x20000000), 0x44332211u);
    EXPECT_EQ(sim_->GetProgramCounter(), CallProgram::kDone);
    // The count was taken before the two failed calls, so one more open also shows that neither of
    // them counted.
    EXPECT_EQ(loader_.opens(), opens + 1);
    EXPECT_EQ(loader_.openNow(), 1);  // the program file only
}

#if TAVRIK_EDITION == 2
TEST_F(SimulatorTest, UserRegionsBecomeBanksAndLoadTheirFiles) {
    TempDir dir;
    // Five bytes are one more than region 1 can hold, and they end inside the second word of
    // region 0, which therefore reads 0x00000005.
    const std::string image = dir.Write("region.bin", std::string("\x01\x02\x03\x04\x05", 5));
    auto& regions = Target().regions;
    // The first field selects the bank's attribute, 1 for RAM and 0 for a user bank. The last is 1
    // in the regions that load a file.
    regions[0] = {1, 0x60000000, 0x100, {}, 1};
    std::snprintf(regions[0].path, sizeof regions[0].path, "%s", image.c_str());
    regions[1] = {0, 0x70000000, 0x4, {}, 1};  // the file is cut at the region's end
    // The host writes its paths with backslashes.
    std::string hostPath = image;
    std::replace(hostPath.begin(), hostPath.end(), '/', '\\');
    std::snprintf(regions[1].path, sizeof regions[1].path, "%s", hostPath.c_str());
    regions[2] = {0, 0x80000000, 0x10, {}, 1};
    std::snprintf(regions[2].path, sizeof regions[2].path, "%s", dir.File("missing.bin").c_str());
    regions[3] = {1, 0x90000000, 0x40000000, {}, 0};  // 1 GiB: refused
    // The end, 0xFFFFFF00 + 0x200, is 0x100000100 and would wrap to 0x100 in 32 bits, so a plain
    // comparison of start and end in that width would not do.
    regions[4] = {1, 0xFFFFFF00, 0x200, {}, 0};      // past the top of the address space
    ASSERT_EQ(Start(CallProgram::Make()), 1);

    CMembankMap& map = sim_->MemoryMap();
    // The region whose file is missing still gets its bank, which reads as zero. Only the two
    // refused regions are left out.
    ASSERT_EQ(map.GetCount(), 6);  // IROM, IRAM, three regions, the SCS
    EXPECT_EQ(map.GetBank(2)->Attribute(), kBankRam);
    EXPECT_EQ(map.GetBank(3)->Attribute(), kBankUser);
    EXPECT_EQ(map.GetBank(4)->Attribute(), kBankUser);
    EXPECT_EQ(map.GetBank(5)->Start(), kScsBase);
    EXPECT_EQ(Word(0x60000000), 0x04030201u);
    EXPECT_EQ(Word(0x60000004), 0x00000005u);
    EXPECT_EQ(Word(0x70000000), 0x04030201u);
    EXPECT_EQ(Word(0x80000000), 0u);
    EXPECT_EQ(map.FindBank(0x90000000), -1);
    EXPECT_EQ(map.FindBank(0xFFFFFF00), -1);

    // Messages follow the order of the regions. Cutting the file for region 1 prints nothing.
    ASSERT_EQ(out_.lines.size(), 3u);
    EXPECT_NE(out_.lines[0].find("missing.bin"), std::string::npos);
    EXPECT_NE(out_.lines[0].find("0x80000000"), std::string::npos);
    EXPECT_NE(out_.lines[1].find("0x90000000"), std::string::npos);
    EXPECT_NE(out_.lines[2].find("0xFFFFFF00"), std::string::npos);
}

TEST_F(SimulatorTest, DownloadBlocksWritesEveryNodeInListOrder) {
    ASSERT_EQ(Start(CallProgram::Make()), 1);
    // An empty list counts as a successful download.
    EXPECT_EQ(sim_->DownloadBlocks(nullptr), 1);
    uint8_t first[4] = {1, 1, 1, 1}, second[2] = {2, 2}, lost[4] = {3, 3, 3, 3};
    DOWNLOADBLOCK* list = nullptr;
    // Each push puts its block at the head, so the list runs first, second. Writing 1 1 1 1 and
    // then 2 2 over its start gives the bytes 2 2 1 1, or 0x01010202; the other order would leave
    // 0x01010101.
    PushDownloadBlock(&list, second, 2, 0x20000000, 0);
    PushDownloadBlock(&list, first, 4, 0x20000000, 0);
    EXPECT_EQ(sim_->DownloadBlocks(list), 1);
    EXPECT_EQ(Word(0x20000000), 0x01010202u);
    // A node no memory takes fails the download; the others are still written.
    PushDownloadBlock(&list, lost, 4, 0x30000000, 0);
    EXPECT_EQ(sim_->DownloadBlocks(list), 0);
    FreeDownloadBlocks(list);
}
#endif

}  // namespace
