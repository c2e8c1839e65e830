#include "core/Handlers.h"

// Placeholders that keep the table linked; the load and store handlers replace this file.

int ExecStr(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecStrh(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecStrb(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecLdrsb(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecLdr(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecLdrh(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecLdrb(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecLdrsh(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecPush(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecPop(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecStmia(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecLdmia(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecLdrex(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecStrex(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecLdrexb(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecLdrexh(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecStrexb(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecStrexh(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecLdrd(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecStrd(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecLdmdb(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecStmdb(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecLdrbt(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecLdrht(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecLdrsbt(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecLdrsht(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecLdrt(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecStrt(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecStrbt(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}

int ExecStrht(CPUSTATE& state, const DECODEDINSTR&) {
    state.lastCycles = 1;
    return kExecDone;
}
