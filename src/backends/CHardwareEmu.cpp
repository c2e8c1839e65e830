/*
 * Stores copies of target memory reads by start address, in edition 2 only. Entries carry no age,
 * so an agent must flush after whatever may change target memory.
 */
#include "backends/CHardwareEmu.h"

#if TAVRIK_EDITION == 2
#include <cstring>
#include <new>

CHardwareEmu::~CHardwareEmu() { FlushReadCache(); }

void CHardwareEmu::FlushReadCache() { m_ReadCache.clear(); }

void CHardwareEmu::AddToReadCache(const void* data, uint32_t address, uint32_t length) {
    if (data == nullptr) return;
    auto block = std::unique_ptr<CACHEDBLOCK>(new (std::nothrow) CACHEDBLOCK{address, length, nullptr});
    if (!block) return;
    block->data.reset(new (std::nothrow) uint8_t[length == 0 ? 1 : length]);
    if (!block->data) {
        // Without room for the copy the old block cannot stay: it may no longer match the target.
        m_ReadCache.erase(address);
        return;
    }
    if (length != 0) std::memcpy(block->data.get(), data, length);
    // One block per start: 64 bytes read at 0x20000000 replace 16 cached there.
    m_ReadCache[address] = std::move(block);
}

bool CHardwareEmu::ReadFromCache(void* buffer, uint32_t address, uint32_t length) const {
    auto it = m_ReadCache.find(address);
    // A shorter request misses too: 4 bytes do not match a cached 16.
    if (it == m_ReadCache.end() || it->second->length != length) return false;
    if (length != 0) std::memcpy(buffer, it->second->data.get(), length);
    return true;
}
#endif
