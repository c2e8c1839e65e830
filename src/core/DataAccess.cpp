/*
 * Finishes the loads and stores that the inline paths could not serve from a data span, choosing
 * the memory map or the AGSI host by address. Plain loads, and stores through StorePlainSlow, then
 * put the span around the address into the state, so that later accesses nearby stay inline.
 * Bit-band aliases are first resolved to a byte and a bit: a load extracts that bit, a store reads
 * its container, changes the bit and writes it back.
 */
#include "core/DataAccess.h"

#include "core/CoreAgsiHost.h"
#include "platform/Edition.h"

using namespace dataaccess;

namespace {
constexpr uint32_t SizeMask(uint32_t size) { return size == 1 ? 0xFFu : size == 2 ? 0xFFFFu : 0xFFFFFFFFu; }

// The span of the address takes the place of the older of the two.
void RememberSpan(CPUSTATE& s, uint32_t address) {
    DirectSpan span = s.pMemoryMap->FindDirectSpan(address);
    // Where the map offers no span both entries stay, so such an access does not push out a useful
    // one.
    if (span.size == 0) return;
    s.dataSpans[s.dataSpanNext & 1u] = span;
    // The index flips between 0 and 1: after a reset three finds fill slots 0, 1 and 0 again.
    s.dataSpanNext ^= 1u;
}

uint32_t MapRead(CoreMemory* m, uint32_t address, uint32_t size) {
    if ((address & (size - 1)) == 0)
        return size == 4 ? m->ReadWord(address) : size == 2 ? m->ReadHalfword(address) & 0xFFFFu
                                                            : m->ReadByte(address) & 0xFFu;
    // Misaligned: the named bytes one by one, in the target's byte order.
    bool little = m->GetLittleEndian() != 0;
    uint32_t value = 0;
    for (uint32_t i = 0; i < size; ++i) {
        uint32_t byte = m->ReadByte(address + i) & 0xFFu;
        // Bytes 11 22 33 44 at ascending addresses give 0x44332211 little-endian and 0x11223344
        // big-endian.
        value = little ? value | byte << (8 * i) : value << 8 | byte;
    }
    return value;
}

// A misaligned store is handed to the map whole, unlike a misaligned load, so the bank decides how
// to align it.
void MapWrite(CoreMemory* m, uint32_t address, uint32_t size, uint32_t value) {
    if (size == 4)
        m->WriteWord(address, value);
    else if (size == 2)
        m->WriteHalfword(address, value & 0xFFFFu);
    else
        m->WriteByte(address, value & 0xFFu);
}

// Without an AGSI host no special-function register is defined anywhere.
uint32_t SfrRead(CPUSTATE& s, uint32_t address, uint32_t size, uint32_t fromDebugger) {
    return s.pAgsiHost != nullptr ? s.pAgsiHost->ReadSFRMemory(address, size, fromDebugger) : 0;
}
void SfrWrite(CPUSTATE& s, uint32_t address, uint32_t size, uint32_t value) {
    if (s.pAgsiHost != nullptr) s.pAgsiHost->WriteSFRMemory(address, size, value);
}

// Below the base the unsigned difference wraps to a huge value, so one compare checks both ends.
constexpr bool InPeripheralAlias(uint32_t a) { return a - kPeripheralAlias < kAliasSize; }
constexpr bool InScs(uint32_t a) { return a - kScsBase < kScsEnd - kScsBase; }

// The byte an alias address stands for and the bit in it.
struct AliasBit {
    uint32_t byte;
    uint32_t bit;
};
constexpr AliasBit Resolve(uint32_t address, uint32_t alias, uint32_t base) {
    uint32_t offset = address - alias;
    // Each alias word stands for one bit, so 32 alias bytes cover one real byte: alias offset 0x2C
    // is byte 1, bit 3.
    return {base + offset / 32, offset % 32 / 4};
}

constexpr uint32_t WithBit(uint32_t word, uint32_t bit, uint32_t value) {
    return value & 1u ? word | 1u << bit : word & ~(1u << bit);
}
}  // namespace

uint32_t LoadMemoryWordSlow(CPUSTATE& s, uint32_t address) {
    uint32_t value = s.pMemoryMap->ReadWord(address);
    RememberSpan(s, address);
    return value;
}

void StorePlainSlow(CPUSTATE& s, uint32_t address, uint32_t size, uint32_t value) {
    MapWrite(s.pMemoryMap, address, size, value);
    RememberSpan(s, address);
}

uint32_t LoadRouted(CPUSTATE& s, uint32_t address, uint32_t size) {
    if (IsPlainMemory(address)) {
        uint32_t value = MapRead(s.pMemoryMap, address, size);
        RememberSpan(s, address);
        return value;
    }
    if (InSramAlias(address)) {
        AliasBit b = Resolve(address, kSramAlias, kSramBase);
        return s.pMemoryMap->ReadByte(b.byte) >> b.bit & 1u;
    }
    if (InPeripheralAlias(address)) {
        AliasBit b = Resolve(address, kPeripheralAlias, kPeripheralBase);
        // Here the bit comes from the aligned word around the byte: byte offset 2, bit 3 is bit 19
        // of the word.
        if constexpr (kEdition == 2)
            return SfrRead(s, b.byte & ~3u, 4, 0) >> (b.bit + 8 * (b.byte & 3u)) & 1u;
        else
            return SfrRead(s, b.byte, 1, 0) >> b.bit & 1u;
    }
    if (InScs(address)) return MapRead(s.pMemoryMap, address, size);
    // The rest of the peripheral area and the system area.
    return SfrRead(s, address, size, 0) & SizeMask(size);
}

void StoreRouted(CPUSTATE& s, uint32_t address, uint32_t size, uint32_t value) {
    // StoreData keeps plain addresses away from here, so this branch serves direct callers and,
    // unlike the plain load, looks up no span.
    if (IsPlainMemory(address)) {
        MapWrite(s.pMemoryMap, address, size, value);
    } else if (InSramAlias(address)) {
        AliasBit b = Resolve(address, kSramAlias, kSramBase);
        s.pMemoryMap->WriteByte(b.byte, WithBit(s.pMemoryMap->ReadByte(b.byte) & 0xFFu, b.bit, value));
    } else if (InPeripheralAlias(address)) {
        // Read without the read watch: the program only writes.
        AliasBit b = Resolve(address, kPeripheralAlias, kPeripheralBase);
        if constexpr (kEdition == 2) {
            uint32_t word = b.byte & ~3u;
            SfrWrite(s, word, 4, WithBit(SfrRead(s, word, 4, 1), b.bit + 8 * (b.byte & 3u), value));
        } else {
            SfrWrite(s, b.byte, 1, WithBit(SfrRead(s, b.byte, 1, 1) & 0xFFu, b.bit, value));
        }
    } else {
        SfrWrite(s, address, size, value & SizeMask(size));
        if (InScs(address)) MapWrite(s.pMemoryMap, address, size, value);
    }
}
