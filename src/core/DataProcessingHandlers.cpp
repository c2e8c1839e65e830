#include "core/Handlers.h"

// Placeholders.

int ExecAdd(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecAddw(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecSub(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecSubw(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecAdc(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecSbc(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecRsb(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecCmp(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecCmn(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecTst(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecTeq(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecAnd(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecOrr(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecEor(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecBic(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecOrn(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecMov(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecMvn(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecMovw(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecMovt(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecAdr(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecLsl(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecLsr(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecAsr(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecRor(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecRrx(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecMul(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecMla(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecMls(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecSmull(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecUmull(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecSmlal(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecUmlal(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecDivide(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecClz(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecRbit(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecRev(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecRev16(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecRevsh(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecSxth(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecSxtb(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecUxth(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecUxtb(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecBfc(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecBfi(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecUbfx(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecSbfx(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecSsat(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecUsat(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}
