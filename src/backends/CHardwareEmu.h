#pragma once
// The base of the hardware agents.  Edition 2 keeps a cache of memory reads here, so the host's
// views, which ask for the same blocks again and again while the target is stopped, do not go to
// the driver each time; edition 1 has no cache and its agents derive from CDbgTarget directly.
#include <cstdint>
#include <map>
#include <memory>

#include "session/CDbgTarget.h"

#if TAVRIK_EDITION == 2
// One cached read.
struct CACHEDBLOCK {
    uint32_t address;
    uint32_t length;
    std::unique_ptr<uint8_t[]> data;
};

class CHardwareEmu : public CDbgTarget {
public:
    ~CHardwareEmu() override;

    void FlushReadCache();
    // Stores a copy under address, replacing a block stored there before.
    void AddToReadCache(const void* data, uint32_t address, uint32_t length);
    // A hit needs the same start and the same length; true with the bytes copied to buffer.
    bool ReadFromCache(void* buffer, uint32_t address, uint32_t length) const;
    size_t CachedBlockCount() const { return m_ReadCache.size(); }

private:
    std::map<uint32_t, std::unique_ptr<CACHEDBLOCK>> m_ReadCache;
};

using CHardwareBase = CHardwareEmu;
#else
using CHardwareBase = CDbgTarget;
#endif
