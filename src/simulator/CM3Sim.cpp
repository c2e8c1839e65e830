#include "simulator/CM3Sim.h"

#include <cstring>
#include <thread>

#include "core/ExceptionEntry.h"
#include "core/StepInstruction.h"
#include "core/SystemRegisters.h"
#include "platform/Interlocked.h"
#include "session/HostInterface.h"
#include "simulator/CSimCM3Device.h"
#if TAVRIK_EDITION == 1
#include "dbginfo/CDbgInfoManager.h"
#include "script/CInitScriptRunner.h"
#include "session/Session.h"
#endif

CM3Sim::CM3Sim()
    : state_(std::make_unique<CPUSTATE>()),
      nvic_(&map_, kNvicIser, kNvicIspr, kNvicIpr, kNvicIabr),
      agsiHost_(&CSimCM3Device::Instance()),
      decodeCache_(std::make_unique<DecodeCache>()) {
    state_->pSleep = &sleep_;
    ResetCore();
    nvic_.pState = state_.get();
    map_.SetInterruptController(&nvic_);
#if TAVRIK_EDITION == 2
    // Peripheral libraries hear of every return from an interrupt they raised.
    nvic_.SetAcknowledgeHook(CSimCM3Device::AcknowledgeHook, agsiHost_);
#endif
}

CM3Sim::~CM3Sim() {
    sleep_.Stop();
    nvic_.pState = nullptr;
    state_.reset();
    CloseProgramFile();
    breakpoints_.clear();
}

void CM3Sim::ResetCore() {
    ResetCpuState(*state_, &nvic_, &map_, agsiHost_, decodeCache_.get());
}

void CM3Sim::CloseProgramFile() {
    if (!IsLoaderFailure(programFile_) && g_FileLoader.close != nullptr) g_FileLoader.close(programFile_);
    programFile_ = kLoaderFailure;
}

// ---------------------------------------------------------------------------------------------
// Execution

int CM3Sim::ExecuteOne() {
    int result = StepInstruction(*state_);
    pendingCycles_ += state_->lastCycles;
    return result;
}

void CM3Sim::ChargeElapsed(uint64_t cycles) {
    cycles += pendingCycles_;
    pendingCycles_ = 0;
    const double clockMHz = hostInfo_ != nullptr ? hostInfo_->clockMHz : 0.0;
    // Without a usable clock no time passes (and none is made up).
    if (cycles != 0 && clockMHz > 0.0) elapsedSeconds_ += static_cast<double>(cycles) / (clockMHz * 1e6);
}

