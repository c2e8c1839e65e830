#pragma once
// The nested vectored interrupt controller and the exception bookkeeping of the system control
// block.  Enable, pending, active and priority bits live in target memory at their architectural
// addresses; the controller keeps what memory cannot hold: the stack of entered exceptions (so a
// return completes the innermost one), HardFault's and DebugMonitor's pending state, and the
// address a synchronous fault stacks.
//
// RequestException is the one way to request an exception, from any thread.  The core polls with
// PeekNextException after every step; that poll takes no lock while nothing has changed.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/CpuState.h"
#include "core/RegisterMemory.h"

constexpr uint32_t kExceptionNmi = 2;
constexpr uint32_t kExceptionHardFault = 3;
constexpr uint32_t kExceptionMemManage = 4;
constexpr uint32_t kExceptionBusFault = 5;
constexpr uint32_t kExceptionSvCall = 11;
constexpr uint32_t kExceptionDebugMonitor = 12;
constexpr uint32_t kExceptionPendSv = 14;
constexpr uint32_t kExceptionSysTick = 15;
constexpr uint32_t kExceptionFirstInterrupt = 16;
constexpr uint32_t kExceptionCount = 256;
constexpr uint32_t kNoException = 256;       // "none"; as a priority: thread mode
constexpr int32_t kThreadPriority = 256;

class CNVIC {
public:
    // Called with the number of every exception that returns, outside the controller's lock.
    using AcknowledgeHook = void (*)(void* context, uint32_t exception);

    CNVIC(RegisterMemory* memoryMap, uint32_t iserBase, uint32_t isprBase, uint32_t iprBase,
          uint32_t iabrBase);
    CNVIC(const CNVIC&) = delete;
    CNVIC& operator=(const CNVIC&) = delete;
    virtual ~CNVIC();

    // The target's processor state: sleep state, masks and PC of the faulting instruction.
    CPUSTATE* pState = nullptr;
    void SetAcknowledgeHook(AcknowledgeHook hook, void* context);

    // -2 NMI, -1 HardFault, else the priority byte; 256 for numbers that have none.
    int32_t GetExceptionPriority(uint32_t n);
    // Interrupts by their set-enable bit; MemManage, BusFault and UsageFault by their SHCSR
    // enable; every other exception below 16 always.
    int IsExceptionEnabled(uint32_t n);
    // The register bits (numbers without one do nothing and read 0).
    void SetPending(uint32_t n);
    void ClearPending(uint32_t n);
    int IsPending(uint32_t n);
    void SetActive(uint32_t n);
    void ClearActive(uint32_t n);
    int IsActive(uint32_t n);
    uint32_t GetVectorTableOffset();
    uint32_t GetConfigurationControl();

    // Makes exception n pending (the code is accepted and not used).  A request for a pending
    // exception changes nothing; one for an active exception leaves it pending for later.  A
    // fault that is disabled or cannot preempt becomes HardFault.
    void RequestException(uint32_t n, uint32_t code = 0);
    // The exception to take next, or kNoException: the most urgent pending and enabled one that
    // preempts the execution priority (ties to the lower number).  Masks are the core's to apply;
    // priority receives the chosen exception's priority.  Changes nothing.
    uint32_t PeekNextException(int32_t* priority = nullptr) {
        if (dirty_.load(std::memory_order_acquire)) return ChooseAndPeek(priority);
        uint32_t packed = choice_.load(std::memory_order_acquire);
        if (priority != nullptr) *priority = UnpackPriority(packed);
        return packed & 0xFFFF;
    }
    // The same number, remembered as the one TakeException enters.
    uint32_t GetNextException();
    // The remembered exception is entered: pending cleared, active set.
    void TakeException();
    // The innermost entered exception returns: its active bit is cleared and the acknowledge
    // hook is called for it.
    void ReturnFromException();
    // The return address exception n stacks: the faulting instruction for a synchronous fault,
    // else pc (the address at which execution would continue).  For a fault, itstate (when
    // given) receives the IT state the faulting instruction started in.
    uint32_t StackedReturnAddress(uint32_t n, uint32_t pc, uint32_t* itstate = nullptr);
    // The priority the core runs at, from the entered exceptions alone (no masks); 256 in thread
    // mode.
    int32_t GetExecutionPriority();
    // Back to the state of a reset core: nothing entered, nothing pending outside memory.
    void Reset();

    // For the bank map: accesses to the controller's registers are made under this lock, and a
    // write there is followed by RegistersChanged so the next poll chooses again.
    std::unique_lock<std::recursive_mutex> LockRegisters() {
        return std::unique_lock<std::recursive_mutex>(lock_);
    }
    void RegistersChanged();

private:
    bool PendingLocked(uint32_t n);
    void SetPendingLocked(uint32_t n, bool pending);
    void SetActiveLocked(uint32_t n, bool active);
    int32_t ExecutionPriorityLocked();
    int32_t MaskedPriorityLocked();
    uint32_t EscalateLocked(uint32_t n);
    void ChooseLocked();
    uint32_t ReadBitWord(uint32_t address) { return pMemoryMap->ReadRegister(address); }
    void ModifyBit(uint32_t address, uint32_t bit, bool set);

    uint32_t ChooseAndPeek(int32_t* priority);
    static uint32_t Pack(uint32_t n, int32_t priority) {
        return n | static_cast<uint32_t>(priority + 2) << 16;
    }
    static int32_t UnpackPriority(uint32_t packed) { return static_cast<int32_t>(packed >> 16) - 2; }

    RegisterMemory* pMemoryMap;
    uint32_t iserBase;
    uint32_t isprBase;
    uint32_t iprBase;
    uint32_t iabrBase;

    std::recursive_mutex lock_;
    std::vector<uint32_t> entered_;            // innermost last
    bool hardFaultPending_ = false;            // no register bit
    bool debugMonitorPending_ = false;         // no register bit
    uint32_t takeNumber_ = kNoException;       // set by GetNextException
    uint32_t faultReturn_[7] = {};             // by number, for HardFault and the three faults
    uint32_t faultItState_[7] = {};            // the IT state of the faulting instruction
    bool faultReturnValid_[7] = {};
    AcknowledgeHook hook_ = nullptr;
    void* hookContext_ = nullptr;

    std::atomic<bool> dirty_{true};
    std::atomic<uint32_t> choice_{Pack(kNoException, kThreadPriority)};
};
