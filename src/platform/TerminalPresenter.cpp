/*
 * Shows boxes and dialogs as numbered menus on standard error and reads the answers line by line
 * from one input stream. Choices are built from the box type or the dialog's enabled buttons,
 * printed by Menu and matched by Pick, which turns the typed line into an index whose code is the
 * answer. The mutex is held from prompt to answer, so that prompts from different threads do not
 * mix and each answer goes to the prompt it follows.
 */
#include "platform/TerminalPresenter.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {
struct Choice {
    int code;
    std::string caption;
};

// The captions are in the order of the buttons in DefaultMessageBoxAnswer, and an unknown type
// gets a lone OK, as it does there.
std::vector<Choice> MessageBoxChoices(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, "Abort"}, {IDRETRY, "Retry"}, {IDIGNORE, "Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO: return {{IDYES, "Yes"}, {IDNO, "No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, "Retry"}, {IDCANCEL, "Cancel"}};
    default: return {{IDOK, "OK"}};
    }
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The choice the answer names (caption without regard to case, or its number from 1); -1 none.
int Pick(const std::vector<Choice>& choices, const std::string& answer) {
    std::string a = Trim(answer);
    if (a.empty()) return -1;
    char* end = nullptr;
    long n = strtol(a.c_str(), &end, 10);
    if (end && *end == '\0' && n >= 1 && static_cast<size_t>(n) <= choices.size()) return static_cast<int>(n - 1);
    for (size_t i = 0; i < choices.size(); ++i)
        if (strcasecmp(choices[i].caption.c_str(), a.c_str()) == 0) return static_cast<int>(i);
    return -1;
}

std::string Menu(const std::vector<Choice>& choices) {
    std::string text;
    for (size_t i = 0; i < choices.size(); ++i)
        text += "  " + std::to_string(i + 1) + ") " + choices[i].caption + "\n";
    return text;
}
}  // namespace

TerminalPresenter::TerminalPresenter(FILE* input) : m_input(input) {}

// A line longer than the buffer is put together from several reads. A last line without a line end
// still counts.
bool TerminalPresenter::ReadLine(std::string* line) {
    line->clear();
    if (!m_input) return false;
    char buffer[1024];
    while (fgets(buffer, sizeof buffer, m_input)) {
        line->append(buffer);
        if (!line->empty() && line->back() == '\n') break;
    }
    // Tested before the line end is removed: a bare Enter is an empty line and returns true, while
    // the end of the input returns false.
    if (line->empty()) return false;
    while (!line->empty() && (line->back() == '\n' || line->back() == '\r')) line->pop_back();
    return true;
}

int TerminalPresenter::MessageBox(const char* text, const char* caption, UINT type) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto choices = MessageBoxChoices(type);
    fprintf(stderr, "[%s] %s\n%s> ", caption ? caption : "", text ? text : "", Menu(choices).c_str());
    std::string line;
    int picked = ReadLine(&line) ? Pick(choices, line) : -1;
    // An answer that matches nothing takes the default instead of asking again, so "maybe" to a
    // plain MB_YESNO box gives IDYES. RunModal, by contrast, repeats its prompt.
    int answer = picked >= 0 ? choices[static_cast<size_t>(picked)].code : DefaultMessageBoxAnswer(type);
    fprintf(stderr, "%s\n", picked >= 0 ? choices[static_cast<size_t>(picked)].caption.c_str() : "(default)");
    return answer;
}

int TerminalPresenter::RunModal(Dialog& dialog) {
    dialog.OnInitDialog();
    for (;;) {
        // Built anew each round, since a command may have changed the controls. Disabled buttons
        // are left out and not numbered: if the first of three is disabled, "1" picks the second.
        std::vector<Choice> choices;
        for (const DialogControl& c : dialog.Controls())
            if (c.kind == ControlKind::Button && c.enabled) choices.push_back({c.id, c.text});
        int command;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            fprintf(stderr, "[%s]\n%s%s> ", dialog.Caption().c_str(), DescribeDialog(dialog).c_str(),
                    Menu(choices).c_str());
            std::string line;
            if (!ReadLine(&line)) {
                fprintf(stderr, "(end of input: closed)\n");
                // No more answers can come, so asking again would loop for ever; the dialog gets
                // its cancel command once and ends even if it would stay open.
                command = dialog.CancelCommand();
                int result = dialog.OnCommand(command);
                return result == kDialogStaysOpen ? command : result;
            }
            int picked = Pick(choices, line);
            if (picked < 0) {
                fprintf(stderr, "no such button: %s\n", line.c_str());
                // Leaves the locked block, so other threads can print before the dialog is shown
                // again.
                continue;
            }
            command = choices[static_cast<size_t>(picked)].code;
        }
        int result = dialog.OnCommand(command);  // may ask for a file: the lock is not held
        if (result != kDialogStaysOpen) return result;
    }
}

bool TerminalPresenter::ChooseFile(const FileDialogRequest& request, std::string* path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    fprintf(stderr, "[Open] %s\npath (empty: Cancel)> ", request.filter ? request.filter : "");
    std::string line;
    // A blank line and the end of the input both cancel and leave the caller's path unchanged.
    if (!ReadLine(&line) || Trim(line).empty()) {
        fprintf(stderr, "(cancelled)\n");
        return false;
    }
    *path = Trim(line);
    return true;
}

void TerminalPresenter::ProgressText(const char* text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (text && *text) fprintf(stderr, "%s\n", text);
}

// Percentages are not shown; only the status texts are printed.
void TerminalPresenter::ProgressPercent(int) {}

std::shared_ptr<Presenter> PresenterFromEnvironment() {
    const char* ui = getenv("TAVRIK_UI");
    // The value must be exactly "terminal", in lower case; null makes the caller use the headless
    // presenter.
    if (!ui || strcmp(ui, "terminal") != 0) return nullptr;
    FILE* input = nullptr;
    if (const char* file = getenv("TAVRIK_UI_INPUT"); file && *file) input = fopen(file, "r");
    // Reached when no answer file is named or it cannot be opened. The controlling terminal comes
    // before stdin, so the user can still answer when stdin is redirected.
    if (!input) input = fopen("/dev/tty", "r");
    if (!input) input = stdin;
    // The presenter lives as long as the process and keeps its input open.
    return std::make_shared<TerminalPresenter>(input);
}
