// Loads and stores: single (word, halfword, byte, signed), unprivileged, exclusive, dual,
// multiple, PUSH and POP.  Single-data accesses go through the router of DataAccess.h; multiple
// transfers use the memory map.  Only the accesses the architecture requires aligned here are
// checked (bit-band alias words, LDR PC, exclusives, the base of multiple transfers); others are
// made as the memory map makes them.
#include "core/LoadStoreOps.h"
#include "disasm/CountSetBits.h"

using namespace lsops;

namespace {

// Exclusives.  A load opens the monitor; a store succeeds only while it is open and closes it.
int LoadExclusive(CPUSTATE& s, uint32_t rt, uint32_t address, uint32_t size) {
    s.lastCycles = 1;
    if ((address & (size - 1)) != 0) return Faulted(s);
    s.exclusiveClosed = 0;
    s.WriteCoreRegister(rt, LoadData(s, address, size));
    return kExecDone;
}

int StoreExclusive(CPUSTATE& s, uint32_t rd, uint32_t rt, uint32_t address, uint32_t size) {
    s.lastCycles = 1;
    if ((address & (size - 1)) != 0) return Faulted(s);
    if (s.exclusiveClosed) {
        s.WriteCoreRegister(rd, 1);
        return kExecDone;
    }
    StoreData(s, address, size, s.ReadCoreRegister(rt));
    s.exclusiveClosed = 1;
    s.WriteCoreRegister(rd, 0);
    return kExecDone;
}

// Multiple loads from start upwards: R0-R14 by the list, then PC.  Where one data span holds
// the whole block its words are read straight from it.
int LoadMultiple(CPUSTATE& s, uint32_t list, uint32_t start) {
    const uint32_t count = CountSetBits(list);
    const DirectSpan* span = SpanHolding(s, start, 4 * count);
    auto word = [&](uint32_t address) { return span != nullptr ? span->Word(address) : LoadMemoryWord(s, address); };
    uint32_t address = start, loaded = 0;
    for (uint32_t rest = list & 0x7FFFu; rest != 0; rest &= rest - 1) {
        s.WriteCoreRegister(static_cast<uint32_t>(__builtin_ctz(rest)), word(address));
        address += 4;
        ++loaded;
    }
    if (list >> 15 & 1u) {
        s.WriteCoreRegister(15, word(address));
        s.lastCycles = loaded + 2;
        return kExecBranch;
    }
    s.lastCycles = loaded + 1;
    return kExecDone;
}

// Multiple stores from start upwards; the base register, when it is the lowest in the list,
// stores the value it had before the writeback.  Where one data span that takes stores holds
// the whole block the words go straight into it.
void StoreMultiple(CPUSTATE& s, uint32_t list, uint32_t start, uint32_t base, uint32_t originalBase) {
    const uint32_t count = CountSetBits(list);
    const DirectSpan* span = SpanHolding(s, start, 4 * count);
    if (span != nullptr && span->writable == nullptr) span = nullptr;
    uint32_t address = start, stored = 0;
    uint32_t lowest = list & (0u - list);
    for (uint32_t rest = list & 0x7FFFu; rest != 0; rest &= rest - 1) {
        const uint32_t r = static_cast<uint32_t>(__builtin_ctz(rest));
        bool isBase = r == base && (1u << r) == lowest;
        uint32_t value = isBase ? originalBase : s.ReadCoreRegister(r);
        if (span != nullptr)
            span->Store(address, 4, value);
        else
            StoreMemoryWord(s, address, value);
        address += 4;
        ++stored;
    }
    s.lastCycles = stored + 1;
}

}  // namespace

// Single loads and stores.
int ExecStr(CPUSTATE& s, const DECODEDINSTR& d) { return lsops::Str(s, d); }
int ExecStrh(CPUSTATE& s, const DECODEDINSTR& d) { return lsops::Strh(s, d); }
int ExecStrb(CPUSTATE& s, const DECODEDINSTR& d) { return lsops::Strb(s, d); }
int ExecLdrh(CPUSTATE& s, const DECODEDINSTR& d) { return lsops::Ldrh(s, d); }
int ExecLdrb(CPUSTATE& s, const DECODEDINSTR& d) { return lsops::Ldrb(s, d); }
int ExecLdrsb(CPUSTATE& s, const DECODEDINSTR& d) { return lsops::Ldrsb(s, d); }
int ExecLdrsh(CPUSTATE& s, const DECODEDINSTR& d) { return lsops::Ldrsh(s, d); }

int ExecLdr(CPUSTATE& s, const DECODEDINSTR& d) { return lsops::Ldr(s, d); }

// Unprivileged forms: [Rn, #imm], no writeback, no privilege check.
int ExecStrt(CPUSTATE& s, const DECODEDINSTR& d) { return Store(s, d, Unprivileged(s, d), 4); }
int ExecStrbt(CPUSTATE& s, const DECODEDINSTR& d) { return Store(s, d, Unprivileged(s, d), 1); }
int ExecStrht(CPUSTATE& s, const DECODEDINSTR& d) { return Store(s, d, Unprivileged(s, d), 2); }
int ExecLdrt(CPUSTATE& s, const DECODEDINSTR& d) { return Load(s, d, Unprivileged(s, d), 4, false); }
int ExecLdrbt(CPUSTATE& s, const DECODEDINSTR& d) { return Load(s, d, Unprivileged(s, d), 1, false); }
int ExecLdrht(CPUSTATE& s, const DECODEDINSTR& d) { return Load(s, d, Unprivileged(s, d), 2, false); }
int ExecLdrsbt(CPUSTATE& s, const DECODEDINSTR& d) { return Load(s, d, Unprivileged(s, d), 1, true); }
int ExecLdrsht(CPUSTATE& s, const DECODEDINSTR& d) { return Load(s, d, Unprivileged(s, d), 2, true); }

