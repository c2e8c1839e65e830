/*
 * Keeps simulated time moving on a second thread while the core sleeps. EnterSleep records whether
 * this sleep wants a clock, Start launches the loop if it does, and the loop ends when the sleep
 * state leaves 2 and 3 or Stop raises its flag. The threads meet through the atomic flags and the
 * sleep state, while wanted_ belongs to the calling side.
 */
#include "core/SleepThread.h"

#include "core/CoreAgsiHost.h"
#include "core/CpuState.h"
#include "core/SysTick.h"
#include "core/SystemRegisters.h"
#include "platform/Edition.h"

namespace {
bool SleepsAfterWait(uint32_t sleepState) { return sleepState == 2 || sleepState == 3; }
}  // namespace

bool CSleepThread::Start(CPUSTATE& state) {
    if constexpr (kEdition != 2) return false;
    if (thread_.joinable()) {
        if (!finished_.load(std::memory_order_acquire)) return true;
        // A finished thread stays joinable, and assigning a new std::thread over a joinable one
        // terminates the program.
        thread_.join();
    }
    if (!wanted_ || !SleepsAfterWait(state.sleepState)) {
        wanted_ = false;
        return false;
    }
    stop_.store(false, std::memory_order_release);
    finished_.store(false, std::memory_order_release);
    thread_ = std::thread([this, &state] {
        RunSleepThread(state);
        finished_.store(true, std::memory_order_release);
    });
    return true;
}

void CSleepThread::Join(const CPUSTATE& state) {
    if (!thread_.joinable()) return;
    if (SleepsAfterWait(state.sleepState) && !finished_.load(std::memory_order_acquire)) return;
    thread_.join();
    wanted_ = false;
}

void CSleepThread::Stop() {
    if (!thread_.joinable()) return;
    stop_.store(true, std::memory_order_release);
    thread_.join();
    // wanted_ stays set, unlike after Join, so Start can resume the same sleep.
    stop_.store(false, std::memory_order_release);
}

void EnterSleep(CPUSTATE& state) {
    if constexpr (kEdition != 2) return;
    CSleepThread* sleep = state.pSleep;
    if (sleep == nullptr) return;
    // Without register access SCR counts as 0, so SLEEPDEEP reads clear and the clock is wanted.
    uint32_t scr = state.pRegisters != nullptr ? state.pRegisters->ReadRegister(kScbScr) : 0;
    sleep->SetWanted((scr & kScrSleepDeep) == 0);
}

int RunSleepThread(CPUSTATE& state) {
    const CSleepThread* owner = state.pSleep;
    RegisterMemory* registers = state.pRegisters;
    CoreAgsiHost* host = state.pAgsiHost;
    while (SleepsAfterWait(state.sleepState) && (owner == nullptr || !owner->StopRequested())) {
        TickSysTick(state, 1);
        bool timers = host != nullptr && host->HasPendingTimers();
        if (timers) host->AdvanceTimers(1);
        // Nothing counts: let the host's other threads (the one that will wake the core) run.
        if (!timers && (registers == nullptr || (registers->ReadRegister(kSysTickCtrl) & kSysTickEnable) == 0))
            std::this_thread::yield();
    }
    return 0;
}
