#pragma once
// Where one single-data load or store of the core goes.  Every such access of every handler
// (plain, signed, unprivileged, exclusive, dual) comes through here, so none bypasses the
// special-function registers of the AGSI host or the bit-band aliases:
//   SRAM bit-band alias 0x22000000-0x23FFFFFF       one bit of the SRAM byte it stands for
//   peripheral bit-band alias 0x42000000-0x43FFFFFF one bit of the special-function word
//   peripheral area 0x40000000-0x5FFFFFFF           the AGSI host alone
//   system area 0xE0000000-0xFFFFFFFF               the AGSI host; in the system control space
//                                                   reads come from the memory map and writes
//                                                   go to both
//   everything else                                 the memory map
// Multiple transfers (LDM, STM, PUSH, POP) use the memory map directly.  Loads of plain memory
// read the bank's bytes through the state's data spans where the map offers one.
#include <cstdint>
#include <cstring>

#include "core/CpuState.h"

namespace dataaccess {
constexpr uint32_t kSramBase = 0x20000000;
constexpr uint32_t kSramAlias = 0x22000000;
constexpr uint32_t kPeripheralBase = 0x40000000;
constexpr uint32_t kPeripheralAlias = 0x42000000;
constexpr uint32_t kAliasSize = 0x02000000;
constexpr uint32_t kPeripheralEnd = 0x60000000;
constexpr uint32_t kSystemBase = 0xE0000000;
constexpr uint32_t kScsBase = 0xE000E000;
constexpr uint32_t kScsEnd = 0xE000F000;

constexpr bool InSramAlias(uint32_t a) { return a - kSramAlias < kAliasSize; }

// Plain memory: below the SRAM alias, between it and the peripheral area, and between the
// peripheral area and the system area.
constexpr bool IsPlainMemory(uint32_t a) {
    return a < kSramAlias || (a >= kSramAlias + kAliasSize && a < kPeripheralBase) ||
           (a >= kPeripheralEnd && a < kSystemBase);
}
}  // namespace dataaccess

// A word access to the SRAM bit-band alias must be word aligned (a UsageFault otherwise).
// Handlers test this before they write any register back.
constexpr bool IsMisalignedBitBand(uint32_t address, uint32_t size) {
    return size == 4 && (address & 3u) != 0 && dataaccess::InSramAlias(address);
}

// size 1, 2 or 4; loads are zero-extended.  Misaligned memory-map loads are made of byte reads,
// so a bank that aligns its word accesses down still yields the bytes the address names.
uint32_t LoadRouted(CPUSTATE& state, uint32_t address, uint32_t size);
void StoreRouted(CPUSTATE& state, uint32_t address, uint32_t size, uint32_t value);
// A word of the memory map (multiple transfers): from a data span or the map.
uint32_t LoadMemoryWordSlow(CPUSTATE& state, uint32_t address);

// The bytes at address from one of the state's current data spans; false when none holds them.
inline bool LoadFromSpan(const CPUSTATE& state, uint32_t address, uint32_t size, uint32_t* value) {
    uint32_t generation = DirectSpanGeneration();
    for (const DirectSpan& d : state.dataSpans) {
        if (d.generation != generation || !d.Holds(address, size)) continue;
        const uint8_t* p = d.bytes + (address - d.start);
        if (size == 4) {
            uint32_t v;
            std::memcpy(&v, p, 4);
            *value = v;
        } else if (size == 2) {
            uint16_t v;
            std::memcpy(&v, p, 2);
            *value = v;
        } else {
            *value = *p;
        }
        return true;
    }
    return false;
}

// Stores an aligned value into one of the state's current data spans that takes stores; false
// when none holds the bytes.  Aligned only: banks differ in how they align a misaligned word.
inline bool StoreToSpan(const CPUSTATE& state, uint32_t address, uint32_t size, uint32_t value) {
    if ((address & (size - 1)) != 0) return false;
    uint32_t generation = DirectSpanGeneration();
    for (const DirectSpan& d : state.dataSpans) {
        if (d.writable == nullptr || d.generation != generation || !d.Holds(address, size)) continue;
        d.Store(address, size, value);
        return true;
    }
    return false;
}

// The current data span holding [address, address + length), or null.
inline const DirectSpan* SpanHolding(const CPUSTATE& state, uint32_t address, uint32_t length) {
    if (length == 0) return nullptr;
    uint32_t generation = DirectSpanGeneration();
    for (const DirectSpan& d : state.dataSpans)
        if (d.generation == generation && d.Holds(address, length)) return &d;
    return nullptr;
}

// A store of plain memory through the memory map, looking up the span for the next time.
void StorePlainSlow(CPUSTATE& state, uint32_t address, uint32_t size, uint32_t value);

inline uint32_t LoadData(CPUSTATE& state, uint32_t address, uint32_t size) {
    uint32_t value;
    if (dataaccess::IsPlainMemory(address) && LoadFromSpan(state, address, size, &value)) return value;
    return LoadRouted(state, address, size);
}

inline uint32_t LoadMemoryWord(CPUSTATE& state, uint32_t address) {
    uint32_t value;
    if (LoadFromSpan(state, address, 4, &value)) return value;
    return LoadMemoryWordSlow(state, address);
}

inline void StoreData(CPUSTATE& state, uint32_t address, uint32_t size, uint32_t value) {
    if (dataaccess::IsPlainMemory(address)) {
        if (!StoreToSpan(state, address, size, value)) StorePlainSlow(state, address, size, value);
        return;
    }
    StoreRouted(state, address, size, value);
}

// A word of the memory map (multiple transfers): into a data span or through the map.
inline void StoreMemoryWord(CPUSTATE& state, uint32_t address, uint32_t value) {
    if (!StoreToSpan(state, address, 4, value)) StorePlainSlow(state, address, 4, value);
}
