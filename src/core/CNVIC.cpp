/*
 * Decides which exception the core takes next and tracks those already entered. A request sets a
 * pending bit in target memory, or a private flag for HardFault and DebugMonitor, and marks the
 * cached choice stale. The next poll then rescans pending and enabled bits and caches the winner
 * with its priority. The core takes an exception by calling GetNextException and then
 * TakeException, which pushes it on the entered stack that ReturnFromException later pops. One
 * lock guards all of this, and it is recursive because locked methods call public ones that lock
 * again.
 */
#include "core/CNVIC.h"

#include <algorithm>

#include "core/SystemRegisters.h"
#include "platform/Edition.h"

namespace {
// Register bits of the exceptions below 16: pending bit and active bit (0 = none).
struct SystemBits {
    uint32_t pendingAddress;
    uint32_t pendingBit;
    uint32_t activeBit;  // in SHCSR
};

// A zero pendingBit matters to RequestException: it drops such a number as reserved unless it is
// HardFault or DebugMonitor, which keep their pending state in the controller. NMI and HardFault
// have no active bit, so IsActive reads 0 for them even while they are entered.
SystemBits BitsOf(uint32_t n) {
    switch (n) {
    case kExceptionNmi: return {kScbIcsr, kIcsrNmiPendSet, 0};
    case kExceptionMemManage: return {kScbShcsr, 1u << 13, 1u << 0};
    case kExceptionBusFault: return {kScbShcsr, 1u << 14, 1u << 1};
    case kExceptionUsageFault: return {kScbShcsr, 1u << 12, 1u << 3};
    case kExceptionSvCall: return {kScbShcsr, 1u << 15, 1u << 7};
    case kExceptionDebugMonitor: return {0, 0, 1u << 8};
    case kExceptionPendSv: return {kScbIcsr, kIcsrPendSvSet, 1u << 10};
    case kExceptionSysTick: return {kScbIcsr, kIcsrPendStSet, 1u << 11};
    default: return {0, 0, 0};
    }
}

// The exceptions below 16 that can be pending, in number order.
constexpr uint32_t kSystemExceptions[] = {kExceptionNmi,      kExceptionHardFault, kExceptionMemManage,
                                          kExceptionBusFault, kExceptionUsageFault, kExceptionSvCall,
                                          kExceptionDebugMonitor, kExceptionPendSv, kExceptionSysTick};

bool IsConfigurableFault(uint32_t n) { return n >= kExceptionMemManage && n <= kExceptionUsageFault; }
// Synchronous exceptions that must be taken at once or escalate.
bool MustPreempt(uint32_t n) { return IsConfigurableFault(n) || n == kExceptionSvCall; }
}  // namespace

CNVIC::CNVIC(RegisterMemory* memoryMap, uint32_t iser, uint32_t ispr, uint32_t ipr, uint32_t iabr)
    : pMemoryMap(memoryMap), iserBase(iser), isprBase(ispr), iprBase(ipr), iabrBase(iabr) {
    // Nesting up to 16 deep needs no reallocation; deeper nesting still works because the vector
    // grows.
    entered_.reserve(16);
}

CNVIC::~CNVIC() = default;

void CNVIC::SetAcknowledgeHook(AcknowledgeHook hook, void* context) {
    // Hook and context change together under the lock, so ReturnFromException never pairs a new
    // hook with an old context.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    hook_ = hook;
    hookContext_ = context;
}

void CNVIC::RegistersChanged() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    dirty_.store(true, std::memory_order_release);
}

int32_t CNVIC::GetExceptionPriority(uint32_t n) {
    if (n == kExceptionNmi) return -2;
    if (n == kExceptionHardFault) return -1;
    if (n < kExceptionMemManage || n >= kExceptionCount) return kThreadPriority;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // One priority byte per exception: system exceptions are indexed by their own number,
    // interrupts from 0. Exception 20 is interrupt 4 and reads iprBase + 4.
    uint32_t address = n < kExceptionFirstInterrupt ? kScbShprBase + n : iprBase + (n - kExceptionFirstInterrupt);
    return static_cast<int32_t>(pMemoryMap->ReadRegisterByte(address) & 0xFF);
}

