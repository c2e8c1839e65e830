#pragma once
// The session's copy of the host record and the text-output helpers every subsystem uses.
#include <cstdint>

#include "platform/Edition.h"
#include "session/HostRecords.h"

extern DBGHOSTINFO g_HostInfo;
extern DBGDRVFUNCS g_DrvFuncs;

// Format with printf rules (at most 2047 characters) and send to the host's output (12) or
// command (32) window.  Text from outside the driver must be passed as an argument, never as format.
intptr_t PrintToOutputWindow(const char* format, ...) __attribute__((format(printf, 1, 2)));
intptr_t PrintToCommandWindow(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The host's records through the session copy; null when the host gave none.
DBGSTATUS* HostStatus();
DBGPROJOPTIONS* HostProjectOptions();
DBGTARGETOPTIONS* HostTargetOptions();
DEVICERECORD* HostDevice();
bool IsSimulatorSelected();
// The running flag of the selected back-end (status word 0 for the simulator, else word 1).
void SetRunningFlag(uint32_t value);

// A host-filled word after the driver's entries, as the given function type (null when empty).
template <typename F>
F HostWord(uint32_t word) {
    return word < kDrvFuncsWords ? reinterpret_cast<F>(g_DrvFuncs.word[word]) : nullptr;
}
