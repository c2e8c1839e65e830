/*
 * Filters the recorded service calls by code, returning copies in the order they were logged.
 */
#include "HostCallLog.h"

namespace hoststandin {

std::vector<ServiceCall> HostCalls::ServicesWithCode(uint32_t code) const {
    std::vector<ServiceCall> found;
    for (const ServiceCall& s : services) {
        if (s.code == code) found.push_back(s);
    }
    return found;
}

}  // namespace hoststandin
