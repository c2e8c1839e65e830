#pragma once
// Events with the Win32 semantics the callers rely on: manual-reset events stay signalled until
// reset and release every waiter; auto-reset events release one waiter and reset themselves.
// Pulse releases the threads waiting at that moment (all of them, or one for an auto-reset event)
// and leaves the event unsignalled.
#include <memory>
#include <string>

#include "platform/Types.h"

class Event {
public:
    // A named event shares its state with every other live event of the same name in the process
    // (the first one's kind and initial state hold, as when the name is opened again).
    Event(bool manualReset, bool initiallySignalled, const char* name = nullptr);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    void Pulse();
    // WAIT_OBJECT_0 when the event was (or became) signalled within the time, else WAIT_TIMEOUT.
    // INFINITE waits without limit.
    DWORD Wait(DWORD milliseconds);
    // True when signalled, without waiting and without consuming an auto-reset signal.
    bool IsSignalled() const;
    // The threads waiting now (for tests that need a waiter in place before they pulse).
    int WaitingThreads() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
    std::string m_name;
};

inline BOOL SetEvent(Event* event) {
    if (event == nullptr) return FALSE;
    event->Set();
    return TRUE;
}
inline BOOL ResetEvent(Event* event) {
    if (event == nullptr) return FALSE;
    event->Reset();
    return TRUE;
}
inline BOOL PulseEvent(Event* event) {
    if (event == nullptr) return FALSE;
    event->Pulse();
    return TRUE;
}
// A null event cannot be waited on: reported as a timeout.
inline DWORD WaitForSingleObject(Event* event, DWORD milliseconds) {
    return event != nullptr ? event->Wait(milliseconds) : WAIT_TIMEOUT;
}
