#pragma once
// Edition 2's sleep thread: while the core sleeps after WFI or WFE with SLEEPDEEP clear, it keeps
// simulated time going for SysTick and the peripheral timers, one cycle per pass, until an
// exception request or the peripheral library wakes the core.
//
// The simulator target owns one (declared after the state, controller and memory it works on, so
// that it ends first) and attaches it to the state (CPUSTATE::pSleep, kept across resets).  The
// thread is never started inside a step: the step that executed WFI or WFE still charges SysTick
// and may enter an exception.  So the target's run loop calls Start once the step is over and the
// core is found asleep, and Join when the core has woken; Stop ends it while the core still
// sleeps (the target halts, resets or is destroyed), and a later Start resumes the sleep's clock.
// No thread runs while the target is halted.  All calls come from the target's own thread.
#include <atomic>
#include <cstdint>
#include <thread>

struct CPUSTATE;

class CSleepThread {
public:
    CSleepThread() = default;
    CSleepThread(const CSleepThread&) = delete;
    CSleepThread& operator=(const CSleepThread&) = delete;
    ~CSleepThread() { Stop(); }

    // Starts the thread when the core sleeps after a WFI or WFE that found SLEEPDEEP clear and
    // none runs; true when a thread runs afterwards.
    bool Start(CPUSTATE& state);
    // Joins a thread whose sleep is over; nothing while the core still sleeps.
    void Join(const CPUSTATE& state);
    // Ends the thread whether or not the core still sleeps and joins it.  The sleep state stays.
    void Stop();
    // A thread has been started and not yet joined.
    bool IsRunning() const { return thread_.joinable(); }

    // For the thread's loop.
    bool StopRequested() const { return stop_.load(std::memory_order_acquire); }
    // For EnterSleep: whether this sleep keeps time going.
    void SetWanted(bool wanted) { wanted_ = wanted; }

private:
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    bool wanted_ = false;
};

// Called by the WFI and WFE handlers after they have set the sleep state (2 or 3): with SLEEPDEEP
// set the core sleeps with SysTick and the timers stopped; otherwise the attached sleep thread is
// to run while it sleeps.
void EnterSleep(CPUSTATE& state);

// The thread procedure: while the sleep state is 2 or 3 and no stop is asked, one cycle of SysTick
// and, when timers are pending, of the peripheral timers per pass.  Returns 0.
int RunSleepThread(CPUSTATE& state);
