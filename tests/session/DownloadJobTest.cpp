/*
 * Runs download jobs against a fake target and checks the job's result, the text it prints and
 * what reached target memory. Run() builds a job, lets RunDownloadJob() store the result and
 * returns it; the job finds the fixture's target through g_pDbgTarget. Written() hides that
 * edition 2 hands blocks over in lists and the other edition in single writes. The last test
 * involves no job and gives sorted blocks straight to SplitHexImageRuns().
 */
#include "session/DownloadJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "session/HexImageFile.h"
#include "session/Session.h"
#include "support/FakeTarget.h"
#include "support/OutputCapture.h"
#include "support/TempDir.h"

namespace {

using Block = FakeTarget::Block;

class DownloadJobTest : public testing::Test {
protected:
    DownloadJobTest() { g_pDbgTarget = &target; }
    // Runs before the members are destroyed, so the global is cleared while target still exists.
    ~DownloadJobTest() override { g_pDbgTarget = nullptr; }

    uint32_t Run(const std::string& path, uint32_t address, uint32_t isBinary) {
        // The result starts as 0xDEAD, so a returned 0 or 1 must have been stored by the job. The
        // job holds a bare pointer into path, which outlives the call.
        DOWNLOADJOB job{path.c_str(), address, isBinary, 0xDEAD};
        RunDownloadJob(&job);
        return job.result;
    }
    // What reached the target's memory, in the order it was handed over.
    std::vector<Block> Written() const {
        if constexpr (kEdition == 2) {
            std::vector<Block> all;
            for (const auto& list : target.blockLists) all.insert(all.end(), list.begin(), list.end());
            return all;
        } else {
            return target.blockWrites;
        }
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.push_back(e.path().filename());
        return names;
    }