// Exclusives: LDREX Rt, [Rn, #imm]; STREX Rd, Rt, [Rn, #imm]; the byte and halfword forms [Rn].
int ExecLdrex(CPUSTATE& s, const DECODEDINSTR& d) {
    return LoadExclusive(s, d.rd, s.ReadCoreRegister(d.op2) + d.op1, 4);
}
int ExecStrex(CPUSTATE& s, const DECODEDINSTR& d) {
    return StoreExclusive(s, d.rd, d.op3, s.ReadCoreRegister(d.op2) + d.op1, 4);
}
int ExecLdrexb(CPUSTATE& s, const DECODEDINSTR& d) { return LoadExclusive(s, d.rd, s.ReadCoreRegister(d.op1), 1); }
int ExecLdrexh(CPUSTATE& s, const DECODEDINSTR& d) { return LoadExclusive(s, d.rd, s.ReadCoreRegister(d.op1), 2); }
int ExecStrexb(CPUSTATE& s, const DECODEDINSTR& d) {
    return StoreExclusive(s, d.rd, d.op2, s.ReadCoreRegister(d.op1), 1);
}
int ExecStrexh(CPUSTATE& s, const DECODEDINSTR& d) {
    return StoreExclusive(s, d.rd, d.op2, s.ReadCoreRegister(d.op1), 2);
}

// CLREX closes the monitor, so a store-exclusive needs a new load-exclusive.
int ExecClrex(CPUSTATE& s, const DECODEDINSTR&) {
    s.exclusiveClosed = 1;
    s.lastCycles = 1;
    return kExecDone;
}

// Dual: Rt, Rt2, [Rn, #+-imm] with P, U, W; no alignment check.
int ExecLdrd(CPUSTATE& s, const DECODEDINSTR& d) {
    Addressing a = IndexedAddress(s, d);
    s.lastCycles = 1;
    if (IsMisalignedBitBand(a.address, 4) || IsMisalignedBitBand(a.address + 4, 4)) return Faulted(s);
    WriteBack(s, d, a);
    uint32_t first = LoadData(s, a.address, 4);
    uint32_t second = LoadData(s, a.address + 4, 4);
    s.WriteCoreRegister(d.rd, first);
    s.WriteCoreRegister(d.op3, second);
    return kExecDone;
}

int ExecStrd(CPUSTATE& s, const DECODEDINSTR& d) {
    Addressing a = IndexedAddress(s, d);
    s.exclusiveClosed = 1;
    s.lastCycles = 1;
    if (IsMisalignedBitBand(a.address, 4) || IsMisalignedBitBand(a.address + 4, 4)) return Faulted(s);
    WriteBack(s, d, a);
    StoreData(s, a.address, 4, s.ReadCoreRegister(d.rd));
    StoreData(s, a.address + 4, 4, s.ReadCoreRegister(d.op3));
    return kExecDone;
}

// Multiple: Rn{!}, list.  The base must be word aligned; writeback comes before the transfer,
// so a base register that is loaded keeps the loaded value.
int ExecStmia(CPUSTATE& s, const DECODEDINSTR& d) {
    uint32_t base = s.ReadCoreRegister(d.rd);
    s.exclusiveClosed = 1;
    if (base & 3u) return Faulted(s);
    if (d.flags & kFlagW) s.WriteCoreRegister(d.rd, base + 4 * CountSetBits(d.op1));
    StoreMultiple(s, d.op1, base, d.rd, base);
    return kExecDone;
}

int ExecStmdb(CPUSTATE& s, const DECODEDINSTR& d) {
    uint32_t base = s.ReadCoreRegister(d.rd);
    uint32_t start = base - 4 * CountSetBits(d.op1);
    s.exclusiveClosed = 1;
    if (base & 3u) return Faulted(s);
    if (d.flags & kFlagW) s.WriteCoreRegister(d.rd, start);
    StoreMultiple(s, d.op1, start, d.rd, base);
    return kExecDone;
}

int ExecLdmia(CPUSTATE& s, const DECODEDINSTR& d) {
    uint32_t base = s.ReadCoreRegister(d.rd);
    if (base & 3u) return Faulted(s);
    if (d.flags & kFlagW) s.WriteCoreRegister(d.rd, base + 4 * CountSetBits(d.op1));
    return LoadMultiple(s, d.op1, base);
}

int ExecLdmdb(CPUSTATE& s, const DECODEDINSTR& d) {
    uint32_t base = s.ReadCoreRegister(d.rd);
    uint32_t start = base - 4 * CountSetBits(d.op1);
    if (base & 3u) return Faulted(s);
    if (d.flags & kFlagW) s.WriteCoreRegister(d.rd, start);
    return LoadMultiple(s, d.op1, start);
}

// PUSH and POP: the stack pointer moves first; the monitor is left as it is.
int ExecPush(CPUSTATE& s, const DECODEDINSTR& d) {
    uint32_t sp = s.R[13];
    if (sp & 3u) return Faulted(s);
    uint32_t start = sp - 4 * CountSetBits(d.op1);
    s.WriteCoreRegister(13, start);
    StoreMultiple(s, d.op1, start, 16, 0);
    return kExecDone;
}

int ExecPop(CPUSTATE& s, const DECODEDINSTR& d) {
    uint32_t sp = s.R[13];
    if (sp & 3u) return Faulted(s);
    s.WriteCoreRegister(13, sp + 4 * CountSetBits(d.op1));
    return LoadMultiple(s, d.op1, sp);
}
