/*
 * Calls the host's callback functions directly, as a driver would, with no driver involved. These
 * are free functions without a session argument: they find the current session, record the call in
 * its log and reply with the answers set there beforehand. The tests therefore set answers, make
 * calls and then look at a snapshot of the log. The last tests use the window recorder and the
 * line splitter on their own, without a session.
 */
#include <gtest/gtest.h>

#include <thread>

#include "HostSession.h"

using namespace hoststandin;

namespace {

// Creating a session also makes it the current one, which is how the free functions reach it. It
// is destroyed with the fixture, so no session stays behind for HostCallbacksWithoutSession, which
// needs there to be none.
class HostCallbacks : public ::testing::Test {
protected:
    void SetUp() override {
        SessionDescription d;
        d.deviceName = "CM3DEV";
        std::string error;
        session = HostSession::Create(d, &error);
        ASSERT_TRUE(session) << error;
    }
    std::unique_ptr<HostSession> session;
};

// An SFR-name callback that hands back the tables it was built with.
char** g_lines;
// The tables are globals because the callback is a plain function with no context argument. The
// line table is flat with 128 slots for each group, so the lines of group n start at index n *
// 128.
char** g_groups;
std::string g_device;
void HandBack(const char* device, char*** lines, char*** groups) {
    // A std::string must not be assigned a null pointer, so a missing device name is turned into a
    // visible text.
    g_device = device ? device : "(null)";
    *lines = g_lines;
    *groups = g_groups;
}

}  // namespace

TEST_F(HostCallbacks, ServicesAreRecordedAndAnswered) {
    struct RegisterWindow {
        uint32_t groups, items;
        void* rest[4];
    } window{4, 37, {}};
    // The log keeps the address of the record and a copy of its leading 32-bit words, so groups is
    // found in words[0] and items in words[1].
    EXPECT_EQ(HostService(kServiceRegisterWindow, &window), 1);

    // The four numbers land in words[0] to words[3], and the string behind them becomes the text
    // of the logged call.
    ProgressRecord progress{1, 0, 0, 100, "Entering Debug..."};
    HostService(kServiceProgress, &progress);

    HostAnswers answers;
    answers.initScriptResult = 0;
    session->log().SetAnswers(answers);
    char script[] = "LOAD app.elf\n";
    EXPECT_EQ(HostService(kServiceInitScript, script), 0);
    answers.initScriptResult = 7;
    session->log().SetAnswers(answers);
    EXPECT_EQ(HostService(kServiceInitScript, script), 7);
    // A missing script still gets the configured answer and is logged with an empty text.
    EXPECT_EQ(HostService(kServiceInitScript, nullptr), 7);

    // A code the host does not know is answered with 0 but is logged all the same. That makes six
    // calls: window, progress, three scripts and this one.
    EXPECT_EQ(HostService(42, nullptr), 0);

    const HostCalls calls = session->log().Snapshot();
    ASSERT_EQ(calls.services.size(), 6u);
    EXPECT_EQ(calls.services[0].argument, &window);
    EXPECT_EQ(calls.services[0].words[0], 4u);
    EXPECT_EQ(calls.services[0].words[1], 37u);
    EXPECT_EQ(calls.services[1].code, kServiceProgress);
    EXPECT_EQ(calls.services[1].words[0], 1u);
    EXPECT_EQ(calls.services[1].words[3], 100u);
    EXPECT_EQ(calls.services[1].text, "Entering Debug...");
    ASSERT_EQ(calls.ServicesWithCode(kServiceInitScript).size(), 3u);
    EXPECT_EQ(calls.ServicesWithCode(kServiceInitScript)[0].text, "LOAD app.elf\n");
    EXPECT_EQ(calls.ServicesWithCode(kServiceInitScript)[2].text, "");
    EXPECT_EQ(calls.services[5].code, 42u);
}

TEST_F(HostCallbacks, SymbolServiceHandsOutTheHostsTable) {
    // Starts as null so that the comparison below can succeed only if the service filled it in.
    // The argument is the address of this pointer, not the table itself.
    HostSymbolTable* table = nullptr;
    HostService(kServiceRegisterSymbols, &table);
    ASSERT_EQ(table, session->symbolTable());
    int access = 0;
    // The table holds untyped words, so each must be cast to its exact function type before the
    // call.
    reinterpret_cast<PFN_HOSTADDSYMBOL>(table->word[kSymbolAddWord])("R0", &access);
    reinterpret_cast<PFN_HOSTADDSYMBOL>(table->word[kSymbolAddWord])("PC", &access);
    reinterpret_cast<PFN_HOSTREMOVESYMBOL>(table->word[kSymbolRemoveWord])("R0");
    HostCalls calls = session->log().Snapshot();
    // Both additions are still listed after R0 was removed: the log is a history of calls, not the
    // set of symbols now registered.
    ASSERT_EQ(calls.symbolsAdded.size(), 2u);
    EXPECT_EQ(calls.symbolsAdded[1].name, "PC");
    EXPECT_EQ(calls.symbolsAdded[1].access, &access);
    ASSERT_EQ(calls.symbolsRemoved.size(), 1u);
    EXPECT_EQ(calls.symbolsRemoved[0], "R0");

    HostAnswers answers;
    // table still holds the address from the first request, so the null found below proves that
    // the host overwrites it when it gives no table.
    answers.giveSymbolTable = false;
    session->log().SetAnswers(answers);
    HostService(kServiceRegisterSymbols, &table);
    EXPECT_EQ(table, nullptr);
    HostService(kServiceRegisterSymbols, nullptr);  // no pointer to fill: recorded only
    EXPECT_EQ(session->log().Snapshot().ServicesWithCode(kServiceRegisterSymbols).size(), 3u);
}