int CNVIC::IsExceptionEnabled(uint32_t n) {
    if (n >= kExceptionCount) return 0;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (IsConfigurableFault(n)) {
        static constexpr uint32_t kEnable[] = {kShcsrMemFaultEna, kShcsrBusFaultEna, kShcsrUsgFaultEna};
        // The table follows exception numbers, so MemManage (4) takes entry 0 and UsageFault the
        // last one. Its order must match the numbering.
        return (ReadBitWord(kScbShcsr) & kEnable[n - kExceptionMemManage]) != 0;
    }
    if (n < kExceptionFirstInterrupt) return 1;
    uint32_t i = n - kExceptionFirstInterrupt;
    // 32 interrupts share a word: exception 53 is interrupt 37, so word 1 (iserBase + 4), bit 5.
    // The pending and active banks are addressed the same way.
    return ReadBitWord(iserBase + 4 * (i / 32)) >> (i % 32) & 1;
}

void CNVIC::ModifyBit(uint32_t address, uint32_t bit, bool set) {
    uint32_t word = ReadBitWord(address);
    uint32_t changed = set ? word | bit : word & ~bit;
    // Memory is written only when the bit really changes.
    if (changed != word) pMemoryMap->WriteRegister(address, changed);
}

void CNVIC::SetPending(uint32_t n) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // These two have no pending bit in a register; their flags are set through RequestException
    // alone, so the register-style calls ignore them.
    if (n == kExceptionHardFault || n == kExceptionDebugMonitor) return;
    SetPendingLocked(n, true);
}

void CNVIC::ClearPending(uint32_t n) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (n == kExceptionHardFault || n == kExceptionDebugMonitor) return;
    SetPendingLocked(n, false);
}

int CNVIC::IsPending(uint32_t n) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (n == kExceptionHardFault || n == kExceptionDebugMonitor) return 0;
    return PendingLocked(n);
}

void CNVIC::SetActive(uint32_t n) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // The cached choice is not marked stale here, because choosing looks at the entered stack and
    // not at active bits. Setting an active bit alone therefore does not change the execution
    // priority.
    SetActiveLocked(n, true);
}

void CNVIC::ClearActive(uint32_t n) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    SetActiveLocked(n, false);
}

int CNVIC::IsActive(uint32_t n) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (n >= kExceptionFirstInterrupt && n < kExceptionCount) {
        uint32_t i = n - kExceptionFirstInterrupt;
        return ReadBitWord(iabrBase + 4 * (i / 32)) >> (i % 32) & 1;
    }
    uint32_t bit = n < kExceptionFirstInterrupt ? BitsOf(n).activeBit : 0;
    return bit != 0 && (ReadBitWord(kScbShcsr) & bit) != 0;
}

uint32_t CNVIC::GetVectorTableOffset() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return ReadBitWord(kScbVtor);
}

uint32_t CNVIC::GetConfigurationControl() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return ReadBitWord(kScbCcr);
}

// Pending state: the register bit, or the controller's own flag where there is none.
bool CNVIC::PendingLocked(uint32_t n) {
    if (n == kExceptionHardFault) return hardFaultPending_;
    if (n == kExceptionDebugMonitor) return debugMonitorPending_;
    if (n >= kExceptionFirstInterrupt && n < kExceptionCount) {
        uint32_t i = n - kExceptionFirstInterrupt;
        return (ReadBitWord(isprBase + 4 * (i / 32)) >> (i % 32) & 1) != 0;
    }
    SystemBits bits = n < kExceptionFirstInterrupt ? BitsOf(n) : SystemBits{0, 0, 0};
    return bits.pendingBit != 0 && (ReadBitWord(bits.pendingAddress) & bits.pendingBit) != 0;
}

void CNVIC::SetPendingLocked(uint32_t n, bool pending) {
    if (n == kExceptionHardFault) {
        hardFaultPending_ = pending;
    } else if (n == kExceptionDebugMonitor) {
        debugMonitorPending_ = pending;
    } else if (n >= kExceptionFirstInterrupt && n < kExceptionCount) {
        uint32_t i = n - kExceptionFirstInterrupt;
        ModifyBit(isprBase + 4 * (i / 32), 1u << (i % 32), pending);
    } else if (n < kExceptionFirstInterrupt) {
        SystemBits bits = BitsOf(n);
        if (bits.pendingBit != 0) ModifyBit(bits.pendingAddress, bits.pendingBit, pending);
    }
    // Set after the bit or flag is written, so the next PeekNextException leaves its lock-free
    // path and chooses again.
    dirty_.store(true, std::memory_order_release);
}

