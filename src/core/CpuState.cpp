#include "core/CpuState.h"

void ResetCpuState(CPUSTATE& state, CNVIC* nvic, CoreMemory* memory) {
    state = CPUSTATE{};
    InitDecodedInstr(state.decoded);
    state.R[14] = 0xFFFFFFFF;
    state.T = 1;
    state.pNvic = nvic;
    state.pMemoryMap = memory;
}
