#include "core/ExceptionEntry.h"

#include "core/CNVIC.h"
#include "core/SystemRegisters.h"

namespace {
constexpr uint32_t kFrameWords = 8;
constexpr uint32_t kXpsrRealigned = 1u << 9;

uint32_t ReadVector(CPUSTATE& s, uint32_t n) {
    return s.pMemoryMap->ReadWord(s.pNvic->GetVectorTableOffset() + 4 * n) & ~1u;
}

// Jumps to the handler of n in handler mode (the caller has set LR and the stack).
void StartHandler(CPUSTATE& s, uint32_t n) {
    s.R[15] = ReadVector(s, n);
    s.IPSR = n;
    s.handlerMode = 1;
    s.ITSTATE = 0;
    s.exclusiveClosed = 1;
    s.eventRegister = 1;  // an entry is an event for WFE
    s.FetchInstructionWindow();
    s.pNvic->TakeException();
}
}  // namespace

bool IsExceptionMasked(const CPUSTATE& s, uint32_t n, int32_t priority) {
    if (s.PRIMASK && n > kExceptionHardFault) return true;
    if (s.FAULTMASK && n != kExceptionNmi) return true;
    uint32_t basepri = s.BASEPRI & 0xFF;
    return basepri != 0 && priority >= static_cast<int32_t>(basepri);
}

void StackExceptionFrame(CPUSTATE& s, uint32_t returnAddress) {
    uint32_t xpsr = s.ComposeXpsr();
    uint32_t sp = s.R[13];
    if ((sp & 4) != 0 && s.pNvic != nullptr && (s.pNvic->GetConfigurationControl() & kCcrStkAlign) != 0) {
        sp -= 4;
        xpsr |= kXpsrRealigned;
    }
    const uint32_t frame[kFrameWords] = {s.R[0], s.R[1], s.R[2], s.R[3], s.R[12], s.R[14], returnAddress, xpsr};
    // Highest word first, as the hardware pushes.
    for (uint32_t i = kFrameWords; i-- > 0;) {
        sp -= 4;
        s.pMemoryMap->WriteWord(sp, frame[i]);
    }
    s.WriteCoreRegister(13, sp);
}

void UnstackExceptionFrame(CPUSTATE& s, uint32_t excReturn) {
    if (excReturn == kExcReturnThreadMsp) {
        s.handlerMode = 0;
        s.SPSEL = 0;
        s.R[13] = s.MSP;
    } else if (excReturn == kExcReturnThreadPsp) {
        s.handlerMode = 0;
        s.SPSEL = 1;
        s.R[13] = s.PSP;
    }
    uint32_t sp = s.R[13];
    uint32_t frame[kFrameWords];
    for (uint32_t& word : frame) {
        word = s.pMemoryMap->ReadWord(sp);
        sp += 4;
    }
    uint32_t xpsr = frame[7];
    if (xpsr & kXpsrRealigned) sp += 4;
    s.WriteCoreRegister(13, sp);
    s.R[0] = frame[0];
    s.R[1] = frame[1];
    s.R[2] = frame[2];
    s.R[3] = frame[3];
    s.R[12] = frame[4];
    s.R[14] = frame[5];
    s.R[15] = PcWriteValue(frame[6]);
    // Flags, exception number and the IT state of the interrupted code; the Thumb bit stays.
    uint32_t thumb = s.T;
    s.DecomposeXpsr(xpsr);
    s.T = thumb;
    s.exclusiveClosed = 1;
    s.eventRegister = 1;  // so is a return
    s.FetchInstructionWindow();
}

bool EnterPendingException(CPUSTATE& s) {
    CNVIC* nvic = s.pNvic;
    if (nvic == nullptr) return false;
    int32_t priority = kThreadPriority;
    uint32_t n = nvic->PeekNextException(&priority);
    if (n == kNoException || IsExceptionMasked(s, n, priority)) return false;
    n = nvic->GetNextException();
    if (n == kNoException) return false;
    // A fault returns to its instruction in the IT state that instruction started in (the
    // handler starts outside any block, so ITSTATE is free to carry it to the frame).
    uint32_t returnAddress = nvic->StackedReturnAddress(n, s.R[15], &s.ITSTATE);
    StackExceptionFrame(s, returnAddress);
    // Late arrival: a more urgent request during stacking is entered instead; the one displaced
    // stays pending and is taken when it can preempt.
    uint32_t late = nvic->GetNextException();
    if (late != kNoException) n = late;
    if (s.handlerMode) {
        s.R[14] = kExcReturnHandler;
    } else if (s.SPSEL) {
        s.R[14] = kExcReturnThreadPsp;
        s.SPSEL = 0;
        s.R[13] = s.MSP;
    } else {
        s.R[14] = kExcReturnThreadMsp;
    }
    StartHandler(s, n);
    return true;
}

void PerformExceptionReturn(CPUSTATE& s) {
    uint32_t excReturn = s.R[15];
    // Thread mode has no exception to return from: there the value is only an address, and
    // fetching from it faults, instead of a frame that was never stacked being popped.
    if (s.handlerMode == 0) {
        s.R[15] = excReturn & ~1u;
        s.FetchInstructionWindow();
        return;
    }
    CNVIC* nvic = s.pNvic;
    if (nvic != nullptr) {
        nvic->ReturnFromException();
        // Tail-chain into an exception that preempts what would be returned to, unless masked.
        int32_t priority = kThreadPriority;
        uint32_t n = nvic->PeekNextException(&priority);
        if (n != kNoException && !IsExceptionMasked(s, n, priority)) {
            n = nvic->GetNextException();
            if (n != kNoException) {
                s.R[14] = excReturn;
                StartHandler(s, n);
                return;
            }
        }
    }
    UnstackExceptionFrame(s, excReturn);
}
