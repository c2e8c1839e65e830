#pragma once
// The SFR library's data: register lines per device and group, read from a small text file.
//
//   # comment
//   device TVK3M100
//   group <io_cpu>System Timer
//   STCSR (0xE000E010) [rw] {control and status}
//
// "device" starts a device, "group" a group of the current device; every other non-blank line is
// a register line of the current group, kept as it stands.
#include <string>
#include <vector>

namespace qind {

struct SfrGroup {
    std::string name;
    std::vector<std::string> lines;
};

struct SfrDevice {
    std::string name;
    std::vector<SfrGroup> groups;
};

// The devices the text describes; on a malformed line, none, and *error names the line and why.
std::vector<SfrDevice> ParseSfrDescriptions(const std::string& text, std::string* error);

// The device of that name (compared without regard to case), or null.
const SfrDevice* FindDevice(const std::vector<SfrDevice>& devices, const char* name);

}  // namespace qind
