#include "core/StepInstruction.h"

#include "core/BranchOps.h"
#include "core/CNVIC.h"
#include "core/CoreAgsiHost.h"
#include "core/CoreOutput.h"
#include "core/DataProcessingOps.h"
#include "core/DecodeCache.h"
#include "core/Decoder.h"
#include "core/ExceptionEntry.h"
#include "core/Handlers.h"
#include "core/LoadStoreOps.h"
#include "core/SysTick.h"

namespace {
constexpr char kDspMessage[] = "Cortex-M4 DSP instruction no support...\n";

bool WritesFlagsItself(uint32_t opcode) {
    return opcode == OP_CMP || opcode == OP_CMN || opcode == OP_TEQ || opcode == OP_TST;
}

// A DSP instruction: decoded for display only.
[[gnu::noinline, gnu::cold]] int NotExecuted(CPUSTATE& s) {
    PrintCoreMessage(kDspMessage);
    s.lastCycles = 1;
    return kExecDone;
}

// The most frequent forms, which the step runs itself: each does exactly what its handler and
// the step's flag rule do together, for operands that need none of the register rules (no PC
// read or written, except by the branches).
enum Kind : uint32_t {
    kKindNone = 0,
    kAddImm, kAddReg, kSubImm, kSubReg,   // Rd := Rn (or Rd) +/- imm or Rm
    kCmpImm, kCmpReg,                     // Rn - imm or Rm, flags only
    kMovImm, kMovReg,
    kAnd16, kEor16, kOrr16, kBic16,       // Rdn := Rdn op Rm
    kLslImm, kLsrImm, kAsrImm,            // Rd := Rm shifted by imm
    kLoadImm4, kLoadImm2, kLoadImm1,      // Rt := [Rn (or the aligned PC) +/- imm]
    kStoreImm4, kStoreImm2, kStoreImm1,   // [Rn +/- imm] := Rt
    kLoadReg4, kLoadReg2, kLoadReg1,      // Rt := [Rn + Rm] (16-bit)
    kStoreReg4, kStoreReg2, kStoreReg1,
    kBranch, kBranchLink,
    kMovw, kMovt, kIt, kPush, kPop,       // their handlers, without the step's generic rules
};

constexpr bool Plain(uint32_t n) { return n < 15; }
inline bool IsImm(const DECODEDINSTR& d) { return (d.flags & kFormImmediateBit) != 0; }
inline bool Shifted(const DECODEDINSTR& d) { return (d.flags & kFlagShifted) != 0; }
// The first source of the two-source forms: Rn where the form names one, else Rd.
inline uint32_t FirstSource(const DECODEDINSTR& d) { return (d.flags & kFormSourceRegBit) != 0 ? d.op2 : d.rd; }

// Immediate-offset addressing without writeback: 16-bit forms, or offset forms of 32 bits.
bool OffsetAddressing(const DECODEDINSTR& d) {
    if (Shifted(d) || InstrForm(d) != (kFormTwoRegImm >> kFormShift)) return false;
    if (d.length == 2) return (d.flags & kFlagU) != 0;
    return (d.flags & kFlagP) != 0 && (d.flags & kFlagW) == 0;
}
bool RegisterOffset16(const DECODEDINSTR& d) {
    return d.length == 2 && !Shifted(d) && InstrForm(d) == (kFormThreeReg >> kFormShift) && Plain(d.op1) &&
           Plain(d.op2);
}

uint32_t KindOf(const DECODEDINSTR& d) {
    const bool rdPlain = Plain(d.rd);
    switch (d.opcode) {
    case OP_ADD:
    case OP_SUB: {
        if (Shifted(d) || !rdPlain || !Plain(FirstSource(d))) return kKindNone;
        const bool add = d.opcode == OP_ADD;
        if (IsImm(d)) return add ? kAddImm : kSubImm;
        return Plain(d.op1) ? (add ? kAddReg : kSubReg) : kKindNone;
    }
    case OP_CMP:
        if (!rdPlain) return kKindNone;
        if (d.length == 2) return IsImm(d) ? kCmpImm : Plain(d.op1) ? kCmpReg : kKindNone;
        return (d.flags & kFormSourceRegBit) == 0 ? kCmpImm : kKindNone;
    case OP_MOV:
        if (!rdPlain) return kKindNone;
        return IsImm(d) ? kMovImm : Plain(d.op1) ? kMovReg : kKindNone;
    case OP_AND:
    case OP_EOR:
    case OP_ORR:
    case OP_BIC:
        if (d.length != 2 || Shifted(d) || IsImm(d) || (d.flags & kFormSourceRegBit) != 0 || !rdPlain ||
            !Plain(d.op1))
            return kKindNone;
        return d.opcode == OP_AND ? kAnd16 : d.opcode == OP_EOR ? kEor16 : d.opcode == OP_ORR ? kOrr16 : kBic16;
    case OP_LSL:
    case OP_LSR:
    case OP_ASR:
        if (!IsImm(d) || !rdPlain || !Plain(d.op2)) return kKindNone;
        return d.opcode == OP_LSL ? kLslImm : d.opcode == OP_LSR ? kLsrImm : kAsrImm;
    case OP_LDR:
    case OP_LDRH:
    case OP_LDRB: {
        if (!rdPlain) return kKindNone;
        const uint32_t size = d.opcode == OP_LDR ? 0 : d.opcode == OP_LDRH ? 1 : 2;
        if (OffsetAddressing(d)) return kLoadImm4 + size;
        return RegisterOffset16(d) ? kLoadReg4 + size : kKindNone;
    }
    case OP_STR:
    case OP_STRH:
    case OP_STRB: {
        if (!rdPlain) return kKindNone;
        const uint32_t size = d.opcode == OP_STR ? 0 : d.opcode == OP_STRH ? 1 : 2;
        if (OffsetAddressing(d)) return Plain(d.op2) ? kStoreImm4 + size : kKindNone;
        return RegisterOffset16(d) ? kStoreReg4 + size : kKindNone;
    }
    case OP_B: return kBranch;
    case OP_BL: return kBranchLink;
    case OP_MOVW: return rdPlain ? kMovw : kKindNone;
    case OP_MOVT: return rdPlain ? kMovt : kKindNone;
    case OP_IT: return kIt;
    case OP_PUSH: return kPush;
    case OP_POP: return kPop;
    default: return kKindNone;
    }
}

// What the step does around the handler, known from the decode alone.
uint32_t InfoOf(const DECODEDINSTR& d) {
    uint32_t info = KindOf(d) << DecodeCache::kInfoKindShift;
    if ((d.flags & kFlagS) != 0 && !WritesFlagsItself(d.opcode)) info |= DecodeCache::kInfoSetsFlags;
    if (d.opcode == OP_BL || d.opcode == OP_BLX) info |= DecodeCache::kInfoCall;
    return info;
}

// The state's own record decoded afresh, inside or outside an IT block.
void DecodeFresh(CPUSTATE& s, DECODEDINSTR& d, uint32_t pc, uint32_t window, uint32_t xpsr) {
    if (s.ITSTATE != 0)
        LoadItBlock(d, s.ITSTATE, pc);
    else
        d.itLeft = 0;
    DecodeInstruction(d, pc, window, xpsr);
}

// Records the state's fresh decode in the cache, with the IT state it was made in.  The carry
// flag reaches a record only as the carry-out of a modified immediate that keeps the caller's
// carry; such records are marked and patched from C when used.
void Remember(CPUSTATE& s, DecodeCache& cache, uint32_t pc, uint32_t window, uint32_t info) {
    const DECODEDINSTR& d = s.decoded;
    if (d.length == 4) {
        DECODEDINSTR other = d;
        DecodeFresh(s, other, pc, window, s.ComposeXpsr() ^ (1u << 29));
        if (other.flags != d.flags) {
            if ((other.flags ^ d.flags) != kFlagImmCarry) return;  // not cacheable
            info |= DecodeCache::kInfoCarryDependent;
        }
    }
    info |= (s.ITSTATE & 0xFFu) << DecodeCache::kInfoItShift;
    uint32_t index = DecodeCache::Index(pc);
    cache.RecordAt(index) = d;
    cache.TagAt(index) = DecodeCache::Tag{pc, window, d.length == 4 ? 0xFFFFFFFFu : 0xFFFFu, info};
}

// On a cache miss, or without a cache: the decoder itself.
[[gnu::noinline]] const DECODEDINSTR& DecodeSlow(CPUSTATE& s, DecodeCache* cache, uint32_t pc, uint32_t window,
                                                 uint32_t* info) {
    DecodeFresh(s, s.decoded, pc, window, s.ComposeXpsr());
    *info = InfoOf(s.decoded);
    if (cache != nullptr) Remember(s, *cache, pc, window, *info);
    return s.decoded;
}

[[gnu::always_inline]] inline const DECODEDINSTR& Decode(CPUSTATE& s, DecodeCache* cache, uint32_t pc,
                                                         uint32_t window, uint32_t* info) {
    if (__builtin_expect(cache != nullptr, 1)) {
        uint32_t index = DecodeCache::Index(pc);
        const DecodeCache::Tag& t = cache->TagAt(index);
        if (__builtin_expect(t.address == pc && ((t.bits ^ window) & t.mask) == 0 &&
                                 (t.info >> DecodeCache::kInfoItShift & 0xFFu) == s.ITSTATE,
                             1)) {
            DECODEDINSTR& d = cache->RecordAt(index);
            *info = t.info;
            if (t.info & DecodeCache::kInfoCarryDependent)
                d.flags = (d.flags & ~kFlagImmCarry) | (s.C & 1u) << 13;
            return d;
        }
    }
    return DecodeSlow(s, cache, pc, window, info);
}

// The halfword at address: straight from the fetch span while it holds the address, else through
// the memory map (which faults an unmapped fetch), looking up the span for the next time.
[[gnu::noinline]] uint32_t FetchHalfwordSlow(CPUSTATE& s, uint32_t address) {
    uint32_t value = s.pMemoryMap->ReadHalfword(address) & 0xFFFFu;
    s.fetchSpan = s.pMemoryMap->FindDirectSpan(address);
    return value;
}
inline uint32_t FetchHalfword(CPUSTATE& s, uint32_t address, uint32_t generation) {
    const DirectSpan& f = s.fetchSpan;
    if (f.Holds(address, 2) && f.generation == generation) return f.Halfword(address);
    return FetchHalfwordSlow(s, address);
}
// The second halfword of a window, read ahead of need (CPUSTATE::FetchAheadHalfword).  A refilled
// window also reuses the halfword before it, itself read ahead: where no memory holds that one,
// the window is fetched anew as well.
[[gnu::noinline]] uint32_t FetchAheadSlow(CPUSTATE& s, uint32_t address, bool refill) {
    CoreMemory* memory = s.pMemoryMap;
    if (!memory->IsMapped(address) || (refill && !memory->IsMapped(address - 2))) {
        s.windowAddress = 1;  // no PC is odd
        return 0;
    }
    return FetchHalfwordSlow(s, address);
}
inline uint32_t FetchAhead(CPUSTATE& s, uint32_t address, uint32_t generation, bool refill) {
    const DirectSpan& f = s.fetchSpan;
    if (f.Holds(address, 2) && f.generation == generation) return f.Halfword(address);
    return FetchAheadSlow(s, address, refill);
}
inline void FetchWindow(CPUSTATE& s, uint32_t pc) {
    s.windowAddress = pc;
    uint32_t generation = DirectSpanGeneration();
    uint32_t first = FetchHalfword(s, pc, generation);
    s.instructionWindow = first | FetchAhead(s, pc + 2, generation, false) << 16;
}
// The window of an instruction about to execute, fetched anew: a 32-bit instruction whose second
// halfword no memory holds faults on it.
[[gnu::noinline]] void RefetchWindow(CPUSTATE& s, uint32_t pc) {
    FetchWindow(s, pc);
    if (s.windowAddress != pc && (s.instructionWindow & 0xFFFFu) >= 0xE800u)
        s.instructionWindow |= (s.pMemoryMap->ReadHalfword(pc + 2) & 0xFFFFu) << 16;
}

// Without an AGSI host no timer is ever pending.
const std::atomic<bool> kNoTimers{false};

// The attachments a run of steps reads once: no handler changes them.
struct Attached {
    DecodeCache* cache;
    CNVIC* nvic;
    CoreAgsiHost* host;
    // The host's pending-timer flag, or kNoTimers without a host; null when the host keeps
    // none (HasPendingTimers is then asked).
    const std::atomic<bool>* timersPending;

