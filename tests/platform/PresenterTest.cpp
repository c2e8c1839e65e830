/*
 * Checks how dialogs and message boxes reach the user through an exchangeable presenter.
 * MessageBoxA and DoModal go to the current presenter, which a ScopedPresenter replaces for as
 * long as it lives. The headless presenter answers at once and writes to stderr, while the
 * scripted one takes its answers from queues, falls back to the headless answers when they are
 * empty, and logs what was shown. FileDialog is the dialog driven through both.
 */
#include "platform/Presenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/ScriptedPresenter.h"
#include "platform/Thread.h"

namespace {

// A dialog in the shape of the download dialog: it refuses OK without a file.
class FileDialog : public Dialog {
public:
    std::string Caption() const override { return "DownLoad code from file"; }
    // The list is built from the current fields on each call, so a presenter that asks again sees
    // the file and type set in between.
    std::vector<DialogControl> Controls() const override {
        return {{1002, ControlKind::Text, "Select File:"},
                {1003, ControlKind::ComboBox, "", {"Binary File", "Intel Hex File"}, type},
                {1005, ControlKind::Edit, file},
                {IDOK, ControlKind::Button, "OK"}};
    }
    void OnInitDialog() override { ++inits; }
    void SetControlText(int id, const std::string& text) override {
        if (id == 1005) file = text;
    }
    void SelectItem(int id, int index) override {
        if (id == 1003) type = index;
    }
    // The command is recorded before it is judged, so a refused OK shows up in commands too. Any
    // result other than kDialogStaysOpen ends the dialog, and DoModal returns it.
    int OnCommand(int id) override {
        commands.push_back(id);
        if (id == IDOK && file.empty()) {
            MessageBoxA(nullptr, "You have not select file!", "Pelmora", MB_OK | MB_ICONEXCLAMATION);
            return kDialogStaysOpen;
        }
        return id;
    }

    std::string file;
    int type = 0;
    int inits = 0;
    std::vector<int> commands;
};

TEST(Presenter, DefaultAnswerIsCancelElseTheDefaultButton) {
    // A button set with Cancel answers IDCANCEL even if another button is the default, as
    // MB_YESNOCANCEL with MB_DEFBUTTON2 shows. Without Cancel the default button decides: MB_YESNO
    // with MB_DEFBUTTON2 gives IDNO. The value 0xE, which is none of the named button sets, is
    // answered like MB_OK.
    struct {
        UINT type;
        int answer;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OK | MB_ICONEXCLAMATION, IDOK},
        {MB_OKCANCEL, IDCANCEL},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_RETRYCANCEL, IDCANCEL},
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_ABORTRETRYIGNORE, IDABORT},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
        {0xE, IDOK},
    };
    for (const auto& c : cases) EXPECT_EQ(DefaultMessageBoxAnswer(c.type), c.answer) << std::hex << c.type;
}

TEST(Presenter, HeadlessWritesWhatItShowsAndNeverWaits) {
    HeadlessPresenter headless;
    FileDialog dialog;
    dialog.file = "C:\\app.hex";
    testing::internal::CaptureStderr();
    EXPECT_EQ(headless.MessageBox("The start address is empty!", "Pelmora", MB_OK), IDOK);
    // The cancel goes through the dialog's own OnCommand, after OnInitDialog. That is why inits is
    // 1 and commands holds a single IDCANCEL at the end.
    EXPECT_EQ(headless.RunModal(dialog), IDCANCEL);
    std::string path;
    EXPECT_FALSE(headless.ChooseFile({"Hex File (*.hex)|*.hex;||", nullptr, nullptr}, &path));
    headless.ProgressText("Load SFR register...");
    headless.ProgressPercent(50);
    EXPECT_FALSE(headless.ProgressCancelPressed());
    // The capture ends before the comparisons, so their failure messages are not swallowed by it.
    std::string err = testing::internal::GetCapturedStderr();
    for (const char* expected : {"Pelmora", "The start address is empty!", "DownLoad code from file",
                                 "Select File:", "Binary File", "C:\\app.hex", "Load SFR register..."}) {
        EXPECT_NE(err.find(expected), std::string::npos) << expected << " in:\n" << err;
    }
    EXPECT_EQ(dialog.inits, 1);
    EXPECT_EQ(dialog.commands, std::vector<int>{IDCANCEL});
}

