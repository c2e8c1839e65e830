/*
 * Offers Windows-style library loading on top of dlopen, and finds the path of the object that
 * holds a given address. Loads go through one helper that records a failure reason per thread.
 * Bare file names are joined to a folder first, by default the folder of this module, whose path
 * is resolved once and cached. A separate step promotes an already loaded object to global symbol
 * scope.
 */
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "platform/Paths.h"

namespace {

// A successful load does not clear this, so it is meaningful only after a failed one.
thread_local std::string t_lastLoadError;

// Its address lies inside this module, which lets dladdr1 find the object containing this code.
void Anchor() {}

// The absolute path of the object holding the address, taken as it was loaded.
std::string ResolveModulePath(const void* address) {
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) return {};
    std::string path;
    if (map == nullptr || map->l_name == nullptr || map->l_name[0] == '\0') {
        // The main program: its link map carries no name.
        char buffer[PATH_MAX];
        // readlink writes no terminator, so the string is built from the returned length.
        ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (n <= 0) return {};
        path.assign(buffer, static_cast<size_t>(n));
    } else {
        path = map->l_name;
    }
    char resolved[PATH_MAX];
    // When realpath fails, the unresolved path is kept.
    if (realpath(path.c_str(), resolved) != nullptr) path = resolved;
    return path;
}

// Taken while the library loads, before anyone changes the current directory.
const std::string& CachedOwnPath() {
    static const std::string path = ResolveModulePath(reinterpret_cast<const void*>(&Anchor));
    return path;
}
// Initialising this fills the cache at load time; otherwise the first caller would resolve a
// relative name against whatever directory was then current.
[[maybe_unused]] const bool s_ownPathTakenAtLoad = !CachedOwnPath().empty();

std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    // "/lib/a.so" gives "/lib" and "/a.so" gives "/"; a name without a slash gives an empty
    // string.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

HMODULE Open(const std::string& path) {
    // Clears any earlier error, so the text read below belongs to this dlopen.
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        t_lastLoadError = reason != nullptr ? reason : path + ": cannot be loaded";
    }
    return handle;
}

}  // namespace

HMODULE LoadLibraryBeside(const char* directory, const char* fileName) {
    if (fileName == nullptr || fileName[0] == '\0') {
        t_lastLoadError = "no library name";
        return nullptr;
    }
    std::string path = NativePath(fileName);
    if (path.find('/') == std::string::npos) {
        std::string folder = directory != nullptr ? NativePath(directory) : std::string();
        if (folder.empty()) {
            t_lastLoadError = path + ": no folder to look in";
            return nullptr;
        }
        if (folder.back() != '/') folder += '/';
        // The path now contains a slash, which keeps dlopen from searching the system library
        // path.
        path = folder + path;
    }
    return Open(path);
}

HMODULE LoadLibraryA(const char* fileName) {
    return LoadLibraryBeside(OwnModuleDirectory().c_str(), fileName);
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
    if (module == nullptr || name == nullptr) return nullptr;
    return reinterpret_cast<FARPROC>(dlsym(module, name));
}

BOOL FreeLibrary(HMODULE module) {
    if (module == nullptr) return FALSE;
    // dlclose reports success as 0, the reverse of the BOOL returned here.
    return dlclose(module) == 0 ? TRUE : FALSE;
}

std::string OwnModulePath() { return CachedOwnPath(); }

std::string OwnModuleDirectory() { return DirectoryOf(CachedOwnPath()); }

std::string ModulePathOf(const void* address) { return ResolveModulePath(address); }

bool MakeModuleExportsGlobal(const void* address) {
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) return false;
    // The main program's exports are global already.
    if (map == nullptr || map->l_name == nullptr || map->l_name[0] == '\0') return true;
    // Reopening by the name it was loaded under finds the loaded object; the promotion to global
    // scope outlives this extra reference.
    void* handle = dlopen(map->l_name, RTLD_NOW | RTLD_NOLOAD | RTLD_GLOBAL);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

bool MakeOwnExportsGlobal() { return MakeModuleExportsGlobal(reinterpret_cast<const void*>(&Anchor)); }

std::string LastLoadError() { return t_lastLoadError; }
