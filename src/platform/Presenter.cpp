/*
 * Holds the one presenter that message boxes and modal dialogs are sent to, and implements the
 * presenter that writes them to standard error and answers at once. MessageBoxA and
 * Dialog::DoModal fetch the installed presenter through CurrentPresenter and hand the call over.
 * With none installed they get a default that is chosen once, when the slot is first used. The
 * slot's mutex is held only while the pointer is read or swapped, so a presenter may block, or
 * show further boxes, while it runs.
 */
#include "platform/Presenter.h"

#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
#define TAVRIK_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Nested rather than joined to the #elif with &&, because a preprocessor that lacks __has_feature
// cannot parse the call even after a false defined().
#define TAVRIK_LEAK_CHECKER 1
#endif
#endif
#ifdef TAVRIK_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/TerminalPresenter.h"

Presenter::~Presenter() = default;

namespace {

struct PresenterSlot {
    std::mutex mutex;
    // Null means that nothing is installed and the default below is used.
    std::shared_ptr<Presenter> current;
    // The default: the one the environment asks for, else headless.
    std::shared_ptr<Presenter> headless = DefaultPresenter();

    static std::shared_ptr<Presenter> DefaultPresenter() {
        if (auto p = PresenterFromEnvironment()) return p;
        return std::make_shared<HeadlessPresenter>();
    }
};

PresenterSlot& Slot() {
    // Used until the process ends, by any thread; never destroyed.  When the library is unloaded
    // the pointer goes with it, so the leak checker is told that this one stays on purpose.
    static PresenterSlot* slot = [] {
        auto* created = new PresenterSlot;
#ifdef TAVRIK_LEAK_CHECKER
        __lsan_ignore_object(created);
#endif
        return created;
    }();
    return *slot;
}

const char* ButtonName(int answer) {
    switch (answer) {
        case IDOK: return "OK";
        case IDCANCEL: return "Cancel";
        case IDABORT: return "Abort";
        case IDRETRY: return "Retry";
        case IDIGNORE: return "Ignore";
        case IDYES: return "Yes";
        case IDNO: return "No";
        default: return "?";
    }
}

}  // namespace

// MB_YESNO | MB_DEFBUTTON2 is 0x104: kind 4 has no cancel button and the default index is 1, so
// the answer is IDNO. MB_YESNOCANCEL gives IDCANCEL whatever its default button.
int DefaultMessageBoxAnswer(UINT type) {
    struct Box {
        int cancel;      // 0: none
        int buttons[3];  // in order, for the default button
    };
    // Indexed by the MB_ type value, so the rows must stay in the order 0 to 5. Short rows repeat
    // their last button, which keeps indexes 0 to 2 valid for each type.
    static const Box boxes[] = {
        {0, {IDOK, IDOK, IDOK}},                 // MB_OK
        {IDCANCEL, {IDOK, IDCANCEL, IDCANCEL}},  // MB_OKCANCEL
        {0, {IDABORT, IDRETRY, IDIGNORE}},       // MB_ABORTRETRYIGNORE
        {IDCANCEL, {IDYES, IDNO, IDCANCEL}},     // MB_YESNOCANCEL
        {0, {IDYES, IDNO, IDNO}},                // MB_YESNO
        {IDCANCEL, {IDRETRY, IDCANCEL, IDCANCEL}},  // MB_RETRYCANCEL
    };
    UINT kind = type & MB_TYPEMASK;
    if (kind >= sizeof boxes / sizeof boxes[0]) return IDOK;
    const Box& box = boxes[kind];
    if (box.cancel != 0) return box.cancel;
    UINT defaultButton = (type & MB_DEFMASK) >> 8;
    return box.buttons[defaultButton < 3 ? defaultButton : 0];
}

std::string DescribeDialog(const Dialog& dialog) {
    std::string text;
    for (const DialogControl& control : dialog.Controls()) {
        std::string shown;
        switch (control.kind) {
            case ControlKind::Text:
            case ControlKind::Group:
            case ControlKind::Edit:
                shown = control.text;
                break;
            case ControlKind::ComboBox:
                // The selection is checked before the cast: a negative one would become a huge
                // index. A combo box with no valid selection adds no line.
                if (control.selection >= 0 && static_cast<size_t>(control.selection) < control.items.size()) {
                    shown = control.items[static_cast<size_t>(control.selection)];
                }
                break;
            case ControlKind::Button:
            case ControlKind::Progress:
                break;
        }
        if (shown.empty()) continue;
        text += shown;
        text += '\n';
    }
    return text;
}

// Callers pass a whole message in one string, so messages from different threads do not mix. The
// lock is gone on return, which lets RunModal call the dialog's handler without holding it.
void HeadlessPresenter::Write(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

int HeadlessPresenter::MessageBox(const char* text, const char* caption, UINT type) {
    int answer = DefaultMessageBoxAnswer(type);
    Write(std::string("[") + (caption != nullptr ? caption : "") + "] " + (text != nullptr ? text : "") +
          " -> " + ButtonName(answer) + "\n");
    return answer;
}

int HeadlessPresenter::RunModal(Dialog& dialog) {
    dialog.OnInitDialog();
    int cancel = dialog.CancelCommand();
    Write("[" + dialog.Caption() + "]\n" + DescribeDialog(dialog) + "-> " + ButtonName(cancel) + "\n");
    int result = dialog.OnCommand(cancel);
    // Cancel is sent only once. If the dialog refuses to close, the cancel command itself becomes
    // the result, so this cannot loop.
    return result == kDialogStaysOpen ? cancel : result;
}

bool HeadlessPresenter::ChooseFile(const FileDialogRequest& request, std::string* path) {
    (void)path;
    Write(std::string("[Open] ") + (request.filter != nullptr ? request.filter : "") + " -> Cancel\n");
    return false;
}

void HeadlessPresenter::ProgressText(const char* text) {
    if (text != nullptr && text[0] != '\0') Write(std::string(text) + "\n");
}

void HeadlessPresenter::ProgressPercent(int percent) { (void)percent; }

// Returns a shared pointer, so a presenter replaced by another thread lives on until the call
// using it ends.
std::shared_ptr<Presenter> CurrentPresenter() {
    PresenterSlot& slot = Slot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    return slot.current ? slot.current : slot.headless;
}

std::shared_ptr<Presenter> SetPresenter(std::shared_ptr<Presenter> presenter) {
    PresenterSlot& slot = Slot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    // Never null: with nothing installed this is the default presenter, and passing it back to
    // SetPresenter later restores the same behaviour. Handing the old presenter to the caller also
    // keeps its destructor from running under the lock.
    std::shared_ptr<Presenter> previous = slot.current ? slot.current : slot.headless;
    slot.current = std::move(presenter);
    return previous;
}

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
    (void)owner;
    return CurrentPresenter()->MessageBox(text, caption, type);
}

int Dialog::DoModal() { return CurrentPresenter()->RunModal(*this); }
