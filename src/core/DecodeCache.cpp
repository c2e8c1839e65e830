#include "core/DecodeCache.h"

DecodeCache::DecodeCache(uint32_t entries) {
    uint32_t n = 1;
    while (n < entries && n < (1u << 20)) n <<= 1;
    entries_.resize(n);
    indexMask_ = n - 1;
    Clear();
}

void DecodeCache::Clear() {
    for (Entry& e : entries_) {
        e = Entry{};
        e.d.address = 1;
    }
}
