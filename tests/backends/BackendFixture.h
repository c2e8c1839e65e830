/*
 * Puts a complete false host around an agent and undoes it after each test. SetUp saves the global
 * host record and loader table, then points them at members of the running fixture; TearDown
 * restores them. The host and loader callbacks are plain functions, so they find the test's data
 * through two static pointers, Current and CurrentProgram. A test picks a library with UseDriver
 * before it builds an agent, adjusts program, options or target, and afterwards reads the
 * collected output, services and board calls.
 */
#pragma once
// The host side of the agent tests: the session's host record with project and target options, a
// device, an output window and a breakpoint list; a program-file loader answering from a list of
// segments; and the fake board of the driver library under test, reached through its export.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BoardControl.h"
#include "platform/Presenter.h"
#include "platform/ScriptedPresenter.h"
#include "session/CQuorbelApp.h"
#include "session/FileLoader.h"
#include "session/HostInterface.h"
#include "session/Session.h"
#include "session/TargetRecords.h"

namespace backendtest {

// REGITEM is packed: its value is read by copy, never through a reference.
inline uint32_t ValueOf(const REGITEM& item) {
    uint32_t value;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(&item) + offsetof(REGITEM, value), sizeof value);
    return value;
}

inline std::string DriverPath(const char* file) { return std::string(TAVRIK_BINARY_DIR) + "/lib/" + file; }

// The board of a driver library; the library stays loaded for the whole test program, so the agent
// and the test see one board.
inline fakeboard::BoardControl* OpenBoard(const char* file) {
    // Keeps one board per library name. A library that fails to load is not entered and will be
    // tried again, whereas one without the export is remembered as null.
    static std::map<std::string, fakeboard::BoardControl*> boards;
    auto it = boards.find(file);
    if (it != boards.end()) return it->second;
    // The handle is not closed. Loading the same file again in one process gives the same library,
    // so an agent that opens this path shares the board's state.
    void* handle = dlopen(DriverPath(file).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    auto control = reinterpret_cast<fakeboard::PFN_TavrikBoardControl>(dlsym(handle, "TavrikBoardControl"));
    fakeboard::BoardControl* board = control ? control() : nullptr;
    boards[file] = board;
    return board;
}

// One segment of the fake program file.
struct Segment {
    uint32_t address;
    std::vector<uint8_t> bytes;
    // Makes the loader's read fail for this segment while its size and address are still reported.
    bool failRead = false;
    uint32_t type = 1;
};

// What the fake loader answers from, and what it records. A failed open changes neither opens nor
// paths.
struct FakeProgram {
    std::vector<Segment> segments;
    uint32_t entry = 0;
    bool littleEndian = true;
    bool failOpen = false;
    int opens = 0;
    int closes = 0;
    std::vector<std::string> paths;
};

// The loader table holds plain function pointers, which cannot carry an object, so the functions
// find the running test's program here. The reference lets SetUp and TearDown assign it.
inline FakeProgram*& CurrentProgram() {
    static FakeProgram* program = nullptr;
    return program;
}

inline FILELOADERFUNCS FakeLoaderTable() {
    FILELOADERFUNCS t{};
    t.open = [](const char* path) -> LOADERHANDLE {
        FakeProgram* p = CurrentProgram();
        if (p == nullptr || p->failOpen) return kLoaderFailure;
        p->paths.push_back(path ? path : "");
        ++p->opens;
        return 0x51;
    };
    t.close = [](LOADERHANDLE h) {
        // Counts only the handle that open gave out, so closing a failed open leaves the count
        // alone.
        if (CurrentProgram() && h == 0x51) ++CurrentProgram()->closes;
    };
    t.info = [](LOADERHANDLE, FILELOADERHEADER* h) {
        FakeProgram* p = CurrentProgram();
        h->segmentCount = static_cast<uint32_t>(p->segments.size());
        h->entry = p->entry;
        h->littleEndian = p->littleEndian ? 1 : 0;
    };
    t.segment = [](LOADERHANDLE, uint32_t i, FILELOADERSEGMENT* s) {
        const Segment& seg = CurrentProgram()->segments[i];
        s->type = seg.type;
        // The segment's index stands in for its file offset. The read function below takes the
        // offset it gets back as an index.
        s->offset = i;
        s->fileSize = static_cast<uint32_t>(seg.bytes.size());
        s->address = seg.address;
    };
    t.read = [](LOADERHANDLE, uint32_t offset, void* buffer, uint32_t size, uint32_t* read) -> uint8_t {
        const Segment& seg = CurrentProgram()->segments[offset];
        if (seg.failRead) return 0;
        // Copies as many bytes as requested without comparing with the segment, so a caller must
        // keep to the fileSize reported above.
        std::memcpy(buffer, seg.bytes.data(), size);
        *read = size;
        return 1;
    };
    t.symbolCount = [](LOADERHANDLE) -> uint32_t { return 0; };
    t.sectionCount = [](LOADERHANDLE) -> uint32_t { return 0; };
    return t;
}

// A vector table at base: SP and the reset handler (with its Thumb bit).
inline std::vector<uint8_t> VectorTable(uint32_t sp, uint32_t reset, size_t size = 8) {
    // Size must be at least 8, since both words are written in any case. They are stored low byte
    // first: a reset of 0x101 becomes 01 01 00 00 at offset 4.
    std::vector<uint8_t> bytes(size, 0);
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(sp >> (8 * i));
        bytes[4 + i] = static_cast<uint8_t>(reset >> (8 * i));
    }
    return bytes;
}

