#pragma once
// A presenter on the terminal: dialogs and message boxes are written to standard error and the
// user answers by typing a button's caption (or its number) and, for files, a path.  The answers
// come from a file instead when one is given, so a script can drive the dialogs.
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/Presenter.h"

class TerminalPresenter : public Presenter {
public:
    // Reads answers from input (not owned); null reads nothing and takes the default answers.
    explicit TerminalPresenter(FILE* input);

    int MessageBox(const char* text, const char* caption, UINT type) override;
    int RunModal(Dialog& dialog) override;
    bool ChooseFile(const FileDialogRequest& request, std::string* path) override;
    void ProgressText(const char* text) override;
    void ProgressPercent(int percent) override;

private:
    // One line of input without its line end; false at the end of the input.
    bool ReadLine(std::string* line);

    FILE* m_input;
    std::mutex m_mutex;
};

// The presenter the environment asks for: TAVRIK_UI=terminal gives a terminal presenter reading
// TAVRIK_UI_INPUT (a file of answers) or the terminal; otherwise null (the headless one).
std::shared_ptr<Presenter> PresenterFromEnvironment();
