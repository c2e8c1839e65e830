#include "backends/SourceLineStep.h"

#include "dbginfo/CDbgInfoManager.h"
#include "session/Session.h"

namespace {
// How far the end of a source line is looked for (bytes).
constexpr uint32_t kMaxLineSpan = 0x10000;

uint32_t SizeAt(CDbgTarget& target, uint32_t address) {
    INSTRSPAN span{0xFFFFFFFFu, 0xFFFFFFFFu};
    target.GetInstructionSize(address, &span);
    return span.start == 0xFFFFFFFFu ? 2 : span.size;
}
}  // namespace

int StepSourceLineInTarget(CDbgTarget& target, bool into, const LineStepOps& ops) {
    const uint32_t pc0 = target.GetProgramCounter();
    if (g_pDbgInfo == nullptr) return ops.stepInstruction() ? 1 : 0;
    const uint32_t line = g_pDbgInfo->GetNearestLine(pc0);
    uint32_t end = pc0 + 2;
    while (end - pc0 < kMaxLineSpan && g_pDbgInfo->GetNearestLine(end) != 0 &&
           g_pDbgInfo->GetNearestLine(end) == line)
        end += 2;
    uint32_t pc = target.GetProgramCounter();
    if (pc >= end) return 1;
    for (;;) {
        const uint32_t n = target.GetCallInstructionSize(pc);
        if (n != 0 && into && ops.intoCall) {
            if (!ops.intoCall(pc, n)) return 0;
        } else if (!ops.stepInstruction()) {
            return 0;
        }
        // A call stepped over is first stepped into, so the run to its return starts off a
        // breakpoint that may sit on the call itself.
        if (n != 0 && !into) {
            ops.runTo(pc + n);
            if (target.GetProgramCounter() != pc + n) return 1;
        }
        uint32_t next = target.GetProgramCounter();
        if (next <= pc) {
            if (ops.backwardEndsStep) return 1;
            if (g_pDbgInfo->GetNearestLine(next) == line) {
                // A loop inside the line: run to the instruction after the backward branch.
                const uint32_t after = pc + SizeAt(target, pc);
                ops.runTo(after);
                if (target.GetProgramCounter() != after) return 1;
                next = after;
            } else {
                end = next;
            }
        }
        pc = next;
        if (pc >= end) return 1;
    }
}
