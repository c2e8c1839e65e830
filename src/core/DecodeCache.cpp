/*
 * Empties every cache slot.
 */
#include "core/DecodeCache.h"

void DecodeCache::Clear() {
    for (uint32_t i = 0; i < kEntries; ++i) {
        records_[i] = DECODEDINSTR{};
        // Address 0 could match a real PC; odd 1 cannot.
        tags_[i] = Tag{1, 0, 0, 0};
    }
}
