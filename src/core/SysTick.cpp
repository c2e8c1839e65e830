/*
 * Runs the SysTick countdown and the register side effects of program accesses. AdvanceSysTick
 * picks a cached host pointer or the register accessors, then runs one countdown template over
 * either, so both routes follow the same rules. The program-access functions keep no state: the
 * caller carries the result of BeforeSysTickProgramWrite across the store to
 * AfterSysTickProgramWrite.
 */
#include "core/SysTick.h"

#include <cstring>

#include "core/CNVIC.h"

namespace {
constexpr uint32_t kCtrl = 0, kLoad = kSysTickLoad - kSysTickCtrl, kVal = kSysTickVal - kSysTickCtrl;
// From CTRL through the end of VAL: 0x18 + 4 - 0x10 = 12 bytes, so a direct span covers all three
// words.
constexpr uint32_t kWordsLength = kSysTickVal + 4 - kSysTickCtrl;

// The three words straight in host memory (the common case: one load per instruction while
// SysTick is disabled) ...
struct DirectWords {
    uint8_t* p;
    uint32_t Read(uint32_t offset) const {
        uint32_t v;
        std::memcpy(&v, p + offset, 4);
        return v;
    }
    void Write(uint32_t offset, uint32_t v) const { std::memcpy(p + offset, &v, 4); }
};
// ... or through the register accessors.
struct MappedWords {
    RegisterMemory* r;
    uint32_t Read(uint32_t offset) const { return r->ReadRegister(kSysTickCtrl + offset); }
    void Write(uint32_t offset, uint32_t v) const { r->WriteRegister(kSysTickCtrl + offset, v); }
};

template <class Words>
void Advance(CPUSTATE& state, const Words& w, uint32_t cycles) {
    uint32_t ctrl = w.Read(kCtrl);
    if ((ctrl & kSysTickEnable) == 0) return;
    uint32_t val = w.Read(kVal) & kSysTickCounterMask;
    // Reloading from 0 uses up the whole call: cycles are not subtracted, and neither COUNTFLAG
    // nor the exception is raised.
    if (val == 0) {
        w.Write(kVal, w.Read(kLoad) & kSysTickCounterMask);
        return;
    }
    // Strictly greater: VAL 5 with 3 cycles leaves 2, while VAL 5 with 5 cycles reloads.
    if (val > cycles) {
        w.Write(kVal, val - cycles);
        return;
    }
    // Reaches zero within these cycles.
    w.Write(kVal, w.Read(kLoad) & kSysTickCounterMask);
    if ((ctrl & kSysTickCountFlag) == 0) w.Write(kCtrl, ctrl | kSysTickCountFlag);
    // Does not depend on the old COUNTFLAG, so a flag the program never read does not suppress
    // later requests.
    if ((ctrl & kSysTickTickInt) != 0 && state.pNvic != nullptr) state.pNvic->RequestException(kExceptionSysTick);
}
}  // namespace

void AdvanceSysTick(CPUSTATE& state, uint32_t cycles) {
    RegisterMemory* r = state.pRegisters;
    if (r == nullptr) return;
    uint32_t generation = DirectSpanGeneration();
    // A changed generation makes the cached pointer stale. A null one is looked up again on every
    // call.
    if (state.pSysTickWords == nullptr || state.sysTickGeneration != generation) {
        state.pSysTickWords = r->DirectRegisters(kSysTickCtrl, kWordsLength);
        state.sysTickGeneration = generation;
    }
    if (state.pSysTickWords != nullptr)
        Advance(state, DirectWords{state.pSysTickWords}, cycles);
    else
        Advance(state, MappedWords{r}, cycles);
}

void AfterSysTickProgramRead(RegisterMemory& r, uint32_t address) {
    if ((address & ~3u) != kSysTickCtrl) return;
    uint32_t ctrl = r.ReadRegister(kSysTickCtrl);
    if (ctrl & kSysTickCountFlag) r.WriteRegister(kSysTickCtrl, ctrl & ~kSysTickCountFlag);
}

uint32_t BeforeSysTickProgramWrite(RegisterMemory& r, uint32_t address) {
    return (address & ~3u) == kSysTickCtrl ? r.ReadRegister(kSysTickCtrl) & kSysTickCountFlag : 0;
}

void AfterSysTickProgramWrite(RegisterMemory& r, uint32_t address, uint32_t before) {
    switch (address & ~3u) {
    case kSysTickCtrl: {
        uint32_t ctrl = r.ReadRegister(kSysTickCtrl);
        // The store has already overwritten CTRL, so the flag comes from before: old flag set and
        // 0x7 written gives 0x10007.
        r.WriteRegister(kSysTickCtrl, (ctrl & ~kSysTickCountFlag) | (before & kSysTickCountFlag));
        break;
    }
    case kSysTickLoad:
        r.WriteRegister(kSysTickLoad, r.ReadRegister(kSysTickLoad) & kSysTickCounterMask);
        break;
    case kSysTickVal:
        // VAL keeps the written value; Advance masks it to 24 bits when it next reads it.
        r.WriteRegister(kSysTickCtrl, r.ReadRegister(kSysTickCtrl) & ~kSysTickCountFlag);
        break;
    default:
        break;
    }
}
