// CM3Sim: the debugger's view of target memory.  Nothing here requests a fault in the simulated
// program: reads and writes go through the bank map's block accessors and, in edition 2, the
// peripheral area through the AGSI host's SFRs.
#include <cstring>

#include "simulator/CM3Sim.h"
#include "simulator/CSimCM3Device.h"

namespace {
constexpr uint32_t kPeripheralStart = 0x40000000;
constexpr uint32_t kPeripheralEnd = 0x5FFFFFFF;

bool InPeripheralArea(uint32_t address) {
    return kEdition == 2 && address >= kPeripheralStart && address <= kPeripheralEnd;
}
}  // namespace

int CM3Sim::ReadMemory(void* buffer, uint32_t address, uint32_t length) {
    if (buffer == nullptr) return 0;
    if (InPeripheralArea(address)) {
        const uint32_t n = length < 4 ? length : 4;
        const uint32_t value = agsiHost_->ReadSFRMemory(address, n, 1);
        std::memcpy(buffer, &value, n);
        return 1;
    }
    return map_.ReadBlock(address, buffer, &length);
}

int CM3Sim::WriteMemory(const void* buffer, uint32_t address, uint32_t length) {
    if (buffer == nullptr) return 0;
    if (InPeripheralArea(address)) {
        // No bytes: no store, which for an SFR would replace its value with 0 and fire its watch.
        if (length == 0) return 1;
        const uint32_t n = length < 4 ? length : 4;
        uint32_t value = 0;
        std::memcpy(&value, buffer, n);
        return agsiHost_->WriteSFRMemory(address, n, value);
    }
    const int written = map_.WriteBlock(address, buffer, length);
    // The next step fetches what was written over the current instruction.
    if (written) InvalidateFetch();
    return written;
}

#if TAVRIK_EDITION == 2
int CM3Sim::ReadCodeMemory(void* buffer, uint32_t address, uint32_t length) {
    return ReadMemory(buffer, address, length);
}
#else
int CM3Sim::WriteMemoryBlock(const void* buffer, uint32_t address, uint32_t length) {
    return WriteMemory(buffer, address, length);
}
#endif

int CM3Sim::IsLittleEndian() { return map_.GetLittleEndian() == 1 ? 1 : 0; }

void CM3Sim::GetInstructionSize(uint32_t address, INSTRSPAN* out) {
    if (out == nullptr) return;
    const uint32_t start = address & ~1u;
    uint8_t b[2] = {0, 0};
    uint32_t length = 2;
    // An address that no bank holds gives no answer (the caller's preset stays).
    if (!map_.ReadBlock(start, b, &length) || length != 2) return;
    const uint32_t first = map_.GetLittleEndian() ? (b[0] | b[1] << 8) : (b[1] | b[0] << 8);
    out->start = start;
    out->size = first < 0xE800 ? 2 : 4;
}
