/*
 * Runs a progress dialog on its own thread while other threads feed it. Start launches Main, which
 * creates a message queue, builds the dialog and pumps messages until WM_QUIT, then tears the
 * dialog down. SendText reaches the dialog's window and PostPercent the thread's queue, so callers
 * need not touch the dialog object. The window handle and the ready and exited flags are atomics
 * because they are set on this thread and read from others.
 */
#include "session/CUIThread.h"

#include <cstring>
#include <string>

#include "platform/Presenter.h"
#include "session/CQuorbelApp.h"
#include "session/HostInterface.h"

namespace {
constexpr int kProgressClientWidth = 320;  // pixels of the bar's client area
}

CEnterDugDlg::CEnterDugDlg(CQuorbelApp& app)
    : m_app(app), m_window([this](UINT m, uintptr_t w, intptr_t l) { return WindowProc(m, w, l); }) {
    m_progress.Attach(kProgressClientWidth);
    m_progress.SetRange(0, 100);
    // Shows the initial status text, which otherwise reaches the presenter only when a WM_COPYDATA
    // message arrives.
    CurrentPresenter()->ProgressText(m_status.c_str());
}

CEnterDugDlg::~CEnterDugDlg() = default;

void CEnterDugDlg::OnCancelButton() {
    m_app.m_bCancelled = 1;
    PrintToOutputWindow("\r\nEnter debug was canceled by user!\r\n");
}

BOOL CEnterDugDlg::OnCopyData(const COPYDATASTRUCT* data) {
    if (data && data->lpData && data->cbData > 0) {
        const char* text = static_cast<const char*>(data->lpData);
        // The carried size bounds the search for the terminator, so text without one stays within
        // the sent block.
        m_status.assign(text, strnlen(text, data->cbData));
        CurrentPresenter()->ProgressText(m_status.c_str());
    }
    return TRUE;
}

intptr_t CEnterDugDlg::OnProgressMessage(uintptr_t wParam, intptr_t) {
    m_progress.SetPos(static_cast<int>(wParam));
    return 0;
}

intptr_t CEnterDugDlg::WindowProc(UINT message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    case WM_COPYDATA:
        return OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case kProgressMessage:
        return OnProgressMessage(wParam, lParam);
    case WM_CLOSE:
        m_progress.Attach(0);
        return 0;
    default:
        return 0;
    }
}

CUIThread::CUIThread(CQuorbelApp& app) : m_app(app) {}

CUIThread::~CUIThread() { Close(); }

void CUIThread::Start() {
    m_thread.Start([this] { Main(); });
}

void CUIThread::Main() {
    // PostThreadMessageA fails for a thread without a queue, so this comes first; a percentage
    // posted earlier is simply dropped.
    EnsureMessageQueue();
    if (InitInstance()) RunMessageLoop([this](const MSG& msg) { return PreTranslateMessage(msg); });
    ExitInstance();
}

bool CUIThread::InitInstance() {
    m_dialog = std::make_unique<CEnterDugDlg>(m_app);
    m_presenter = CurrentPresenter();
    // Published before m_ready, so a caller that sees IsReady turn true can already send text.
    m_dialogWindow = m_dialog->Handle();
    m_ready = true;
    return true;
}

bool CUIThread::PreTranslateMessage(const MSG& msg) {
    // Every message of the thread's queue goes to the dialog first.
    SendMessageA(m_dialog->Handle(), msg.message, msg.wParam, msg.lParam);
    // The button is polled after each queue message; testing the flag keeps one cancel from being
    // reported repeatedly.
    if (m_presenter->ProgressCancelPressed() && !m_app.m_bCancelled) m_dialog->OnCancelButton();
    return true;
}

void CUIThread::ExitInstance() {
    // Cleared before the dialog is destroyed, so a SendText that loads the handle from here on
    // returns early.
    m_dialogWindow = nullptr;
    m_dialog.reset();
    m_presenter.reset();
    m_exited = true;
}

void CUIThread::SendText(const char* text) {
    HWND window = m_dialogWindow.load();
    if (!window || !text) return;
    std::string copy(text);
    // The size includes the terminator: "Load" travels as 5 bytes.
    COPYDATASTRUCT data{0, static_cast<DWORD>(copy.size() + 1), copy.data()};
    SendMessageA(window, WM_COPYDATA, 0, reinterpret_cast<intptr_t>(&data));
}

void CUIThread::PostPercent(int percent) {
    if (m_thread.Id() != 0) PostThreadMessageA(m_thread.Id(), kProgressMessage, static_cast<uintptr_t>(percent), 0);
}

void CUIThread::Close() {
    if (!m_thread.Joinable()) return;
    // Before the dialog is up the handle is null; WM_QUIT alone then ends the loop.
    if (HWND window = m_dialogWindow.load()) PostMessageA(window, WM_CLOSE, 0, 0);
    // The thread's queue may not exist yet; repeat until the quit is posted or the thread ended.
    while (!m_exited && !PostThreadMessageA(m_thread.Id(), WM_QUIT, 0, 0)) Sleep(1);
    m_thread.Join();
}
