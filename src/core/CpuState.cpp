#include "core/CpuState.h"

void ResetCpuState(CPUSTATE& state, CNVIC* nvic, CoreMemory* memory, CoreAgsiHost* agsiHost,
                   DecodeCache* decodeCache) {
    state = CPUSTATE{};
    InitDecodedInstr(state.decoded);
    state.R[14] = 0xFFFFFFFF;
    state.T = 1;
    // No load-exclusive has been made: a store-exclusive must fail until one is.
    state.exclusiveClosed = 1;
    state.pNvic = nvic;
    state.pMemoryMap = memory;
    state.pAgsiHost = agsiHost;
    state.pDecodeCache = decodeCache;
    state.windowAddress = 1;  // no PC is odd: the first step fetches
}