class HardwareTest : public ::testing::Test {
public:
    // Call it before building an agent, which loads its library from this path in the constructor.
    // The reset matters because the board is shared by all tests that use the library.
    void UseDriver(const char* file) {
        board = OpenBoard(file);
        ASSERT_NE(board, nullptr) << "no board in " << file;
        board->Reset();
        std::snprintf(options.driverPath, sizeof options.driverPath, "%s", DriverPath(file).c_str());
    }

    void SetUp() override {
        // Saved before anything is changed, so TearDown can put back what was there before the
        // test.
        saved = g_HostInfo;
        Current() = this;
        presenter = std::make_shared<ScriptedPresenter>();
        previousPresenter = SetPresenter(presenter);
        std::snprintf(options.debugFile, sizeof options.debugFile, "%s", "/project/program.elf");
        options.targetOptions = &target;
        target.download = 1;
        std::snprintf(target.driverOptions, sizeof target.driverOptions, "%s", "-speed 4000");
        SetDeviceLine("CPU IROM(0x00000000-0x0003FFFF) IRAM(0x20000000-0x2000FFFF) CLOCK(8000000)");
        device.agdiText = deviceText;
        device.name = deviceName;
        // Cleared first, so fields not set below are zero and nothing from an earlier test
        // remains.
        g_HostInfo = DBGHOSTINFO{};
        g_HostInfo.status = &status;
        g_HostInfo.window = &window;
        g_HostInfo.message = 0x4321;
        g_HostInfo.clockMHz = 72.5;
        g_HostInfo.projectFolder = projectFolder;
        // The address of the pointer is handed over, so a test can hang breakpoints on head after
        // the agent has started.
        g_HostInfo.breakpoints = &head;
        g_HostInfo.device = &device;
        g_HostInfo.service = &Service;
        g_HostInfo.projOptions = &options;
        savedLoader = g_FileLoader;
        g_FileLoader = FakeLoaderTable();
        CurrentProgram() = &program;
        TheApp().m_bCancelled = 0;
    }

    void TearDown() override {
        // The globals point into this fixture, which is destroyed after the test. They are cleared
        // or restored here so that none is left dangling.
        CurrentProgram() = nullptr;
        g_FileLoader = savedLoader;
        g_HostInfo = saved;
        g_pDbgTarget = nullptr;
        g_pDbgInfo = nullptr;
        TheApp().m_bCancelled = 0;
        SetPresenter(previousPresenter);
        Current() = nullptr;
    }

    void SetDeviceLine(const std::string& line) {
        // The line is copied because the device record keeps only a pointer to its characters. A
        // null entry ends the list. Tests call this again to change the memory ranges.
        cpuLine = line;
        lines[0] = cpuLine.data();
        lines[1] = nullptr;
        device.lines = lines;
    }

    // A flash program: the vector table at 0, code after it.
    void FlashProgram(uint32_t sp = 0x20001000, uint32_t reset = 0x00000101) {
        std::vector<uint8_t> flash = VectorTable(sp, reset, 0x200);
        // The entry keeps its Thumb bit, as in the table: 0x101 by default.
        program.segments = {{0x0, flash}};
        program.entry = reset;
    }

    std::string Output() const {
        std::string all;
        for (const std::string& s : output) all += s;
        return all;
    }
    std::vector<ScriptedPresenter::Shown> Boxes() const {
        return presenter->Shows(ScriptedPresenter::Kind::MessageBox);
    }
    std::vector<fakeboard::BoardCall> Calls(const std::string& name) const { return board->Calls(name); }

    static HardwareTest*& Current() {
        static HardwareTest* current = nullptr;
        return current;
    }
    static intptr_t Window(HOSTWINDOW*, uint32_t, uintptr_t wParam, intptr_t text) {
        // Only text for the output window is kept, and it is copied, since the sender's buffer may
        // not outlast the call.
        if (Current() && wParam == kOutputWindow) Current()->output.emplace_back(reinterpret_cast<const char*>(text));
        return 1;
    }
    static int Service(uint32_t code, void* argument) {
        // Keeps the argument as a bare pointer, enough to compare it with the address of a known
        // object.
        if (Current()) Current()->services.push_back({code, argument});
        return 1;
    }

    fakeboard::BoardControl* board = nullptr;
    FakeProgram program;
    DBGPROJOPTIONS options{};
    DBGTARGETOPTIONS target{};
    DEVICERECORD device{};
    DBGSTATUS status{};
    HOSTBREAKPOINT* head = nullptr;
    HOSTWINDOW window{Window, nullptr};
    char deviceText[32] = "-DTVK3M100";
    char deviceName[32] = "TVK3M100";
    char projectFolder[32] = "/project";
    std::string cpuLine;
    char* lines[2] = {};
    std::vector<std::string> output;
    std::vector<std::pair<uint32_t, void*>> services;
    std::shared_ptr<ScriptedPresenter> presenter;
    std::shared_ptr<Presenter> previousPresenter;
    DBGHOSTINFO saved{};
    FILELOADERFUNCS savedLoader{};
};

}  // namespace backendtest
