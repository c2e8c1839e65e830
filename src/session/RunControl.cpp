// Run-control entries: they move the target for the host and rebuild its call-stack view.
#include <cctype>
#include <cstring>
#include <string>

#include "dbginfo/CDbgInfoManager.h"
#include "disasm/CDisasm.h"
#include "session/CDbgTarget.h"
#include "session/DriverEntries.h"
#include "session/HostInterface.h"
#include "session/Session.h"
#include "session/SessionSteps.h"

namespace {
// How far the end of a source line is looked for (bytes).
constexpr uint32_t kMaxLineSpan = 0x10000;

void RefreshCallStack() {
    if (g_pDbgInfo) g_pDbgInfo->BuildCallStack(g_pDbgTarget, g_CallStackFirst, g_CallStackSecond);
}

// Before entries 3, 4, 5, 6 and 9: the AGSI execution callbacks, then the registers.
void Prologue() {
    CallExecCallBacks(g_pDbgTarget);
    if constexpr (kEdition == 2) g_pDbgTarget->UpdateRegisters(0);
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

void RunTarget(uint32_t stopAtBreakpoints) {
    SetRunningFlag(1);
    g_pDbgTarget->Run(stopAtBreakpoints);
    SetRunningFlag(0);
}

void ClearFromTarget(HOSTBREAKPOINT* bp) {
#if TAVRIK_EDITION == 2
    g_pDbgTarget->ClearBreakpoint(bp);
#else
    g_pDbgTarget->ClearBreakpoint(bp->address);
#endif
}

// Runs until the address is reached; false when no breakpoint could be set there (nothing ran).
// A host breakpoint stored at the address would hide a temporary one (targets keep one record per
// address, and an inactive record never stops a run), so it is taken out of the target for the
// run and set again afterwards; the host's record itself is never written.  Edition 1 keeps an
// active host breakpoint in place and stops on it: its agents own copies of the records, which a
// clear would free.
bool RunWithTemporaryBreakpoint(uint32_t address) {
    HOSTBREAKPOINT* existing = g_pDbgTarget->FindBreakpoint(address);
    if constexpr (kEdition == 1) {
        if (existing && (existing->flags & kBreakActive)) {
            RunTarget(1);
            return true;
        }
    }
    if (existing) ClearFromTarget(existing);
    HOSTBREAKPOINT bp = TemporaryBreakpoint(address);
    const bool set = g_pDbgTarget->SetBreakpoint(&bp) != 0;
    if (set) {
        RunTarget(1);
        ClearTemporary(bp);
    }
    if (existing) g_pDbgTarget->SetBreakpoint(existing);
    return set;
}

uint32_t InstructionSizeAt(uint32_t address) {
    INSTRSPAN span{0xFFFFFFFFu, 0xFFFFFFFFu};
    g_pDbgTarget->GetInstructionSize(address, &span);
    return span.start == 0xFFFFFFFFu ? 2 : span.size;
}

bool InstructionStepMode() {
    DBGSTATUS* s = HostStatus();
    return s && s->instructionStep;
}
}  // namespace

// One source line: 1 into calls, 0 over them.  0 when a single step failed, else 1.
int StepSourceLine(uint32_t into) {
    uint32_t pc0 = g_pDbgTarget->GetProgramCounter();
    uint32_t line = g_pDbgInfo->GetNearestLine(pc0);
    uint32_t end = pc0 + 2;
    while (end - pc0 < kMaxLineSpan && g_pDbgInfo->GetNearestLine(end) != 0 && g_pDbgInfo->GetNearestLine(end) == line)
        end += 2;
    uint32_t pc = g_pDbgTarget->GetProgramCounter();
    g_bStopRequested = 0;
    if (pc >= end) return 1;
    for (;;) {
        SetRunningFlag(1);
        int stepped = g_pDbgTarget->Step(1);
        SetRunningFlag(0);
        if (!stepped) return 0;
        if (!into) {
            uint32_t n = g_pDbgTarget->GetCallInstructionSize(pc);
            if (n != 0) {
                if (!RunWithTemporaryBreakpoint(pc + n)) return 0;
                if (g_pDbgTarget->GetProgramCounter() != pc + n) return 1;
            }
        }
        uint32_t next = g_pDbgTarget->GetProgramCounter();
        if (next <= pc) {
            if (g_pDbgInfo->GetNearestLine(next) == line) {
                // A loop inside the line: run to the instruction after the backward branch.
                uint32_t after = pc + InstructionSizeAt(pc);
                if (!RunWithTemporaryBreakpoint(after)) return 0;
                if (g_pDbgTarget->GetProgramCounter() != after) return 1;
                next = after;
            } else {
                end = next;
            }
        }
        pc = next;
        if (g_bStopRequested) {
            g_bStopRequested = 0;
            return 1;
        }
        if (pc >= end) return 1;
    }
}

namespace {
void StepCommand(uint32_t into) {
    if (!g_pDbgTarget) return;
    RunCommandScope inFlight;
    Prologue();
#if TAVRIK_EDITION == 2
    if (g_pDbgInfo && !InstructionStepMode()) {
        StepSourceLine(into);
    } else {
        SetRunningFlag(1);
        g_pDbgTarget->Step(into ? 1 : 0);
        SetRunningFlag(0);
    }
#else
    g_pDbgTarget->m_bStepInto = into;
    SetRunningFlag(1);
    g_pDbgTarget->Step(g_pDbgInfo && !InstructionStepMode() ? 0 : 1);
    SetRunningFlag(0);
#endif
    RefreshCallStack();
}
}  // namespace

void DrvStepInto() { StepCommand(1); }

void DrvStepOver() { StepCommand(0); }

void DrvRun() {
    if (!g_pDbgTarget) return;
    RunCommandScope inFlight;
    Prologue();
    RunTarget(1);
    RefreshCallStack();
}

void DrvRunWithoutBreakpoints() {
    if (!g_pDbgTarget) return;
    RunCommandScope inFlight;
    if constexpr (kEdition == 2) g_pDbgTarget->UpdateRegisters(0);
    CallExecCallBacks(g_pDbgTarget);
    RunTarget(0);
    RefreshCallStack();
}

intptr_t DrvRunToAddress(uint32_t address) {
    if (!g_pDbgTarget) return -1;
    RunCommandScope inFlight;
    Prologue();
    bool ran = RunWithTemporaryBreakpoint(address);
    RefreshCallStack();
    return ran ? 0 : -1;
}

void DrvStepOut() {
    if (!g_pDbgTarget || !g_pDbgInfo) return;
    RunCommandScope inFlight;
    Prologue();
    RETURNADDRESS ret = g_pDbgInfo->GetReturnAddress();
    if (ret.first != 0 || ret.second != 0) {
        uint32_t address = InstructionStepMode() ? ret.second : ret.first;
        RunWithTemporaryBreakpoint(address);
    }
    RefreshCallStack();
}

void DrvStop() {
    if (!g_pDbgTarget) return;
    g_pDbgTarget->Stop();
    if constexpr (kEdition == 2) g_bStopRequested = 1;
    SetRunningFlag(0);
    if constexpr (kEdition == 1) RefreshCallStack();
}

void DrvReset() {
    if (g_pDbgTarget) {
        g_pDbgTarget->Reset();
        g_pDbgTarget->UpdateRegisters(1);
    }
    RefreshCallStack();
    if constexpr (kEdition == 2) ResetPeripherals();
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

intptr_t DrvDisassemble(uint32_t address, char* text, uint32_t extra) {
    if (!g_pDbgTarget) return 0;
    INSTRSPAN span = QuerySpan(address);
    // The span sizes the read into one word: anything but a halfword or a word gets no line.
    if (!g_pDisasm || !text || (span.size != 2 && span.size != 4)) return 0;
    uint32_t code = 0;
#if TAVRIK_EDITION == 2
    int read = g_pDbgTarget->ReadCodeMemory(&code, address, span.size);
#else
    int read = g_pDbgTarget->ReadMemory(&code, address, span.size);
#endif
    if (!read) return 0;
    return g_pDisasm->Disassemble(address, &code, span.size, text, extra, g_pDbgTarget->IsLittleEndian()) ? 1 : 0;
}

intptr_t DrvExecuteCommand(const char* line) {
    if (!line) return 0;
    return ExecuteCommandLine(line);
}

void DrvSetCallStackOptions(uint32_t first, uint32_t second) {
    if (kEdition == 1 || first != g_CallStackFirst || second != g_CallStackSecond) {
        g_CallStackFirst = first;
        g_CallStackSecond = second;
        RefreshCallStack();
    }
}
