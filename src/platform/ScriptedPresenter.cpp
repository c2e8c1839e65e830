/*
 * Plays the user from three queues, for message boxes, dialogs and files, and logs what it is
 * shown. Each request takes the front of its queue, or falls back to the default or cancel answer
 * when the queue is empty, and the answer is logged with it. One mutex guards the queues, the log
 * and the cancel flag. It is not recursive, so it is released before Record, which locks it again,
 * and before a dialog's methods that may show a message box.
 */
#include "platform/ScriptedPresenter.h"

void ScriptedPresenter::QueueMessageBoxAnswer(int answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_boxAnswers.push_back(answer);
}

void ScriptedPresenter::QueueDialogAnswer(DialogAnswer answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dialogAnswers.push_back(std::move(answer));
}

void ScriptedPresenter::QueueChosenFile(std::string path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_files.push_back(std::move(path));
}

void ScriptedPresenter::PressProgressCancel() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cancelPressed = true;
}

std::vector<ScriptedPresenter::Shown> ScriptedPresenter::Log() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_log;
}

void ScriptedPresenter::ClearLog() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log.clear();
}

std::vector<ScriptedPresenter::Shown> ScriptedPresenter::Shows(Kind kind) const {
    std::vector<Shown> shows;
    // Log returns a copy, so moving entries out of it leaves the real log whole and the lock is
    // not held during the filtering.
    for (Shown& shown : Log()) {
        if (shown.kind == kind) shows.push_back(std::move(shown));
    }
    return shows;
}

void ScriptedPresenter::Record(Shown shown) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log.push_back(std::move(shown));
}

int ScriptedPresenter::MessageBox(const char* text, const char* caption, UINT type) {
    int answer = DefaultMessageBoxAnswer(type);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_boxAnswers.empty()) {
            // A queued answer is given as it is, without a check that the box has such a button.
            answer = m_boxAnswers.front();
            m_boxAnswers.pop_front();
        }
    }
    Record({Kind::MessageBox, caption != nullptr ? caption : "", text != nullptr ? text : "", type, answer});
    return answer;
}

int ScriptedPresenter::RunModal(Dialog& dialog) {
    dialog.OnInitDialog();
    // The entry is completed with the answer once the dialog ends; message boxes the dialog shows
    // meanwhile come after it in the log.
    size_t entry;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // An index rather than a reference, since boxes shown by the dialog append to the log and
        // may move its storage.
        entry = m_log.size();
        m_log.push_back({Kind::Dialog, dialog.Caption(), DescribeDialog(dialog), 0, 0});
    }
    int result;
    // One round for each queued answer until a command closes the dialog. With two answers queued,
    // the first refused and the second accepted, both are used up and only the second result is
    // logged.
    for (;;) {
        DialogAnswer answer;
        bool scripted = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_dialogAnswers.empty()) {
                answer = std::move(m_dialogAnswers.front());
                m_dialogAnswers.pop_front();
                scripted = true;
            }
        }
        if (!scripted) {
            int cancel = dialog.CancelCommand();
            result = dialog.OnCommand(cancel);
            // A dialog that refuses its cancel command is ended anyway with that command as the
            // result; otherwise an empty queue would loop for ever.
            if (result == kDialogStaysOpen) result = cancel;
            break;
        }
        // Texts and selections go in before the command, so that the handler sees them.
        for (const auto& [id, text] : answer.texts) dialog.SetControlText(id, text);
        for (const auto& [id, index] : answer.selections) dialog.SelectItem(id, index);
        result = dialog.OnCommand(answer.command);
        if (result != kDialogStaysOpen) break;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log[entry].value = result;
    return result;
}

bool ScriptedPresenter::ChooseFile(const FileDialogRequest& request, std::string* path) {
    std::string chosen;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_files.empty()) {
            chosen = std::move(m_files.front());
            m_files.pop_front();
        }
    }
    // An empty queue and a queued empty path both end here as IDCANCEL; the caller's path is then
    // left unchanged.
    Record({Kind::ChooseFile, request.filter != nullptr ? request.filter : "", chosen, 0, chosen.empty() ? IDCANCEL : IDOK});
    if (chosen.empty()) return false;
    if (path != nullptr) *path = chosen;
    return true;
}

void ScriptedPresenter::ProgressText(const char* text) {
    Record({Kind::ProgressText, "", text != nullptr ? text : "", 0, 0});
}

void ScriptedPresenter::ProgressPercent(int percent) { Record({Kind::ProgressPercent, "", "", 0, percent}); }

bool ScriptedPresenter::ProgressCancelPressed() {
    std::lock_guard<std::mutex> lock(m_mutex);
    bool pressed = m_cancelPressed;
    // Asking clears the flag. Presses are not counted: two before one question still give a single
    // true.
    m_cancelPressed = false;
    return pressed;
}
