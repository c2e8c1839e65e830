/*
 * Holds the session's host record and driver table, and sends formatted text and the running flag
 * to the host through that record. Both print functions share SendText and differ only in the
 * window number they pass.
 */
#include "session/HostInterface.h"

#include <cstdarg>
#include <cstdio>

DBGHOSTINFO g_HostInfo = {};
DBGDRVFUNCS g_DrvFuncs = {};

namespace {
constexpr size_t kTextBuffer = 2048;

intptr_t SendText(uintptr_t window, const char* format, va_list args) {
    char text[kTextBuffer];
    int n = vsnprintf(text, sizeof text, format, args);
    if (n < 0) text[0] = '\0';
    // The text is on this stack frame, so the host must copy what it wants to keep before the send
    // returns.
    return SendMessageA(g_HostInfo.window, g_HostInfo.message, window, reinterpret_cast<intptr_t>(text));
}
}  // namespace

intptr_t PrintToOutputWindow(const char* format, ...) {
    va_list args;
    va_start(args, format);
    intptr_t r = SendText(kOutputWindow, format, args);
    va_end(args);
    return r;
}

intptr_t PrintToCommandWindow(const char* format, ...) {
    va_list args;
    va_start(args, format);
    intptr_t r = SendText(kCommandWindow, format, args);
    va_end(args);
    return r;
}

DBGSTATUS* HostStatus() { return g_HostInfo.status; }
DBGPROJOPTIONS* HostProjectOptions() { return g_HostInfo.projOptions; }
DBGTARGETOPTIONS* HostTargetOptions() { return TargetOptions(g_HostInfo.projOptions); }
DEVICERECORD* HostDevice() { return g_HostInfo.device; }

// Missing project options count as hardware, which also decides the word SetRunningFlag writes.
bool IsSimulatorSelected() {
    return g_HostInfo.projOptions != nullptr && g_HostInfo.projOptions->simulator != 0;
}

void SetRunningFlag(uint32_t value) {
    // Stop writes the word from another host thread while a run command writes it too.
    if (DBGSTATUS* s = HostStatus()) {
        uint32_t* word = IsSimulatorSelected() ? &s->simulatorRunning : &s->hardwareRunning;
        // Relaxed order makes the store itself atomic but orders no other data around it.
        __atomic_store_n(word, value, __ATOMIC_RELAXED);
    }
}
