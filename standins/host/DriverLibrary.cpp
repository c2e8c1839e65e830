/*
 * Loads a driver library and looks up its two exports once, so later callers read cached pointers.
 * Open does the loading and the error text, the private constructor takes over the handle, and the
 * destructor releases it, so pointers taken from the library must not be used after the object is
 * gone.
 */
#include "DriverLibrary.h"

#include <dlfcn.h>

namespace hoststandin {

std::unique_ptr<DriverLibrary> DriverLibrary::Open(const std::string& path, std::string* error) {
    if (path.empty()) {
        if (error) *error = "no driver library given";
        return nullptr;
    }
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOLOAD gives a handle only for a library already in the process, so this must come
    // before the real load. A successful probe adds a reference, which is dropped at once.
    void* already = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (already) dlclose(already);
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        if (error) *error = "cannot load " + path + ": " + (why ? why : "unknown error");
        return nullptr;
    }
    return std::unique_ptr<DriverLibrary>(new DriverLibrary(handle, path, already == nullptr));
}

DriverLibrary::DriverLibrary(void* handle, std::string path, bool fresh)
    : handle_(handle), path_(std::move(path)), freshLoad_(fresh) {
    // A missing export leaves its pointer null; Open still succeeds, so callers test before
    // calling.
    getInterface_ = reinterpret_cast<PFN_GetInterface>(Symbol("GetInterface"));
    configXDI_ = reinterpret_cast<PFN_ConfigXDI>(Symbol("ConfigXDI"));
}

DriverLibrary::~DriverLibrary() { dlclose(handle_); }

void* DriverLibrary::Symbol(const char* name) const { return dlsym(handle_, name); }

}  // namespace hoststandin
