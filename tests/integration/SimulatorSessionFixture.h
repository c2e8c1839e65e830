#pragma once
// A simulator session through the host stand-in and the real driver library: the committed
// firmware entered in debug, breakpoints in the host's list, registers through the register
// window the driver handed over, memory through the entries.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DriverLibraryPath.h"
#include "HostSession.h"
#include "session/WindowRecords.h"
#include "support/FirmwareFiles.h"

namespace simsession {

constexpr int kEd = TAVRIK_EDITION;
constexpr char kCpuLine[] = "CPU IROM(0x00000000-0x0003FFFF) IRAM(0x20000000-0x2000FFFF)";

class SimulatorSession : public ::testing::Test {
protected:
    void TearDown() override {
        if (session_ && entered_) session_->driver().ExitDebug();
    }

    // Lays out the host records for the program and connects; false with a failure noted.
    bool Open(const std::string& elf, std::vector<std::string> deviceLines = {kCpuLine},
              const std::string& initScript = "") {
        hoststandin::SessionDescription d;
        d.edition = kEd;
        d.installFolder = std::string(TAVRIK_BINARY_DIR) + "/lib/";
        d.projectFolder = ::testing::TempDir();
        d.debugFile = elf;
        d.loadDebugInfo = loadDebugInfo_;
        if (loadDebugInfo_ && kEd == 1) d.compiler = 1;  // edition 1 reads clang's DWARF as kind 1
        d.deviceName = "TVK3M100";
        d.deviceLines = std::move(deviceLines);
        d.initScript = initScript;
        d.clockMHz = 10.0;
        std::string error;
        session_ = hoststandin::HostSession::Create(d, &error);
        if (!session_) return ADD_FAILURE() << error, false;
        // Held for the whole process: the platform layer's registries outlive an unload of the
        // driver library, which the leak checker would report.
        static void* const keepLoaded = dlopen(DriverLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (keepLoaded == nullptr) return ADD_FAILURE() << dlerror(), false;
        library_ = hoststandin::DriverLibrary::Open(DriverLibraryPath(), &error);
        if (!library_) return ADD_FAILURE() << error, false;
        if (!session_->Connect(*library_, &error)) return ADD_FAILURE() << error, false;
        symbols_ = firmware::Symbols(elf);
        return true;
    }
    bool Enter() {
        entered_ = true;
        return driver().EnterDebug() == 1;
    }
    // Opens and enters the committed program of that configuration.
    bool Start(const std::string& config, const std::string& program) {
        return Open(firmware::Path(config, program)) && Enter();
    }

    const hoststandin::DriverTable& driver() const { return session_->driver(); }
    hoststandin::HostSession& session() { return *session_; }

    uint32_t Symbol(const std::string& name) {
        auto it = symbols_.find(name);
        if (it == symbols_.end()) {
            ADD_FAILURE() << "no symbol " << name;
            return 0;
        }
        return it->second & ~1u;
    }
    uint32_t Word(uint32_t address) {
        uint32_t value = 0xDEADBEEF;
        return driver().ReadMemory(&value, address, 4) ? value : 0xDEADBEEF;
    }
    uint32_t Pc() { return driver().GetProgramCounter(); }

    // A breakpoint in the host's list, handed to the driver as the host does.
    HOSTBREAKPOINT* Break(uint32_t address) {
        HOSTBREAKPOINT* bp = session_->breakpoints().Add(address);
        EXPECT_EQ(kEd == 2 ? driver().ChangeBreakpoint(1, bp) : driver().ChangeBreakpoint(address, bp), 0);
        return bp;
    }
    void Unbreak(HOSTBREAKPOINT* bp) {
        const uint32_t address = bp->address;
        if (kEd == 2) {
            EXPECT_EQ(driver().ChangeBreakpoint(0, bp), 0);
        } else {
            bp->flags = 0;
            EXPECT_EQ(driver().ChangeBreakpoint(address, bp), 0);
        }
        session_->breakpoints().Remove(address);
    }
    // Runs to the program's done loop.
    void RunToDone() {
        HOSTBREAKPOINT* done = Break(Symbol("done"));
        driver().Run();
        Unbreak(done);
    }

    // The register window the driver handed over at entering debug.
    const REGWINDOWDESC_E2* RegisterWindow() {
        auto windows = session_->log().Snapshot().ServicesWithCode(kServiceRegisterWindow);
        if (windows.empty()) return nullptr;
        return static_cast<const REGWINDOWDESC_E2*>(windows.back().argument);
    }
    // The register's item as the host's register window reads it.
    REGITEM Register(uint32_t number) {
        REGITEM item{};
        const REGWINDOWDESC_E2* window = RegisterWindow();
        if (window == nullptr) return ADD_FAILURE() << "no register window", item;
        for (uint32_t i = 0; i < window->itemCount; ++i) {
            if (window->items[i].number != number) continue;
            std::memcpy(&item, &window->items[i], sizeof item);
            window->get(&item);
            return item;
        }
        ADD_FAILURE() << "no register " << number << " in the window";
        return item;
    }
    static uint32_t ValueOf(const REGITEM& item) {
        uint32_t v;
        std::memcpy(&v, &item.value, sizeof v);
        return v;
    }
    static std::string TextOf(const REGITEM& item) {
        return std::string(item.text, strnlen(item.text, sizeof item.text));
    }

    // Every expected word of the program; returns the number of mismatches.
    int CheckExpected(const std::string& program) {
        int mismatches = 0;
        const auto expected = firmware::Expected();
        auto it = expected.find(program);
        if (it == expected.end()) return ADD_FAILURE() << "no expected values for " << program, 1;
        for (const firmware::ExpectedWord& e : it->second) {
            const uint32_t got = Word(Symbol(e.symbol) + 4 * e.index);
            if (got != e.value) {
                ++mismatches;
                ADD_FAILURE() << program << "." << e.symbol << "[" << e.index << "] = 0x" << std::hex << got
                              << ", expected 0x" << e.value;
            }
        }
        return mismatches;
    }

    std::unique_ptr<hoststandin::HostSession> session_;
    std::unique_ptr<hoststandin::DriverLibrary> library_;
    std::map<std::string, uint32_t> symbols_;
    bool entered_ = false;
    bool loadDebugInfo_ = false;  // the driver reads the program's debug information
};

}  // namespace simsession
