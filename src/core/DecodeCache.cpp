#include "core/DecodeCache.h"

void DecodeCache::Clear() {
    for (Entry& e : entries_) {
        e = Entry{};
        e.d.address = 1;
    }
}