void CNVIC::SetActiveLocked(uint32_t n, bool active) {
    if (n >= kExceptionFirstInterrupt && n < kExceptionCount) {
        uint32_t i = n - kExceptionFirstInterrupt;
        ModifyBit(iabrBase + 4 * (i / 32), 1u << (i % 32), active);
    } else if (n < kExceptionFirstInterrupt) {
        SystemBits bits = BitsOf(n);
        if (bits.activeBit != 0) ModifyBit(kScbShcsr, bits.activeBit, active);
    }
}

// The most urgent of the entered exceptions; priorities are read as they stand now.
int32_t CNVIC::ExecutionPriorityLocked() {
    // With nothing entered the result stays 256, which is weaker than any priority byte, so even
    // priority 255 can preempt thread mode.
    int32_t priority = kThreadPriority;
    for (uint32_t n : entered_) priority = std::min(priority, GetExceptionPriority(n));
    return priority;
}

int32_t CNVIC::GetExecutionPriority() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return ExecutionPriorityLocked();
}

// The execution priority raised by PRIMASK, FAULTMASK and BASEPRI.
int32_t CNVIC::MaskedPriorityLocked() {
    // Lower numbers are more urgent, so each mask can only pull the value down. With BASEPRI 0x40
    // in thread mode the result is 0x40; setting PRIMASK as well makes it 0. A BASEPRI of 0 masks
    // nothing.
    int32_t priority = ExecutionPriorityLocked();
    if (pState != nullptr) {
        if (pState->FAULTMASK) priority = std::min(priority, -1);
        if (pState->PRIMASK) priority = std::min(priority, 0);
        if (pState->BASEPRI & 0xFF) priority = std::min(priority, static_cast<int32_t>(pState->BASEPRI & 0xFF));
    }
    return priority;
}

// A fault or SVC that is disabled or cannot preempt now becomes HardFault.
uint32_t CNVIC::EscalateLocked(uint32_t n) {
    if (!MustPreempt(n)) return n;
    // Equal priority does not preempt: an SVC of priority 0x40 raised inside a handler of priority
    // 0x40 becomes HardFault. PRIMASK gives a limit of 0, so every configurable fault and SVC
    // escalates while it is set.
    if (!IsExceptionEnabled(n) || GetExceptionPriority(n) >= MaskedPriorityLocked()) return kExceptionHardFault;
    return n;
}

void CNVIC::RequestException(uint32_t n, uint32_t /*code*/) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if constexpr (kEdition == 2) {
        // Sleep state 3, entered by WFE, ends on any request, even one that is dropped below as
        // reserved or already pending.
        if (pState != nullptr) pState->sleepState.Replace(3, 0);
    }
    if (n < kExceptionNmi || n >= kExceptionCount) return;
    if (n < kExceptionFirstInterrupt && n != kExceptionHardFault && BitsOf(n).pendingBit == 0 &&
        n != kExceptionDebugMonitor)
        return;  // reserved numbers
    // Kept because n may become HardFault on the next line, and the stacking rule below depends on
    // what was asked for.
    uint32_t requested = n;
    n = EscalateLocked(n);
    // A second request must not overwrite the return address and IT state saved for the first one.
    if (PendingLocked(n)) return;
    // An SVC that escalated to HardFault is left out: the PC moves past the SVC, so its frame
    // should hold the next instruction and StackedReturnAddress hands back the caller's pc.
    if (n <= kExceptionUsageFault && n >= kExceptionHardFault && requested != kExceptionSvCall) {
        // Synchronous faults come from the instruction being executed: it is what they stack.
        faultReturnValid_[n] = pState != nullptr;
        if (pState != nullptr) {
            faultReturn_[n] = pState->R[15];
            faultItState_[n] = pState->ItStateOfCurrentInstruction();
        }
    }
    SetPendingLocked(n, true);
    if constexpr (kEdition == 2) {
        // Sleep state 2, entered by WFI, ends only if the exception beats the execution priority.
        // The unmasked value is used, so PRIMASK or BASEPRI does not keep the core asleep. The
        // test comes after the pending bit is set, so a woken core finds the exception.
        if (pState != nullptr && pState->sleepState == 2 && GetExceptionPriority(n) < ExecutionPriorityLocked())
            pState->sleepState.Replace(2, 0);
    }
}

