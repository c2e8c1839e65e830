// Branches, the IT instruction, the special-register instructions, SVC, the sleep hints and the
// instructions that do nothing or only fault.
#include "core/BranchOps.h"
#include "core/SleepThread.h"
#include "platform/Edition.h"

using namespace brops;

namespace {
// SYSm numbers of MRS and MSR.
constexpr uint32_t kSysmMsp = 8;
constexpr uint32_t kSysmPsp = 9;
constexpr uint32_t kSysmPrimask = 16;
constexpr uint32_t kSysmBasepri = 17;
constexpr uint32_t kSysmBasepriMax = 18;
constexpr uint32_t kSysmFaultmask = 19;
constexpr uint32_t kSysmControl = 20;

constexpr uint32_t kSleepAfterWfi = 2;
constexpr uint32_t kSleepAfterWfe = 3;

// Handler mode is always privileged, whatever CONTROL.nPRIV says of thread mode.
bool Privileged(const CPUSTATE& s) { return s.handlerMode != 0 || s.nPRIV == 0; }

// The core goes to sleep unless an exception that would wake it is already pending (PRIMASK
// does not matter: it only holds off the entry).  Tested and set under the controller's lock,
// so that a request from another thread is either seen here or sees the sleep and ends it.
bool FallAsleep(CPUSTATE& s, uint32_t how) {
    CNVIC* nvic = s.pNvic;
    if (nvic == nullptr) {
        s.sleepState = how;
        return true;
    }
    auto lock = nvic->LockRegisters();
    if (nvic->PeekNextException() != kNoException) return false;
    s.sleepState = how;
    return true;
}
}  // namespace

int ExecB(CPUSTATE& s, const DECODEDINSTR& d) { return brops::B(s, d); }

int ExecBl(CPUSTATE& s, const DECODEDINSTR& d) { return brops::Bl(s, d); }

int ExecBx(CPUSTATE& s, const DECODEDINSTR& d) { return brops::Bx(s, d); }

int ExecBlx(CPUSTATE& s, const DECODEDINSTR& d) { return brops::Blx(s, d); }

int ExecCbz(CPUSTATE& s, const DECODEDINSTR& d) { return brops::Cbz(s, d); }

int ExecCbnz(CPUSTATE& s, const DECODEDINSTR& d) { return brops::Cbnz(s, d); }

// Offsets are in halfwords from the PC read value; Rn = 15 reads the table after the instruction.
int ExecTbb(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    uint32_t offset = s.pMemoryMap->ReadByte(s.ReadCoreRegister(d.op2) + s.ReadCoreRegister(d.op1)) & 0xFFu;
    return Branch(s, s.R[15] + 4 + 2 * offset);
}

int ExecTbh(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    uint32_t offset =
        s.pMemoryMap->ReadHalfword(s.ReadCoreRegister(d.op2) + 2 * s.ReadCoreRegister(d.op1)) & 0xFFFFu;
    return Branch(s, s.R[15] + 4 + 2 * offset);
}

// ITSTATE := firstcond:mask, the mask rebuilt from the block's length and else positions.
int ExecIt(CPUSTATE& s, const DECODEDINSTR& d) { return brops::It(s, d); }

int ExecMsr(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    uint32_t value = s.ReadCoreRegister(d.op1);
    uint32_t sysm = d.rd;
    if (sysm <= 3) {
        // APSR (the mask bits are not consulted: only NZCVQ exist here).
        s.N = value >> 31 & 1u;
        s.Z = value >> 30 & 1u;
        s.C = value >> 29 & 1u;
        s.V = value >> 28 & 1u;
        s.Q = value >> 27 & 1u;
        return kExecDone;
    }
    if (!Privileged(s)) return kExecDone;
    switch (sysm) {
    case kSysmMsp:
        s.MSP = value;
        if (s.SPSEL == 0) s.R[13] = value;
        break;
    case kSysmPsp:
        s.PSP = value;
        if (s.SPSEL != 0) s.R[13] = value;
        break;
    case kSysmPrimask: s.PRIMASK = value & 1u; break;
    case kSysmBasepri: s.BASEPRI = value & 0xFFu; break;
    case kSysmBasepriMax: {
        uint32_t v = value & 0xFFu;
        if (v != 0 && (s.BASEPRI == 0 || s.BASEPRI > v)) s.BASEPRI = v;
        break;
    }
    case kSysmFaultmask: s.FAULTMASK = value & 1u; break;
    case kSysmControl:
        s.nPRIV = value & 1u;
        // Handler mode always runs on the main stack.
        if (s.handlerMode == 0) {
            s.SPSEL = value >> 1 & 1u;
            s.R[13] = s.SPSEL ? s.PSP : s.MSP;
        }
        break;
    default: break;
    }
    return kExecDone;
}

