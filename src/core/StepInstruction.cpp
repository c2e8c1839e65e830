#include "core/StepInstruction.h"

#include "core/CNVIC.h"
#include "core/CoreAgsiHost.h"
#include "core/CoreOutput.h"
#include "core/DecodeCache.h"
#include "core/Decoder.h"
#include "core/ExceptionEntry.h"
#include "core/Handlers.h"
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

// What the step does around the handler, known from the decode alone.
uint32_t InfoOf(const DECODEDINSTR& d) {
    uint32_t info = 0;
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
                                 (t.info >> DecodeCache::kInfoItShift) == s.ITSTATE,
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
    if (__builtin_expect(opcode < kExecutableOpcodeCount, 1))
        result = ExecutionTable[opcode](s, d);
    else
        result = NotExecuted(s);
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
        s.pcWritten = 0;
        result = Execute(s, d, info, a);
        wrotePc = result == kExecBranch || s.pcWritten != 0;
        if ((info & DecodeCache::kInfoCall) != 0) result = kExecCall;
        else if (wrotePc) result = kExecBranch;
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

int StepInstruction(CPUSTATE& s) { return Step(s, Attached(s)); }

void RunInstructions(CPUSTATE& s, const RunExits& exits, uint64_t* cycles) {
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
