// Entering and leaving debug.
#include "session/CDbgTarget.h"
#include "session/DriverEntries.h"
#include "session/Exports.h"
#include "session/HostInterface.h"
#include "session/Session.h"

intptr_t DrvEnterDebug() {
    // No back-end can be created yet: entering debug ends in its failure message.
    PrintToOutputWindow("Debugger Initialization Fail...\n");
    return 0;
}

int DrvExitDebug() {
    if (g_pDbgTarget) g_pDbgTarget->Stop();
    if (DBGSTATUS* s = HostStatus()) {
        s->simulatorRunning = 0;
        s->hardwareRunning = 0;
    }
    constexpr uint32_t exitWord = Drv::HostClearCallStack;
    if (auto f = HostWord<PFN_HOSTCLEARCALLSTACK>(exitWord)) return f();
    return 0;
}

intptr_t ConfigXDI(uint32_t, uint32_t, XDICONFIGINFO*) {
    return 0;
}