int ExecMrs(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    uint32_t sysm = d.op1;
    bool privileged = Privileged(s);
    uint32_t value = 0;
    if (sysm <= 7) {
        // xPSR views: the execution-state bits read as 0.
        if ((sysm & 1u) && privileged) value |= s.IPSR & 0x1FFu;
        if ((sysm & 4u) == 0) value |= s.N << 31 | s.Z << 30 | s.C << 29 | s.V << 28 | s.Q << 27;
    } else if (sysm == kSysmControl) {
        value = s.SPSEL << 1 | s.nPRIV;
    } else if (privileged) {
        switch (sysm) {
        case kSysmMsp: value = s.MSP; break;
        case kSysmPsp: value = s.PSP; break;
        case kSysmPrimask: value = s.PRIMASK; break;
        case kSysmBasepri:
        case kSysmBasepriMax: value = s.BASEPRI; break;
        case kSysmFaultmask: value = s.FAULTMASK; break;
        default: break;
        }
    }
    s.WriteCoreRegister(d.rd, value);
    return kExecDone;
}

int ExecCps(CPUSTATE& s, const DECODEDINSTR& d) {
    s.lastCycles = 1;
    uint32_t set = (d.flags & kFlagCpsDisable) != 0 ? 1u : 0u;
    if (d.flags & kFlagCpsI) s.PRIMASK = set;
    if (d.flags & kFlagCpsF) s.FAULTMASK = set;
    return kExecDone;
}

// PC moves past the SVC, so the frame returns to the next instruction.
int ExecSvc(CPUSTATE& s, const DECODEDINSTR&) {
    s.lastCycles = 1;
    Request(s, kExceptionSvCall);
    return kExecCall;
}

int ExecWfi(CPUSTATE& s, const DECODEDINSTR&) {
    s.lastCycles = 1;
    if constexpr (kEdition == 2) {
        if (FallAsleep(s, kSleepAfterWfi)) EnterSleep(s);
    }
    return kExecDone;
}

// An event that came before the WFE (SEV, an exception entry or return) is consumed instead.
int ExecWfe(CPUSTATE& s, const DECODEDINSTR&) {
    s.lastCycles = 1;
    if constexpr (kEdition == 2) {
        if (s.eventRegister.Replace(1, 0)) return kExecDone;
        if (FallAsleep(s, kSleepAfterWfe)) EnterSleep(s);
    }
    return kExecDone;
}

int ExecSev(CPUSTATE& s, const DECODEDINSTR&) {
    s.lastCycles = 1;
    s.eventRegister = 1;
    return kExecDone;
}

// Edition 1 enters the debug monitor with PC on the BKPT; edition 2 runs it as a NOP.
int ExecBkpt(CPUSTATE& s, const DECODEDINSTR&) {
    s.lastCycles = 1;
    if constexpr (kEdition == 1) {
        Request(s, kExceptionDebugMonitor);
        return kExecBranch;
    }
    return kExecDone;
}

int ExecNop(CPUSTATE& s, const DECODEDINSTR&) {
    s.lastCycles = 1;
    return kExecDone;
}

int ExecUndefined(CPUSTATE& s, const DECODEDINSTR&) {
    s.lastCycles = 1;
    Request(s, kExceptionUsageFault);
    return kExecDone;
}
