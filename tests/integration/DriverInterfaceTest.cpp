/*
 * Checks the driver's function table over a session that is connected but has not entered debug.
 * The fixture creates the session, opens the driver library and connects the two; the tests then
 * call entries through the table, either directly or with CallEntry. They compare the answers with
 * a list of no-target values, and use two status blocks to see which host record the driver
 * currently works with. Several expectations differ between the editions, so the program tests the
 * edition it was built for.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "DriverLibraryPath.h"
#include "EntryCall.h"
#include "HostSession.h"

using namespace hoststandin;

namespace {

constexpr int kEd = TAVRIK_EDITION;

class DriverInterface : public ::testing::Test {
protected:
    void SetUp() override {
        SessionDescription d;
        d.edition = kEd;
        d.installFolder = std::string(TAVRIK_BINARY_DIR) + "/lib/";
        d.projectFolder = ::testing::TempDir();
        d.deviceName = "CM3DEV";
        d.deviceLines = {"CPU IROM(0x00000000-0x0003FFFF) IRAM(0x20000000-0x2000FFFF)"};
        std::string error;
        session = HostSession::Create(d, &error);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use session
        // and library without checking them for null.
        ASSERT_TRUE(session) << error;
        library = DriverLibrary::Open(DriverLibraryPath(), &error);
        ASSERT_TRUE(library) << error;
        ASSERT_TRUE(session->Connect(*library, &error)) << error;
    }
    const DriverTable& driver() const { return session->driver(); }

    // Members are destroyed in reverse order, so the library object goes first and the session
    // after it.
    std::unique_ptr<HostSession> session;
    std::unique_ptr<DriverLibrary> library;
};

// What an entry answers before entering debug: no target and no manager.
struct Expected {
    Entry entry;
    ResultKind kind;
    // Compared only for Integer results. The other kinds are held against a fixed zero or null in
    // the test, so their 0 here is a placeholder.
    intptr_t value;
};

constexpr ResultKind kNone = ResultKind::None;
constexpr ResultKind kInt = ResultKind::Integer;
// One fixed answer per entry. Leaving debug and IsFunctionChanged are not listed, because their
// answers depend on the host or may be either of two values; tests further down call them on their
// own.
const Expected kBeforeDebug[] = {
    {Entry::DownloadCode, kNone, 0},
    {Entry::StepInto, kNone, 0},
    {Entry::StepOver, kNone, 0},
    {Entry::Run, kNone, 0},
    {Entry::RunToAddress, kInt, -1},
    {Entry::RunWithoutBreakpoints, kNone, 0},
    {Entry::Stop, kNone, 0},
    {Entry::StepOut, kNone, 0},
    {Entry::Reset, kNone, 0},
    {Entry::Zero11, kInt, 0},
    {Entry::SetProgramCounter, kNone, 0},
    {Entry::GetProgramCounter, kInt, 0},
    {Entry::Zero14, kInt, 0},
    {Entry::GetCycleCount, ResultKind::Unsigned64, 0},
    {Entry::GetCyclesSince, kInt, 0},
    {Entry::Zero17, kInt, 0},
    {Entry::ReadMemory, kInt, 0},
    {Entry::WriteMemory, kInt, 0},
    {Entry::DownloadApplication, kInt, 0},
    {Entry::DownloadBinaryFile, kInt, 0},
    {Entry::GetMemoryWindow, kInt, 0},
    {Entry::ReadWordText, kNone, 0},
    {Entry::WriteWordText, kNone, 0},
    {Entry::UpdateHostInfo, kInt, 1},
    {Entry::ChangeBreakpoint, kInt, -1},
    {Entry::GetLine, kInt, 0},
    {Entry::GetSourceFile, ResultKind::Text, 0},
    {Entry::GetLineRange, kInt, 0},
    {Entry::GetNearestLine, kInt, 0},
    {Entry::ParseNumber, kInt, 0},
    {Entry::GetSymbolAddress, kInt, 0},
    {Entry::GetSymbolName, kInt, 0},
    {Entry::GetInstructionAddress, kInt, 0},
    {Entry::Four35, kInt, 4},
    {Entry::Nop36, kNone, 0},
    {Entry::Disassemble, kInt, 0},
    {Entry::GetInstructionSize, kInt, 2},
    {Entry::Nop39, kNone, 0},
    {Entry::GetElapsedTime, ResultKind::Real, 0},
    {Entry::GetVariable, ResultKind::Pointer, 0},
    {Entry::FreeItem, kNone, 0},
    {Entry::GetLocals, kInt, 0},
    {Entry::FormatValue, kInt, 0},
    {Entry::SetValue, kNone, 0},
    {Entry::Nop47, kNone, 0},
    {Entry::ExecuteCommand, kInt, 0},
    {Entry::SelectFrame, kNone, 0},
    {Entry::SetCallStackOptions, kNone, 0},
    {Entry::One51, kInt, 1},
    {Entry::NotifyDbgInfo, kNone, 0},
};

// -1 may come sign- or zero-extended from 32 bits; everything else zero-extended.
bool SameResult(intptr_t got, intptr_t expected) {
    // On a 64-bit host both 0x00000000FFFFFFFF and 0xFFFFFFFFFFFFFFFF pass, because the cast looks
    // at the low 32 bits. A plain comparison with -1 would reject the first.
    if (expected == -1) return static_cast<uint32_t>(got) == 0xFFFFFFFFu;
    return got == expected;
}

}  // namespace

TEST_F(DriverInterface, TableHasEveryDriverWord) {
    // The counts are written out here instead of being taken from DriverWordCount, so a changed
    // table size fails the test. The check is fatal because the loop below uses the same bound.
    const uint32_t words = kEd == 2 ? 53 : 49;
    ASSERT_EQ(DriverWordCount(kEd), words);
    for (uint32_t w = 0; w < words; ++w) EXPECT_NE(driver().table()->word[w], nullptr) << "word " << w;
}

TEST_F(DriverInterface, SecondGetInterfaceRenewsTheCopyAndKeepsTheHostWords) {
    // A copy by value: the second GetInterface call returns the same table address, so a saved
    // pointer would compare the table with itself.
    DBGDRVFUNCS before = *driver().table();
    // A changed record: another status block.  Leaving debug without a session writes to the
    // status block of the record the driver copied last.
    HostStatusBlock otherStatus{};
    // Starts as a copy of the session's record, so just the status pointer and the clock differ
    // from what the driver was given first.
    DBGHOSTINFO changed = *session->info();
    changed.status = &otherStatus.status;
    changed.clockMHz = 48.0;
    DBGDRVFUNCS* again = library->getInterface()(&changed);
    ASSERT_EQ(again, driver().table());
    // The bound is kDrvFuncsWords, not the driver's own 53 or 49 words, so that the host words are
    // compared as well.
    for (uint32_t w = 0; w < kDrvFuncsWords; ++w) EXPECT_EQ(again->word[w], before.word[w]) << "word " << w;

    auto mark = [](DBGSTATUS& s) { s.simulatorRunning = s.inDebug = 1; };
    // One cleared word is enough. Edition 2 clears simulatorRunning but leaves inDebug set, so
    // asking for both would miss its write.
    auto touched = [](const DBGSTATUS& s) { return s.simulatorRunning == 0 || s.inDebug == 0; };
    // Both blocks are marked before ExitDebug, so the one that loses a mark is the one the driver
    // wrote to.
    mark(session->status());
    mark(otherStatus.status);
    driver().ExitDebug();
    EXPECT_TRUE(touched(otherStatus.status));
    EXPECT_FALSE(touched(session->status()));

    // Entry 25 hands the first record back the same way.
    EXPECT_EQ(driver().UpdateHostInfo(session->info()), 1);
    for (uint32_t w = 0; w < kDrvFuncsWords; ++w) EXPECT_EQ(again->word[w], before.word[w]) << "word " << w;
    // Marked again because the first ExitDebug has already cleared a word in otherStatus. Without
    // this the last check would see that old change. Handing back the session's record also ends
    // the driver's use of the local block before it goes out of scope.
    mark(session->status());
    mark(otherStatus.status);
    driver().ExitDebug();
    EXPECT_TRUE(touched(session->status()));
    EXPECT_FALSE(touched(otherStatus.status));
}

TEST_F(DriverInterface, EveryEntryBeforeEnteringDebugGivesItsNoTargetValue) {
    for (const Expected& e : kBeforeDebug) {
        const EntryInfo& info = InfoOf(e.entry);
        // The list serves both editions; an entry without a word in this edition's table cannot be
        // called and is passed over.
        if (info.Word(kEd) == kNoWord) continue;
        SCOPED_TRACE(info.name);
        EntryArgs args;
        args.hostInfo = session->info();  // the host never hands entry 25 a null record
        // A text to read is only bracketed when it is null.
        args.nullText = e.entry == Entry::ParseNumber || e.entry == Entry::GetSymbolAddress;
        EntryOutcome o;
        std::string error;
        ASSERT_TRUE(CallEntry(driver(), e.entry, args, &o, &error)) << error;
        EXPECT_EQ(o.kind, e.kind);
        EXPECT_FALSE(o.overrun);
        switch (e.kind) {
            case ResultKind::Integer: EXPECT_TRUE(SameResult(o.integer, e.value)) << o.integer; break;
            case ResultKind::Unsigned64: EXPECT_EQ(o.u64, 0u); break;
            case ResultKind::Real: EXPECT_EQ(o.real, 0.0); break;
            case ResultKind::Pointer:
            case ResultKind::Text: EXPECT_EQ(o.pointer, nullptr); break;
            case ResultKind::None: break;
        }
        // The kind of this entry is None, so its answer shows in the text buffer and nowhere else.
        if (e.entry == Entry::ReadWordText) {
            EXPECT_EQ(o.textOut, "0x00000000");
        } else {
            EXPECT_EQ(o.textOut, "");  // no other entry writes its text buffer without a target
        }
        EXPECT_EQ(o.pointerOut, nullptr);
    }
    // Run and the step entries were among the calls above, and none of them may leave a running
    // word set when there is no target.
    EXPECT_EQ(session->status().simulatorRunning, 0u);
    EXPECT_EQ(session->status().hardwareRunning, 0u);
}

TEST_F(DriverInterface, FunctionChangedAnswersZeroOrOne) {
    EntryOutcome o;
    std::string error;
    ASSERT_TRUE(CallEntry(driver(), Entry::IsFunctionChanged, {}, &o, &error)) << error;
    EXPECT_TRUE(o.integer == 0 || o.integer == 1) << o.integer;
}

TEST_F(DriverInterface, LeavingWithoutASessionEndsWithTheHostsClearFunction) {
    HostAnswers answers;
    // A value unlike 0, 1 or -1, so that a 7 coming back from ExitDebug can be traced to the
    // host's clear function.
    answers.clearCallStackResult = 7;
    session->log().SetAnswers(answers);
    session->status().simulatorRunning = 1;
    session->status().inDebug = 1;
    const intptr_t result = driver().ExitDebug();
    EXPECT_EQ(session->log().Snapshot().callStackClears, 1u);
    // For edition 1 the test checks just that the call stack was cleared once, not the result or
    // the status words.
    if (kEd == 2) {
        EXPECT_EQ(result, 7);
        EXPECT_EQ(session->status().simulatorRunning, 0u);
        EXPECT_EQ(session->status().inDebug, 1u);  // edition 2 leaves the in-debug word set
    }
}

#if TAVRIK_EDITION == 2
// The prefix picks the base: 0x1F is 16 + 15 = 31, 017 is octal 8 + 7 = 15, and 42 is decimal. A
// null text or a null output pointer gives 0.
TEST_F(DriverInterface, ParseNumberReadsPrintfIntegers) {
    struct Case {
        const char* text;
        bool nullOut;
        intptr_t result;
        uint32_t out;
    } cases[] = {
        {"0x1F", false, 1, 31}, {"017", false, 1, 15}, {"42", false, 1, 42},
        {nullptr, false, 0, 0xDEADBEEF}, {"5", true, 0, 0xDEADBEEF},
    };
    for (const Case& c : cases) {
        // A fresh marker for each case: if it is still there after a refused call, nothing was
        // written.
        uint32_t out = 0xDEADBEEF;
        EXPECT_EQ(driver().ParseNumber(c.text, c.nullOut ? nullptr : &out), c.result) << (c.text ? c.text : "null");
        EXPECT_EQ(out, c.out) << (c.text ? c.text : "null");
    }
}

#endif

TEST_F(DriverInterface, BreakpointChangesWithoutATargetFail) {
    HOSTBREAKPOINT* bp = session->breakpoints().Add(0x100);
    const uint32_t operations[] = {0, 1, 2};
    for (uint32_t op : operations) {
        // The first argument depends on the edition: an operation code for edition 2, the
        // breakpoint's address for edition 1. With edition 1 the three passes therefore make the
        // same call.
        EXPECT_TRUE(SameResult(driver().ChangeBreakpoint(kEd == 2 ? op : bp->address, bp), -1)) << op;
    }
}
