#pragma once
// A driver library loaded by path (dlopen RTLD_NOW | RTLD_LOCAL) and its two exports.
#include <memory>
#include <string>

#include "session/HostRecords.h"

namespace hoststandin {

class DriverLibrary {
public:
    // Null with a message when the library does not load.  A path without a separator names the
    // file in the current directory, not one on the library search path.
    static std::unique_ptr<DriverLibrary> Open(const std::string& path, std::string* error);
    ~DriverLibrary();
    DriverLibrary(const DriverLibrary&) = delete;
    DriverLibrary& operator=(const DriverLibrary&) = delete;

    const std::string& path() const { return path_; }
    // True when the library was not already in the process, so its static state is fresh.
    bool freshLoad() const { return freshLoad_; }
    void* Symbol(const char* name) const;
    PFN_GetInterface getInterface() const { return getInterface_; }
    PFN_ConfigXDI configXDI() const { return configXDI_; }

private:
    DriverLibrary(void* handle, std::string path, bool fresh);

    void* handle_;
    std::string path_;
    bool freshLoad_;
    PFN_GetInterface getInterface_ = nullptr;
    PFN_ConfigXDI configXDI_ = nullptr;
};

}  // namespace hoststandin