void CNVIC::ChooseLocked() {
    uint32_t best = kNoException;
    int32_t bestPriority = kThreadPriority;
    auto consider = [&](uint32_t n) {
        int32_t p = GetExceptionPriority(n);
        // Exceptions are compared by priority first, then by number: of 18 and 20 at priority
        // 0x40, 18 wins.
        if (p < bestPriority || (p == bestPriority && n < best)) {
            best = n;
            bestPriority = p;
        }
    };
    for (uint32_t n : kSystemExceptions)
        if (PendingLocked(n) && IsExceptionEnabled(n)) consider(n);
    for (uint32_t w = 0; w < kNvicWords; ++w) {
        uint32_t bits = ReadBitWord(isprBase + 4 * w) & ReadBitWord(iserBase + 4 * w);
        if (w == kNvicWords - 1) bits &= 0xFFFF;  // interrupts 240-255 end the last word
        while (bits != 0) {
            uint32_t b = static_cast<uint32_t>(__builtin_ctz(bits));
            // Clears the lowest set bit, so the loop runs once per pending and enabled interrupt.
            // Bit 5 of word 1 gives exception 16 + 32 + 5 = 53.
            bits &= bits - 1;
            consider(kExceptionFirstInterrupt + 32 * w + b);
        }
    }
    // The winner must be strictly more urgent than what is running; otherwise the cached answer is
    // "none" and the core continues.
    if (bestPriority >= ExecutionPriorityLocked()) {
        best = kNoException;
        bestPriority = kThreadPriority;
    }
    // The choice is stored before the flag is cleared. A poll without the lock that sees the flag
    // clear is then sure to read this choice and not the previous one.
    choice_.store(Pack(best, bestPriority), std::memory_order_release);
    dirty_.store(false, std::memory_order_release);
}

uint32_t CNVIC::ChooseAndPeek(int32_t* priority) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Tested again because another thread may have chosen between the caller's lock-free test and
    // this lock.
    if (dirty_.load(std::memory_order_relaxed)) ChooseLocked();
    uint32_t packed = choice_.load(std::memory_order_relaxed);
    if (priority != nullptr) *priority = UnpackPriority(packed);
    return packed & 0xFFFF;
}

uint32_t CNVIC::GetNextException() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    uint32_t n = PeekNextException();
    // Peek and store happen under one lock, so the remembered number is the one returned, even if
    // a more urgent request arrives before TakeException.
    if (n != kNoException) takeNumber_ = n;
    return n;
}

void CNVIC::TakeException() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    uint32_t n = takeNumber_;
    if (n == kNoException) return;
    // The number is used up, so a second TakeException without a new GetNextException does
    // nothing.
    takeNumber_ = kNoException;
    // Pending is cleared on entry, so a request made while the handler runs can make the exception
    // pending again.
    SetPendingLocked(n, false);
    SetActiveLocked(n, true);
    entered_.push_back(n);
    // The saved fault address serves one entry only, so StackedReturnAddress has to be called
    // before TakeException to get it.
    if (n < 7) faultReturnValid_[n] = false;
    dirty_.store(true, std::memory_order_release);
}

void CNVIC::ReturnFromException() {
    uint32_t old = kNoException;
    AcknowledgeHook hook = nullptr;
    void* context = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (!entered_.empty()) {
            old = entered_.back();
            entered_.pop_back();
            // The same exception may be entered further out (a re-entered NMI cannot be, but a
            // handler whose priority was lowered can): its bit stays while it is still active.
            if (std::find(entered_.begin(), entered_.end(), old) == entered_.end()) SetActiveLocked(old, false);
        }
        // The return changes the execution priority, so a number remembered earlier is dropped and
        // the next poll chooses afresh.
        takeNumber_ = kNoException;
        dirty_.store(true, std::memory_order_release);
        hook = hook_;
        context = hookContext_;
    }
    // Outside the lock: the hook's owner takes its own lock, which may be held while requesting.
    if constexpr (kEdition == 2) {
        if (hook != nullptr && old != kNoException) hook(context, old);
    }
}

uint32_t CNVIC::StackedReturnAddress(uint32_t n, uint32_t pc, uint32_t* itstate) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Without a saved fault the caller's itstate is left untouched, so it must already hold a
    // usable value.
    if (n >= 7 || !faultReturnValid_[n]) return pc;
    if (itstate != nullptr) *itstate = faultItState_[n];
    return faultReturn_[n];
}

void CNVIC::Reset() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Only the controller's own state is reset: pending, enable and active bits in target memory
    // stay as they are, and so does the acknowledge hook.
    entered_.clear();
    hardFaultPending_ = false;
    debugMonitorPending_ = false;
    takeNumber_ = kNoException;
    std::fill(std::begin(faultReturnValid_), std::end(faultReturnValid_), false);
    dirty_.store(true, std::memory_order_release);
}
