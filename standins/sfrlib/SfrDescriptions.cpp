/*
 * Parses a line-based text into devices, their groups and the register lines of each group. Each
 * line belongs to the latest device and group above it, so order in the text matters. The first
 * error discards everything parsed so far.
 */
#include "SfrDescriptions.h"

#include <strings.h>

namespace qind {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// The argument of "keyword argument" when the line starts with the keyword, else false.
bool Keyword(const std::string& line, const char* keyword, std::string* argument) {
    size_t n = std::char_traits<char>::length(keyword);
    // The keyword must be followed by a blank or the line's end, so "devices x" does not match
    // "device".
    if (line.compare(0, n, keyword) != 0 || (line.size() > n && !IsBlank(line[n]))) return false;
    *argument = Trim(line.substr(n));
    return true;
}

}  // namespace

std::vector<SfrDevice> ParseSfrDescriptions(const std::string& text, std::string* error) {
    std::vector<SfrDevice> devices;
    size_t number = 0;
    auto fail = [&](const char* why) {
        // number is captured by reference, so the message names the line being parsed.
        if (error) *error = "line " + std::to_string(number) + ": " + why;
        return std::vector<SfrDevice>{};
    };
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = Trim(text.substr(pos, end - pos));
        // Without a final newline, end is the text's size, so pos passes it and the loop stops.
        pos = end + 1;
        // Counted before blank lines and '#' lines are skipped, so numbers match the text.
        ++number;
        if (line.empty() || line[0] == '#') continue;
        std::string argument;
        if (Keyword(line, "device", &argument)) {
            if (argument.empty()) return fail("device without a name");
            // The comparison ignores case, so "Abc" after "ABC" is a duplicate.
            if (FindDevice(devices, argument.c_str())) return fail("device described twice");
            devices.push_back({argument, {}});
        } else if (Keyword(line, "group", &argument)) {
            if (devices.empty()) return fail("group before any device");
            if (argument.empty()) return fail("group without a name");
            devices.back().groups.push_back({argument, {}});
        } else {
            if (devices.empty() || devices.back().groups.empty()) return fail("register line outside a group");
            devices.back().groups.back().lines.push_back(line);
        }
    }
    if (error) error->clear();
    return devices;
}

// The result points into the caller's vector and is valid only while that vector lives unchanged.
const SfrDevice* FindDevice(const std::vector<SfrDevice>& devices, const char* name) {
    if (!name) return nullptr;
    for (const SfrDevice& d : devices)
        if (strcasecmp(d.name.c_str(), name) == 0) return &d;
    return nullptr;
}

}  // namespace qind
