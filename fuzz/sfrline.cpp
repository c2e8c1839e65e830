// Feeds each input line to the SFR line parser and looks every name up again; the whole input also
// goes through the SFR library's data-file reader.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "SfrDescriptions.h"
#include "session/SfrMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ClearSfrMap();
    for (size_t pos = 0; pos <= text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        ParseSfrLine(line.c_str());
        pos = end + 1;
    }
    for (const auto& [name, address] : SfrMap()) {
        uint32_t found = 0;
        if (!FindSfrAddress(name.c_str(), &found) || found != address) {
            std::fprintf(stderr, "stored name not found again: \"%s\"\n", name.c_str());
            std::abort();
        }
    }
    std::string error;
    qind::ParseSfrDescriptions(text, &error);
    return 0;
}