    explicit Attached(const CPUSTATE& s)
        : cache(s.pDecodeCache), nvic(s.pNvic), host(s.pAgsiHost),
          timersPending(s.pAgsiHost != nullptr ? s.pAgsiHost->PendingTimersFlag() : &kNoTimers) {}
};

inline void ChargeTimers(CPUSTATE& s, const Attached& a) {
    bool pending = __builtin_expect(a.timersPending != nullptr, 1) ? a.timersPending->load(std::memory_order_acquire)
                                                                   : a.host->HasPendingTimers();
    if (pending) a.host->AdvanceTimers(s.lastCycles);
}

[[gnu::always_inline]] inline int Execute(CPUSTATE& s, const DECODEDINSTR& d, uint32_t info, const Attached& a) {
    s.carryOut = LoadWord(s.C);
    s.overflowOut = LoadWord(s.V);
    uint32_t opcode = d.opcode;
    int result;
    // The frequent instructions run here, without a call: the step's own values stay in
    // registers.  Every other one goes through the table.
    switch (opcode) {
    case OP_ADD: result = dpops::Add(s, d); break;
    case OP_ADDW: result = dpops::Addw(s, d); break;
    case OP_SUB: result = dpops::Sub(s, d); break;
    case OP_SUBW: result = dpops::Subw(s, d); break;
    case OP_RSB: result = dpops::Rsb(s, d); break;
    case OP_CMP: result = dpops::Cmp(s, d); break;
    case OP_TST: result = dpops::Tst(s, d); break;
    case OP_AND: result = dpops::And(s, d); break;
    case OP_ORR: result = dpops::Orr(s, d); break;
    case OP_EOR: result = dpops::Eor(s, d); break;
    case OP_BIC: result = dpops::Bic(s, d); break;
    case OP_MOV: result = dpops::Mov(s, d); break;
    case OP_MOVW: result = dpops::Movw(s, d); break;
    case OP_MOVT: result = dpops::Movt(s, d); break;
    case OP_ADR: result = dpops::Adr(s, d); break;
    case OP_LSL: result = dpops::Lsl(s, d); break;
    case OP_LSR: result = dpops::Lsr(s, d); break;
    case OP_ASR: result = dpops::Asr(s, d); break;
    case OP_UXTB: result = dpops::Uxtb(s, d); break;
    case OP_UXTH: result = dpops::Uxth(s, d); break;
    case OP_LDR: result = lsops::Ldr(s, d); break;
    case OP_LDRB: result = lsops::Ldrb(s, d); break;
    case OP_LDRH: result = lsops::Ldrh(s, d); break;
    case OP_LDRSB: result = lsops::Ldrsb(s, d); break;
    case OP_LDRSH: result = lsops::Ldrsh(s, d); break;
    case OP_STR: result = lsops::Str(s, d); break;
    case OP_STRB: result = lsops::Strb(s, d); break;
    case OP_STRH: result = lsops::Strh(s, d); break;
    case OP_B: result = brops::B(s, d); break;
    case OP_BL: result = brops::Bl(s, d); break;
    case OP_BX: result = brops::Bx(s, d); break;
    case OP_BLX: result = brops::Blx(s, d); break;
    case OP_CBZ: result = brops::Cbz(s, d); break;
    case OP_CBNZ: result = brops::Cbnz(s, d); break;
    case OP_IT: result = brops::It(s, d); break;
    default:
        if (__builtin_expect(opcode < kExecutableOpcodeCount, 1))
            result = ExecutionTable[opcode](s, d);
        else
            result = NotExecuted(s);
        break;
    }
    if ((info & DecodeCache::kInfoSetsFlags) != 0) {
        s.C = LoadWord(s.carryOut);
        s.V = LoadWord(s.overflowOut);
        uint32_t value = s.ReadCoreRegister(d.rd);
        s.N = value >> 31;
        s.Z = value == 0;
    }
    ChargeTimers(s, a);
    return result;
}

// N and Z from a result; C and V from the adder where it ran.
inline void SetNZ(CPUSTATE& s, uint32_t value) {
    s.N = value >> 31;
    s.Z = value == 0;
}
inline uint32_t Adder(CPUSTATE& s, uint32_t a, uint32_t b, uint32_t carryIn, bool setFlags) {
    uint64_t wide = uint64_t{a} + b + carryIn;
    uint32_t sum = static_cast<uint32_t>(wide);
    if (setFlags) {
        SetNZ(s, sum);
        s.C = static_cast<uint32_t>(wide >> 32);
        s.V = (~(a ^ b) & (a ^ sum)) >> 31;
    }
    return sum;
}
inline uint32_t KindSize(uint32_t kind, uint32_t first) { return 4u >> (kind - first); }

// Runs a record of one of the kinds above; the result as its handler's.
[[gnu::always_inline]] inline int ExecuteKind(CPUSTATE& s, const DECODEDINSTR& d, uint32_t info, uint32_t kind) {
    const bool setFlags = (info & DecodeCache::kInfoSetsFlags) != 0;
    uint32_t* const R = s.R;
    s.lastCycles = 1;
    switch (kind) {
    case kAddImm: s.WriteCoreRegister(d.rd, Adder(s, d.op1, R[FirstSource(d)], 0, setFlags)); return kExecDone;
    case kAddReg: s.WriteCoreRegister(d.rd, Adder(s, R[d.op1], R[FirstSource(d)], 0, setFlags)); return kExecDone;
    case kSubImm: s.WriteCoreRegister(d.rd, Adder(s, R[FirstSource(d)], ~d.op1, 1, setFlags)); return kExecDone;
    case kSubReg: s.WriteCoreRegister(d.rd, Adder(s, R[FirstSource(d)], ~R[d.op1], 1, setFlags)); return kExecDone;
    case kCmpImm: Adder(s, R[d.rd], ~d.op1, 1, true); return kExecDone;
    case kCmpReg: Adder(s, R[d.rd], ~R[d.op1], 1, true); return kExecDone;
    case kMovImm:
        s.WriteCoreRegister(d.rd, d.op1);
        if (setFlags) {
            SetNZ(s, d.op1);
            if (d.length == 4) s.C = d.flags >> 13 & 1u;
        }
        return kExecDone;
    case kMovReg: {
        uint32_t v = R[d.op1];
        s.WriteCoreRegister(d.rd, v);
        if (setFlags) SetNZ(s, v);
        return kExecDone;
    }
    case kAnd16:
    case kEor16:
    case kOrr16:
    case kBic16: {
        uint32_t x = R[d.rd], y = R[d.op1];
        uint32_t v = kind == kAnd16 ? x & y : kind == kEor16 ? x ^ y : kind == kOrr16 ? x | y : x & ~y;
        R[d.rd] = v;
        if (setFlags) SetNZ(s, v);
        return kExecDone;
    }
    case kLslImm:
    case kLsrImm:
    case kAsrImm: {
        uint32_t carry = s.C;
        uint32_t type = kind == kLslImm ? SHIFT_LSL : kind == kLsrImm ? SHIFT_LSR : SHIFT_ASR;
        uint32_t v = DecodeShiftWithCarry(type, R[d.op2], d.op1, carry);
        s.WriteCoreRegister(d.rd, v);
        if (setFlags) {
            SetNZ(s, v);
            s.C = carry;
        }
        return kExecDone;
    }
    case kLoadImm4:
    case kLoadImm2:
    case kLoadImm1:
    case kLoadReg4:
    case kLoadReg2:
    case kLoadReg1: {
        const bool imm = kind <= kLoadImm1;
        const uint32_t size = KindSize(kind, imm ? kLoadImm4 : kLoadReg4);
        uint32_t address;
        if (imm) {
            uint32_t base = d.op2 == 15 ? (R[15] + 4) & ~3u : R[d.op2];
            address = (d.flags & kFlagU) != 0 ? base + d.op1 : base - d.op1;
        } else {
            address = R[d.op2] + R[d.op1];
        }
        if (IsMisalignedBitBand(address, size)) return lsops::Faulted(s);
        s.WriteCoreRegister(d.rd, LoadData(s, address, size));
        return kExecDone;
    }
    case kStoreImm4:
    case kStoreImm2:
    case kStoreImm1:
    case kStoreReg4:
    case kStoreReg2:
    case kStoreReg1: {
        const bool imm = kind <= kStoreImm1;
        const uint32_t size = KindSize(kind, imm ? kStoreImm4 : kStoreReg4);
        uint32_t address;
        if (imm)
            address = (d.flags & kFlagU) != 0 ? R[d.op2] + d.op1 : R[d.op2] - d.op1;
        else
            address = R[d.op2] + R[d.op1];
        s.exclusiveClosed = 1;
        if (IsMisalignedBitBand(address, size)) return lsops::Faulted(s);
        StoreData(s, address, size, R[d.rd]);
        return kExecDone;
    }
    case kBranchLink: R[14] = (R[15] + 4) | 1u; [[fallthrough]];
    case kBranch: s.WriteBranchTarget(R[15] + 4 + d.op1); return kExecBranch;
    case kMovw: s.WriteCoreRegister(d.rd, d.op1 & 0xFFFFu); return kExecDone;
    case kMovt: s.WriteCoreRegister(d.rd, d.op1 << 16 | (R[d.rd] & 0xFFFFu)); return kExecDone;
    case kIt: return brops::It(s, d);
    case kPush: return ExecPush(s, d);
    case kPop: return ExecPop(s, d);  // kExecBranch when it loads PC
    default: return kExecDone;
    }
}

[[gnu::always_inline]] inline int Step(CPUSTATE& s, const Attached& a) {
    // The window belongs to the PC it was fetched for; whoever moved PC without fetching (or a
    // fresh state) gets it fetched here.
    if (s.windowAddress != s.R[15]) RefetchWindow(s, s.R[15]);
    uint32_t pc = s.R[15];
    uint32_t window = s.instructionWindow;
    uint32_t info;
    const DECODEDINSTR& d = Decode(s, a.cache, pc, window, &info);
    uint32_t length = d.length;
    if (s.ITSTATE != 0) {
        s.itInstructionAddress = pc;
        s.itOfInstruction = s.ITSTATE;
        s.ITSTATE = AdvanceItStateByte(s.ITSTATE);
    }
    s.instructionCount += 1;

    int result = kExecDone;
    bool wrotePc = false;
    if (ConditionPassed(s, InstrCondition(d))) {
        const uint32_t kind = info >> DecodeCache::kInfoKindShift;
        if (kind != kKindNone) {
            result = ExecuteKind(s, d, info, kind);
            ChargeTimers(s, a);
            wrotePc = result == kExecBranch;
            if (kind == kBranchLink) result = kExecCall;
        } else {
            s.pcWritten = 0;
            result = Execute(s, d, info, a);
            wrotePc = result == kExecBranch || s.pcWritten != 0;
            if ((info & DecodeCache::kInfoCall) != 0) result = kExecCall;
            else if (wrotePc) result = kExecBranch;
        }
    } else {
        // A skipped instruction still takes its cycle.
        s.lastCycles = 1;
        ChargeTimers(s, a);
    }
    // Nothing below allocates or moves memory before the window is refilled: one generation.
    const uint32_t generation = DirectSpanGeneration();
    TickSysTick(s, s.lastCycles, generation);  // inline: a disabled SysTick costs one load

    if (wrotePc) {
        if (__builtin_expect(IsExcReturn(s.R[15]), 0))
            PerformExceptionReturn(s);
        else
            FetchWindow(s, s.R[15]);
    } else if (result != kExecUnalignedPcLoad) {
        uint32_t next = pc + length;
        s.R[15] = next;
        if (length == 2) {
            s.windowAddress = next;
            s.instructionWindow = window >> 16 | FetchAhead(s, next + 2, generation, true) << 16;
        } else {
            FetchWindow(s, next);
        }
    }

    if (__builtin_expect(a.nvic != nullptr && a.nvic->PeekNextException() != kNoException, 0))
        EnterPendingException(s);
    return result;
}

}  // namespace