    FakeTarget target;
    OutputCapture output;
    TempDir dir;
};

const char kFileError[] = "There is something wrong to down code from file.\r\n";

TEST_F(DownloadJobTest, BinaryFileAtItsStartAddress) {
    // The length is given because the data holds a zero byte; without it the string would stop
    // after two bytes.
    std::string path = dir.Write("app.bin", std::string("\x01\x02\x00\x04", 4));
    EXPECT_EQ(Run(path, 0x08000000, 1), 1u);
    EXPECT_EQ(Written(), (std::vector<Block>{{0x08000000, {1, 2, 0, 4}}}));
    EXPECT_TRUE(output.lines.empty());
    EXPECT_TRUE(target.downloadedFiles.empty());
}

TEST_F(DownloadJobTest, BinaryFileThatCannotBeRead) {
    EXPECT_EQ(Run(dir.File("missing.bin"), 0, 1), 0u);
    EXPECT_EQ(output.lines, std::vector<std::string>{kFileError});
    EXPECT_TRUE(Written().empty());
}

TEST_F(DownloadJobTest, TargetRefusalIsAFailure) {
    // The refusal is tried on three routes: binary, Intel HEX and whole file. The ELF file alone
    // takes the last one, so one file is recorded, even though the target refused it.
    target.downloadResult = 0;
    EXPECT_EQ(Run(dir.Write("app.bin", "abc"), 0x100, 1), 0u);
    EXPECT_EQ(Run(dir.Write("app.hex", ":0100000041BE\n:00000001FF\n"), 0, 0), 0u);
    EXPECT_EQ(Run(dir.Write("app.elf", "\x7f" "ELF"), 0, 0), 0u);
    EXPECT_EQ(target.downloadedFiles.size(), 1u);
}

TEST_F(DownloadJobTest, IntelHexGoesToTheTargetAsBlocks) {
    // Two blocks 16 bytes apart, and one in RAM far above them.
    std::string path = dir.Write("app.hex",
                                 ":020000000102FB\n"
                                 ":02001200030ADF\n"
                                 ":020000042000DA\n"
                                 ":0100000055AA\n"
                                 ":00000001FF\n");
    // The start address 0x1234 has no effect on a HEX file. The bytes land where the records say:
    // the type 04 record supplies 0x2000 as the upper half, so its data goes to 0x20000000.
    EXPECT_EQ(Run(path, 0x1234, 0), 1u);
    if constexpr (kEdition == 2) {
        // One list, highest address first.
        ASSERT_EQ(target.blockLists.size(), 1u);
        EXPECT_EQ(target.blockLists[0], (std::vector<Block>{{0x20000000, {0x55}}, {0x12, {3, 10}}, {0, {1, 2}}}));
    } else {
        // One image per run, the gap inside a run filled with 0xFF, the temporary file removed.
        std::vector<uint8_t> low(0x14, 0xFF);
        low[0] = 1, low[1] = 2, low[0x12] = 3, low[0x13] = 10;
        EXPECT_EQ(target.blockWrites, (std::vector<Block>{{0, low}, {0x20000000, {0x55}}}));
    }
    EXPECT_EQ(Files(), std::vector<std::string>{"app.hex"});
    EXPECT_TRUE(target.downloadedFiles.empty());
    EXPECT_TRUE(output.lines.empty());
}

TEST_F(DownloadJobTest, FilesThatAreNotIntelHexGoToTheTargetWhole) {
    // The first record in bad.hex sums to 0x22E, so its checksum would have to be 0xD2, one less
    // than the D3 it carries. open.hex has a valid record but ends early, and the line reported is
    // the one after it.
    struct Case {
        const char* name;
        std::string text;
        std::string message;  // empty: none
    } cases[] = {
        {"app.elf", std::string("\x7f" "ELF\x01\x01\x01:0000", 12), ""},
        {"bad.hex", ":0400100001A2B3C4D3\n:00000001FF\n", "bad checksum at line 1"},
        {"open.hex", ":020000000102FB\n", "no end-of-file record at line 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        target.downloadedFiles.clear();
        output.lines.clear();
        std::string path = dir.Write(c.name, c.text);
        EXPECT_EQ(Run(path, 0, 0), 1u);
        EXPECT_EQ(target.downloadedFiles, std::vector<std::string>{path});
        EXPECT_TRUE(Written().empty());
        if (c.message.empty()) {
            EXPECT_TRUE(output.lines.empty());
        } else {
            ASSERT_EQ(output.lines.size(), 1u);
            EXPECT_EQ(output.lines[0], "Intel HEX file " + path + ": " + c.message + ".\r\n");
        }
    }
}

TEST_F(DownloadJobTest, OnlyAnEndRecordWritesNothingAndTheTargetJudges) {
    std::string path = dir.Write("empty.hex", ":00000001FF\n");
    // With no data the target is still asked once, with an empty list or an empty block at address
    // 0, and its answer becomes the job's result.
    for (int answer : {1, 0}) {
        target.downloadResult = answer;
        target.blockLists.clear();
        target.blockWrites.clear();
        EXPECT_EQ(Run(path, 0, 0), static_cast<uint32_t>(answer));
        if constexpr (kEdition == 2) {
            EXPECT_EQ(target.blockLists, std::vector<std::vector<Block>>{{}});
        } else {
            EXPECT_EQ(target.blockWrites, (std::vector<Block>{{0, {}}}));
        }
        EXPECT_TRUE(target.downloadedFiles.empty());
    }
}

TEST_F(DownloadJobTest, WithoutTargetNothingRuns) {
    g_pDbgTarget = nullptr;
    EXPECT_EQ(Run(dir.Write("app.bin", "abc"), 0, 1), 0u);
    EXPECT_TRUE(output.lines.empty());
}

TEST(HexImageRuns, OverlapsAndWideGapsStartRuns) {
    auto block = [](uint32_t start, size_t size) { return HEXBLOCK{start, std::vector<uint8_t>(size, 0)}; };
    std::vector<HEXBLOCK> blocks = {
        block(0x0, 0x10),
        block(0x10, 0x10),                   // adjoins
        block(0x20 + kHexImageMaxGap, 4),    // the widest gap a run fills
        block(0x1C, 4),                      // (sorted below) overlaps the block before it
        block(0x24 + 2 * kHexImageMaxGap + 1, 1),  // one byte further than the widest gap
    };
    // With G for kHexImageMaxGap, the sorted starts are 0x0, 0x10, 0x1C, 0x20+G and 0x24+2G+1. The
    // second block ends at 0x20, so 0x1C overlaps it and starts a run. That block also ends at
    // 0x20 and the next begins G later, so both share a run ending at 0x24+G. The last block is
    // G+1 further on and stands alone.
    std::stable_sort(blocks.begin(), blocks.end(), CompareHexBlocks);
    std::vector<HexImageRun> runs = SplitHexImageRuns(blocks);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].address, 0x0u);
    EXPECT_EQ(runs[0].count, 2u);
    EXPECT_EQ(runs[1].address, 0x1Cu);
    EXPECT_EQ(runs[1].first, 2u);
    EXPECT_EQ(runs[1].count, 2u);
    EXPECT_EQ(runs[2].first, 4u);
    EXPECT_TRUE(SplitHexImageRuns({}).empty());
}

}  // namespace