TEST(Presenter, ScriptedAnswersInOrderAndLogs) {
    auto scripted = std::make_shared<ScriptedPresenter>();
    ScopedPresenter installed(scripted);
    FileDialog dialog;
    // OK without a file keeps the dialog open after a message box; the second round succeeds.
    scripted->QueueDialogAnswer({IDOK, {}, {}});
    // An answer holds the command, then texts by control id, then selections by control id. The
    // texts and selections are applied before OK is issued, so OnCommand finds a file this time.
    scripted->QueueDialogAnswer({IDOK, {{1005, "a.hex"}}, {{1003, 1}}});
    // Used by the message box that OnCommand raises during the first round.
    scripted->QueueMessageBoxAnswer(IDOK);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.file, "a.hex");
    EXPECT_EQ(dialog.type, 1);
    EXPECT_EQ(dialog.commands, (std::vector<int>{IDOK, IDOK}));

    auto log = scripted->Log();
    // One DoModal gives one dialog entry however many rounds it takes, and that entry stands
    // before the message box raised inside it.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].kind, ScriptedPresenter::Kind::Dialog);
    EXPECT_EQ(log[0].caption, "DownLoad code from file");
    EXPECT_EQ(log[0].value, IDOK);
    EXPECT_EQ(log[1].kind, ScriptedPresenter::Kind::MessageBox);
    EXPECT_EQ(log[1].text, "You have not select file!");
    EXPECT_EQ(log[1].type, MB_OK | MB_ICONEXCLAMATION);

    // With the queues empty it answers as the headless presenter does.
    EXPECT_EQ(MessageBoxA(nullptr, "q", "c", MB_YESNOCANCEL), IDCANCEL);
    FileDialog second;
    EXPECT_EQ(second.DoModal(), IDCANCEL);
    EXPECT_EQ(scripted->Shows(ScriptedPresenter::Kind::Dialog).back().value, IDCANCEL);

    scripted->QueueChosenFile("/tmp/x.elf");
    // An empty path in the queue stands for a file choice that was cancelled, so the second
    // ChooseFile returns false.
    scripted->QueueChosenFile("");
    std::string path;
    EXPECT_TRUE(CurrentPresenter()->ChooseFile({"Elf File (*.elf,*.axf)|*.elf;*axf;||", nullptr, nullptr}, &path));
    EXPECT_EQ(path, "/tmp/x.elf");
    EXPECT_FALSE(CurrentPresenter()->ChooseFile({}, &path));

    scripted->ProgressText("Run Init Script...");
    scripted->ProgressPercent(70);
    EXPECT_FALSE(scripted->ProgressCancelPressed());
    scripted->PressProgressCancel();
    EXPECT_TRUE(scripted->ProgressCancelPressed());
    EXPECT_FALSE(scripted->ProgressCancelPressed());  // once
    auto percents = scripted->Shows(ScriptedPresenter::Kind::ProgressPercent);
    ASSERT_EQ(percents.size(), 1u);
    EXPECT_EQ(percents[0].value, 70);
    scripted->ClearLog();
    EXPECT_TRUE(scripted->Log().empty());
}

TEST(Presenter, CurrentPresenterIsHeadlessByDefaultAndRestored) {
    std::shared_ptr<Presenter> before = CurrentPresenter();
    ASSERT_NE(dynamic_cast<HeadlessPresenter*>(before.get()), nullptr);
    {
        auto scripted = std::make_shared<ScriptedPresenter>();
        ScopedPresenter installed(scripted);
        // The scripted presenter is in force only inside this block. Leaving it brings back the
        // same object as before, not just another headless one.
        EXPECT_EQ(CurrentPresenter(), scripted);
    }
    EXPECT_EQ(CurrentPresenter(), before);
    // Passing null selects the default headless presenter again and returns the one that was
    // installed. Both are the same object here, since the default was already current.
    std::shared_ptr<Presenter> previous = SetPresenter(nullptr);
    EXPECT_EQ(previous, before);
    EXPECT_EQ(CurrentPresenter(), before);
}

// Three threads keep calling whichever presenter is current while this thread swaps it 100 times.
// CurrentPresenter hands out a shared_ptr, so a presenter that is swapped out in the middle of a
// call lives until that call is done.
TEST(Presenter, UsableFromSeveralThreads) {
    auto scripted = std::make_shared<ScriptedPresenter>();
    ScopedPresenter installed(scripted);
    std::atomic<bool> stop{false};
    std::vector<JoinableThread> threads(3);
    for (auto& t : threads) {
        t.Start([&] {
            while (!stop) CurrentPresenter()->ProgressPercent(1);
        });
    }
    for (int i = 0; i < 100; ++i) {
        ScopedPresenter swapped(std::make_shared<ScriptedPresenter>());
        MessageBoxA(nullptr, "t", "c", MB_OK);
    }
    // The threads loop until they see this flag, so it must be set before the joins.
    stop = true;
    for (auto& t : threads) t.Join();
    EXPECT_EQ(CurrentPresenter(), scripted);
}

}  // namespace
