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

// Decodes into the state's own record, outside any IT block.
void DecodeOutsideBlock(CPUSTATE& s, uint32_t pc, uint32_t window) {
    s.decoded.itLeft = 0;
    DecodeInstruction(s.decoded, pc, window, s.ComposeXpsr());
}

// Records the state's fresh decode in the cache.  The carry flag reaches a record only as the
// carry-out of a modified immediate that keeps the caller's carry; such records are marked and
// patched from C when used.
void Remember(CPUSTATE& s, DecodeCache::Entry& e, uint32_t pc, uint32_t window) {
    const DECODEDINSTR& d = s.decoded;
    uint32_t carryDependent = 0;
    if (d.length == 4) {
        DECODEDINSTR other = d;
        other.itLeft = 0;
        DecodeInstruction(other, pc, window, s.ComposeXpsr() ^ (1u << 29));
        if (other.flags != d.flags) {
            if ((other.flags ^ d.flags) != kFlagImmCarry) return;  // not cacheable
            carryDependent = 1;
        }
    }
    e.d = d;
    e.bits = window;
    e.bitsMask = d.length == 4 ? 0xFFFFFFFFu : 0xFFFFu;
    e.carryDependent = carryDependent;
}

// Inside an IT block, on a cache miss, or without a cache: the decoder itself.
[[gnu::noinline]] const DECODEDINSTR& DecodeSlow(CPUSTATE& s, uint32_t pc, uint32_t window) {
    if (s.ITSTATE != 0) {
        LoadItBlock(s.decoded, s.ITSTATE, pc);
        DecodeInstruction(s.decoded, pc, window, s.ComposeXpsr());
        return s.decoded;
    }
    DecodeOutsideBlock(s, pc, window);
    if (s.pDecodeCache != nullptr) Remember(s, s.pDecodeCache->Slot(pc), pc, window);
    return s.decoded;
}

inline const DECODEDINSTR& Decode(CPUSTATE& s, uint32_t pc, uint32_t window) {
    DecodeCache* cache = s.pDecodeCache;
    if (__builtin_expect(s.ITSTATE == 0 && cache != nullptr, 1)) {
        DecodeCache::Entry& e = cache->Slot(pc);
        if (__builtin_expect(e.d.address == pc && ((e.bits ^ window) & e.bitsMask) == 0, 1)) {
            if (e.carryDependent) e.d.flags = (e.d.flags & ~kFlagImmCarry) | (s.C & 1u) << 13;
            return e.d;
        }
    }
    return DecodeSlow(s, pc, window);
}

// The halfword at address: straight from the fetch span while it holds the address, else through
// the memory map (which faults an unmapped fetch), looking up the span for the next time.
[[gnu::noinline]] uint32_t FetchHalfwordSlow(CPUSTATE& s, uint32_t address) {
    uint32_t value = s.pMemoryMap->ReadHalfword(address) & 0xFFFFu;
    s.fetchSpan = s.pMemoryMap->FindDirectSpan(address);
    return value;
}
inline uint32_t FetchHalfword(CPUSTATE& s, uint32_t address) {
    const DirectSpan& f = s.fetchSpan;
    if (f.Holds(address, 2) && f.generation == DirectSpanGeneration()) return f.Halfword(address);
    return FetchHalfwordSlow(s, address);
}
inline void FetchWindow(CPUSTATE& s, uint32_t pc) {
    s.windowAddress = pc;
    s.instructionWindow = FetchHalfword(s, pc) | FetchHalfword(s, pc + 2) << 16;
}

inline void ChargeTimers(CPUSTATE& s) {
    CoreAgsiHost* host = s.pAgsiHost;
    if (host != nullptr && host->HasPendingTimers()) host->AdvanceTimers(s.lastCycles);
}
inline int Execute(CPUSTATE& s, const DECODEDINSTR& d) {
    s.carryOut = LoadWord(s.C);
    s.overflowOut = LoadWord(s.V);
    uint32_t opcode = d.opcode;
    int result;
    if (__builtin_expect(opcode < kExecutableOpcodeCount, 1))
        result = ExecutionTable[opcode](s, d);
    else
        result = NotExecuted(s);
    if ((d.flags & kFlagS) != 0 && !WritesFlagsItself(opcode)) {
        s.C = LoadWord(s.carryOut);
        s.V = LoadWord(s.overflowOut);
        uint32_t value = s.ReadCoreRegister(d.rd);
        s.N = value >> 31;
        s.Z = value == 0;
    }
    ChargeTimers(s);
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

int ExecuteInstruction(CPUSTATE& s, const DECODEDINSTR& d) { return Execute(s, d); }

int StepInstruction(CPUSTATE& s) {
    // The window belongs to the PC it was fetched for; whoever moved PC without fetching (or a
    // fresh state) gets it fetched here.
    if (s.windowAddress != s.R[15]) FetchWindow(s, s.R[15]);
    uint32_t pc = s.R[15];
    uint32_t window = s.instructionWindow;
    const DECODEDINSTR& d = Decode(s, pc, window);
    uint32_t opcode = d.opcode;
    uint32_t length = d.length;
    if (s.ITSTATE != 0) s.ITSTATE = AdvanceItStateByte(s.ITSTATE);
    s.instructionCount += 1;

    int result = kExecDone;
    bool wrotePc = false;
    if (ConditionPassed(s, InstrCondition(d))) {
        s.pcWritten = 0;
        result = Execute(s, d);
        wrotePc = result == kExecBranch || s.pcWritten != 0;
        if (opcode == OP_BL || opcode == OP_BLX) result = kExecCall;
        else if (wrotePc) result = kExecBranch;
    } else {
        // A skipped instruction still takes its cycle.
        s.lastCycles = 1;
        ChargeTimers(s);
    }
    TickSysTick(s, s.lastCycles);  // inline: a disabled SysTick costs one load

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
            s.instructionWindow = window >> 16 | FetchHalfword(s, next + 2) << 16;
        } else {
            FetchWindow(s, next);
        }
    }

    if (__builtin_expect(s.pNvic != nullptr && s.pNvic->PeekNextException() != kNoException, 0))
        EnterPendingException(s);
    return result;
}
