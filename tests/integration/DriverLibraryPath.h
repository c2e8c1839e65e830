#pragma once
// The shared library of the edition this test program is built for.
#include <string>

#define TAVRIK_STRINGIFY2(x) #x
#define TAVRIK_STRINGIFY(x) TAVRIK_STRINGIFY2(x)

inline std::string DriverLibraryPath() {
    return std::string(TAVRIK_BINARY_DIR) + "/lib/Tavrik" TAVRIK_STRINGIFY(TAVRIK_EDITION) ".so";
}
