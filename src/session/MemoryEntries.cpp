// Memory entries of the host's memory and watch views.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dbginfo/CDbgInfoManager.h"
#include "session/CDbgTarget.h"
#include "session/DriverEntries.h"
#include "session/Session.h"

intptr_t DrvReadMemory(void* buffer, uint32_t address, uint32_t length) {
    if (!g_pDbgTarget) return 0;
    return HostU32(static_cast<uint32_t>(g_pDbgTarget->ReadMemory(buffer, address, length)));
}

intptr_t DrvWriteMemory(const void* buffer, uint32_t address, uint32_t length) {
    if (!g_pDbgTarget) return 0;
    return HostU32(static_cast<uint32_t>(g_pDbgTarget->WriteMemory(buffer, address, length)));
}

intptr_t DrvGetMemoryWindow(MEMWINDOWDESC**) { return 0; }

void DrvReadWordText(const uint32_t* address, char* text) {
    if (g_bBusy || !address || !text) return;
    uint32_t word = 0;
    if (g_pDbgTarget && !g_pDbgTarget->ReadMemory(&word, *address, 4)) word = 0;
    snprintf(text, 11, "0x%08X", word);
}

void DrvWriteWordText(const uint32_t* address, const char* text, char* out) {
    if (!address || !text) return;
    bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    uint32_t value = static_cast<uint32_t>(strtoul(hex ? text + 2 : text, nullptr, hex ? 16 : 10));
    if (!g_pDbgTarget) return;
    g_pDbgTarget->WriteMemory(&value, *address, 4);
    if (out) snprintf(out, 11, "0x%08X", value);
}

intptr_t DrvIsFunctionChanged(uint32_t argument) {
    if (!g_pDbgInfo) return 0;
#if TAVRIK_EDITION == 2
    return g_pDbgInfo->IsFunctionChanged(argument) ? 1 : 0;
#else
    (void)argument;
    return g_pDbgInfo->IsFunctionChanged() ? 1 : 0;
#endif
}
