#pragma once
// Everything the user sees goes through one presenter: message boxes, modal dialogs, file choosers
// and the progress window's drawing.  The default presenter is headless: it writes what would be
// shown to standard error and takes the cancel (or default) answer at once, so nothing blocks.
#include <memory>
#include <mutex>
#include <string>

#include "platform/Dialog.h"
#include "platform/Types.h"
#include "platform/Window.h"

// Message-box buttons, icons and default button.
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_TYPEMASK = 0xF;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;
constexpr UINT MB_DEFMASK = 0xF00;

// An open-file dialog's request.  The filter is in the "Name|pattern|...||" form.
struct FileDialogRequest {
    const char* filter = nullptr;
    const char* defaultExtension = nullptr;
    const char* initialPath = nullptr;
};

class Presenter {
public:
    virtual ~Presenter();

    virtual int MessageBox(const char* text, const char* caption, UINT type) = 0;
    virtual int RunModal(Dialog& dialog) = 0;
    // True with the chosen path; false when nothing was chosen.
    virtual bool ChooseFile(const FileDialogRequest& request, std::string* path) = 0;
    // The progress window's status text and bar (called on the progress window's thread).
    virtual void ProgressText(const char* text) = 0;
    virtual void ProgressPercent(int percent) = 0;
    // Asked by the progress window after it drew: true when its Cancel button was pressed.
    virtual bool ProgressCancelPressed() { return false; }
};

// The answer a box of that type gives when nobody chooses: its cancel button where it has one,
// otherwise its default button.
int DefaultMessageBoxAnswer(UINT type);

class HeadlessPresenter : public Presenter {
public:
    int MessageBox(const char* text, const char* caption, UINT type) override;
    int RunModal(Dialog& dialog) override;
    bool ChooseFile(const FileDialogRequest& request, std::string* path) override;
    void ProgressText(const char* text) override;
    void ProgressPercent(int percent) override;

private:
    void Write(const std::string& text);
    std::mutex m_mutex;
};

// The process's presenter (the headless one until another is installed).  Safe from any thread.
std::shared_ptr<Presenter> CurrentPresenter();
// Installs a presenter (null: the headless one) and returns the one it replaces.
std::shared_ptr<Presenter> SetPresenter(std::shared_ptr<Presenter> presenter);

// Installs a presenter for one scope and puts the previous one back.
class ScopedPresenter {
public:
    explicit ScopedPresenter(std::shared_ptr<Presenter> presenter) : m_previous(SetPresenter(std::move(presenter))) {}
    ~ScopedPresenter() { SetPresenter(std::move(m_previous)); }
    ScopedPresenter(const ScopedPresenter&) = delete;
    ScopedPresenter& operator=(const ScopedPresenter&) = delete;

private:
    std::shared_ptr<Presenter> m_previous;
};

// The message box of the current presenter (the owner window is not used).
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

// One line per control that shows text (labels, edits, the chosen combo entry), for presenters
// that write dialogs out.
std::string DescribeDialog(const Dialog& dialog);
