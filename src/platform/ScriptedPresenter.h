#pragma once
// A presenter that answers from queues filled beforehand and records everything it was shown, for
// tests and scripted runs.  When a queue is empty it answers as the headless presenter does,
// without writing anything.  Safe from any thread.
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/Presenter.h"

class ScriptedPresenter : public Presenter {
public:
    // What the user does in one round of a modal dialog: edit texts and combo choices first, then
    // one button.  A button that keeps the dialog open takes the next answer.
    struct DialogAnswer {
        int command = IDOK;
        std::vector<std::pair<int, std::string>> texts;
        std::vector<std::pair<int, int>> selections;
    };

    enum class Kind { MessageBox, Dialog, ChooseFile, ProgressText, ProgressPercent };
    struct Shown {
        Kind kind;
        std::string caption;  // message-box caption, dialog caption, file filter
        std::string text;     // message-box text, the dialog's texts (DescribeDialog), progress text
        UINT type = 0;        // message-box type
        int value = 0;        // the answer given, or the percentage
    };

    void QueueMessageBoxAnswer(int answer);
    void QueueDialogAnswer(DialogAnswer answer);
    // An empty path stands for Cancel.
    void QueueChosenFile(std::string path);
    // The progress window's next question about its Cancel button answers yes (once).
    void PressProgressCancel();

    std::vector<Shown> Log() const;
    void ClearLog();
    // The entries of one kind, in order.
    std::vector<Shown> Shows(Kind kind) const;

    int MessageBox(const char* text, const char* caption, UINT type) override;
    int RunModal(Dialog& dialog) override;
    bool ChooseFile(const FileDialogRequest& request, std::string* path) override;
    void ProgressText(const char* text) override;
    void ProgressPercent(int percent) override;
    bool ProgressCancelPressed() override;

private:
    void Record(Shown shown);

    mutable std::mutex m_mutex;
    std::deque<int> m_boxAnswers;
    std::deque<DialogAnswer> m_dialogAnswers;
    std::deque<std::string> m_files;
    bool m_cancelPressed = false;
    std::vector<Shown> m_log;
};
