#pragma once
// The addressing rules of the single loads and stores and the bodies of the most frequent ones,
// inline so that the step runs them without a call through the execution table.  The handlers
// of LoadStoreHandlers.cpp are these same bodies.
#include <cstdint>

#include "core/CNVIC.h"
#include "core/DataAccess.h"
#include "core/Handlers.h"

namespace lsops {
inline void RequestUsageFault(CPUSTATE& s) {
    if (s.pNvic != nullptr) s.pNvic->RequestException(kExceptionUsageFault);
}

inline int Faulted(CPUSTATE& s) {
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
inline void WriteBack(CPUSTATE& s, const DECODEDINSTR& d, const Addressing& a) {
    if (a.writeback) s.WriteCoreRegister(d.op2, a.offsetAddress);
}

inline int Load(CPUSTATE& s, const DECODEDINSTR& d, const Addressing& a, uint32_t size, bool isSigned) {
    s.lastCycles = 1;
    if (IsMisalignedBitBand(a.address, size)) return Faulted(s);
    WriteBack(s, d, a);
    uint32_t value = LoadData(s, a.address, size);
    s.WriteCoreRegister(d.rd, isSigned ? SignExtend(value, size) : value);
    return d.rd == 15 ? kExecBranch : kExecDone;
}

inline int Store(CPUSTATE& s, const DECODEDINSTR& d, const Addressing& a, uint32_t size) {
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

inline int Str(CPUSTATE& s, const DECODEDINSTR& d) { return Store(s, d, SingleAddress(s, d), 4); }
inline int Strh(CPUSTATE& s, const DECODEDINSTR& d) { return Store(s, d, SingleAddress(s, d), 2); }
inline int Strb(CPUSTATE& s, const DECODEDINSTR& d) { return Store(s, d, SingleAddress(s, d), 1); }
inline int Ldrh(CPUSTATE& s, const DECODEDINSTR& d) { return Load(s, d, SingleAddress(s, d), 2, false); }
inline int Ldrb(CPUSTATE& s, const DECODEDINSTR& d) { return Load(s, d, SingleAddress(s, d), 1, false); }
inline int Ldrsb(CPUSTATE& s, const DECODEDINSTR& d) { return Load(s, d, SingleAddress(s, d), 1, true); }
inline int Ldrsh(CPUSTATE& s, const DECODEDINSTR& d) { return Load(s, d, SingleAddress(s, d), 2, true); }
inline int Ldr(CPUSTATE& s, const DECODEDINSTR& d) {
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
}  // namespace lsops