TEST_F(HostCallbacks, SfrServiceReadsWhatTheCallbackHandsBack) {
    static char gpio[] = "GPIO", uart[] = "UART", pa[] = "PA (0x40000000)", pb[] = "PB (0x40000004)",
                tx[] = "TX (0x40001000)";
    // Null ends both lists. Two names are set, so reading stops at groups[2], and the lines of the
    // first group stop at lines[2]. Index 128 is the first line slot of the second group.
    std::vector<char*> lines(128 * 128, nullptr), groups(128, nullptr);
    groups[0] = gpio;
    groups[1] = uart;
    lines[0] = pa;
    lines[1] = pb;
    lines[128] = tx;
    // The globals point into vectors local to this test, so each test that lets HandBack run has
    // to set them itself first.
    g_lines = lines.data();
    g_groups = groups.data();
    HostSfrService(reinterpret_cast<void*>(&HandBack), 32);
    // Without a callback the call is still logged, with calledBack false.
    HostSfrService(nullptr, 32);

    HostCalls calls = session->log().Snapshot();
    ASSERT_EQ(calls.sfrServices.size(), 2u);
    EXPECT_EQ(g_device, "CM3DEV");
    const SfrServiceCall& first = calls.sfrServices[0];
    EXPECT_EQ(first.flags, 32u);
    EXPECT_TRUE(first.calledBack);
    ASSERT_EQ(first.groups.size(), 2u);
    EXPECT_EQ(first.groups[0].name, "GPIO");
    EXPECT_EQ(first.groups[0].lines, (std::vector<std::string>{"PA (0x40000000)", "PB (0x40000004)"}));
    EXPECT_EQ(first.groups[1].lines, (std::vector<std::string>{"TX (0x40001000)"}));
    EXPECT_FALSE(calls.sfrServices[1].calledBack);
}

TEST_F(HostCallbacks, SfrServiceStaysWithinFullTables) {
    // 128 groups leave no null after the last name, and a full block no null after its last line.
    static char name[] = "G", line[] = "R (0x1)";
    // Every slot is filled, so just the fixed sizes can stop the reading. The last group uses
    // slots 127 * 128 = 16256 to 16383, and one step further would leave the vector.
    std::vector<char*> lines(128 * 128, line), groups(128, name);
    g_lines = lines.data();
    g_groups = groups.data();
    HostSfrService(reinterpret_cast<void*>(&HandBack), 32);
    HostCalls calls = session->log().Snapshot();
    ASSERT_EQ(calls.sfrServices.size(), 1u);
    ASSERT_EQ(calls.sfrServices[0].groups.size(), 128u);
    EXPECT_EQ(calls.sfrServices[0].groups[127].lines.size(), 128u);

    // Groups without a line table.
    g_lines = nullptr;
    // g_groups still points at the full table, so the group names are read as before and each
    // group is left with no lines.
    HostSfrService(reinterpret_cast<void*>(&HandBack), 32);
    calls = session->log().Snapshot();
    EXPECT_EQ(calls.sfrServices[1].groups.size(), 128u);
    EXPECT_TRUE(calls.sfrServices[1].groups[0].lines.empty());
}

TEST_F(HostCallbacks, CallStackViewIsRebuiltByClearAndAdd) {
    // This line is added before the clear and must not show up in the final stack of two.
    HostAddCallStackLine("stale", 1);
    HostAnswers answers;
    answers.clearCallStackResult = 5;
    session->log().SetAnswers(answers);
    // Clearing empties the view, counts the clear and returns the configured answer, so a driver
    // rebuilds the stack by one clear followed by its additions.
    EXPECT_EQ(HostClearCallStack(), 5);
    HostAddCallStackLine("main", 1);
    HostAddCallStackLine("Reset_Handler", 2);
    HostShowPosition(0x1F0);
    HostSourceLines("main.c", 3, 0x100);
    HostRefreshView(3);
    HostCalls calls = session->log().Snapshot();
    ASSERT_EQ(calls.callStack.size(), 2u);
    EXPECT_EQ(calls.callStack[0].text, "main");
    EXPECT_EQ(calls.callStack[1].frame, 2u);
    EXPECT_EQ(calls.callStackClears, 1u);
    EXPECT_EQ(calls.shownPositions, std::vector<uint32_t>{0x1F0});
    ASSERT_EQ(calls.sourceLines.size(), 1u);
    EXPECT_EQ(calls.sourceLines[0].file, "main.c");
    EXPECT_EQ(calls.sourceLines[0].address, 0x100u);
    EXPECT_EQ(calls.viewRefreshes, std::vector<uint32_t>{3});

    session->log().Clear();
    EXPECT_TRUE(session->log().Snapshot().callStack.empty());
    EXPECT_EQ(session->log().Answers().clearCallStackResult, 5);  // answers survive
}

