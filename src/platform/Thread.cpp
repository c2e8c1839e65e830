/*
 * Gives threads small non-zero ids from one shared counter, drawn at a thread's first
 * GetCurrentThreadId call or, for a JoinableThread, by Start.
 */
#include "platform/Thread.h"

#include <atomic>
#include <chrono>

namespace {

std::atomic<DWORD> g_nextThreadId{1};
thread_local DWORD t_threadId = 0;

DWORD NewThreadId() {
    DWORD id = g_nextThreadId.fetch_add(1, std::memory_order_relaxed);
    if (id == 0) id = g_nextThreadId.fetch_add(1, std::memory_order_relaxed);  // after wrap-around
    return id;
}

}  // namespace

DWORD GetCurrentThreadId() {
    if (t_threadId == 0) t_threadId = NewThreadId();
    return t_threadId;
}

void Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool JoinableThread::Start(std::function<void()> body) {
    if (m_thread.joinable() || !body) return false;
    // Drawn before the thread exists, so Id() is set when Start returns; the lambda stores the
    // same number before body runs.
    DWORD id = NewThreadId();
    m_id = id;
    m_thread = std::thread([id, body = std::move(body)] {
        t_threadId = id;
        body();
    });
    return true;
}

void JoinableThread::Join() {
    if (m_thread.joinable()) m_thread.join();
}
