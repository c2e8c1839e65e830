// Run-control entries: they move the target for the host and rebuild its call-stack view.
#include <cstring>

#include "dbginfo/CDbgInfoManager.h"
#include "session/CDbgTarget.h"
#include "session/DriverEntries.h"
#include "session/HostInterface.h"
#include "session/Session.h"

namespace {
void RefreshCallStack() {
    if (g_pDbgInfo) g_pDbgInfo->BuildCallStack(g_pDbgTarget, g_CallStackFirst, g_CallStackSecond);
}

void Prologue() {
    if constexpr (kEdition == 2) g_pDbgTarget->UpdateRegisters(0);
}

template <typename F>
void RunningCommand(F&& body) {
    if (!g_pDbgTarget) return;
    RunCommandScope inFlight;
    Prologue();
    SetRunningFlag(1);
    body();
    SetRunningFlag(0);
    RefreshCallStack();
}

HOSTBREAKPOINT TemporaryBreakpoint(uint32_t address) {
    HOSTBREAKPOINT bp;
    std::memset(&bp, 0, sizeof bp);
    bp.flags = kBreakActive;
    bp.address = address;
    return bp;
}

void ClearTemporary(HOSTBREAKPOINT& bp) {
#if TAVRIK_EDITION == 2
    g_pDbgTarget->ClearBreakpoint(&bp);
#else
    g_pDbgTarget->ClearBreakpoint(bp.address);
#endif
}
}  // namespace

void DrvStepInto() {
    RunningCommand([] { g_pDbgTarget->Step(1); });
}

void DrvStepOver() {
    RunningCommand([] { g_pDbgTarget->Step(0); });
}

void DrvRun() {
    RunningCommand([] { g_pDbgTarget->Run(1); });
}

void DrvRunWithoutBreakpoints() {
    RunningCommand([] { g_pDbgTarget->Run(0); });
}

intptr_t DrvRunToAddress(uint32_t address) {
    if (!g_pDbgTarget) return -1;
    RunningCommand([address] {
        HOSTBREAKPOINT bp = TemporaryBreakpoint(address);
        if (g_pDbgTarget->SetBreakpoint(&bp)) {
            g_pDbgTarget->Run(1);
            ClearTemporary(bp);
        }
    });
    return 0;
}

void DrvStepOut() {
    if (!g_pDbgTarget || !g_pDbgInfo) return;
    RunCommandScope inFlight;
    Prologue();
    RETURNADDRESS ret = g_pDbgInfo->GetReturnAddress();
    if (ret.first != 0 || ret.second != 0) {
        DBGSTATUS* s = HostStatus();
        uint32_t address = (s && s->instructionStep) ? ret.second : ret.first;
        HOSTBREAKPOINT bp = TemporaryBreakpoint(address);
        if (g_pDbgTarget->SetBreakpoint(&bp)) {
            SetRunningFlag(1);
            g_pDbgTarget->Run(1);
            SetRunningFlag(0);
            ClearTemporary(bp);
        }
    }
    RefreshCallStack();
}

void DrvStop() {
    if (!g_pDbgTarget) return;
    g_pDbgTarget->Stop();
    if constexpr (kEdition == 2) g_bStopRequested = 1;
    SetRunningFlag(0);
}

void DrvReset() {
    if (g_pDbgTarget) {
        g_pDbgTarget->Reset();
        g_pDbgTarget->UpdateRegisters(1);
    }
    RefreshCallStack();
}

void DrvSetProgramCounter(uint32_t pc) {
    if (g_pDbgTarget) g_pDbgTarget->SetProgramCounter(pc);
    RefreshCallStack();
}

intptr_t DrvGetProgramCounter() { return g_pDbgTarget ? HostU32(g_pDbgTarget->GetProgramCounter()) : 0; }

intptr_t DrvChangeBreakpoint(uint32_t operation, HOSTBREAKPOINT* bp) {
    if (!g_pDbgTarget || !bp) return -1;
#if TAVRIK_EDITION == 2
    if (operation == 1) return g_pDbgTarget->SetBreakpoint(bp) ? 0 : -1;
    if (operation == 0) return g_pDbgTarget->ClearBreakpoint(bp) ? 0 : -1;
    return reinterpret_cast<intptr_t>(bp);
#else
    (void)operation;
    if (bp->flags & kBreakActive) return g_pDbgTarget->SetBreakpoint(bp) ? 0 : -1;
    return g_pDbgTarget->ClearBreakpoint(bp->address) ? 0 : -1;
#endif
}

namespace {
INSTRSPAN QuerySpan(uint32_t address) {
    INSTRSPAN span{0xFFFFFFFFu, 0xFFFFFFFFu};
    if (g_pDbgTarget) g_pDbgTarget->GetInstructionSize(address, &span);
    return span;
}
}  // namespace

intptr_t DrvGetInstructionAddress(uint32_t address) {
    if (!g_pDbgTarget) return 0;
    return HostU32(QuerySpan(address).start);
}

intptr_t DrvGetInstructionSize(uint32_t address) {
    if (!g_pDbgTarget) return 2;
    INSTRSPAN span = QuerySpan(address);
    return span.start == 0xFFFFFFFFu ? 2 : HostU32(span.size);
}

intptr_t DrvDisassemble(uint32_t, char*, uint32_t) { return 0; }

intptr_t DrvExecuteCommand(const char* line) {
    if (!line) return 0;
    return 0;
}

void DrvSetCallStackOptions(uint32_t first, uint32_t second) {
    if (kEdition == 1 || first != g_CallStackFirst || second != g_CallStackSecond) {
        g_CallStackFirst = first;
        g_CallStackSecond = second;
        RefreshCallStack();
    }
}
