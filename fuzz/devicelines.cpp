// Splits the input into a NULL-terminated array of lines, finds lines by key and reads every key
// argument and memory range of each line; a range that is given must not end below its start.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "session/DeviceLines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    for (size_t pos = 0; pos <= text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    std::vector<char*> array;
    for (std::string& line : lines) array.push_back(line.data());
    array.push_back(nullptr);

    // The first line's first word serves as one more key, so odd keys get tried too.
    std::string ownKey = lines.front().substr(0, lines.front().find_first_of(" ("));
    const char* keys[] = {"CPU", "SIM", "MON", "IROM", "IRAM", "", ownKey.c_str()};
    for (const char* key : keys) {
        int index = FindDeviceLine(array.data(), key);
        if (index < -1 || index >= static_cast<int>(lines.size())) std::abort();
        for (const std::string& line : lines) {
            ExtractKeyArgument(line.c_str(), key);
            uint32_t start = 0x5A5A5A5Au;
            uint32_t end = ParseMemoryRange(line.c_str(), key, &start);
            if (end != 0xFFFFFFFFu && start > end) {
                std::fprintf(stderr, "range ends below its start: \"%s\" key \"%s\"\n", line.c_str(), key);
                std::abort();
            }
        }
    }
    return 0;
}
