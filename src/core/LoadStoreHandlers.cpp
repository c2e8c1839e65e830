// Loads and stores: single (word, halfword, byte, signed), unprivileged, exclusive, dual,
// multiple, PUSH and POP.  Single-data accesses go through the router of DataAccess.h; multiple
// transfers use the memory map.  Only the accesses the architecture requires aligned here are
// checked (bit-band alias words, LDR PC, exclusives, the base of multiple transfers); others are
// made as the memory map makes them.
#include "core/CNVIC.h"
#include "core/DataAccess.h"
#include "core/Handlers.h"
#include "disasm/CountSetBits.h"

namespace {

void RequestUsageFault(CPUSTATE& s) {
    if (s.pNvic != nullptr) s.pNvic->RequestException(kExceptionUsageFault);
}

int Faulted(CPUSTATE& s) {
    RequestUsageFault(s);
    s.lastCycles = 1;
    return kExecDone;
}

constexpr uint32_t SignExtend(uint32_t value, uint32_t size) {
    return size == 1 ? static_cast<uint32_t>(static_cast<int8_t>(value))
                     : size == 2 ? static_cast<uint32_t>(static_cast<int16_t>(value)) : value;
}

// The loads whose PC base is the word-aligned PC + 4 (literal loads).
constexpr bool AlignsPcBase(uint32_t opcode) {
    return opcode == OP_LDR || opcode == OP_LDRH || opcode == OP_LDRB || opcode == OP_LDRSB ||
           opcode == OP_LDRSH || opcode == OP_LDRD;
}

// The address of a single access and the base writeback it asks for.
struct Addressing {
    uint32_t address;
    uint32_t offsetAddress;  // written to the base register when writeback is set
    bool writeback;
};

// Immediate offset with P, U, W (32-bit single forms and the dual forms).
[[gnu::always_inline]] inline Addressing IndexedAddress(const CPUSTATE& s, const DECODEDINSTR& d) {
    uint32_t base = s.ReadCoreRegister(d.op2);
    if (d.op2 == 15 && AlignsPcBase(d.opcode)) base &= ~3u;
    uint32_t offsetAddress = d.flags & kFlagU ? base + d.op1 : base - d.op1;
    // Post-indexed: the base as read, PC + 4 unrounded.
    uint32_t address = d.flags & kFlagP ? offsetAddress : s.ReadCoreRegister(d.op2);
    return {address, offsetAddress, (d.flags & kFlagW) != 0};
}

[[gnu::always_inline]] inline Addressing SingleAddress(const CPUSTATE& s, const DECODEDINSTR& d) {
    if (d.flags & kFlagShifted)  // Rn + (Rm << imm2)
        return {s.ReadCoreRegister(d.op3) + (s.ReadCoreRegister(d.op2) << d.op1), 0, false};
    if (d.length == 4) return IndexedAddress(s, d);
    uint32_t base = s.ReadCoreRegister(d.op2);
    if (d.op2 == 15 && AlignsPcBase(d.opcode)) base &= ~3u;
    bool registerOffset =
        InstrForm(d) == (kFormThreeReg >> kFormShift) || d.opcode == OP_LDRSB || d.opcode == OP_LDRSH;
    return {base + (registerOffset ? s.ReadCoreRegister(d.op1) : d.op1), 0, false};
}

// Registers are written back only once the access is known not to fault.
void WriteBack(CPUSTATE& s, const DECODEDINSTR& d, const Addressing& a) {
    if (a.writeback) s.WriteCoreRegister(d.op2, a.offsetAddress);
}

[[gnu::always_inline]] inline int Load(CPUSTATE& s, const DECODEDINSTR& d, const Addressing& a, uint32_t size, bool isSigned) {
    s.lastCycles = 1;
    if (IsMisalignedBitBand(a.address, size)) return Faulted(s);
    WriteBack(s, d, a);
    uint32_t value = LoadData(s, a.address, size);
    s.WriteCoreRegister(d.rd, isSigned ? SignExtend(value, size) : value);
    return d.rd == 15 ? kExecBranch : kExecDone;
}

[[gnu::always_inline]] inline int Store(CPUSTATE& s, const DECODEDINSTR& d, const Addressing& a, uint32_t size) {
    s.exclusiveClosed = 1;
    s.lastCycles = 1;
    if (IsMisalignedBitBand(a.address, size)) return Faulted(s);
    WriteBack(s, d, a);
    StoreData(s, a.address, size, s.ReadCoreRegister(d.rd));
    return kExecDone;
}

[[gnu::always_inline]] inline Addressing Unprivileged(const CPUSTATE& s, const DECODEDINSTR& d) {
    return {s.ReadCoreRegister(d.op2) + d.op1, 0, false};
}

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
    for (uint32_t r = 0; r < 15; ++r) {
        if (!(list >> r & 1u)) continue;
        s.WriteCoreRegister(r, word(address));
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
    for (uint32_t r = 0; r < 15; ++r) {
        if (!(list >> r & 1u)) continue;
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
int ExecStr(CPUSTATE& s, const DECODEDINSTR& d) { return Store(s, d, SingleAddress(s, d), 4); }
int ExecStrh(CPUSTATE& s, const DECODEDINSTR& d) { return Store(s, d, SingleAddress(s, d), 2); }
int ExecStrb(CPUSTATE& s, const DECODEDINSTR& d) { return Store(s, d, SingleAddress(s, d), 1); }
int ExecLdrh(CPUSTATE& s, const DECODEDINSTR& d) { return Load(s, d, SingleAddress(s, d), 2, false); }
int ExecLdrb(CPUSTATE& s, const DECODEDINSTR& d) { return Load(s, d, SingleAddress(s, d), 1, false); }
int ExecLdrsb(CPUSTATE& s, const DECODEDINSTR& d) { return Load(s, d, SingleAddress(s, d), 1, true); }
int ExecLdrsh(CPUSTATE& s, const DECODEDINSTR& d) { return Load(s, d, SingleAddress(s, d), 2, true); }

int ExecLdr(CPUSTATE& s, const DECODEDINSTR& d) {
    Addressing a = SingleAddress(s, d);
    if (d.rd != 15) return Load(s, d, a, 4, false);
    // A misaligned PC load faults on the instruction itself, before any writeback.
    s.lastCycles = 1;
    if ((a.address & 3u) != 0) {
        RequestUsageFault(s);
        return kExecUnalignedPcLoad;
    }
    WriteBack(s, d, a);
    s.WriteCoreRegister(15, LoadData(s, a.address, 4));
    return kExecBranch;
}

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
