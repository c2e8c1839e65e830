#include "core/CpuState.h"

#include "core/SleepThread.h"

void ResetCpuState(CPUSTATE& state, CNVIC* nvic, CoreMemory* memory, CoreAgsiHost* agsiHost,
                   DecodeCache* decodeCache) {
    // A sleep thread works on the state: it ends before the state is cleared, and stays attached.
    CSleepThread* sleep = state.pSleep;
    if (sleep != nullptr) sleep->Stop();
    state = CPUSTATE{};
    InitDecodedInstr(state.decoded);
    state.R[14] = 0xFFFFFFFF;
    state.T = 1;
    // No load-exclusive has been made: a store-exclusive must fail until one is.
    state.exclusiveClosed = 1;
    state.pNvic = nvic;
    state.pMemoryMap = memory;
    // The simulator's bank map serves both interfaces; a memory without register access has no
    // SysTick.
    state.pRegisters = dynamic_cast<RegisterMemory*>(memory);
    state.pAgsiHost = agsiHost;
    state.pDecodeCache = decodeCache;
    state.pSleep = sleep;
    state.windowAddress = 1;  // no PC is odd: the first step fetches
}
