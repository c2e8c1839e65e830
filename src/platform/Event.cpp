/*
 * Builds events from a mutex and a condition variable held in a shared State, so that Event
 * objects opened under one name act on the same signal. Wait registers as a waiter and sleeps
 * until its predicate holds; Set, Reset and Pulse change the fields under the same lock, and woken
 * threads decide for themselves whether they were released. The name table holds weak references,
 * so it does not keep a State alive.
 */
#include "platform/Event.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

struct Event::State {
    explicit State(bool manual, bool signalled) : manualReset(manual), signalled(signalled) {}

    mutable std::mutex mutex;
    std::condition_variable changed;
    const bool manualReset;
    bool signalled;
    // Pulses of a manual-reset event release the waiters that saw an older generation.
    uint64_t generation = 0;
    // Pulses of an auto-reset event: releases owed to threads waiting now (0 or 1).
    int pulseReleases = 0;
    int waiters = 0;
};

namespace {

struct NamedEvents {
    std::mutex mutex;
    std::map<std::string, std::weak_ptr<Event::State>> byName;
};

NamedEvents& Names() {
    static NamedEvents* names = new NamedEvents;  // outlives every static event
    return *names;
}

}  // namespace

Event::Event(bool manualReset, bool initiallySignalled, const char* name) {
    if (name == nullptr || name[0] == '\0') {
        m_state = std::make_shared<State>(manualReset, initiallySignalled);
        return;
    }
    m_name = name;
    NamedEvents& names = Names();
    std::lock_guard<std::mutex> lock(names.mutex);
    // operator[] makes an empty slot for a new name, and lock() yields null for it just as for an
    // expired one. The table stays locked throughout, so two threads cannot create separate states
    // for one name.
    std::weak_ptr<State>& slot = names.byName[name];
    m_state = slot.lock();
    if (!m_state) {
        m_state = std::make_shared<State>(manualReset, initiallySignalled);
        slot = m_state;
    }
}

Event::~Event() {
    if (m_name.empty()) return;
    // Forget the name once its last event goes.
    NamedEvents& names = Names();
    std::lock_guard<std::mutex> lock(names.mutex);
    // Dropped before the expired() test: while this event still held its reference, the slot could
    // not look expired and the entry would stay.
    m_state.reset();
    auto it = names.byName.find(m_name);
    if (it != names.byName.end() && it->second.expired()) names.byName.erase(it);
}

void Event::Set() {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->signalled = true;
    if (m_state->manualReset) {
        m_state->changed.notify_all();
    } else {
        m_state->changed.notify_one();
    }
}

void Event::Reset() {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->signalled = false;
}

void Event::Pulse() {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->signalled = false;
    // With nobody waiting the pulse leaves no trace, so a later Wait is not released by it.
    if (m_state->waiters == 0) return;
    if (m_state->manualReset) {
        ++m_state->generation;
    } else {
        m_state->pulseReleases = 1;
    }
    m_state->changed.notify_all();
}

bool Event::IsSignalled() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->signalled;
}

int Event::WaitingThreads() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->waiters;
}

DWORD Event::Wait(DWORD milliseconds) {
    State& s = *m_state;
    std::unique_lock<std::mutex> lock(s.mutex);
    // Read before sleeping: a waiter that starts at generation 4 is released by the pulse that
    // makes it 5, while one arriving afterwards starts at 5 and keeps waiting.
    const uint64_t generation = s.generation;
    auto released = [&] {
        if (s.signalled) return true;
        return s.manualReset ? s.generation != generation : s.pulseReleases > 0;
    };
    ++s.waiters;
    bool ok;
    if (milliseconds == INFINITE) {
        s.changed.wait(lock, released);
        ok = true;
    } else {
        ok = s.changed.wait_for(lock, std::chrono::milliseconds(milliseconds), released);
    }
    --s.waiters;
    if (!ok) return WAIT_TIMEOUT;
    if (!s.manualReset) {
        // A pulse release is used up before the signal. If Set follows Pulse before the waiter
        // wakes, the signal therefore remains for another thread.
        if (s.pulseReleases > 0) {
            s.pulseReleases = 0;
        } else {
            s.signalled = false;
        }
    }
    return WAIT_OBJECT_0;
}
