/*
 * Keeps breakpoint records in an owning vector and mirrors its order in the chain through their
 * next pointers. Each record is allocated on its own, so growth of the vector moves only the
 * owning pointers. Changes to the vector are followed by setting head_ and the links anew.
 */
#include "HostBreakpointList.h"

#include <algorithm>

namespace hoststandin {

HOSTBREAKPOINT* HostBreakpointList::Add(uint32_t address, uint32_t flags) {
    auto record = std::make_unique<HOSTBREAKPOINT>();  // value-initialised: all words zero
    record->flags = flags;
    record->address = address;
    records_.push_back(std::move(record));
    Relink();
    return records_.back().get();
}

bool HostBreakpointList::Remove(uint32_t address) {
    return Remove(Find(address));
}

bool HostBreakpointList::Remove(const HOSTBREAKPOINT* record) {
    // Compares pointers without reading the record, so a null from Find ends in false.
    auto it = std::find_if(records_.begin(), records_.end(),
                           [record](const std::unique_ptr<HOSTBREAKPOINT>& r) { return r.get() == record; });
    if (record == nullptr || it == records_.end()) return false;
    records_.erase(it);
    Relink();
    return true;
}

void HostBreakpointList::Clear() {
    records_.clear();
    head_ = nullptr;
}

HOSTBREAKPOINT* HostBreakpointList::Find(uint32_t address) const {
    for (const auto& r : records_) {
        if (r->address == address) return r.get();
    }
    return nullptr;
}

void HostBreakpointList::Relink() {
    head_ = records_.empty() ? nullptr : records_.front().get();
    for (size_t i = 0; i < records_.size(); ++i) {
        // The last record gets null, which ends the chain.
        records_[i]->next = i + 1 < records_.size() ? records_[i + 1].get() : nullptr;
    }
}

}  // namespace hoststandin
