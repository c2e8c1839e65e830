// The SFR half of the AGSI host: definitions, watches, the AGSI path and the core path.
#include <limits>

#include "simulator/CSimCM3Device.h"

namespace {
uint32_t MaskToSize(uint32_t value, uint32_t size) {
    return size == 1 ? value & 0xFFu : size == 2 ? value & 0xFFFFu : value;
}

// Calls an SFR watch in its style.  Never called with a lock held.
void CallSfrWatch(AgsiCallback watch, uint32_t style, uint32_t address, uint32_t end, uint32_t access,
                  uint32_t value) {
    if (watch == nullptr) return;
    if (style == kWatchStyleMemory)
        reinterpret_cast<AgsiMemoryWatch>(watch)(address, end, access, value);
    else
        watch();
}
}  // namespace

SFRRECORD* CSimCM3Device::FindSfr(uint32_t address) {
    auto it = sfrs_.find(address);
    return it == sfrs_.end() ? nullptr : &it->second;
}

int CSimCM3Device::DefineSFR(uint32_t address, uint32_t size, uint32_t value) {
    SFRRECORD record{};
    record.size = size;
    // Edition 1 starts every SFR at 0 whatever the library asks for.
    record.value = kEdition == 2 ? value : 0;
    std::lock_guard<std::mutex> guard(containers_);
    return sfrs_.emplace(address, record).second ? 1 : 0;
}

int CSimCM3Device::SetWatchOnSFR(uint32_t start, uint32_t end, AgsiCallback callback, uint32_t kind) {
    int set = 0;
    SetSfrWatch(start, end, callback, kind, kWatchStylePlain, &set);
    return set;
}

int CSimCM3Device::SetWatchOnMemory(uint32_t start, uint32_t end, AgsiMemoryWatch callback,
                                    uint32_t kind) {
    int set = 0;
    SetSfrWatch(start, end, reinterpret_cast<AgsiCallback>(callback), kind, kWatchStyleMemory, &set);
    return set;
}

#if TAVRIK_EDITION == 2

// Walks start, start + 4, ... while an SFR is defined at each word and the word is not past end.
void CSimCM3Device::SetSfrWatch(uint32_t start, uint32_t end, AgsiCallback callback, uint32_t kind,
                                uint32_t style, int* set) {
    std::lock_guard<std::mutex> guard(containers_);
    for (uint32_t a = start;;) {
        SFRRECORD* r = FindSfr(a);
        if (r == nullptr) return;
        if (WatchesReads(kind)) {
            r->readWatch = callback;
            r->readStyle = style;
        }
        if (WatchesWrites(kind)) {
            r->writeWatch = callback;
            r->writeStyle = style;
        }
        r->watchEnd = end != 0 ? end : a + r->size;
        *set = 1;
        if (a > std::numeric_limits<uint32_t>::max() - 4) return;  // no wrap to address 0
        a += 4;
        if (a > end) return;
    }
}

uint32_t CSimCM3Device::ReadSFRMemory(uint32_t address, uint32_t size, uint32_t fromDebugger) {
    uint32_t word = address & ~3u, shift = 8 * (address & 3u);
    SFRRECORD* r;
    AgsiCallback watch = nullptr;
    uint32_t style = 0, end = 0, value = 0;
    {
        std::lock_guard<std::mutex> guard(containers_);
        r = FindSfr(word);
        if (r == nullptr) return 0;
        watch = fromDebugger ? nullptr : r->readWatch;
        style = r->readStyle;
        end = r->watchEnd;
        value = r->value;
    }
    if (watch != nullptr) {
        CallSfrWatch(watch, style, word, end, 0, value);
        // The watch may have changed the value.  Records are never removed, so r stays valid.
        std::lock_guard<std::mutex> guard(containers_);
        value = r->value;
    }
    return MaskToSize(value >> shift, size);
}

int CSimCM3Device::WriteSFRMemory(uint32_t address, uint32_t size, uint32_t value) {
    uint32_t word = address & ~3u, shift = 8 * (address & 3u);
    AgsiCallback watch = nullptr;
    uint32_t style = 0, end = 0, old = 0;
    {
        std::lock_guard<std::mutex> guard(containers_);
        SFRRECORD* r = FindSfr(word);
        if (r == nullptr) return 0;
        old = r->value;
        if (size == 1 || size == 2) {
            uint32_t lane = (size == 1 ? 0xFFu : 0xFFFFu) << shift;
            r->value = (old & ~lane) | ((value << shift) & lane);
        } else {
            r->value = value << shift;
        }
        watch = r->writeWatch;
        style = r->writeStyle;
        end = r->watchEnd;
    }
    CallSfrWatch(watch, style, word, end, 1, old);
    return 1;
}

#else  // edition 1: one watch per SFR, exact addresses, a search of the neighbourhood

namespace {
uint32_t ShiftRight(uint32_t value, uint32_t bits) { return bits < 32 ? value >> bits : 0; }
}  // namespace

void CSimCM3Device::SetSfrWatch(uint32_t start, uint32_t end, AgsiCallback callback, uint32_t kind,
                                uint32_t style, int* set) {
    std::lock_guard<std::mutex> guard(containers_);
    SFRRECORD* r = FindSfr(start);
    if (r == nullptr) return;
    r->watch = callback;
    r->watchKind = kind;
    r->watchStyle = style;
    r->watchEnd = end != 0 ? end : start + r->size;
    *set = 1;
}

