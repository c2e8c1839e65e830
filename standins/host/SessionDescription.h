#pragma once
// What a host session is made of: the host fills its records from this before it talks to the
// driver.  Plain values, so tests and the command-line host build one field by field.
#include <cstdint>
#include <string>
#include <vector>

namespace hoststandin {

// A user memory region of the simulator (edition 2 only).
struct UserRegion {
    bool ram = true;
    uint32_t start = 0;
    uint32_t size = 0;
    std::string path;
    bool load = false;
};

struct SessionDescription {
    int edition = 2;
    std::string driverPath;      // DBGPROJOPTIONS offset 24: the hardware debug-driver library
    std::string installFolder;   // a separator is added when missing
    std::string projectFolder;
    std::string debugFile;
    bool simulator = true;
    bool loadDebugInfo = true;   // both the simulator and the hardware word
    bool runToMain = false;      // likewise
    std::string deviceName;
    std::string deviceText;      // device record word 0 (handed to AGDI drivers)
    std::vector<std::string> deviceLines;  // "CPU IROM(...) IRAM(...)", "SIM ...", "MON ..."
    std::string initScript;
    uint32_t compiler = 0;       // 1: no source search path is set
    std::string kindText;        // "RDI", "AGDI", "JDI" prefix selects the hardware back-end
    std::string driverOptions;
    uint32_t download = 0;
    std::vector<UserRegion> regions;
    double clockMHz = 10.0;
    uint32_t windowMessage = 0x0464;  // the message number the driver sends its text with
};

// Empty when the description fits the host records, else what does not fit.
std::string ValidateDescription(const SessionDescription& description);

}  // namespace hoststandin
