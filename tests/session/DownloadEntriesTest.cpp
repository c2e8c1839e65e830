/*
 * Calls the driver's download entries with a fake target and checks what reaches it, what is
 * printed and how often progress is opened. The entries find their target, busy flag and host
 * services in globals, which the fixture sets before each test. Edition 1 shows progress through
 * the host's service, recorded in g_progress, and edition 2 through the presenter; two helpers
 * hide this, so most tests serve both. The last tests are compiled for one edition each.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "platform/ScriptedPresenter.h"
#include "resources/DownCodeDialog.h"
#include "session/DriverEntries.h"
#include "session/HostProgress.h"
#include "session/Session.h"
#include "support/FakeTarget.h"
#include "support/OutputCapture.h"
#include "support/TempDir.h"

namespace {

using Block = FakeTarget::Block;
using Kind = ScriptedPresenter::Kind;

struct ProgressCall {
    uint32_t state;
    uint32_t position;
    // Held as a copy, so it can be compared after the host record is gone.
    std::string text;
};
std::vector<ProgressCall> g_progress;

// A plain function without a context, so it records into a global. The fixed fields are checked on
// every progress call; with a range of 100 the position reads as a percentage.
int RecordService(uint32_t code, void* argument) {
    if (code == kServiceProgress) {
        const auto* r = static_cast<const PROGRESSRECORD*>(argument);
        EXPECT_EQ(r->zero, 0u);
        EXPECT_EQ(r->range, 100u);
        g_progress.push_back({r->state, r->position, r->text != nullptr ? r->text : ""});
    }
    return 0;
}

class DownloadEntries : public testing::Test {
protected:
    // The members declared further down are already built when this body runs. The project folder
    // is passed as a pointer into the fixture's string, so a test must not change that string.
    DownloadEntries() {
        g_pDbgTarget = &target;
        g_bBusy = 0;
        g_progress.clear();
        g_HostInfo.service = RecordService;
        g_HostInfo.projectFolder = project.data();
    }
    ~DownloadEntries() override {
        // The target ends with the fixture, so the global must not keep pointing at it.
        g_pDbgTarget = nullptr;
        g_bBusy = 0;
    }
    std::vector<Block> Written() const {
        // Edition 2 hands over blocks in lists, which are joined here in order; edition 1 writes
        // them one by one. Tests can then compare one flat sequence.
        if constexpr (kEdition == 2) {
            std::vector<Block> all;
            for (const auto& list : target.blockLists) all.insert(all.end(), list.begin(), list.end());
            return all;
        } else {
            return target.blockWrites;
        }
    }
    // How often the progress window (edition 2) or the host's display (edition 1) was opened.
    size_t ProgressOpened() const {
        if constexpr (kEdition == 2) return presenter->Shows(Kind::ProgressText).size();
        size_t n = 0;
        // The comparison adds 1 for each opening record and 0 for the others.
        for (const auto& p : g_progress) n += p.state == kProgressOpen;
        return n;
    }

    FakeTarget target;
    OutputCapture output;
    TempDir dir;
    std::string project = dir.Path();
    std::shared_ptr<ScriptedPresenter> presenter = std::make_shared<ScriptedPresenter>();
    ScopedPresenter scoped{presenter};
    // Covers the test that changes the working directory. It is declared after dir and so is
    // destroyed before the folder is.
    CurrentDirectoryGuard cwd;
};

TEST_F(DownloadEntries, NothingWithoutPathTargetOrFile) {
    std::string bin = dir.Write("a.bin", "x");
    EXPECT_EQ(DrvDownloadBinaryFile(nullptr, 0), 0);
    EXPECT_EQ(DrvDownloadApplication(nullptr), 0);
    EXPECT_EQ(DrvDownloadApplication(dir.File("none.hex").c_str()), 0);
    EXPECT_EQ(DrvDownloadBinaryFile(dir.Path().c_str(), 0), 0);  // a folder is no file
    EXPECT_EQ(DrvDownloadBinaryFile(std::string(300, 'a').c_str(), 0), 0);  // no full path fits
    g_pDbgTarget = nullptr;
    EXPECT_EQ(DrvDownloadBinaryFile(bin.c_str(), 0), 0);
    // All the refusals above come before any work: nothing is printed and no progress is opened.
    EXPECT_TRUE(output.lines.empty());
    EXPECT_EQ(ProgressOpened(), 0u);
}

TEST_F(DownloadEntries, RelativePathIsMadeFullAndReportedAsGiven) {
    dir.Write("app.bin", "\x11\x22");
    // The first record sets the upper half of the address to 0x0800. The second puts two bytes, 33
    // and 44, at offset 0x0010, so they land at 0x08000010. The last one ends the file.
    dir.Write("app.hex", ":020000040800F2\n:02001000334477\n:00000001FF\n");
    std::filesystem::current_path(dir.Path());
    EXPECT_EQ(DrvDownloadBinaryFile("app.bin", 0x08000000), 1);
    // The path is written with a backslash and must still be found, while the message repeats it
    // as given.
    EXPECT_EQ(DrvDownloadApplication(".\\app.hex"), 1);
    EXPECT_EQ(Written(), (std::vector<Block>{{0x08000000, {0x11, 0x22}}, {0x08000010, {0x33, 0x44}}}));
    EXPECT_EQ(output.lines, (std::vector<std::string>{"DownLoad Binary File app.bin OK...\r\n",
                                                      "DownLoad Application .\\app.hex OK...\r\n"}));
    EXPECT_EQ(ProgressOpened(), 2u);
}

TEST_F(DownloadEntries, FailedDownloadIsReportedAsFailure) {
    target.downloadResult = 0;
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7f escape.
    std::string elf = dir.Write("app.elf", "\x7f" "ELF");
    std::string bin = dir.Write("app.bin", "\x11\x22");
    EXPECT_EQ(DrvDownloadApplication(elf.c_str()), 0);
    EXPECT_EQ(DrvDownloadBinaryFile(bin.c_str(), 0x100), 0);
    // Only the ELF file goes to the target as a whole; the binary file is sent as blocks and so is
    // not listed here.
    EXPECT_EQ(target.downloadedFiles, std::vector<std::string>{elf});
    EXPECT_TRUE(output.lines.empty());
}

TEST_F(DownloadEntries, BusyCallerKeepsItsOwnProgress) {
    // A caller that is already busy shows its own progress. The download still works, but opens
    // none and leaves the flag at 1 for the caller to clear.
    g_bBusy = 1;
    EXPECT_EQ(DrvDownloadBinaryFile(dir.Write("a.bin", "x").c_str(), 0), 1);
    EXPECT_EQ(ProgressOpened(), 0u);
    EXPECT_TRUE(g_progress.empty());
    EXPECT_EQ(g_bBusy, 1u);
}

#if TAVRIK_EDITION == 1
TEST_F(DownloadEntries, WorkerShowsHostProgressWithTheJobsText) {
    EXPECT_EQ(DrvDownloadBinaryFile(dir.Write("a.bin", "x").c_str(), 0), 1);
    // Stops the test here if the opening, the first update or the close is missing, since the
    // lines below index into the list.
    ASSERT_GE(g_progress.size(), 3u);
    EXPECT_EQ(g_progress.front().state, kProgressOpen);
    EXPECT_EQ(g_progress.front().position, 0u);
    EXPECT_EQ(g_progress[1].state, kProgressUpdate);
    EXPECT_EQ(g_progress[1].position, 10u);
    EXPECT_EQ(g_progress.back().state, kProgressClose);
    // Every record carries the job's text, the closing one included.
    for (const auto& p : g_progress) EXPECT_EQ(p.text, "DownLoad Binary File...");
    g_progress.clear();
    EXPECT_EQ(DrvDownloadApplication(dir.Write("a.elf", "x").c_str()), 1);
    for (const auto& p : g_progress) EXPECT_EQ(p.text, "DownLoad Application...");
}

TEST_F(DownloadEntries, NoDialogInEditionOne) {
    DrvDownloadCode();
    EXPECT_TRUE(presenter->Log().empty());
}
#else
TEST_F(DownloadEntries, DialogDownloadsUnderOneProgressWindow) {
    std::string bin = dir.Write("app.bin", "\x01\x02\x03");
    // No type is picked, so it stays at binary and the typed address is used.
    presenter->QueueDialogAnswer({IDOK, {{IDC_DOWNCODE_STARTADDR, "0x20000000"}, {IDC_DOWNCODE_FILENAME, bin}}, {}});
    DrvDownloadCode();
    EXPECT_EQ(Written(), (std::vector<Block>{{0x20000000, {1, 2, 3}}}));
    EXPECT_EQ(output.lines, std::vector<std::string>{"DownLoad Binary File " + bin + " OK...\r\n"});
    // The whole job, from the dialog's OK to the end, opens one window and leaves the busy flag at
    // 0 again.
    EXPECT_EQ(ProgressOpened(), 1u);
    EXPECT_EQ(g_bBusy, 0u);
    EXPECT_EQ(TempDir::Read(dir.File("DbgDownCode.ini")),
              "[DownCode]\nFileType=0\nFileName=" + bin + "\nStartAddress=0x20000000\n");

    // The next time the dialog offers the same; an ELF file goes to the target whole.
    std::string elf = dir.Write("app.elf", "\x7f" "ELF");
    presenter->ClearLog();
    presenter->QueueDialogAnswer({IDOK, {{IDC_DOWNCODE_FILENAME, elf}}, {{IDC_DOWNCODE_FILETYPE, 2}}});
    DrvDownloadCode();
    // The log holds the dialog as it was first shown, before the answer changed the file and the
    // type.
    EXPECT_EQ(presenter->Shows(Kind::Dialog)[0].text,
              "File Type:\nBinary File\nStart Addr:\n0x20000000\nSelect File:\n" + bin + "\n");
    EXPECT_EQ(target.downloadedFiles, std::vector<std::string>{elf});
}

TEST_F(DownloadEntries, CancelledDialogDownloadsNothing) {
    DrvDownloadCode();
    // No answer was queued, so the dialog ends as cancelled: nothing is sent, no progress opens
    // and no settings are saved.
    EXPECT_TRUE(Written().empty());
    EXPECT_TRUE(target.downloadedFiles.empty());
    EXPECT_EQ(ProgressOpened(), 0u);
    EXPECT_FALSE(FileExists(dir.File("DbgDownCode.ini").c_str()));
}
#endif

}  // namespace
