#pragma once
// The callback record handed to the debug-information library: target memory and registers
// through the session's target.
#include "dbginfo/BrevanInterface.h"
#include "platform/Edition.h"

#if TAVRIK_EDITION == 2

extern DBGINFOCALLBACKS g_DbgInfoCallbacks;

// Each answers 0 when no target exists.
int ReadTargetMemory(void* buffer, uint32_t address, uint32_t length);
int WriteTargetMemory(const void* buffer, uint32_t address, uint32_t length);
int SetTargetRegister(uint32_t number, uint32_t value);
int GetTargetRegister(uint32_t number, uint32_t* value);
#endif