void LoadItBlock(DECODEDINSTR& d, uint32_t itstate, uint32_t address) {
    uint32_t mask = itstate & 15u;
    uint32_t count = (mask & 1u) ? 4 : (mask & 2u) ? 3 : (mask & 4u) ? 2 : 1;
    uint32_t elseMask = 0;
    for (uint32_t p = 1; p < count; ++p)
        if (((itstate >> (4 - p)) ^ (itstate >> 4)) & 1u) elseMask |= 1u << p;
    d.itFirstCond = itstate >> 4 & 15u;
    d.itElseMask = elseMask;
    d.itLeft = count;
    d.itPosition = 0;
    d.nextAddress = address;
}

int ExecuteInstruction(CPUSTATE& s, const DECODEDINSTR& d) { return Execute(s, d, InfoOf(d), Attached(s)); }

// Flattened: the frequent handlers and the memory fast paths are inlined into the step.
[[gnu::flatten]] int StepInstruction(CPUSTATE& s) { return Step(s, Attached(s)); }

[[gnu::flatten]] void RunInstructions(CPUSTATE& s, const RunExits& exits, uint64_t* cycles) {
    const Attached a(s);
    const std::atomic<uint32_t>& stop = *exits.stop;
    const uint8_t* filter = exits.breakFilter;
    const uint32_t filterMask = exits.filterSize - 1;
    uint64_t executed = 0;
    do {
        Step(s, a);
        executed += s.lastCycles;
        if (stop.load(std::memory_order_relaxed) != 0) break;
        if (filter != nullptr && filter[(s.R[15] >> 1) & filterMask] != 0) break;
    } while (s.sleepState.Load() == 0);
    *cycles += executed;
}
