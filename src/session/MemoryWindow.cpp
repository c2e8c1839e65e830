/*
 * Describes the target's memory to the host through one shared descriptor, whose callbacks read
 * and write the current target. The host's running words gate both callbacks, which look up the
 * target at each call.
 */
#include "session/MemoryWindow.h"

#include <cstring>

#include "platform/Edition.h"
#include "session/CDbgTarget.h"
#include "session/DriverEntries.h"
#include "session/HostInterface.h"
#include "session/Session.h"

namespace {

MEMWINDOWDESC g_MemoryWindow = {};

// Looks only at the running word of the selected side. Without a status block the target counts as
// stopped.
bool TargetRunning() {
    const DBGSTATUS* s = HostStatus();
    if (!s) return false;
    return (IsSimulatorSelected() ? s->simulatorRunning : s->hardwareRunning) != 0;
}

bool EitherRunning() {
    const DBGSTATUS* s = HostStatus();
    return s && (s->simulatorRunning != 0 || s->hardwareRunning != 0);
}

}  // namespace

MEMWINDOWDESC* MemoryWindowDescriptor() { return &g_MemoryWindow; }

void ReadMemoryWindow(void* buffer, uint32_t, uint32_t address, uint32_t length) {
    if (!buffer || TargetRunning()) return;
    // Zeroing after a failed read also wipes bytes the target may already have stored.
    if (!g_pDbgTarget || !g_pDbgTarget->ReadMemory(buffer, address, length)) std::memset(buffer, 0, length);
}

void WriteMemoryWindow(const void* buffer, uint32_t address, uint32_t length) {
    if (!buffer || EitherRunning() || !g_pDbgTarget) return;
    g_pDbgTarget->WriteMemory(buffer, address, length);
}

// Refills the shared descriptor on each successful call, so the byte order follows the current
// target. The host gets a pointer to static storage and must not free it.
intptr_t DrvGetMemoryWindow(MEMWINDOWDESC** out) {
    if (!g_pDbgTarget || !out) return 0;
    MEMWINDOWDESC& d = g_MemoryWindow;
    d.name = "Memory";
    d.word1 = 0;
    d.word3 = 0xFFFFFFFFu;
    d.word4 = 0;
    d.bigEndian = g_pDbgTarget->IsLittleEndian() ? 0 : 1;
    d.read = ReadMemoryWindow;
    d.write = WriteMemoryWindow;
    if constexpr (kEdition == 2) {
        d.addressFormat = "0x%x";
        d.download = DrvDownloadCode;
    } else {
        d.addressFormat = nullptr;
        d.download = nullptr;
    }
    *out = &d;
    return 1;
}
