/*
 * Feeds prepared answer lines to a terminal presenter through a temporary file and checks the
 * codes it gives back for dialogs, message boxes and file choices. Each call takes its answers
 * from where the previous one stopped, so the order of the calls must match the order of the
 * lines.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/TerminalPresenter.h"

namespace {
class TwoButtons : public Dialog {
public:
    int located = 0;
    std::string Caption() const override { return "Choose"; }
    std::vector<DialogControl> Controls() const override {
        return {{1, ControlKind::Text, "pick one", {}, -1, true},
                {7, ControlKind::Button, "Locate", {}, -1, true},
                {IDOK, ControlKind::Button, "Retry", {}, -1, true},
                {IDCANCEL, ControlKind::Button, "Quit", {}, -1, true}};
    }
    int OnCommand(int id) override {
        // The comma counts the press and still yields kDialogStaysOpen, so the dialog asks again
        // instead of ending with 7.
        if (id == 7) return ++located, kDialogStaysOpen;
        return id;
    }
};

FILE* Answers(const char* text) {
    FILE* f = tmpfile();
    fputs(text, f);
    // Writing leaves the position at the end; without the rewind the presenter would meet end of
    // input at once.
    rewind(f);
    return f;
}
}  // namespace

TEST(TerminalPresenter, AnswersByCaptionOrNumberAndClosesAtEndOfInput) {
    FILE* in = Answers("nonsense\nlocate\n2\n");
    TerminalPresenter p(in);
    TwoButtons d;
    EXPECT_EQ(p.RunModal(d), IDOK);  // "nonsense" asks again, Locate keeps it open, 2 is Retry
    EXPECT_EQ(d.located, 1);
    TwoButtons closed;
    EXPECT_EQ(p.RunModal(closed), IDCANCEL);  // no more answers: closed without a choice
    fclose(in);
}

TEST(TerminalPresenter, MessageBoxesAndFiles) {
    FILE* in = Answers("no\n/tmp/app.elf\n\n");
    TerminalPresenter p(in);
    EXPECT_EQ(p.MessageBox("really?", "Q", MB_YESNO), IDNO);
    std::string path;
    EXPECT_TRUE(p.ChooseFile({}, &path));
    EXPECT_EQ(path, "/tmp/app.elf");
    EXPECT_FALSE(p.ChooseFile({}, &path));  // empty line: cancelled
    EXPECT_EQ(p.MessageBox("end", "Q", MB_OKCANCEL), IDCANCEL);  // end of input: the default
    fclose(in);
}
