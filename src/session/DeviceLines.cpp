/*
 * Finds a line by its prefix, cuts a bracketed argument out of it and reads a hex range from that
 * argument. ParseMemoryRange chains the last two steps through ExtractKeyArgument and ParseHex.
 * Failures come back as -1, an empty string or 0xFFFFFFFF.
 */
#include "session/DeviceLines.h"

#include <cctype>
#include <cstring>
#include <strings.h>

// The array must end with a null pointer, the only thing that stops the search; an empty key
// matches the first line.
int FindDeviceLine(char** lines, const char* key) {
    if (lines == nullptr || key == nullptr) return -1;
    size_t n = strlen(key);
    for (int i = 0; lines[i] != nullptr; ++i) {
        if (strncasecmp(lines[i], key, n) == 0) return i;
    }
    return -1;
}

std::string ExtractKeyArgument(const char* line, const char* key) {
    if (line == nullptr || key == nullptr || *key == '\0') return {};
    // The key must be followed at once by its opening bracket; an argument never runs past the line.
    size_t n = strlen(key);
    // A hit without a bracket is passed over: key "IROM" in "IROM2(0x10-0x1F) IROM(0x0-0xF)" skips
    // the first and returns "0x0-0xF".
    for (const char* p = strstr(line, key); p != nullptr; p = strstr(p + 1, key)) {
        if (p[n] != '(') continue;
        const char* begin = p + n + 1;
        const char* end = strchr(begin, ')');
        return end ? std::string(begin, end) : std::string(begin);
    }
    return {};
}

namespace {
bool ParseHex(const std::string& text, uint32_t* value) {
    size_t i = 0;
    while (i < text.size() && isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
    uint64_t v = 0;
    size_t digits = 0;
    // Stops at the first character that is no hex digit and ignores the rest; "0x" alone has no
    // digits and fails.
    for (; i < text.size() && isxdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
        int c = tolower(static_cast<unsigned char>(text[i]));
        v = (v << 4) | static_cast<uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        // Checked after each digit, so v never exceeds 36 bits and cannot wrap past the test.
        if (v > 0xFFFFFFFFull) return false;
    }
    if (digits == 0) return false;
    *value = static_cast<uint32_t>(v);
    return true;
}
}  // namespace

// "IROM(0x0-0x3FFFF)" with key "IROM" stores 0 in *start and returns 0x3FFFF.
uint32_t ParseMemoryRange(const char* line, const char* key, uint32_t* start) {
    std::string arg = ExtractKeyArgument(line, key);
    size_t dash = arg.find('-');
    if (dash == std::string::npos) return 0xFFFFFFFFu;
    uint32_t first = 0, last = 0;
    if (!ParseHex(arg.substr(0, dash), &first) || !ParseHex(arg.substr(dash + 1), &last)) return 0xFFFFFFFFu;
    if (last < first) return 0xFFFFFFFFu;  // an end below the start is no range
    if (start) *start = first;
    return last;
}