uint32_t CSimCM3Device::ReadSFRMemory(uint32_t address, uint32_t size, uint32_t fromDebugger) {
    SFRRECORD* r;
    AgsiCallback watch = nullptr;
    uint32_t style = 0, end = 0, value = 0;
    {
        std::lock_guard<std::mutex> guard(containers_);
        r = FindSfr(address);
        if (r == nullptr) {
            watch = nullptr;
        } else {
            watch = fromDebugger || !WatchesReads(r->watchKind) ? nullptr : r->watch;
            style = r->watchStyle;
            end = r->watchEnd;
            value = r->value;
        }
    }
    if (r == nullptr) return ReadNearbySfr(address, size, fromDebugger);
    if (watch != nullptr) {
        CallSfrWatch(watch, style, address, end, 0, value);
        std::lock_guard<std::mutex> guard(containers_);
        value = r->value;
    }
    return MaskToSize(value, size);
}

int CSimCM3Device::WriteSFRMemory(uint32_t address, uint32_t size, uint32_t value) {
    SFRRECORD* r;
    AgsiCallback watch = nullptr;
    uint32_t style = 0, end = 0, old = 0;
    {
        std::lock_guard<std::mutex> guard(containers_);
        r = FindSfr(address);
        if (r != nullptr) {
            watch = WatchesWrites(r->watchKind) ? r->watch : nullptr;
            style = r->watchStyle;
            end = r->watchEnd;
            old = r->value;
        }
    }
    if (r == nullptr) return WriteNearbySfr(address, size, value);
    // Edition 1 calls the watch before the value changes.
    CallSfrWatch(watch, style, address, end, 1, old);
    std::lock_guard<std::mutex> guard(containers_);
    if (size == 1 || size == 2) {
        uint32_t low = size == 1 ? 0xFFu : 0xFFFFu;
        r->value = (r->value & ~low) | (value & low);
    } else {
        r->value = value;
    }
    return 1;
}

// The first SFR defined at s, s + size, ... (s: address - 3 rounded down to the access size) while
// fewer than 7 bytes have been stepped over.  Null when there is none.
SFRRECORD* CSimCM3Device::FindNearbySfr(uint32_t address, uint32_t size, uint32_t* found) {
    if (size == 0) return nullptr;
    uint32_t s = address < 4 ? 0 : address - 3;
    s -= s % size;
    for (uint32_t k = 0; k * size < 7; ++k) {
        uint32_t a = s + k * size;
        if (a < s) break;  // wrapped past the top of the address space
        if (SFRRECORD* r = FindSfr(a)) {
            *found = a;
            return r;
        }
    }
    return nullptr;
}

// A neighbouring SFR read: its value moved to the access's lanes (down for an SFR that starts
// at or below the address, up for one that starts inside the access), the rest 0.
uint32_t CSimCM3Device::ReadNearbySfr(uint32_t address, uint32_t size, uint32_t fromDebugger) {
    SFRRECORD* r;
    uint32_t at = 0;
    AgsiCallback watch = nullptr;
    uint32_t style = 0, end = 0, value = 0;
    {
        std::lock_guard<std::mutex> guard(containers_);
        r = FindNearbySfr(address, size, &at);
        if (r == nullptr) return 0;
        watch = fromDebugger || !WatchesReads(r->watchKind) ? nullptr : r->watch;
        style = r->watchStyle;
        end = r->watchEnd;
        value = r->value;
    }
    if (watch != nullptr) {
        CallSfrWatch(watch, style, at, end, 0, value);
        std::lock_guard<std::mutex> guard(containers_);
        value = r->value;
    }
    value = at <= address ? ShiftRight(value, 8 * (address - at)) : value << 8 * (at - address);
    return value & (size == 1 ? 0xFFu : 0xFFFFu);
}

// A neighbouring SFR write: the watch runs, then the written bytes that fall inside the SFR are
// stored at their places in it (bytes of other addresses are not its to keep).
int CSimCM3Device::WriteNearbySfr(uint32_t address, uint32_t size, uint32_t value) {
    SFRRECORD* r;
    uint32_t at = 0;
    AgsiCallback watch = nullptr;
    uint32_t style = 0, end = 0, old = 0;
    {
        std::lock_guard<std::mutex> guard(containers_);
        r = FindNearbySfr(address, size, &at);
        if (r == nullptr) return 0;
        watch = WatchesWrites(r->watchKind) ? r->watch : nullptr;
        style = r->watchStyle;
        end = r->watchEnd;
        old = r->value;
    }
    CallSfrWatch(watch, style, at, end, 1, old);
    std::lock_guard<std::mutex> guard(containers_);
    uint32_t sfrSize = r->size < 4 ? r->size : 4;
    for (uint32_t i = 0; i < size && i < 4; ++i) {
        uint64_t target = uint64_t(address) + i;
        if (target < at || target >= uint64_t(at) + sfrSize) continue;
        uint32_t place = 8 * uint32_t(target - at);
        r->value = (r->value & ~(0xFFu << place)) | ((value >> 8 * i & 0xFFu) << place);
    }
    return 1;
}

#endif

int CSimCM3Device::ReadSFR(uint32_t address, uint32_t size, uint32_t* out) {
    std::lock_guard<std::mutex> guard(containers_);
    SFRRECORD* r = FindSfr(address);
    if (r == nullptr || r->size != size || out == nullptr) return 0;
    *out = r->value;
    return 1;
}

int CSimCM3Device::WriteSFR(uint32_t address, uint32_t size, uint32_t value) {
    std::lock_guard<std::mutex> guard(containers_);
    SFRRECORD* r = FindSfr(address);
    if (r == nullptr || r->size != size) return 0;
    r->value = value;
    return 1;
}
