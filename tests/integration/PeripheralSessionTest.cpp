// Whole sessions in the simulator with a peripheral library on the device's "SIM" line.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "DriverLibraryPath.h"
#include "HostSession.h"
#include "simulator/PeriRecords.h"
#include "support/ElfSymbols.h"

using namespace hoststandin;

namespace {
constexpr int kEd = TAVRIK_EDITION;

// These are globals because the watch function takes no arguments and so has no other way to reach
// the test's data.
std::string g_sout;
VTRACCESSFUNCS* g_vtr = nullptr;
uint32_t g_soutIndex = 0;

// Called when SOUT is written. g_vtr and g_soutIndex must be set before the watch is installed,
// because it uses both without checking.
void OnSout() {
    uint32_t c = 0;
    g_vtr->read(g_soutIndex, &c);
    g_sout += static_cast<char>(c);
}

struct PeripheralSession : ::testing::Test {
    std::unique_ptr<HostSession> session;
    std::unique_ptr<DriverLibrary> library;
    std::map<std::string, uint32_t> symbols;

    // Loads the named program with simLine as second device line and enters debug. It returns
    // false instead of stopping the test, so the caller decides whether a failed entry matters.
    bool Enter(const std::string& program, const std::string& simLine) {
        SessionDescription d;
        d.edition = kEd;
        d.installFolder = std::string(TAVRIK_BINARY_DIR) + "/lib/";
        d.projectFolder = ::testing::TempDir();
        d.debugFile = std::string(TAVRIK_SOURCE_DIR) + "/firmware/out/periph/" + program + ".elf";
        d.loadDebugInfo = false;
        d.deviceName = "TVK3M100";
        d.deviceLines = {"CPU IROM(0x00000000-0x0003FFFF) IRAM(0x20000000-0x2000FFFF)", simLine};
        symbols = ReadElfSymbols(d.debugFile);
        std::string error;
        session = HostSession::Create(d, &error);
        if (!session) return ADD_FAILURE() << error, false;
        static void* const keepLoaded = dlopen(DriverLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        (void)keepLoaded;
        library = DriverLibrary::Open(DriverLibraryPath(), &error);
        if (!library || !session->Connect(*library, &error)) return ADD_FAILURE() << error, false;
        // Edition 1's run is its source-line step unless instruction steps are asked for.
        session->status().instructionStep = 1;
        // EnterDebug answers 1 when the session is in debug.
        return session->driver().EnterDebug() == 1;
    }
    // Runs to the address; a program that never gets there is stopped after a while.
    void RunTo(const std::string& symbol) {
        // Shared by both threads, hence atomic.
        std::atomic<bool> returned{false};
        std::thread watchdog([&] {
            // Up to 300 waits of 100 ms, about 30 seconds in all. Sleeping in short pieces lets
            // the thread end soon after the run has returned.
            for (int i = 0; i < 300 && !returned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!returned) session->driver().Stop();
        });
        // Bit 0 of a function symbol marks Thumb code and is not part of the address: 0x101 stands
        // for code at 0x100. It is cleared for the PC comparison below as well.
        EXPECT_EQ(session->driver().RunToAddress(symbols.at(symbol) & ~1u), 0);
        // Must come before the join; otherwise the watchdog would wait out its full time and then
        // ask for a stop.
        returned = true;
        watchdog.join();
        EXPECT_EQ(session->driver().GetProgramCounter(), symbols.at(symbol) & ~1u) << "did not reach " << symbol;
    }
    uint32_t Word(const std::string& name) {
        // If the read fails, this marker shows up in the test message instead of a believable
        // zero.
        uint32_t v = 0xDEADBEEF;
        session->driver().ReadMemory(&v, symbols.at(name), 4);
        return v;
    }
    std::string Output() { return session->window().Text(kOutputWindow); }
    void TearDown() override {
        // Also runs after a failed test. The session is null if its creation failed.
        if (session) session->driver().ExitDebug();
    }
};
}  // namespace

TEST_F(PeripheralSession, UartSendsThroughSoutAndEchoesSin) {
    ASSERT_TRUE(Enter("uart", "SIM TvkUart.dll(\"-test\")")) << Output();
    EXPECT_NE(Output().find("UART ready (-test)\n"), std::string::npos);
    // Edition 1 calls no virtual-register watch on reads and writes, so "SIN" and "SOUT" carry
    // nothing there.
    if (kEd == 1) return;
    g_vtr = session->status().vtrAccess;
    ASSERT_NE(g_vtr, nullptr);
    g_soutIndex = g_vtr->find("SOUT");
    uint32_t sin = g_vtr->find("SIN");
    // The lookup answers 0xFFFFFFFF for a name it does not know.
    ASSERT_NE(g_soutIndex, 0xFFFFFFFFu);
    // The string is global and could still hold text from an earlier run of this test.
    g_sout.clear();
    // Installed before the program runs, so the first character is not missed.
    g_vtr->setWatch(g_soutIndex, &OnSout, 1);

    RunTo("uart_waiting");
    EXPECT_EQ(g_sout, "Hello\n");
    // The program is halted at uart_waiting, so the character is in place when it goes on to
    // receive.
    g_vtr->write(sin, 'x');
    RunTo("done");
    EXPECT_EQ(g_sout, "Hello\nx");
    EXPECT_EQ(Word("uart_received"), 1u);
    EXPECT_EQ(Word("uart_last_char"), 0x78u);
    // Six characters of "Hello\n" and the echoed x make seven.
    EXPECT_EQ(Word("uart_sent"), 7u);
    if constexpr (kEd == 2) {
        // RTLD_NOLOAD gives a handle only if the library is already in the process. This proves
        // that the driver loaded it, and the counter read below is that of the running instance.
        void* uart = dlopen((std::string(TAVRIK_BINARY_DIR) + "/lib/peri/ARM/TvkUart.dll").c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(uart, nullptr);
        auto acknowledged = reinterpret_cast<uint32_t (*)()>(dlsym(uart, "TvkUartAcknowledged"));
        ASSERT_NE(acknowledged, nullptr);
        EXPECT_EQ(acknowledged(), 1u);
        // Gives back the reference taken by the dlopen above; the driver's own use of the library
        // is not affected.
        dlclose(uart);
        session->driver().Reset();
        EXPECT_NE(Output().find("UART reset\n"), std::string::npos);
    }
}

TEST_F(PeripheralSession, TimerInterruptsMatchTheirPeriodDuringWfi) {
    // Kept in a variable and not asserted at once, because for edition 1 the result does not
    // matter.
    bool entered = Enter("ptimer", "SIM TvkTimer.dll(\"\")");
    if constexpr (kEd == 1) {
        // The timer library needs an export edition 1 does not have: it is not loaded, and the
        // program would wait for its interrupts forever.
        return;
    }
    ASSERT_TRUE(entered) << Output();
    // The program gets to done only if the timer's interrupts arrive; without them the watchdog
    // ends the run and the PC check fails.
    RunTo("done");
    EXPECT_EQ(Word("timer_ticks"), 10u);
    EXPECT_EQ(Word("timer_hw_count"), 10u);
}
