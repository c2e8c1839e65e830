#pragma once
// The session's one target, debug-information manager and disassembler, and its shared settings.
#include <atomic>
#include <cstdint>

class CDbgTarget;
class CDbgInfoManager;
class CDisasm;

extern CDbgTarget* g_pDbgTarget;
extern CDbgInfoManager* g_pDbgInfo;
extern CDisasm* g_pDisasm;

// The two call-stack numbers handed to BuildCallStack (entry 50 changes them).
extern uint32_t g_CallStackFirst;
extern uint32_t g_CallStackSecond;
constexpr uint32_t kDefaultCallStackFirst = 63;
constexpr uint32_t kDefaultCallStackSecond = 20;

// The hex word of the variable entries (entry 45 stores it).
extern uint32_t g_FormatHex;

// Set while entering debug or downloading; some entries do nothing meanwhile.
extern uint32_t g_bBusy;
// Set by DrvStop, polled by the source-line step.
extern std::atomic<uint32_t> g_bStopRequested;

// Run commands in flight on host threads, so leaving debug can wait for them before it deletes
// the target.
class RunCommandScope {
public:
    RunCommandScope();
    ~RunCommandScope();
    RunCommandScope(const RunCommandScope&) = delete;
    RunCommandScope& operator=(const RunCommandScope&) = delete;
};
// Stops the target until no run command is in flight.
void StopAndWaitForRunCommands();
