#pragma once
// Edition 1's source-line step inside a hardware agent's Step(0): single steps until the PC leaves
// the line, stepping over or into calls as the target's step-into word says.
#include <cstdint>
#include <functional>

#include "session/CDbgTarget.h"

struct LineStepOps {
    // One instruction; false when the driver refused.
    std::function<bool()> stepInstruction;
    // Runs until the address is reached.
    std::function<void(uint32_t address)> runTo;
    // When set, steps into the call at pc of size n instead of single-stepping it.
    std::function<bool(uint32_t pc, uint32_t n)> intoCall;
    // The AGDI form: a jump back to or below the stepped instruction ends the step, so a loop
    // inside the line is not run over.
    bool backwardEndsStep = false;
};

// 0 when a single step failed, else 1.
int StepSourceLineInTarget(CDbgTarget& target, bool into, const LineStepOps& ops);
