/*
 * Gives a thread, on first use, a message queue held in thread-local storage and listed by thread
 * id in a process-wide registry, where other threads find it. Posted messages are copied in and
 * left for later, while a sender sleeps until the owner has run its message in DeliverSent, which
 * GetMessageA and PeekMessageA call before they look at posted ones. ThreadWindow::Procedure
 * chooses the path: it runs the handler on the owning thread and queues the message from any
 * other.
 */
#include "platform/MessageQueue.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/Thread.h"

namespace {

// Shared by the sender and the queue, so it lives as long as either needs it. The queue's mutex
// guards done and result.
struct SentMessage {
    MSG msg;
    bool done = false;
    intptr_t result = 0;
};

struct QueueState {
    std::mutex mutex;
    std::condition_variable arrived;  // the owner waits for messages
    std::condition_variable replied;  // senders wait for answers
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    bool closed = false;
};

// Its mutex is not held together with a queue's mutex anywhere here, so the two need no locking
// order. Keep it that way when adding code.
struct Registry {
    std::mutex mutex;
    std::unordered_map<DWORD, std::shared_ptr<QueueState>> queues;
    std::unordered_map<HWND, DWORD> windows;  // live ThreadWindows and their owners
};

Registry& TheRegistry() {
    static Registry* registry = new Registry;  // used until the last thread ends
    return *registry;
}

std::shared_ptr<QueueState> FindQueue(DWORD threadId) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.queues.find(threadId);
    return it != r.queues.end() ? it->second : nullptr;
}

// 0 when the handle is no live ThreadWindow.
DWORD WindowOwner(HWND window) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.windows.find(window);
    return it != r.windows.end() ? it->second : 0;
}

struct QueueHolder {
    std::shared_ptr<QueueState> state;
    DWORD owner = 0;

    // Runs as the owning thread ends. Senders still queued are marked done with their result at 0
    // and woken, so they do not wait for a thread that is gone. Setting closed in the same locked
    // step keeps new messages from slipping in after the queues are cleared.
    ~QueueHolder() {
        if (!state) return;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->closed = true;
            for (auto& sent : state->sent) sent->done = true;
            state->sent.clear();
            state->posted.clear();
        }
        state->replied.notify_all();
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> lock(r.mutex);
        r.queues.erase(owner);
    }
};

thread_local QueueHolder t_queue;

QueueState& OwnQueue() {
    if (!t_queue.state) {
        t_queue.state = std::make_shared<QueueState>();
        t_queue.owner = GetCurrentThreadId();
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> lock(r.mutex);
        r.queues[t_queue.owner] = t_queue.state;
    }
    return *t_queue.state;
}

bool Post(DWORD threadId, const MSG& msg) {
    std::shared_ptr<QueueState> state = FindQueue(threadId);
    if (!state) return false;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        // The owner may end between the lookup and the lock; the shared pointer keeps the state
        // valid and closed reports the end.
        if (state->closed) return false;
        state->posted.push_back(msg);
    }
    state->arrived.notify_all();
    return true;
}

intptr_t SendToOwner(DWORD owner, const MSG& msg) {
    std::shared_ptr<QueueState> state = FindQueue(owner);
    if (!state) return 0;
    auto sent = std::make_shared<SentMessage>();
    sent->msg = msg;
    std::unique_lock<std::mutex> lock(state->mutex);
    if (state->closed) return 0;
    state->sent.push_back(sent);
    state->arrived.notify_all();
    // Waiting releases the mutex, which the owner needs to take the message and store the answer.
    // Every sender to this queue wakes on replied, so each checks its own done flag.
    state->replied.wait(lock, [&] { return sent->done; });
    return sent->result;
}

// Runs the sent messages queued now; called by the owner with the lock held, released meanwhile.
void DeliverSent(QueueState& state, std::unique_lock<std::mutex>& lock) {
    while (!state.sent.empty()) {
        std::shared_ptr<SentMessage> sent = state.sent.front();
        state.sent.pop_front();
        // The handler may post to, pump or query this same queue, which would deadlock if the lock
        // were held. The message is already popped, so a nested pump does not run it twice.
        lock.unlock();
        intptr_t result = DispatchMessageA(&sent->msg);
        lock.lock();
        sent->result = result;
        sent->done = true;
        state.replied.notify_all();
    }
}

}  // namespace

void EnsureMessageQueue() { OwnQueue(); }

BOOL PostThreadMessageA(DWORD threadId, UINT message, uintptr_t wParam, intptr_t lParam) {
    return Post(threadId, MSG{nullptr, message, wParam, lParam}) ? TRUE : FALSE;
}

