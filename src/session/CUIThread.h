#pragma once
// The progress window's user-interface thread and its dialog "Entering Debug......".
#include <atomic>
#include <memory>
#include <string>

#include "platform/MessageQueue.h"
#include "platform/Thread.h"
#include "session/CTextProgressCtrl.h"

class CQuorbelApp;
class Presenter;

class CEnterDugDlg {
public:
    static constexpr int IDD = 1000;
    static constexpr int kStatusText = 1001;
    static constexpr int kProgress = 1000;
    static constexpr int kCancel = 1002;

    explicit CEnterDugDlg(CQuorbelApp& app);
    ~CEnterDugDlg();

    HWND Handle() { return m_window.Handle(); }
    const std::string& StatusText() const { return m_status; }
    CTextProgressCtrl& Progress() { return m_progress; }
    void OnCancelButton();

    // WM_COPYDATA: the carried text becomes the status text.
    BOOL OnCopyData(const COPYDATASTRUCT* data);
    // Message 0x466: wParam is the bar's new position.
    intptr_t OnProgressMessage(uintptr_t wParam, intptr_t lParam);

private:
    intptr_t WindowProc(UINT message, uintptr_t wParam, intptr_t lParam);

    CQuorbelApp& m_app;
    std::string m_status = "Enter Debug...";
    CTextProgressCtrl m_progress;
    ThreadWindow m_window;
};

class CUIThread {
public:
    explicit CUIThread(CQuorbelApp& app);
    ~CUIThread();

    // Starts the thread; its window comes up on it.
    void Start();
    bool IsReady() const { return m_ready.load(); }
    bool HasExited() const { return m_exited.load(); }
    // Closes the window and ends the thread's loop (posts WM_CLOSE and WM_QUIT), then joins it.
    void Close();
    // WM_COPYDATA with the text to the dialog; waits until the window took it.
    void SendText(const char* text);
    // Thread message 0x466 with the percentage.
    void PostPercent(int percent);

private:
    void Main();
    // On the thread: the dialog comes up and the ready flag is set.
    bool InitInstance();
    // Each message of the thread's queue, before the loop would dispatch it.
    bool PreTranslateMessage(const MSG& msg);
    // On the thread after its loop: the dialog goes and the exited flag is set.
    void ExitInstance();

    CQuorbelApp& m_app;
    std::unique_ptr<CEnterDugDlg> m_dialog;
    std::shared_ptr<Presenter> m_presenter;
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_exited{false};
    std::atomic<HWND> m_dialogWindow{nullptr};
    JoinableThread m_thread;
};
