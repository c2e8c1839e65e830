// Entering and leaving debug through the host stand-in: the register window, the register symbols
// and the sample device's SFR names reach the host as its records expect them.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>

#include "DriverLibraryPath.h"
#include "HostSession.h"

using namespace hoststandin;

namespace {

constexpr int kEd = TAVRIK_EDITION;

TEST(RegisterAndSfrHandshake, EnterAndLeaveDebug) {
    SessionDescription d;
    d.edition = kEd;
    d.installFolder = std::string(TAVRIK_BINARY_DIR) + "/lib/";
    d.projectFolder = ::testing::TempDir();
    d.debugFile = std::string(TAVRIK_SOURCE_DIR) + "/firmware/out/clang-O0/sample.elf";
    d.loadDebugInfo = false;
    d.deviceName = "TVK3M100";
    d.deviceLines = {"CPU IROM(0x00000000-0x0003FFFF) IRAM(0x20000000-0x2000FFFF)"};
    std::string error;
    auto session = HostSession::Create(d, &error);
    ASSERT_TRUE(session) << error;
    // Held for the whole process: the platform layer's message-queue registry and presenter slot
    // outlive an unload of the driver library, which the leak checker would report here.
    static void* const keepLoaded = dlopen(DriverLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(keepLoaded, nullptr);
    auto library = DriverLibrary::Open(DriverLibraryPath(), &error);
    ASSERT_TRUE(library) << error;
    ASSERT_TRUE(session->Connect(*library, &error)) << error;

    const bool entered = session->driver().EnterDebug() == 1;
    // Edition 1 hands these over only once a target is up; edition 2 always does.
    if (kEd == 2 || entered) {
        HostCalls calls = session->log().Snapshot();
        auto windows = calls.ServicesWithCode(kServiceRegisterWindow);
        ASSERT_EQ(windows.size(), 1u);
        EXPECT_EQ(windows[0].words[0], 4u);
        EXPECT_EQ(windows[0].words[1], 37u);

        ASSERT_EQ(calls.sfrServices.size(), 1u);
        const SfrServiceCall& sfr = calls.sfrServices[0];
        EXPECT_EQ(sfr.flags, 32u);
        EXPECT_TRUE(sfr.calledBack);
        ASSERT_EQ(sfr.groups.size(), 5u);
        EXPECT_EQ(sfr.groups[0].name, "<io_cpu>System Control");
        EXPECT_EQ(sfr.groups[3].name, "<io_cpu>UART0");
        ASSERT_FALSE(sfr.groups[3].lines.empty());
        EXPECT_EQ(sfr.groups[3].lines[0], "UART0_DR (0x40000000) [rw] {data}");

        if (kEd == 2) {
            ASSERT_EQ(calls.symbolsAdded.size(), 22u);
            EXPECT_EQ(calls.symbolsAdded[16].name, "PC");
            EXPECT_NE(calls.symbolsAdded[16].access, nullptr);
        }
    }
    session->driver().ExitDebug();
    HostCalls after = session->log().Snapshot();
    if (kEd == 2) {
        ASSERT_EQ(after.symbolsRemoved.size(), 22u);
        EXPECT_EQ(after.symbolsRemoved[21], "LR");
    } else {
        EXPECT_TRUE(after.symbolsAdded.empty());
        EXPECT_TRUE(after.symbolsRemoved.empty());
    }
}

}  // namespace
