#pragma once
// The bodies of the most frequent branch handlers and of IT, inline so that the step runs them
// without a call through the execution table.  The handlers of BranchSystemHandlers.cpp are
// these same bodies.
#include <cstdint>

#include "core/CNVIC.h"
#include "core/Handlers.h"

namespace brops {
inline void Request(CPUSTATE& s, uint32_t exception) {
    if (s.pNvic != nullptr) s.pNvic->RequestException(exception);
}

inline int Branch(CPUSTATE& s, uint32_t target) {
    s.WriteBranchTarget(target);
    return kExecBranch;
}

// An even target would leave Thumb state: UsageFault, PC stays on the instruction.
inline int Exchange(CPUSTATE& s, uint32_t target) {
    if (!s.WriteExchangeTarget(target)) Request(s, kExceptionUsageFault);
    return kExecBranch;
}

inline int B(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    return Branch(s, s.R[15] + 4 + d.op1);
}

inline int Bl(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    s.R[14] = (s.R[15] + 4) | 1u;
    return Branch(s, s.R[15] + 4 + d.op1);
}

inline int Bx(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    return Exchange(s, s.ReadCoreRegister(d.op1));
}

// The target is read before LR is written, so BLX LR calls the old LR.
inline int Blx(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    uint32_t target = s.ReadCoreRegister(d.op1);
    s.R[14] = (s.R[15] + 2) | 1u;
    return Exchange(s, target);
}

inline int Cbz(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    return s.R[d.rd & 15u] != 0 ? kExecDone : Branch(s, s.R[15] + 4 + d.op1);
}

inline int Cbnz(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    return s.R[d.rd & 15u] == 0 ? kExecDone : Branch(s, s.R[15] + 4 + d.op1);
}

inline int It(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    uint32_t first = d.rd & 15u, count = d.op1, mask = 0;
    if (count < 1 || count > 4) return kExecDone;  // the decoder makes no such IT
    for (uint32_t p = 1; p < count; ++p) mask |= ((first & 1u) ^ (d.op2 >> p & 1u)) << (4 - p);
    mask |= 1u << (4 - count);
    s.ITSTATE = first << 4 | mask;
    return kExecDone;
}
}  // namespace brops
