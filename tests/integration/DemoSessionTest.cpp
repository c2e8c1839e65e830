// The demo's session script, run by the built tavrik-host against the built driver library of the
// edition: the places it stops at, the call stack, the variables and the changed value appear in
// the order the script asks for them, and nothing fails.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "DriverLibraryPath.h"

namespace {

constexpr int kEd = TAVRIK_EDITION;

// Standard output and error of the command, and its exit status (-1 when it did not run).
std::string RunCommand(const std::string& command, int* status) {
    std::string out;
    *status = -1;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int raw = pclose(pipe);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

TEST(DemoSession, RunsTheSampleProgramAtSourceLevel) {
    const std::string bin = std::string(TAVRIK_BINARY_DIR);
    if (kEd == 2 && !std::filesystem::exists(bin + "/lib/Brevan.dll"))
        GTEST_SKIP() << "the debug-information library is not built here";
    const std::string source = std::string(TAVRIK_SOURCE_DIR);
    const std::string elf = source + (kEd == 2 ? "/firmware/out/clang-O0/sample.elf" : "/firmware/out/clang-O0-dwarf2/sample.elf");
    // The platform layer's registries outlive the host's unload of the driver library at exit,
    // which a sanitizer build's leak checker would report; memory errors are still caught.
    const std::string command = "ASAN_OPTIONS=detect_leaks=0 '" + bin + "/bin/tavrik-host' --driver '" + DriverLibraryPath() + "' --edition " +
                                std::to_string(kEd) + " --elf '" + elf + "' --script '" + source + "/scripts/demo-session'";
    int status = 0;
    const std::string out = RunCommand(command, &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("error:"), std::string::npos) << out;

    // In the script's order.
    std::vector<std::string> expected = {
        "enter debug -> 1 (entered)",
        "stopped: pc 0x", "<main> sample.c:47",
        "next: pc 0x", "<main+0x", "> sample.c:51",
        "step: pc 0x", "<sum_squares> sample.c:29",
        "stopped: pc 0x", "<square> sample.c:23",
        "#1 firmware/src/sample.c!  int", "square(", "#2 ", "sum_squares(", "#3 ", "main()",
        "out: pc 0x", "<sum_squares+0x", "> sample.c:32",
        "#1 firmware/src/sample.c!  int", "sum_squares(",
        "out: pc 0x", "<main+0x", "> sample.c:51",
        "next: pc 0x", "<main+0x", "> sample.c:52",
    };
    if (kEd == 1) {
        // main's locals after its first line, and square's parameter at its breakpoint.
        expected.insert(expected.begin() + 6, {"locals:\n  n = 8  (int  at 0x", "local_total = "});
        expected.insert(expected.begin() + 18, "locals:\n  v = ");
    }
    if (kEd == 2) {
        for (const char* text : {"total = 0  (int32_t at 0x", "  [7] = 64  (int32_t at 0x", "  x = 3", "  y = -4",
                                 "counter = 100  (volatile uint32_t", "counter = 0x00000064"})
            expected.push_back(text);
    } else {
        // Edition 1's type texts name what a typedef stands for.
        for (const char* text : {"total = 0  (int  at 0x", "  [7] = 64  (int  at 0x", "  x = 3", "  y = -4",
                                 "counter = 100  (unsigned int volatile   at 0x", "counter = 0x00000064"})
            expected.push_back(text);
    }
    expected.push_back("\n=> ");  // the disassembly marks the PC
    expected.push_back("<done> startup.c:90");
    expected.push_back(": CC 00 00 00");  // total = 204
    expected.push_back(": 67 00 00 00");  // counter: the 100 written, and main's own += 3
    expected.push_back(": 19 00 00 00 24 00 00 00 31 00 00 00 40 00 00 00");
    expected.push_back("reset: pc 0x");
    expected.push_back("<Reset_Handler> startup.c:65");
    expected.push_back(kEd == 2 ? "leave debug -> 1" : "leave debug done");
    size_t at = 0;
    for (const std::string& text : expected) {
        const size_t found = out.find(text, at);
        ASSERT_NE(found, std::string::npos) << "\"" << text << "\" after offset " << at << " in\n" << out;
        at = found + text.size();
    }
}

}  // namespace
