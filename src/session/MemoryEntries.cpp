// Memory entries of the host's memory and watch views, and the function-changed entry.
#include <cstdio>

#include "dbginfo/CDbgInfoManager.h"
#include "session/CDbgTarget.h"
#include "session/DriverEntries.h"
#include "session/RegisterSymbols.h"
#include "session/RegisterWindow.h"
#include "session/Session.h"
#include "session/WordText.h"

intptr_t DrvReadMemory(void* buffer, uint32_t address, uint32_t length) {
    if (!g_pDbgTarget) return 0;
    // Going through uint32_t keeps a negative result from being sign-extended: -1 would reach a
    // 64-bit host as 0xFFFFFFFF.
    return HostU32(static_cast<uint32_t>(g_pDbgTarget->ReadMemory(buffer, address, length)));
}

intptr_t DrvWriteMemory(const void* buffer, uint32_t address, uint32_t length) {
    if (!g_pDbgTarget) return 0;
    return HostU32(static_cast<uint32_t>(g_pDbgTarget->WriteMemory(buffer, address, length)));
}

void DrvReadWordText(const uint32_t* address, char* text) {
    // When busy, the caller's text is left as it was, not cleared.
    if (g_bBusy || !address || !text) return;
    uint32_t word = 0;
    // A failed read shows 0, never what the target left half-written.
    if (g_pDbgTarget && !g_pDbgTarget->ReadMemory(&word, *address, 4)) word = 0;
    snprintf(text, kWordTextSize, "0x%08X", word);
}

// The target's result is not looked at: out echoes the parsed value, not one read back from
// memory. Without a target out stays untouched.
void DrvWriteWordText(const uint32_t* address, const char* text, char* out) {
    if (!address || !text) return;
    uint32_t value = ParseWordText(text);
    if (!g_pDbgTarget) return;
    g_pDbgTarget->WriteMemory(&value, *address, 4);
    if (out) snprintf(out, kWordTextSize, "0x%08X", value);
}

// The edition's flag is a one-shot: when set it answers 1, is cleared, and the debug info is not
// asked in that call. Otherwise the debug info decides, with the argument passed on in edition 2
// only.
intptr_t DrvIsFunctionChanged(uint32_t argument) {
#if TAVRIK_EDITION == 2
    uint32_t& flag = RegisterSymbolAccess()->changed;
#else
    uint32_t& flag = RegisterWindowDescriptor()->functionChanged;
#endif
    if (flag != 0) {
        flag = 0;
        return 1;
    }
    if (!g_pDbgInfo) return 0;
#if TAVRIK_EDITION == 2
    return g_pDbgInfo->IsFunctionChanged(argument) ? 1 : 0;
#else
    (void)argument;
    return g_pDbgInfo->IsFunctionChanged() ? 1 : 0;
#endif
}
