#include "core/SysTick.h"

#include "core/CNVIC.h"

// Provisional body (the SysTick work replaces this file): counts VAL down, reloads at zero and
// requests the SysTick exception when TICKINT is set.
void TickSysTick(CPUSTATE& state, uint32_t cycles) {
    CoreMemory* m = state.pMemoryMap;
    uint32_t ctrl = m->ReadWord(kSysTickCtrl);
    if ((ctrl & 1u) == 0) return;
    uint32_t val = m->ReadWord(kSysTickVal);
    if (val == 0) {
        m->WriteWord(kSysTickVal, m->ReadWord(kSysTickLoad));
        return;
    }
    if (val == cycles || val - cycles > 0xFFFFFFu) {
        m->WriteWord(kSysTickVal, m->ReadWord(kSysTickLoad));
        if ((ctrl & 2u) != 0 && state.pNvic != nullptr) state.pNvic->RequestException(kExceptionSysTick);
        return;
    }
    m->WriteWord(kSysTickVal, val - cycles);
}