BOOL PostMessageA(HWND window, UINT message, uintptr_t wParam, intptr_t lParam) {
    DWORD owner = window != nullptr ? WindowOwner(window) : 0;
    if (owner == 0) return FALSE;
    return Post(owner, MSG{window, message, wParam, lParam}) ? TRUE : FALSE;
}

void PostQuitMessage(int exitCode) {
    // Post fails for a thread without a queue, so one is made first.
    OwnQueue();
    Post(GetCurrentThreadId(), MSG{nullptr, WM_QUIT, static_cast<uintptr_t>(exitCode), 0});
}

BOOL GetMessageA(MSG* msg) {
    QueueState& state = OwnQueue();
    std::unique_lock<std::mutex> lock(state.mutex);
    for (;;) {
        DeliverSent(state, lock);
        if (!state.posted.empty()) {
            MSG taken = state.posted.front();
            state.posted.pop_front();
            if (msg != nullptr) *msg = taken;
            return taken.message == WM_QUIT ? FALSE : TRUE;
        }
        // The lock has been held since posted was found empty, so no arrival can fall between that
        // check and the sleep.
        state.arrived.wait(lock, [&] { return !state.sent.empty() || !state.posted.empty(); });
    }
}

BOOL PeekMessageA(MSG* msg, UINT removeFlags) {
    QueueState& state = OwnQueue();
    std::unique_lock<std::mutex> lock(state.mutex);
    DeliverSent(state, lock);
    if (state.posted.empty()) return FALSE;
    if (msg != nullptr) *msg = state.posted.front();
    // Without PM_REMOVE the message stays at the front and the next call returns it again.
    if (removeFlags & PM_REMOVE) state.posted.pop_front();
    return TRUE;
}

DWORD GetQueueStatus(UINT flags) {
    QueueState& state = OwnQueue();
    std::lock_guard<std::mutex> lock(state.mutex);
    DWORD status = 0;
    if (!state.posted.empty()) status |= QS_POSTMESSAGE;
    if (!state.sent.empty()) status |= QS_SENDMESSAGE;
    return status & flags;
}

intptr_t DispatchMessageA(const MSG* msg) {
    if (msg == nullptr || msg->hwnd == nullptr) return 0;
    // Only the owner runs a window's procedure; a window destroyed meanwhile gets nothing.
    if (WindowOwner(msg->hwnd) != GetCurrentThreadId()) return 0;
    return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

bool PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // PeekMessageA has removed the message, so it is queued again, behind anything posted
            // meanwhile. Going on with the loop instead of returning would meet it again without
            // end.
            Post(GetCurrentThreadId(), msg);
            return false;
        }
        DispatchMessageA(&msg);
    }
    return true;
}

int RunMessageLoop(const std::function<bool(const MSG&)>& preTranslate) {
    MSG msg{};
    while (GetMessageA(&msg)) {
        if (preTranslate && preTranslate(msg)) continue;
        DispatchMessageA(&msg);
    }
    // GetMessageA fills in msg even when it returns FALSE, so wParam is the code given to
    // PostQuitMessage.
    return static_cast<int>(msg.wParam);
}

DWORD WaitPumpingMessages(Event& event, DWORD sliceMilliseconds, const std::function<bool()>& afterSlice) {
    for (;;) {
        // This sleeps on the event, not on the queue, so a message that arrives during a slice
        // waits until the slice ends. The slice length bounds that delay, and an INFINITE slice
        // would never pump.
        if (event.Wait(sliceMilliseconds) == WAIT_OBJECT_0) return WAIT_OBJECT_0;
        if (afterSlice && afterSlice()) return WAIT_TIMEOUT;
        PumpMessages();
    }
}

ThreadWindow::ThreadWindow(Handler handler)
    : m_window{&ThreadWindow::Procedure, this}, m_handler(std::move(handler)), m_owner(GetCurrentThreadId()) {
    // The queue must exist before the window is registered, or another thread could find the
    // window and fail to post to it.
    OwnQueue();
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.windows[&m_window] = m_owner;
}

ThreadWindow::~ThreadWindow() {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // From here on the handle has no owner, so messages still queued for it are dropped by
    // DispatchMessageA.
    r.windows.erase(&m_window);
}

intptr_t ThreadWindow::Procedure(HOSTWINDOW* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    DWORD owner = WindowOwner(window);
    if (owner == 0) return 0;
    // The owner's DeliverSent dispatches the queued message, which enters this procedure again,
    // now on the owning thread, and the handler's result travels back to the waiting sender.
    if (owner != GetCurrentThreadId()) return SendToOwner(owner, MSG{window, message, wParam, lParam});
    auto* self = static_cast<ThreadWindow*>(window->context);
    return self->m_handler ? self->m_handler(message, wParam, lParam) : 0;
}
