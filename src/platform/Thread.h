#pragma once
// Threads the driver starts.  Whoever starts a thread joins it; none runs detached.
#include <functional>
#include <thread>

#include "platform/Types.h"

// A small number naming the calling thread for as long as the process runs (never 0).
DWORD GetCurrentThreadId();

void Sleep(DWORD milliseconds);

class JoinableThread {
public:
    JoinableThread() = default;
    explicit JoinableThread(std::function<void()> body) { Start(std::move(body)); }
    // Joins a thread still running.
    ~JoinableThread() { Join(); }
    JoinableThread(const JoinableThread&) = delete;
    JoinableThread& operator=(const JoinableThread&) = delete;

    // Starts the body on a new thread; false when one was started and not joined yet.
    bool Start(std::function<void()> body);
    // Waits for the thread to end; nothing when none runs.  Never call it from the thread itself.
    void Join();
    bool Joinable() const { return m_thread.joinable(); }
    // The id the thread's GetCurrentThreadId gives, known as soon as Start returns; 0 before.
    DWORD Id() const { return m_id; }

private:
    std::thread m_thread;
    DWORD m_id = 0;
};
