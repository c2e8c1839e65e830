#pragma once
// Thread message queues, as a user-interface thread of the driver needs them: messages posted to a
// thread, windows that belong to one thread (messages sent to them from another thread wait until
// the owner has handled them), the message loop, and the pumping wait of edition 1.
#include <cstdint>
#include <functional>

#include "platform/Event.h"
#include "platform/Types.h"
#include "platform/Window.h"

constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_COPYDATA = 0x004A;
constexpr UINT WM_USER = 0x0400;

constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;

// Kinds of queued messages for GetQueueStatus.
constexpr UINT QS_POSTMESSAGE = 0x0008;
constexpr UINT QS_SENDMESSAGE = 0x0040;

struct MSG {
    HWND hwnd;        // null for a thread message
    UINT message;
    uintptr_t wParam;
    intptr_t lParam;
};

// The WM_COPYDATA payload (lParam points at it).
struct COPYDATASTRUCT {
    uintptr_t dwData;
    DWORD cbData;
    void* lpData;
};

// Gives the calling thread its queue (GetMessageA and PeekMessageA do so too); from then on other
// threads can post to it.  The queue ends with its thread.
void EnsureMessageQueue();

// FALSE when the thread has no queue (not started yet, or ended).
BOOL PostThreadMessageA(DWORD threadId, UINT message, uintptr_t wParam, intptr_t lParam);
// Posts to the thread that owns the window; FALSE for a handle that is no live ThreadWindow.
BOOL PostMessageA(HWND window, UINT message, uintptr_t wParam, intptr_t lParam);
// Posts WM_QUIT with the exit code to the calling thread.
void PostQuitMessage(int exitCode);

// Waits for a posted message, handling messages sent to the thread's windows meanwhile.  FALSE when
// the message taken is WM_QUIT.
BOOL GetMessageA(MSG* msg);
// Handles pending sent messages, then copies the first posted message (removing it with PM_REMOVE).
// FALSE when none is queued.
BOOL PeekMessageA(MSG* msg, UINT removeFlags);
// The kinds asked for that the calling thread's queue holds now (QS_POSTMESSAGE, QS_SENDMESSAGE).
DWORD GetQueueStatus(UINT flags);
// Hands a window message to its window's procedure; thread messages go nowhere (0).
intptr_t DispatchMessageA(const MSG* msg);

// Handles every message queued for the calling thread now.  False when it met WM_QUIT, which it
// leaves queued for the thread's loop.
bool PumpMessages();
// The thread's message loop: every message goes to preTranslate first (true: handled), else to
// DispatchMessageA, until WM_QUIT; returns WM_QUIT's exit code.
int RunMessageLoop(const std::function<bool(const MSG&)>& preTranslate = {});
// Waits on the event in slices, pumping the calling thread's messages between slices.  After each
// slice that ended without the signal, afterSlice runs (when given); its true ends the wait.
// WAIT_OBJECT_0 when the event was signalled, WAIT_TIMEOUT when afterSlice ended the wait.
DWORD WaitPumpingMessages(Event& event, DWORD sliceMilliseconds, const std::function<bool()>& afterSlice);

// A window of the thread that creates it.  Its handler runs on that thread only: SendMessageA from
// another thread waits until the owner's message loop (or pumping wait) has handled it, and gets 0
// when the owner ends first.  Create and destroy it on the owning thread.  PostMessageA to a
// destroyed window fails; SendMessageA calls through the handle, so the sender must know that the
// window still exists (as the progress helpers do: they send only while the window is up).
class ThreadWindow {
public:
    using Handler = std::function<intptr_t(UINT message, uintptr_t wParam, intptr_t lParam)>;

    explicit ThreadWindow(Handler handler);
    ~ThreadWindow();
    ThreadWindow(const ThreadWindow&) = delete;
    ThreadWindow& operator=(const ThreadWindow&) = delete;

    HWND Handle() { return &m_window; }
    DWORD OwnerThreadId() const { return m_owner; }

private:
    static intptr_t Procedure(HOSTWINDOW* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

    HOSTWINDOW m_window;
    Handler m_handler;
    DWORD m_owner;
};
