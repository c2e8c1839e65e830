#pragma once
// The host's breakpoint list: HOSTBREAKPOINT records linked through word 0, whose head pointer's
// address DBGHOSTINFO word 9 carries.  Records stay where they are while they are in the list.
#include <cstdint>
#include <memory>
#include <vector>

#include "session/TargetRecords.h"

namespace hoststandin {

class HostBreakpointList {
public:
    HostBreakpointList() = default;
    HostBreakpointList(const HostBreakpointList&) = delete;
    HostBreakpointList& operator=(const HostBreakpointList&) = delete;

    // Appends a record (all zero but flags and address) and returns it.
    HOSTBREAKPOINT* Add(uint32_t address, uint32_t flags = kBreakActive);
    // Unlinks and frees the first record at the address; false when there is none.
    bool Remove(uint32_t address);
    bool Remove(const HOSTBREAKPOINT* record);
    void Clear();
    // The first record at the address, or null.
    HOSTBREAKPOINT* Find(uint32_t address) const;

    HOSTBREAKPOINT* head() const { return head_; }
    HOSTBREAKPOINT** headAddress() { return &head_; }
    size_t size() const { return records_.size(); }

private:
    void Relink();

    std::vector<std::unique_ptr<HOSTBREAKPOINT>> records_;
    HOSTBREAKPOINT* head_ = nullptr;
};

}  // namespace hoststandin
