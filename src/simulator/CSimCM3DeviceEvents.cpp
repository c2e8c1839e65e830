// Execution callbacks, interrupt requests and sleep control of the AGSI host.
#include "session/CDbgTarget.h"
#include "session/SessionSteps.h"
#include "simulator/CSimCM3Device.h"
#include "simulator/SimulatorControl.h"

int CSimCM3Device::RegisterExecCallBack(AgsiExecCallback callback) {
    if (callback == nullptr) return 0;
    CriticalSectionLock hold(lock_);
    execCallbacks_.push_back(callback);
    return 1;
}

bool CSimCM3Device::HasExecCallBacks() {
    CriticalSectionLock hold(lock_);
    return !execCallbacks_.empty();
}

void CSimCM3Device::CallExecCallBacks(CDbgTarget* target) {
    if (target == nullptr) return;
    CriticalSectionLock hold(lock_);
    // A callback may register others (the lock is the caller's own): they run from the next call.
    size_t count = execCallbacks_.size();
    // Indexing, unlike an iterator, survives a callback that registers another and makes the
    // vector reallocate.
    for (size_t i = 0; i < count; ++i) {
        // Read again for each callback, because an earlier one may have moved the program counter.
        uint32_t pc = target->GetProgramCounter();
        execCallbacks_[i](pc, pc);
    }
}

// The session's step before every run-control command.
void CallExecCallBacks(CDbgTarget* target) { CSimCM3Device::Instance().CallExecCallBacks(target); }

#if TAVRIK_EDITION == 2
int CSimCM3Device::TriggerInterrupt(CDbgTarget* target, uint32_t n, AgsiAckCallback ack) {
    SimulatorControl* simulator = AsSimulatorControl(target);
    if (simulator == nullptr) return 0;
    // Stored before the request, so a return from n that follows at once already finds it.
    if (ack != nullptr) {
        std::lock_guard<std::mutex> guard(containers_);
        // One callback is kept per exception number. A null ack skips this step, so an earlier
        // callback for n stays registered.
        ackCallbacks_[n] = ack;
    }
    simulator->PendException(n);
    return 1;
}

void CSimCM3Device::AcknowledgeInterrupt(uint32_t n) {
    // The pointer is copied under containers_ and called after its release: the mutex is not
    // recursive, and a callback that calls TriggerInterrupt with an ack would lock it again. The
    // entry stays in the map, so later returns from n call it too.
    AgsiAckCallback ack = nullptr;
    {
        std::lock_guard<std::mutex> guard(containers_);
        auto it = ackCallbacks_.find(n);
        if (it != ackCallbacks_.end()) ack = it->second;
    }
    if (ack != nullptr) ack(n);
}

void CSimCM3Device::AcknowledgeHook(void* context, uint32_t n) {
    // The cast is unchecked, so context must be the CSimCM3Device pointer itself.
    static_cast<CSimCM3Device*>(context)->AcknowledgeInterrupt(n);
}
#else
int CSimCM3Device::TriggerInterrupt(CDbgTarget* target, uint32_t n) {
    SimulatorControl* simulator = AsSimulatorControl(target);
    if (simulator == nullptr) return 0;
    simulator->PendException(n);
    return 1;
}
#endif

int CSimCM3Device::IsSleeping(CDbgTarget* target) {
    SimulatorControl* simulator = AsSimulatorControl(target);
    // Any state but kSleepRunning counts as sleeping, including a sleep that is only requested.
    return simulator != nullptr && simulator->GetSleepState() != kSleepRunning ? 1 : 0;
}

int CSimCM3Device::EnterSleep(CDbgTarget* target) {
    SimulatorControl* simulator = AsSimulatorControl(target);
    if (simulator == nullptr) return 0;
    // This stores a request, not a WFI or WFE state, so TriggerEvent does not cancel it while it
    // is still in that form.
    simulator->SetSleepState(kSleepRequested);
    return 1;
}

int CSimCM3Device::ExitSleep(CDbgTarget* target) {
    SimulatorControl* simulator = AsSimulatorControl(target);
    if (simulator == nullptr) return 0;
    simulator->SetSleepState(kSleepRunning);
    return 1;
}

#if TAVRIK_EDITION == 2
void CSimCM3Device::TriggerEvent(CDbgTarget* target, uint32_t flag) {
    SimulatorControl* simulator = AsSimulatorControl(target);
    if (simulator == nullptr) return;
    uint32_t state = simulator->GetSleepState();
    // With flag 1 a WFE sleeper wakes and a WFI sleeper stays asleep; with flag 0 both wake.
    if (state == kSleepWfe || (state == kSleepWfi && flag == 0)) simulator->SetSleepState(kSleepRunning);
}
#endif
