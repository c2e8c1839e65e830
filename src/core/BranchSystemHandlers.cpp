#include "core/CNVIC.h"
#include "core/Handlers.h"

// Provisional bodies that keep the table linked and the step testable; the branch, system and
// hint handlers replace this file.

namespace {
int Branch(CPUSTATE& s, uint32_t target) {
    s.WriteBranchTarget(target);
    return kExecBranch;
}
int Exchange(CPUSTATE& s, uint32_t target) {
    if (!s.WriteExchangeTarget(target) && s.pNvic != nullptr) s.pNvic->RequestException(kExceptionUsageFault);
    return kExecBranch;
}
int Placeholder(CPUSTATE& s) {
    s.lastCycles = 1;
    return kExecDone;
}
}  // namespace

int ExecB(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    return Branch(s, s.R[15] + 4 + d.op1);
}

int ExecBl(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    s.R[14] = (s.R[15] + 4) | 1u;
    return Branch(s, s.R[15] + 4 + d.op1);
}

int ExecBx(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    return Exchange(s, s.ReadCoreRegister(d.op1));
}

int ExecBlx(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    uint32_t target = s.ReadCoreRegister(d.op1);
    s.R[14] = (s.R[15] + 2) | 1u;
    return Exchange(s, target);
}

int ExecCbz(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    return s.R[d.rd] != 0 ? kExecDone : Branch(s, s.R[15] + 4 + d.op1);
}

int ExecCbnz(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    return s.R[d.rd] == 0 ? kExecDone : Branch(s, s.R[15] + 4 + d.op1);
}

int ExecIt(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    uint32_t first = d.rd & 15u, count = d.op1, mask = 0;
    for (uint32_t p = 1; p < count && p < 4; ++p) mask |= ((first & 1u) ^ (d.op2 >> p & 1u)) << (4 - p);
    if (count >= 1 && count <= 4) mask |= 1u << (4 - count);
    s.ITSTATE = (first << 4 | mask) & 0xFFu;
    return kExecDone;
}

int ExecNop(CPUSTATE& s, const DECODEDINSTR&) {
    s.lastCycles = 1;
    return kExecDone;
}

int ExecUndefined(CPUSTATE& s, const DECODEDINSTR&) {
    s.lastCycles = 1;
    if (s.pNvic != nullptr) s.pNvic->RequestException(kExceptionUsageFault);
    return kExecDone;
}

int ExecSvc(CPUSTATE& s, const DECODEDINSTR&) {
    s.lastCycles = 1;
    if (s.pNvic != nullptr) s.pNvic->RequestException(kExceptionSvCall);
    return kExecCall;
}

int ExecTbb(CPUSTATE& s, const DECODEDINSTR&) { return Placeholder(s); }
int ExecTbh(CPUSTATE& s, const DECODEDINSTR&) { return Placeholder(s); }
int ExecCps(CPUSTATE& s, const DECODEDINSTR&) { return Placeholder(s); }
int ExecMsr(CPUSTATE& s, const DECODEDINSTR&) { return Placeholder(s); }
int ExecMrs(CPUSTATE& s, const DECODEDINSTR&) { return Placeholder(s); }
int ExecWfi(CPUSTATE& s, const DECODEDINSTR&) { return Placeholder(s); }
int ExecWfe(CPUSTATE& s, const DECODEDINSTR&) { return Placeholder(s); }
