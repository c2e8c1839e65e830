/*
 * Runs the driver's start-up and shut-down, DrvEnterDebug() and DrvExitDebug(), against fake
 * targets, managers and dialogs, and checks results, printed text and step order in both editions.
 * EnterDebug builds a host record, hands it over with GetInterface() and installs factories that
 * create the fakes; tests then vary options and canned answers before entering. StartupOrder adds
 * fakes that write to one log, g_steps, which is compared with the expected sequence. Recorded
 * text and canned answers are globals because the host callbacks are plain functions.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ScriptedPresenter.h"
#include "session/CDbgErrDlg.h"
#include "session/CQuorbelApp.h"
#include "session/CTextProgressCtrl.h"
#include "session/DriverEntries.h"
#include "session/Exports.h"
#include "session/HostInterface.h"
#include "session/HostProgress.h"
#include "session/Session.h"
#include "session/SessionSteps.h"
#include "support/FakeManager.h"
#include "support/FakeTarget.h"

namespace fs = std::filesystem;

namespace {
// Guards appends to g_output, since start-up uses a worker beside the host thread and either may
// print.
std::mutex g_textMutex;
std::vector<std::string> g_output;
// The host's answer to the init script. In edition 2 a nonzero answer lets an entry succeed
// although Initialize() failed.
int g_scriptResult = 0;
std::string g_scriptText;
int g_clearCalls = 0;
std::string g_notifiedDebugFile;

intptr_t RecordText(HOSTWINDOW*, uint32_t, uintptr_t wParam, intptr_t lParam) {
    std::lock_guard<std::mutex> lock(g_textMutex);
    if (wParam == kOutputWindow) g_output.emplace_back(reinterpret_cast<const char*>(lParam));
    return 0;
}

// Plays the host's service function. The script text is copied into a string, so tests can compare
// it after the caller's buffer is gone.
int Service(uint32_t code, void* argument) {
    if (code == kServiceInitScript) {
        g_scriptText = static_cast<const char*>(argument);
        return g_scriptResult;
    }
    return 0;
}

// The comma expression counts the call and then yields 77, a value tests recognise when edition 2
// returns it from DrvExitDebug().
int ClearCallStack() { return ++g_clearCalls, 77; }
void DebugFileChanged(const char* path) { g_notifiedDebugFile = path; }

class ConfigurableTarget : public FakeTarget {
public:
    int initResult = 1;
    int Initialize(DBGHOSTINFO*) override { return initResult; }
};

struct EnterDebug : ::testing::Test {
    fs::path dir;
    HOSTWINDOW window{RecordText, nullptr};
    DBGSTATUS status{};
    std::unique_ptr<DBGPROJOPTIONS> options = std::make_unique<DBGPROJOPTIONS>();
    std::unique_ptr<DBGTARGETOPTIONS> target = std::make_unique<DBGTARGETOPTIONS>();
    DBGHOSTINFO info{};
    // The host record points into these two strings, so they must not be changed or destroyed
    // while a session uses it.
    std::string projectFolder, installFolder;
    std::shared_ptr<ScriptedPresenter> presenter = std::make_shared<ScriptedPresenter>();
    std::unique_ptr<ScopedPresenter> scoped;
    // The target factory reads this and makeTarget when it is called, so a test can change them
    // between two entries without installing a new factory.
    int initResult = 1;
    bool makeTarget = true;
    FakeManager* manager = nullptr;

    void SetUp() override {
        // Process id and test name make the folder unique, so tests running in parallel processes
        // don't touch each other's files.
        dir = fs::temp_directory_path() /
              ("tavrik-enter-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        projectFolder = dir.string() + "/";
        installFolder = dir.string() + "/";
        memset(options.get(), 0, sizeof *options);
        memset(target.get(), 0, sizeof *target);
        target->debugFileChanged = DebugFileChanged;
        options->targetOptions = target.get();
        options->simulator = 1;
        info.window = &window;
        info.message = 0x400;
        info.status = &status;
        info.projOptions = options.get();
        info.projectFolder = projectFolder.data();
        info.installFolder = installFolder.data();
        info.service = Service;
        // GetInterface() copies the record into g_HostInfo, so every field has to be set before
        // this call. Later changes to info have no effect until it is handed over again. The
        // option structs are reached through pointers, so tests can still edit those directly.
        GetInterface(&info);
        g_DrvFuncs.word[Drv::HostClearCallStack] = reinterpret_cast<DRVWORD>(&ClearCallStack);
        g_output.clear();
        g_scriptResult = 0;
        g_scriptText.clear();
        g_clearCalls = 0;
        scoped = std::make_unique<ScopedPresenter>(presenter);
        // The session owns what the factory returns and deletes it on leaving. A null return
        // stands for a backend that could not be created.
        FactoryOverrides().target = [this](uint32_t, uint32_t) -> CDbgTarget* {
            if (!makeTarget) return nullptr;
            auto* t = new ConfigurableTarget;
            t->initResult = initResult;
            return t;
        };
        // The fixture keeps a plain pointer for looking at the calls; it is valid only until the
        // session ends and deletes the manager.
        FactoryOverrides().manager = [this](const char*) -> CDbgInfoManager* {
            manager = new FakeManager;
            manager->symbols["main"] = 0x101;
            return manager;
        };
    }
    void TearDown() override {
        // Comes first, while the presenter and the host's function are still in place for a
        // session the test left open. After that the globals are cleared, so nothing of this
        // fixture is reachable from the next test.
        DrvExitDebug();
        FactoryOverrides() = {};
        g_DrvFuncs.word[Drv::HostClearCallStack] = nullptr;
        scoped.reset();
        std::error_code ec;
        // The error code overload keeps a failed clean-up from throwing out of TearDown().
        fs::remove_all(dir, ec);
    }

    std::string Write(const std::string& name, const std::string& bytes) {
        std::string path = (dir / name).string();
        // The temporary stream closes at the end of the statement, so the file is complete on disk
        // before its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    void SetDebugFile(const std::string& path) { snprintf(options->debugFile, sizeof options->debugFile, "%s", path.c_str()); }
    void SetDriver(const std::string& path) { snprintf(options->driverPath, sizeof options->driverPath, "%s", path.c_str()); }
    // The ELF magic, three more identification bytes and 64 zero bytes: 71 bytes, enough to be
    // accepted as an ELF file though it holds no program.
    std::string Elf() { return Write("app.elf", std::string("\x7f" "ELF\x01\x01\x01", 7) + std::string(64, '\0')); }
    std::string Output() {
        std::string all;
        for (auto& s : g_output) all += s;
        return all;
    }
    size_t Dialogs() { return presenter->Shows(ScriptedPresenter::Kind::Dialog).size(); }
};
}  // namespace

TEST_F(EnterDebug, CheckDebugFilesTable) {
    const std::string driverMessages =
        "Can't Find Debugger driver!!!\nPlease Add Debugger driver at \"Project Target Options\" ==> \"Debug\"\n";
    enum File { Missing, Short, NotElf, IsElf };
    // The dialog columns are bit masks: 1 for a missing symbol file, 2 for a missing driver, 4 for
    // a file that is not ELF, and 0 for no dialog. Edition 1 adds bits up, so a missing driver and
    // a missing file give 3. Edition 2 reports a missing driver as printed text and shows no
    // dialog for it.
    struct Case { bool simulator; bool driver; File file; int result; int e2Dialog; int e1Dialog; bool messages; };
    const Case cases[] = {
        {true, false, Missing, 0, 1, 1, false},  {true, false, Short, 0, 4, 0, false},
        {true, false, NotElf, 0, 4, 0, false},   {true, false, IsElf, 1, 0, 0, false},
        {false, true, IsElf, 1, 0, 0, false},    {false, true, NotElf, 0, 4, 0, false},
        {false, false, IsElf, 0, 0, 2, true},    {false, false, Missing, 0, 0, 3, true},
    };
    for (const auto& c : cases) {
        g_output.clear();
        // Forgets the dialogs of earlier cases, so the count and the entry at index 0 below belong
        // to this one.
        presenter->ClearLog();
        options->simulator = c.simulator;
        // The name without a driver has to differ, because driver.dll stays in the folder once a
        // case has written it.
        SetDriver(c.driver ? Write("driver.dll", "x") : (dir / "nodriver.dll").string());
        std::string path = (dir / "missing.elf").string();
        if (c.file == Short) path = Write("short.elf", "\x7f" "E");
        if (c.file == NotElf) path = Write("text.elf", "hello world");
        if (c.file == IsElf) path = Elf();
        SetDebugFile(path);
        int mask = kEdition == 2 ? c.e2Dialog : c.e1Dialog;
        int expected = c.result;
        if (kEdition == 1 && !c.simulator && !c.driver) expected = 0;
        // Edition 1 doesn't look inside the file, so one that is too short or plain text passes
        // where edition 2 shows mask 4.
        if (kEdition == 1 && mask == 0 && (c.file == Short || c.file == NotElf)) expected = 1;
        // Queued for every case, with or without a dialog. Answers left over do no harm, as they
        // are all the same.
        presenter->QueueDialogAnswer({IDCANCEL, {}, {}});  // Quit, if a dialog comes
        SCOPED_TRACE(testing::Message() << "sim=" << c.simulator << " driver=" << c.driver << " file=" << c.file);
        EXPECT_EQ(CheckDebugFiles(), expected);
        EXPECT_EQ(Dialogs(), mask ? 1u : 0u);
        if (mask) {
            auto shown = presenter->Shows(ScriptedPresenter::Kind::Dialog)[0];
            EXPECT_EQ(shown.caption, "Debugger fatal error");
            EXPECT_NE(shown.text.find(CDbgErrDlg(static_cast<uint8_t>(mask), options.get()).ErrorText()), std::string::npos)
                << shown.text;
        }
        EXPECT_EQ(Output(), (kEdition == 2 && c.messages) ? driverMessages : "");
    }
}

TEST_F(EnterDebug, ErrorTextNumbersItems) {
    // 5 is 1 + 4, symbol file and ELF format. Items are numbered as they are listed, not by bit,
    // so bit 4 becomes item (2). Edition 1 has no text for that bit and lists one item.
    CDbgErrDlg dialog(5, options.get());
    if constexpr (kEdition == 2)
        EXPECT_EQ(dialog.ErrorText(),
                  "(1) Debug symbol file not found!\n\r(2) Debug File is not a appliction file(ELF File)\r\n");
    else
        EXPECT_EQ(dialog.ErrorText(), "(1) Debug symbol file not found!\n\r");
    EXPECT_EQ(CDbgErrDlg(2, options.get()).ErrorText(),
              kEdition == 2 ? "(1) Debug driver not found!\r\n" : "(1) Debug driver not found!\n\r");
}

TEST_F(EnterDebug, RetryAfterLocateSucceeds) {
    SetDebugFile((dir / "missing.elf").string());
    std::string elf = Elf();
    // The answer sends the dialog to the file chooser, which returns the ELF file. The check then
    // starts over with the new path and passes, after the path was stored in the options and
    // reported to the host.
    presenter->QueueDialogAnswer({CDbgErrDlg::kLocateDebugFile, {}, {}});
    presenter->QueueChosenFile(elf);
    EXPECT_EQ(CheckDebugFiles(), 1);
    EXPECT_STREQ(options->debugFile, elf.c_str());
    EXPECT_EQ(g_notifiedDebugFile, elf);
}

TEST_F(EnterDebug, LocatedPathTooLongIsRefused) {
    SetDebugFile((dir / "missing.elf").string());
    // The queued answers are used in this order: locate, the 400-character path, OK on the message
    // box that refuses it, then Quit when the error dialog returns. The stored path must survive
    // the refusal unchanged.
    presenter->QueueDialogAnswer({CDbgErrDlg::kLocateDebugFile, {}, {}});
    presenter->QueueChosenFile(std::string(400, 'a'));
    presenter->QueueMessageBoxAnswer(IDOK);
    presenter->QueueDialogAnswer({IDCANCEL, {}, {}});
    EXPECT_EQ(CheckDebugFiles(), 0);
    EXPECT_EQ(std::string(options->debugFile), (dir / "missing.elf").string());
}

TEST_F(EnterDebug, OutcomeTable) {
    SetDebugFile(Elf());
    std::string script = Write("init.ini", "int main() { return 1; }");
    struct Case { bool target; int init; int scriptResult; bool withScript; bool cancel; int result; const char* message; };
    // Edition 2's outcomes. A script answer of 1 makes up for a failed Initialize() in the fifth
    // row, but not for a missing target in the second. Cancelling overrides a good Initialize(),
    // and its message is expected twice in the output.
    const Case cases[] = {
        {false, 0, 0, false, false, 0, "Debugger Initialization Fail...\n"},
        {false, 0, 1, true, false, 0, "Debugger Initialization Fail...\n"},
        {true, 0, 0, false, false, 0, "Debugger Initialization Fail...\n"},
        {true, 1, 0, false, false, 1, ""},
        {true, 0, 1, true, false, 1, ""},
        {true, 0, 0, true, false, 0, "Debugger Initialization Fail...\n"},
        {true, 1, 0, false, true, 0, "\r\nEnter debug was canceled by user!\r\n\r\nEnter debug was canceled by user!\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "target=" << c.target << " init=" << c.init << " script=" << c.scriptResult
                                        << " cancel=" << c.cancel);
        g_output.clear();
        makeTarget = c.target;
        initResult = c.init;
        g_scriptResult = c.scriptResult;
        snprintf(target->initScript, sizeof target->initScript, "%s", c.withScript ? script.c_str() : "");
        if (c.cancel) presenter->PressProgressCancel();
        int expected = c.result;
        std::string message = c.message;
        if constexpr (kEdition == 1) {
            if (c.cancel) continue;
            expected = (c.target && c.init) ? 1 : 0;  // the script's answer is ignored
            message.clear();
        }
        EXPECT_EQ(DrvEnterDebug(), expected);
        EXPECT_EQ(Output(), message);
        // A failed entry leaves the busy flag at 1, and inDebug is set whatever the outcome, so a
        // caller can't tell success from inDebug.
        EXPECT_EQ(g_bBusy, expected ? 0u : 1u);
        EXPECT_EQ(status.inDebug, 1u);
        if (c.withScript) {
            // The script reaches the host even in the row without a target.
            EXPECT_EQ(g_scriptText, "int main() { return 1; }");
        }
        // Each case has to be left before the next one enters; otherwise that entry would first
        // have to end the old session.
        EXPECT_EQ(DrvExitDebug(), kEdition == 2 ? 77 : 0);
        EXPECT_EQ(g_pDbgTarget, nullptr);
        // Without this a later case could pass on the text of an earlier one.
        g_scriptText.clear();
    }
}

TEST_F(EnterDebug, OversizedInitScriptIsRefusedNotCut) {
    SetDebugFile(Elf());
    // 16 MiB plus one byte, 16,777,217 in all, the smallest size above 16 MiB.
    std::string big = Write("big.ini", std::string((16u << 20) + 1, 'x'));
    snprintf(target->initScript, sizeof target->initScript, "%s", big.c_str());
    initResult = 0;
    g_scriptResult = 1;  // a script that ran would make the entry succeed
    EXPECT_EQ(DrvEnterDebug(), 0);
    EXPECT_TRUE(g_scriptText.empty());
    EXPECT_NE(Output().find("Init script " + big + " is larger than"), std::string::npos) << Output();
}

TEST_F(EnterDebug, RunToMainArmsTheAddressWithoutTheThumbBit) {
    SetDebugFile(Elf());
    // The address of "main" comes from the debug information manager, so without this option there
    // would be nothing to look it up in.
    options->loadDebugInfoSim = 1;
    options->runToMainSim = 1;
    ASSERT_EQ(DrvEnterDebug(), 1);
    // The fake manager gives 0x101 for "main". Bit 0 marks Thumb code and is not part of the
    // address, so 0x100 is stored.
    EXPECT_EQ(status.runToMainAddress, 0x100u);
    EXPECT_EQ(status.runToMain, 1u);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->calls.front(), kEdition == 2 ? "LoadFile " + std::string(options->debugFile) : "PublishLines");
    DrvExitDebug();

    // Without "main", nothing stays armed from the last program.
    FactoryOverrides().manager = [](const char*) -> CDbgInfoManager* { return new FakeManager; };
    ASSERT_EQ(DrvEnterDebug(), 1);
    EXPECT_EQ(status.runToMainAddress, 0u);
    EXPECT_EQ(status.runToMain, 0u);
}

TEST_F(EnterDebug, LeavingWithoutASessionStillCallsTheHost) {
    status.simulatorRunning = 1;
    // No session was entered, yet the host's function runs once in both editions. Edition 2 passes
    // its 77 on, while edition 1 calls it and returns 0.
    EXPECT_EQ(DrvExitDebug(), kEdition == 2 ? 77 : 0);
    EXPECT_EQ(g_clearCalls, 1);
    if constexpr (kEdition == 2) {
        EXPECT_EQ(status.simulatorRunning, 0u);
    }
}

TEST_F(EnterDebug, TwoSessionsInARow) {
    SetDebugFile(Elf());
    options->loadDebugInfoSim = 1;
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(DrvEnterDebug(), 1);
        EXPECT_NE(g_pDbgTarget, nullptr);
        EXPECT_NE(g_pDbgInfo, nullptr);
        DrvExitDebug();
        // Both pointers must be null again after leaving, or the second round could pass on
        // objects of the first.
        EXPECT_EQ(g_pDbgTarget, nullptr);
        EXPECT_EQ(g_pDbgInfo, nullptr);
    }
}

TEST_F(EnterDebug, ProgressHelpersOutsideTheWindowDoNothing) {
    ReportProgressText("x");
    ReportProgressPercent(150);
    // A total of 0 must not lead to a division, and without a progress window there is nothing to
    // show.
    ReportProgressRatio(5, 0);
    EXPECT_FALSE(IsCancelRequested());
    if constexpr (kEdition == 2) {
        TheApp().ShowProgress(1);
        ReportProgressText("Init Debug Device...");
        // Values above 100 are cut to 100. The ratio below becomes 1*100/4 = 25 percent, so
        // exactly two percentages are recorded.
        ReportProgressPercent(150);
        ReportProgressRatio(1, 4);
        TheApp().ShowProgress(0);
        auto texts = presenter->Shows(ScriptedPresenter::Kind::ProgressText);
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts.back().text, "Init Debug Device...");
        auto percents = presenter->Shows(ScriptedPresenter::Kind::ProgressPercent);
        ASSERT_EQ(percents.size(), 2u);
        EXPECT_EQ(percents[0].value, 100);
        EXPECT_EQ(percents[1].value, 25);
    }
}

TEST(TextProgressCtrl, RedrawsOnlyWhenTheBarWidthChanges) {
    CTextProgressCtrl bar;
    EXPECT_EQ(bar.SetPos(10), -1);  // no window yet
    bar.Attach(50);
    bar.SetRange(0, 100);
    // With 50 pixels for a range of 100, position 10 fills 5 pixels, 11 still 5 and 12 fills 6.
    // The second call therefore draws nothing and the third draws once more. The call made before
    // Attach() is not counted.
    bar.SetPos(10);
    bar.SetPos(11);  // 5.5 pixels: still 5
    EXPECT_EQ(bar.Redraws(), 1);
    bar.SetPos(12);
    EXPECT_EQ(bar.Redraws(), 2);
    EXPECT_EQ(bar.PaintedText(), "12%");
}

TEST_F(EnterDebug, ConfigXdiLoadsAndFreesTheDriver) {
    // The path sits at the start of the record, so a zeroed record means an empty path.
    char record[1024] = {};
    EXPECT_EQ(ConfigXDI(2, 0, reinterpret_cast<XDICONFIGINFO*>(record)), 0);  // empty path
    snprintf(record, sizeof record, "%s", (dir / "nosuch.dll").c_str());
    EXPECT_EQ(ConfigXDI(2, 0, reinterpret_cast<XDICONFIGINFO*>(record)), 0);
    snprintf(record, sizeof record, "%s/lib/VyxBFL.dll", TAVRIK_BINARY_DIR);
    // The library exists only if the build made it, so this part is skipped without failing when
    // it is absent.
    if (fs::exists(record)) {
        EXPECT_NE(ConfigXDI(0, 0, reinterpret_cast<XDICONFIGINFO*>(record)), 0);
    }
}

namespace {
// One log of everything the start-up touches, in the order it happens.
std::vector<std::string> g_steps;

// Edition 1's progress display, as {state, position} with the record's other words checked.
std::vector<std::pair<uint32_t, uint32_t>> g_progressShown;
// Goes false at the first bad record and stays false, so one check at the end covers the whole
// display.
bool g_progressRecordOk = true;

// Logs each request by its code. Progress is kept apart because the number of updates depends on
// how long the wait lasts, which would make g_steps differ from run to run.
int StepService(uint32_t code, void* argument) {
    if (code == kServiceProgress) {  // not a step: the host thread shows it while it waits
        const auto* p = static_cast<const PROGRESSRECORD*>(argument);
        g_progressShown.emplace_back(p->state, p->position);
        g_progressRecordOk = g_progressRecordOk && p->zero == 0 && p->range == 100 &&
                             std::string(p->text ? p->text : "") == "Entering Debug...";
        return 0;
    }
    g_steps.push_back("service " + std::to_string(code));
    if (code == kServiceInitScript) {
        g_scriptText = static_cast<const char*>(argument);
        return g_scriptResult;
    }
    return 0;
}
// Records whether a callback was passed instead of its address, which would differ between builds.
void StepSfrService(void* callback, uint32_t flags) {
    g_steps.push_back(std::string("sfr ") + (callback ? "callback " : "none ") + std::to_string(flags));
}
int StepClearCallStack() { return g_steps.push_back("clear call stack"), 9; }

// Logs its calls and its own destruction, so the order of shut-down can be checked as well as that
// of start-up.
class StepTarget : public FakeTarget {
public:
    int initResult = 1;
    // Holds Initialize() back, so the host thread has to wait long enough to show progress.
    int initMilliseconds = 0;
    ~StepTarget() override { g_steps.push_back("delete target"); }
    int Initialize(DBGHOSTINFO* info) override {
        // The driver must pass its own copy of the host record, not the one the test built; the
        // other text would make the step comparison fail.
        g_steps.push_back(info == &g_HostInfo ? "Initialize" : "Initialize with a foreign record");
        std::this_thread::sleep_for(std::chrono::milliseconds(initMilliseconds));
        return initResult;
    }
    void Stop() override { g_steps.push_back("Stop"); }
    void LoadBreakpoints(HOSTBREAKPOINT* head) override {
        // The address is logged in decimal, so the fixture's breakpoint at 0x200 appears as 512.
        g_steps.push_back(head ? "LoadBreakpoints " + std::to_string(head->address) : "LoadBreakpoints none");
    }
};

class StepManager : public FakeManager {
public:
    ~StepManager() override { g_steps.push_back("delete manager"); }
    void LoadFile(const char*) override { g_steps.push_back("LoadFile"); }
    void PublishLines() override { g_steps.push_back("PublishLines"); }
    // Logs the lookup, then lets the base class answer from its symbols, so run-to-main still gets
    // an address.
    uint32_t GetSymbolAddress(const char* name) override {
        g_steps.push_back(std::string("GetSymbolAddress ") + name);
        return FakeManager::GetSymbolAddress(name);
    }
#if TAVRIK_EDITION == 2
    void SetSourcePath(const char*) override { g_steps.push_back("SetSourcePath"); }
#endif
};

struct StartupOrder : EnterDebug {
    int initMilliseconds = 0;
    HOSTBREAKPOINT breakpoint{};
    // The host record takes the address of a head pointer, not the head itself, so that pointer
    // has to live as long as the fixture.
    HOSTBREAKPOINT* head = &breakpoint;
    // The base class has already handed over a record with its own service function. The changed
    // one therefore goes through GetInterface() again, and the host's functions are put in the
    // table after that. The log is cleared last, so a test starts with no steps.
    void SetUp() override {
        EnterDebug::SetUp();
        breakpoint.address = 0x200;
        breakpoint.flags = kBreakActive;
        info.service = StepService;
        info.breakpoints = &head;
        GetInterface(&info);
        g_DrvFuncs.word[Drv::HostSfrService] = reinterpret_cast<DRVWORD>(&StepSfrService);
        g_DrvFuncs.word[Drv::HostClearCallStack] = reinterpret_cast<DRVWORD>(&StepClearCallStack);
        FactoryOverrides().target = [this](uint32_t, uint32_t) -> CDbgTarget* {
            auto* t = new StepTarget;
            t->initResult = initResult;
            t->initMilliseconds = initMilliseconds;
            return t;
        };
        FactoryOverrides().manager = [](const char*) -> CDbgInfoManager* {
            auto* m = new StepManager;
            m->symbols["main"] = 0x101;
            return m;
        };
        g_steps.clear();
    }
    void TearDown() override {
        // The base class clears just its own table word, so this one is cleared here.
        g_DrvFuncs.word[Drv::HostSfrService] = nullptr;
        EnterDebug::TearDown();
    }
};
}  // namespace

TEST_F(StartupOrder, StepsRunInTheirOrderAndLeavingUndoesThem) {
    const std::string script = Write("init.ini", "int main() { return 0; }");
    SetDebugFile(Elf());
    // The hardware cases need a driver file that exists, or the file check would stop them before
    // any step.
    SetDriver(Write("driver.dll", "x"));
    // Both the simulator and the hardware options are set, so the same settings hold for whichever
    // way a case runs.
    options->loadDebugInfoSim = options->loadDebugInfoHw = 1;
    options->runToMainSim = options->runToMainHw = 1;
    snprintf(target->initScript, sizeof target->initScript, "%s", script.c_str());
    using Steps = std::vector<std::string>;
    struct Case {
        const char* name;
        bool simulator;
        const char* kind;
        uint32_t compiler;
        int init;
        int scriptResult;
        intptr_t e2Result, e1Result;
        Steps e2, e1;
    };
    // In a step such as "service 10" the number is the request code. Edition 2 adds "service 10"
    // and "LoadFile", which edition 1 doesn't have. In the RDI case, edition 2 goes on to the
    // breakpoints because the script answered 1, but skips the symbol lookup because no debug
    // information was read.
    const Case cases[] = {
        {"simulator", true, "", 0, 1, 0, 1, 1,
         {"Initialize", "service 10", "LoadFile", "SetSourcePath", "PublishLines", "service 9", "service 1",
          "sfr callback 32", "GetSymbolAddress main", "LoadBreakpoints 512"},
         {"Initialize", "PublishLines", "service 9", "service 1", "sfr callback 32", "GetSymbolAddress main",
          "LoadBreakpoints 512"}},
        // The AGDI driver brings its own register window; compiler word 1 sets no source path.
        {"AGDI", false, "agdi", 1, 1, 0, 1, 1,
         {"Initialize", "service 10", "LoadFile", "PublishLines", "service 9", "sfr callback 32",
          "GetSymbolAddress main", "LoadBreakpoints 512"},
         {"Initialize", "PublishLines", "service 9", "sfr callback 32", "GetSymbolAddress main",
          "LoadBreakpoints 512"}},
        // A failed Initialize: edition 2 reads no debug information and lives on the script's
        // answer; edition 1 reads it anyway and gives up after the worker.
        {"RDI, Initialize failed", false, "RDI", 0, 0, 1, 1, 0,
         {"Initialize", "service 10", "service 9", "service 1", "sfr callback 32", "LoadBreakpoints 512"},
         {"Initialize", "PublishLines", "service 9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_steps.clear();
        g_output.clear();
        presenter->ClearLog();
        options->simulator = c.simulator;
        snprintf(target->kindText, sizeof target->kindText, "%s", c.kind);
        target->compiler = c.compiler;
        initResult = c.init;
        g_scriptResult = c.scriptResult;
        EXPECT_EQ(DrvEnterDebug(), kEdition == 2 ? c.e2Result : c.e1Result);
        EXPECT_EQ(g_steps, kEdition == 2 ? c.e2 : c.e1);
        EXPECT_EQ(g_scriptText, "int main() { return 0; }");
        // Edition 1 stops after a failed Initialize(), before the disassembler and the peripherals
        // are set up, so its RDI case is left out here.
        if (kEdition == 2 || c.e1Result) {
            EXPECT_NE(g_pDisasm, nullptr);
            EXPECT_NE(status.vtrAccess, nullptr);  // the peripheral step ran
        }
        if constexpr (kEdition == 2) {
            Steps texts;
            // Repeated texts are first reduced to one, then texts outside the expected list are
            // dropped, so extra messages don't matter but a missing or misplaced one does. All
            // five appear even when a failed Initialize() leaves no debug information to read.
            for (const auto& shown : presenter->Shows(ScriptedPresenter::Kind::ProgressText))
                if (texts.empty() || texts.back() != shown.text) texts.push_back(shown.text);
            const Steps expected = {"Init Debug Device...", "Read Debug information...", "Run Init Script...",
                                    "Load SFR register...", "Load Peripherals..."};
            Steps steps;
            for (const auto& t : texts)
                if (std::find(expected.begin(), expected.end(), t) != expected.end()) steps.push_back(t);
            EXPECT_EQ(steps, expected);
        }

        g_steps.clear();
        // Cleared by hand so that a non-null value in the next case proves the peripheral step ran
        // again.
        status.vtrAccess = nullptr;
        // In edition 2 a manager exists only after a good Initialize(); edition 1 makes one either
        // way.
        const bool withManager = kEdition == 1 || c.init;
        EXPECT_EQ(DrvExitDebug(), kEdition == 2 ? 9 : 0);
        // The target is stopped before anything is deleted, the manager goes before the target,
        // and the host's function comes last.
        Steps exit = {"Stop"};
        if (withManager) exit.push_back("delete manager");
        exit.push_back("delete target");
        exit.push_back("clear call stack");
        EXPECT_EQ(g_steps, exit);
        EXPECT_EQ(g_pDbgTarget, nullptr);
        EXPECT_EQ(g_pDbgInfo, nullptr);
        EXPECT_EQ(g_pDisasm, nullptr);
    }
}

TEST(BackendKind, SimulatorFirstThenTheKindTextPrefix) {
    DBGPROJOPTIONS options{};
    auto target = std::make_unique<DBGTARGETOPTIONS>();
    // There is no fixture here to rebuild the global record, and the local options must not stay
    // linked in it, so it is saved and put back at the end.
    DBGHOSTINFO saved = g_HostInfo;
    g_HostInfo.projOptions = &options;
    EXPECT_EQ(SelectBackendKind(), kKindNone);  // no target options
    options.targetOptions = target.get();
    // The simulator flag wins over the text. Otherwise the start of the text decides, ignoring
    // case, so "rdi-1.5.1" and "Agdi2" match. "AGD" is one letter short, and " RDI" fails because
    // a leading blank is not skipped.
    struct Case { uint32_t simulator; const char* text; uint32_t kind; } cases[] = {
        {1, "AGDI", kKindSimulator}, {0, "RDI", kKindRDI}, {0, "rdi-1.5.1", kKindRDI},
        {0, "AGDI", kKindAGDI},      {0, "Agdi2", kKindAGDI}, {0, "JDI", kKindJDI},
        {0, "jdi", kKindJDI},        {0, "AGD", kKindNone},  {0, "XDI", kKindNone},
        {0, "", kKindNone},          {0, " RDI", kKindNone},
    };
    for (const auto& c : cases) {
        options.simulator = c.simulator;
        snprintf(target->kindText, sizeof target->kindText, "%s", c.text);
        EXPECT_EQ(SelectBackendKind(), c.kind) << c.text;
    }
    g_HostInfo = saved;
}

TEST_F(StartupOrder, EnteringAgainEndsTheSessionThatWasNeverLeft) {
    SetDebugFile(Elf());
    options->loadDebugInfoSim = 1;
    initResult = 0;  // a failed entry keeps what it made for entry 2
    EXPECT_EQ(DrvEnterDebug(), 0);
    ASSERT_NE(g_pDbgTarget, nullptr);
    g_steps.clear();
    initResult = 1;
    // There is no DrvExitDebug() in between, so this entry has to stop and delete the first target
    // itself before it initializes the new one.
    EXPECT_EQ(DrvEnterDebug(), 1);
    ASSERT_GE(g_steps.size(), 3u);
    // Edition 1 reads debug information even after a failed Initialize, so it has a manager to drop.
    std::vector<std::string> first(g_steps.begin(), g_steps.begin() + (kEdition == 1 ? 4 : 3));
    if constexpr (kEdition == 1)
        EXPECT_EQ(first, (std::vector<std::string>{"Stop", "delete manager", "delete target", "Initialize"}));
    else
        EXPECT_EQ(first, (std::vector<std::string>{"Stop", "delete target", "Initialize"}));
    // The host's own leaving function belongs to entry 2 only.
    EXPECT_EQ(std::count(g_steps.begin(), g_steps.end(), "clear call stack"), 0);
}

TEST_F(EnterDebug, PathFieldsWithoutAnEndAreNotUsed) {
    // Files whose whole path is exactly as long as the host's field, so a field that holds it
    // has no room for the end.
    auto fileFillingTheField = [this](const std::string& name, const std::string& bytes) {
        const std::string base = (dir / name).string() + "/";
        // Leaves room for the fixed parts: a slash, a 100-character file name and at least two
        // letters of folder name.
        EXPECT_LT(base.size() + 102, kPathSize);
        // The lengths add up to the field size: base, then kPathSize - base - 101 letters, one
        // slash and 100 letters give kPathSize.
        const std::string folder = base + std::string(kPathSize - base.size() - 101, 'd');
        fs::create_directories(folder);
        const std::string path = folder + "/" + std::string(100, 'f');
        std::ofstream(path, std::ios::binary) << bytes;
        EXPECT_EQ(path.size(), kPathSize);
        return path;
    };
    const std::string elf = fileFillingTheField("elf", std::string("\x7f" "ELF\x01\x01\x01", 7) + std::string(64, '\0'));
    // Fills the field to its last byte, leaving no terminator. The file does exist under that
    // path, so being reported as not found can come only from the missing end.
    memcpy(options->debugFile, elf.data(), kPathSize);
    presenter->QueueDialogAnswer({IDCANCEL, {}, {}});
    EXPECT_EQ(CheckDebugFiles(), 0);
    ASSERT_EQ(Dialogs(), 1u);
    EXPECT_NE(presenter->Shows(ScriptedPresenter::Kind::Dialog)[0].text.find("Debug symbol file not found!"),
              std::string::npos);

    // An init script named that way is not run, so it cannot rescue a failed Initialize.
    SetDebugFile(Elf());
    const std::string script = fileFillingTheField("script", "int main() { return 1; }");
    // Initialize() fails and the script would answer 1, so in edition 2 the entry could succeed
    // only by running this script. The debug file was set to a normal path first, so the file
    // check doesn't stop the entry.
    memcpy(target->initScript, script.data(), kPathSize);
    initResult = 0;
    g_scriptResult = 1;
    EXPECT_EQ(DrvEnterDebug(), 0);
    EXPECT_TRUE(g_scriptText.empty()) << g_scriptText;
}

#if TAVRIK_EDITION == 1
TEST_F(StartupOrder, EditionOneShowsProgressThroughTheHostWhileItWaits) {
    SetDebugFile(Elf());
    initMilliseconds = 350;  // a few slices of the wait
    g_progressShown.clear();
    g_progressRecordOk = true;
    ASSERT_EQ(DrvEnterDebug(), 1);
    EXPECT_TRUE(g_progressRecordOk);
    // One opening record, at least two updates and the closing one. The exact number depends on
    // timing, so the test sets just this lower bound.
    ASSERT_GE(g_progressShown.size(), 4u);
    EXPECT_EQ(g_progressShown.front(), std::make_pair(kProgressOpen, 0u));
    EXPECT_EQ(g_progressShown[1], std::make_pair(kProgressUpdate, 10u));
    // Stops before the last entry, which closes the display. Each update adds 10, and a value
    // above 100 starts over: 90 gives 100, and 100 would give 110, so 0 follows.
    for (size_t i = 2; i + 1 < g_progressShown.size(); ++i) {
        const uint32_t before = g_progressShown[i - 1].second;
        EXPECT_EQ(g_progressShown[i], std::make_pair(kProgressUpdate, before + 10 > 100 ? 0u : before + 10)) << i;
    }
    EXPECT_EQ(g_progressShown.back().first, kProgressClose);
}
#endif