TEST_F(HostCallbacks, NotificationsOfTheOptionsRecords) {
    // The record is reached through the E2 accessor, which is null for an edition 1 session. Both
    // path notifications go into one list, told apart by their number: 0 for the driver path and 1
    // for the debug file.
    session->targetOptionsE2()->driverPathChanged("/new/driver.so");
    session->targetOptionsE2()->debugFileChanged("/new/app.elf");
    session->targetOptionsE2()->agdiOptionText("-O7");
    // The log keeps just the addresses, so plain integers can stand for the dialog table and the
    // menu item.
    int table = 0, item = 0;
    session->info()->periDialogs(&table);
    session->info()->periMenu(&item);
    HostCalls calls = session->log().Snapshot();
    ASSERT_EQ(calls.pathNotifications.size(), 2u);
    EXPECT_EQ(calls.pathNotifications[0], (std::pair<int, std::string>{0, "/new/driver.so"}));
    EXPECT_EQ(calls.pathNotifications[1], (std::pair<int, std::string>{1, "/new/app.elf"}));
    EXPECT_EQ(calls.agdiOptionTexts, std::vector<std::string>{"-O7"});
    EXPECT_EQ(calls.peripheralDialogTables, std::vector<const void*>{&table});
    EXPECT_EQ(calls.peripheralMenuItems, std::vector<const void*>{&item});
}

TEST_F(HostCallbacks, CallsFromOtherThreadsAreAllKept) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs.
        threads.emplace_back([t] {
            for (uint32_t i = 0; i < 500; ++i) HostSourceLines("a.c", i, static_cast<uint32_t>(t));
        });
    }
    for (std::thread& t : threads) t.join();
    // 4 threads with 500 calls each make 2000. A lost update would lower the count; the order
    // between threads is left open.
    EXPECT_EQ(session->log().Snapshot().sourceLines.size(), 2000u);
}

// A driver may call while no session is current. The functions must then return 0 or do nothing
// instead of using a null session.
TEST(HostCallbacksWithoutSession, DoNothing) {
    ASSERT_EQ(HostSession::Current(), nullptr);
    char text[] = "x";
    EXPECT_EQ(HostService(kServiceInitScript, text), 0);
    EXPECT_EQ(HostClearCallStack(), 0);
    HostSfrService(reinterpret_cast<void*>(&HandBack), 32);
    HostAddCallStackLine("x", 1);
}

TEST(HostWindowRecorder, KeepsTextByWindowAndEchoesIt) {
    HostWindowRecorder recorder;
    std::vector<std::pair<uintptr_t, std::string>> echoed;
    // Reading the recorder from inside the echo means that it cannot hold a non-recursive lock
    // while it calls out, or this test would hang.
    recorder.SetEcho([&](uintptr_t w, const std::string& t) {
        echoed.emplace_back(w, t);
        recorder.Texts();  // the echo may read the recorder
    });
    HWND h = recorder.handle();
    // The third argument picks the window and the fourth carries the address of the text.
    EXPECT_EQ(SendMessageA(h, 0x464, kOutputWindow, reinterpret_cast<intptr_t>("Load ")), 1);
    SendMessageA(h, 0x464, kCommandWindow, reinterpret_cast<intptr_t>("Unkonw Command x \r\n"));
    SendMessageA(h, 0x464, kOutputWindow, reinterpret_cast<intptr_t>("done\r\n"));
    // A null text adds nothing to the window's content but still counts as a message: it is the
    // fourth one stored and the fourth one echoed.
    SendMessageA(h, 0x464, kOutputWindow, 0);
    // The pieces for one window are joined as they came, with no separator, even though a message
    // for the other window arrived in between.
    EXPECT_EQ(recorder.OutputText(), "Load done\r\n");
    EXPECT_EQ(recorder.CommandText(), "Unkonw Command x \r\n");
    ASSERT_EQ(recorder.Texts().size(), 4u);
    EXPECT_EQ(recorder.Texts()[1].message, 0x464u);
    ASSERT_EQ(echoed.size(), 4u);
    EXPECT_EQ(echoed[1].first, kCommandWindow);
    recorder.Clear();
    EXPECT_EQ(recorder.OutputText(), "");
}

// Carriage returns and line feeds both end a line, in whatever order they come, and empty lines
// are dropped. So "\n\r" between two texts gives two lines, and a text of nothing but line ends
// gives none.
TEST(HostWindowRecorder, SplitsDriverTextIntoDisplayLines) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"\r\nEnter debug was canceled by user!\r\n", {"Enter debug was canceled by user!"}},
        {"Debug symbol file not found!\n\r(2) next", {"Debug symbol file not found!", "(2) next"}},
        {"a\rb\nc", {"a", "b", "c"}},
        {"", {}},
        {"\r\n\r\n", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitDisplayLines(c.text), c.lines) << c.text;
}
