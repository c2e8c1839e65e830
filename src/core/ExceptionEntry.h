#pragma once
// Exception entry, return and tail-chaining: the core's side of the exception model.  The
// interrupt controller (CNVIC) decides which exception and at which priority; these stack and
// unstack the frame, switch mode and stack pointer, and jump through the vector table.
#include <cstdint>

#include "core/CpuState.h"

// Whether PRIMASK, FAULTMASK or BASEPRI hold off exception n of the given priority.
bool IsExceptionMasked(const CPUSTATE& state, uint32_t n, int32_t priority);

// The entry check at the end of a step: enters the controller's chosen exception unless it is
// masked (it then stays pending).  True when an exception was entered; PC and the instruction
// window are then the handler's.
bool EnterPendingException(CPUSTATE& state);

// PC holds an EXC_RETURN value after a branch: completes the current exception and either
// tail-chains into the next one (the frame stays) or unstacks the frame.  In thread mode the value
// is a plain branch target (with bit 0 cleared), whose fetch faults where nothing is mapped.
void PerformExceptionReturn(CPUSTATE& state);

// Pushes the eight-word frame (R0-R3, R12, LR, returnAddress, xPSR) on the current stack.  With
// CCR.STKALIGN set a stack that is not 8-byte aligned is first lowered by 4, and xPSR bit 9 of
// the frame records it.
void StackExceptionFrame(CPUSTATE& state, uint32_t returnAddress);

// Selects mode and stack by the EXC_RETURN value and pops the frame.
void UnstackExceptionFrame(CPUSTATE& state, uint32_t excReturn);
