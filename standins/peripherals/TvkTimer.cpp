// A periodic timer: enabled through its control register, it raises its interrupt every
// PERIOD cycles and counts the interrupts in COUNT.
#include <cstdint>

#include "PeripheralMap.h"
#include "simulator/AgsiInterface.h"

using namespace ptimer;

namespace {
uint32_t g_timer = 0xFFFFFFFFu;

uint32_t Read(uint32_t address) {
    uint32_t v = 0;
    AgsiReadSFR(address, &v, 0xFFFFFFFFu);
    return v;
}

void OnExpired() {
    AgsiWriteSFR(kCount, Read(kCount) + 1, 0xFFFFFFFFu);
    AgsiTriggerInterrupt(kException, nullptr);
    if (Read(kCtrl) & kEnable) AgsiSetTimer(g_timer, Read(kPeriod));
}

// Called once the program's write is stored (the argument is the value before it).
void OnControl(uint32_t, uint32_t, uint32_t, uint32_t) {
    AgsiStopTimer(g_timer);
    if ((Read(kCtrl) & kEnable) && Read(kPeriod) != 0) AgsiSetTimer(g_timer, Read(kPeriod));
}
}  // namespace

extern "C" __attribute__((visibility("default"))) uint32_t AgsiEntry(uint32_t code, void*) {
    if (code == AGSI_ENTRY_START) {
        AgsiDefineSFR("TMR_CTRL", kCtrl, 4, 0);
        AgsiDefineSFR("TMR_PERIOD", kPeriod, 4, 0);
        AgsiDefineSFR("TMR_COUNT", kCount, 4, 0);
        AgsiSetWatchOnMemory(kCtrl, kCtrl, &OnControl, AGSI_WATCH_WRITE);
        g_timer = AgsiCreateTimer(&OnExpired);
    } else if (code == AGSI_ENTRY_RESET) {
        AgsiStopTimer(g_timer);
        AgsiWriteSFR(kCtrl, 0, 0xFFFFFFFFu);
        AgsiWriteSFR(kCount, 0, 0xFFFFFFFFu);
    }
    return 1;
}
