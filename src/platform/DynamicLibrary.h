#pragma once
// Loading the libraries the driver talks to (file loader, SFR library, debug drivers, peripheral
// libraries).  They are ELF shared objects under their Windows file names ("VyxBFL.dll").
#include <string>

#include "platform/Types.h"

using HMODULE = void*;
using FARPROC = void (*)();

// dlopen with RTLD_NOW | RTLD_LOCAL.  Backslashes become slashes.  A bare file name (no slash) is
// looked up beside the driver's own library only, never in the current directory or the system
// search path.  Null when the library does not load.
HMODULE LoadLibraryA(const char* fileName);
// The address of an exported symbol; null for a null module or name, or when it is missing.
FARPROC GetProcAddress(HMODULE module, const char* name);
// Nonzero when the library was released.
BOOL FreeLibrary(HMODULE module);

// Loads a bare name from the given folder instead of the driver's folder (names with a slash are
// used as they stand).
HMODULE LoadLibraryBeside(const char* directory, const char* fileName);

// The path of the library (or program) that holds this code, and its folder.
std::string OwnModulePath();
std::string OwnModuleDirectory();
// The path of the loaded object that holds the address; empty when none does.
std::string ModulePathOf(const void* address);

// Promotes the loaded object that holds the address to global symbol scope, so that libraries
// loaded later resolve their undefined symbols against its exports.  False when it cannot.
bool MakeModuleExportsGlobal(const void* address);
// The same for the driver's own library: peripheral libraries import the Agsi* functions without
// linking against the driver, so the driver calls this before it loads one.
bool MakeOwnExportsGlobal();

// The reason of the last failed load on this thread (dlerror's text), for messages.
std::string LastLoadError();

// Owns one loaded library; frees it when destroyed.
class DynamicLibrary {
public:
    DynamicLibrary() = default;
    explicit DynamicLibrary(const char* fileName) : m_module(LoadLibraryA(fileName)) {}
    explicit DynamicLibrary(HMODULE module) : m_module(module) {}
    ~DynamicLibrary() { Reset(); }
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    DynamicLibrary(DynamicLibrary&& other) noexcept : m_module(other.Release()) {}
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept {
        if (this != &other) {
            Reset();
            m_module = other.Release();
        }
        return *this;
    }

    bool Load(const char* fileName) {
        Reset();
        m_module = LoadLibraryA(fileName);
        return m_module != nullptr;
    }
    // Frees the library; nonzero when one was loaded and released.
    BOOL Reset() {
        BOOL result = m_module != nullptr ? FreeLibrary(m_module) : FALSE;
        m_module = nullptr;
        return result;
    }
    HMODULE Release() {
        HMODULE module = m_module;
        m_module = nullptr;
        return module;
    }
    HMODULE Get() const { return m_module; }
    explicit operator bool() const { return m_module != nullptr; }

    FARPROC Symbol(const char* name) const { return GetProcAddress(m_module, name); }
    template <typename F>
    F Function(const char* name) const {
        return reinterpret_cast<F>(GetProcAddress(m_module, name));
    }

private:
    HMODULE m_module = nullptr;
};