#if TAVRIK_EDITION == 1
// Marks a Run or Step as executing for Stop's and Reset's wait, and pulses the event at its end.
class CM3Sim::BusyScope {
public:
    explicit BusyScope(CM3Sim* sim) : sim_(sim) {
        sim_->runner_.store(std::this_thread::get_id());
        sim_->busy_.store(1);
    }
    ~BusyScope() {
        sim_->busy_.store(0);
        sim_->runner_.store(std::thread::id());
        sim_->event_.Pulse();
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    CM3Sim* sim_;
};

// Up to 500 ms for a Run or Step in progress to see the stop flag.  A pulse that comes just
// before the wait begins is not missed: the wait is made in slices that test the busy mark.
// A stop or reset from inside the command (a peripheral library's callback on the thread that
// runs it) cannot wait for that command to end, so it does not wait.
void CM3Sim::WaitForCommandEnd() {
    if (runner_.load() == std::this_thread::get_id()) return;
    for (int slice = 0; slice < 50 && busy_.load() != 0; ++slice) event_.Wait(10);
}
#endif

void CM3Sim::Run(uint32_t stopAtBreakpoints) {
#if TAVRIK_EDITION == 1
    if (SleepStateNow() != 0) {
        sawSleep_ = true;
        return;
    }
    BusyScope busy(this);
    running_ = 1;
    UpdateRegisters(0);
    if (stopAtBreakpoints != 0) {
        const DBGSTATUS* status = HostStatus();
        if (status != nullptr && status->instructionStep == 0) {
            InterlockedExchange(stop_, 0u);
            while (StepSourceLineHere(0) != 0) {
            }
            ChargeElapsed(0);
            return;
        }
    }
#endif
    InterlockedExchange(stop_, 0u);
    CPUSTATE& s = *state_;
    const bool check = stopAtBreakpoints != 0;
    // The core runs on by itself until a stop, a sleep or a PC that may hold a breakpoint.
    const RunExits exits{&stop_, check ? breakFilter_ : nullptr, kFilterSize};
    uint64_t cycles = 0;
    bool slept = false;           // this run started the sleep thread
    bool asleep = sawSleep_;      // the core was found asleep and has not run since
    for (;;) {
        if (s.sleepState.Load() == 0) {
            bool entered = false;
            if (asleep) {
                if (slept) {
                    sleep_.Join(s);  // woken: the sleep thread ends with its pass
                    slept = false;
                }
                asleep = false;
                entered = EnterPendingException(s);
            }
            if (!entered) RunInstructions(s, exits, &cycles);
        } else {
            // Asleep: nothing executes until an interrupt, an event or the peripheral library
            // wakes the core; the stop flag and the breakpoint at PC are still tested.  After
            // WFI or WFE the sleep thread keeps SysTick and the timers going meanwhile.
            asleep = true;
            if (!slept) {
                sleep_.Start(s);
                slept = true;
            }
            std::this_thread::yield();
        }
        if (StopRequested()) break;
        if (check && MayBreakAt(s.R[15]) && CheckBreakpoint()) break;
    }
    sawSleep_ = asleep;
    // Halted: no thread advances time or touches memory the host reads.
    if (slept) sleep_.Stop();
    ChargeElapsed(cycles);
}

bool CM3Sim::TakeWakeException() {
    sawSleep_ = false;
    return EnterPendingException(*state_);
}

int CM3Sim::Step(uint32_t into) {
    if (SleepStateNow() != 0) {
        sawSleep_ = true;
        return 0;
    }
    if (sawSleep_ && TakeWakeException()) return 1;
#if TAVRIK_EDITION == 1
    BusyScope busy(this);
    running_ = 0;
    UpdateRegisters(0);
    if (into != 0)
        ExecuteOne();
    else
        StepSourceLineHere(m_bStepInto);
    ChargeElapsed(0);
    return 1;
#else
    InterlockedExchange(stop_, 0u);
    int result = 1;
    const uint32_t pc = state_->R[15];
    const uint32_t n = into == 0 ? GetCallInstructionSize(pc) : 0;
    if (n != 0) {
        // Over the call: on to the instruction after it, unless a breakpoint or a stop comes
        // first.  An active breakpoint on the instruction after the call reports the stop too.
        const uint32_t target = pc + n;
        for (;;) {
            if (SleepStateNow() != 0) {
                result = 0;
                break;
            }
            ExecuteOne();
            if (CheckBreakpoint() || StopRequested()) {
                result = 0;
                break;
            }
            if (state_->R[15] == target) break;
        }
    } else {
        ExecuteOne();
    }
    ChargeElapsed(0);
    return result;
#endif
}

#if TAVRIK_EDITION == 1
int CM3Sim::StepSourceLineHere(uint32_t into) {
    constexpr uint32_t kMaxLineSpan = 0x10000;  // how far the end of a line is looked for
    CDbgInfoManager* info = g_pDbgInfo;
    CPUSTATE& s = *state_;
    const uint32_t pc0 = s.R[15];
    const uint32_t line = info != nullptr ? info->GetNearestLine(pc0) : 0;
    uint32_t end = pc0 + 2;
    while (info != nullptr && end - pc0 < kMaxLineSpan) {
        uint32_t at = info->GetNearestLine(end);
        if (at == 0 || at != line) break;
        end += 2;
    }
    InterlockedExchange(stop_, 0u);
    auto interrupted = [&] { return CheckBreakpoint() != 0 || StopRequested() || SleepStateNow() != 0; };
    // Executes until PC reaches until; false when a breakpoint, a stop or a sleep comes first.
    auto runUntil = [&](uint32_t until) {
        while (s.R[15] != until) {
            ExecuteOne();
            if (interrupted()) return false;
        }
        return true;
    };
    while (s.R[15] < end) {
        INSTRSPAN span{0xFFFFFFFFu, 0xFFFFFFFFu};
        GetInstructionSize(s.R[15], &span);
        const uint32_t next = s.R[15] + (span.start == 0xFFFFFFFFu ? 2 : span.size);
        const int r = ExecuteOne();
        if (interrupted()) return 0;
        if (running_ != 0 && r != 0 && into == 0) {
            if (!runUntil(end)) return 0;
        } else if (running_ == 0 && r == 2 && into == 0) {
            if (!runUntil(next)) return 0;
        } else if (s.R[15] < next) {
            end = s.R[15];  // a backward jump ends the step
        }
    }
    return 1;
}
#endif

void CM3Sim::Stop() {
    InterlockedExchange(stop_, 1u);
#if TAVRIK_EDITION == 1
    WaitForCommandEnd();
#endif
}

void CM3Sim::Reset() {
    sleep_.Stop();
    if (stop_.load() == 0) {
        InterlockedExchange(stop_, 1u);
#if TAVRIK_EDITION == 1
        WaitForCommandEnd();
#endif
    }
    map_.ClearBanks();
    ResetCore();
    sawSleep_ = false;
    nvic_.Reset();
    StartFromVectors(vectorBase_);
#if TAVRIK_EDITION == 1
    // The target options' init script prepares the target again (it may set PC and SP).
    RunInitScriptOnReset(this);
    InvalidateFetch();
#endif
    UpdateRegisters(0);
}

void CM3Sim::StartFromVectors(uint32_t base) {
    CPUSTATE& s = *state_;
    SetProgramCounter(ReadDebugWord(base + 4));
    const uint32_t sp = ReadDebugWord(base);
    (s.SPSEL ? s.PSP : s.MSP) = sp;
    s.R[13] = sp;
    map_.WriteWord(kScbVtor, base);
}

uint32_t CM3Sim::GetProgramCounter() { return state_->R[15]; }

void CM3Sim::SetProgramCounter(uint32_t pc) {
    state_->WriteCoreRegister(15, pc);
    InvalidateFetch();
}

uint64_t CM3Sim::GetCycleCount() { return state_->instructionCount; }

double CM3Sim::GetElapsedTime() { return elapsedSeconds_; }

// ---------------------------------------------------------------------------------------------
// Interrupts and sleep

void CM3Sim::PendException(uint32_t n) { nvic_.RequestException(n, 0); }

void CM3Sim::SetSleepState(uint32_t state) {
    if (state_) state_->sleepState.Store(state);
}

uint32_t CM3Sim::GetSleepState() { return SleepStateNow(); }

// ---------------------------------------------------------------------------------------------
// Breakpoints

HOSTBREAKPOINT* CM3Sim::FindBreakpoint(uint32_t address) {
    auto it = breakpoints_.find(address);
    return it != breakpoints_.end() ? it->second : nullptr;
}

int CM3Sim::CheckBreakpoint() {
    const HOSTBREAKPOINT* bp = FindBreakpoint(state_->R[15]);
    return bp != nullptr && (bp->flags & kBreakActive) != 0 ? 1 : 0;
}

int CM3Sim::SetBreakpoint(HOSTBREAKPOINT* bp) {
    if (bp == nullptr) return 0;
    // A record already stored for the address stays.
    if (breakpoints_.emplace(bp->address, bp).second) RebuildBreakFilter();
    return 1;
}

#if TAVRIK_EDITION == 2
int CM3Sim::ClearBreakpoint(HOSTBREAKPOINT* bp) {
    if (bp == nullptr) return 0;
    if (breakpoints_.erase(bp->address) != 0) RebuildBreakFilter();
    return 1;
}
#else
int CM3Sim::ClearBreakpoint(uint32_t address) {
    if (breakpoints_.erase(address) != 0) RebuildBreakFilter();
    return 1;
}
#endif

void CM3Sim::RebuildBreakFilter() {
    std::memset(breakFilter_, 0, sizeof breakFilter_);
    for (const auto& entry : breakpoints_) breakFilter_[FilterSlot(entry.first)] = 1;
}
