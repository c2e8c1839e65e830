// The virtual-register half of the AGSI host.
#include <cstring>

#include "simulator/CSimCM3Device.h"

namespace {
bool NameIs(const VTRRECORD& vtr, const char* name) { return vtr.hasName && vtr.name == name; }
}  // namespace

uint32_t CSimCM3Device::DefineVTR(const char* name, uint32_t value, uint32_t type) {
    std::lock_guard<std::mutex> guard(containers_);
    // Edition 1 appends whatever the name.
    if (kEdition == 2 && name != nullptr) {
        for (size_t i = 0; i < vtrs_.size(); ++i)
            if (NameIs(vtrs_[i], name)) return static_cast<uint32_t>(i);
    }
    VTRRECORD vtr{};
    vtr.type = type;
    vtr.hasName = name != nullptr;
    if (name != nullptr) vtr.name = name;
    vtr.value = value;
    vtrs_.push_back(std::move(vtr));
    return static_cast<uint32_t>(vtrs_.size() - 1);
}

int32_t CSimCM3Device::FindVTR(const char* name) {
    if (name == nullptr) return -1;
    std::lock_guard<std::mutex> guard(containers_);
    for (size_t i = 0; i < vtrs_.size(); ++i)
        if (NameIs(vtrs_[i], name)) return static_cast<int32_t>(i);
    return -1;
}

uint32_t CSimCM3Device::GetVTRCount() {
    std::lock_guard<std::mutex> guard(containers_);
    return static_cast<uint32_t>(vtrs_.size());
}

#if TAVRIK_EDITION == 2

// Calls the watches present when the call begins, each fetched under the lock and called without
// it: a watch may define VTRs (moving the table) or add watches (growing the list).  Watches are
// never removed, so every index below the starting count stays valid.
void CSimCM3Device::CallVtrWatches(uint32_t index, bool writes) {
    size_t count;
    {
        std::lock_guard<std::mutex> guard(containers_);
        const VTRRECORD& vtr = vtrs_[index];
        count = (writes ? vtr.writeWatches : vtr.readWatches).size();
    }
    for (size_t i = 0; i < count; ++i) {
        AgsiCallback watch;
        {
            std::lock_guard<std::mutex> guard(containers_);
            const VTRRECORD& vtr = vtrs_[index];
            watch = (writes ? vtr.writeWatches : vtr.readWatches)[i];
        }
        watch();
    }
}

int CSimCM3Device::ReadVTR(uint32_t index, uint32_t* out) {
    if (index >= GetVTRCount()) return 0;
    CallVtrWatches(index, false);
    std::lock_guard<std::mutex> guard(containers_);
    if (out != nullptr) *out = vtrs_[index].value;
    return 1;
}

int CSimCM3Device::WriteVTR(uint32_t index, uint32_t value) {
    {
        std::lock_guard<std::mutex> guard(containers_);
        if (index >= vtrs_.size()) return 0;
        vtrs_[index].value = value;
    }
    CallVtrWatches(index, true);
    return 1;
}

int CSimCM3Device::SetWatchOnVTR(uint32_t index, AgsiCallback callback, uint32_t kind) {
    std::lock_guard<std::mutex> guard(containers_);
    if (index >= vtrs_.size()) return 0;
    if (callback == nullptr) return 1;  // nothing to call
    VTRRECORD& vtr = vtrs_[index];
    if (WatchesReads(kind)) vtr.readWatches.push_back(callback);
    if (WatchesWrites(kind)) vtr.writeWatches.push_back(callback);
    return 1;
}

#else  // edition 1: one watch per VTR, never called by reads and writes

int CSimCM3Device::ReadVTR(uint32_t index, uint32_t* out) {
    std::lock_guard<std::mutex> guard(containers_);
    if (index >= vtrs_.size()) return 0;
    if (out != nullptr) *out = vtrs_[index].value;
    return 1;
}

int CSimCM3Device::WriteVTR(uint32_t index, uint32_t value) {
    std::lock_guard<std::mutex> guard(containers_);
    if (index >= vtrs_.size()) return 0;
    vtrs_[index].value = value;
    return 1;
}

int CSimCM3Device::SetWatchOnVTR(uint32_t index, AgsiCallback callback, uint32_t kind) {
    std::lock_guard<std::mutex> guard(containers_);
    if (index >= vtrs_.size()) return 0;
    vtrs_[index].watch = callback;
    vtrs_[index].watchKind = kind;
    return 1;
}

#endif
