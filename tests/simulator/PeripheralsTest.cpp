/*
 * Drives the peripheral loader and the Agsi exports with small host records and checks what comes
 * back to the host. The fixture links its records into info, passes it to GetInterface and
 * installs a fake target; a test then sets device lines and calls LoadPeripherals, after which
 * text, menu tables and menu calls land in the file-level variables. SetUp clears those variables,
 * but CPeriManager and CSimCM3Device are reached through Instance() and are shared between tests.
 * A test that changes the clock or the menu callback calls GetInterface again before it checks the
 * effect.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "session/Exports.h"
#include "session/HostInterface.h"
#include "session/Session.h"
#include "simulator/AgsiInterface.h"
#include "simulator/CPeriManager.h"
#include "simulator/CSimCM3Device.h"
#include "simulator/PeriRecords.h"
#include "support/FakeTarget.h"

namespace {
std::string g_output;
std::vector<void*> g_tables;
int g_menuCalls = 0;

// Other window messages are answered but not recorded. The fixed 5 lets ClockRateAndMessages see
// that AgsiMessage hands the window's own answer back.
intptr_t Record(HOSTWINDOW*, uint32_t, uintptr_t wParam, intptr_t lParam) {
    if (wParam == kOutputWindow) g_output += reinterpret_cast<const char*>(lParam);
    return 5;
}
void TakeTable(void* table) { g_tables.push_back(table); }
void AddMenu(void*) { ++g_menuCalls; }

struct Peripherals : ::testing::Test {
    HOSTWINDOW window{Record, nullptr};
    DBGSTATUS status{};
    DBGPROJOPTIONS options{};
    DEVICERECORD device{};
    DBGHOSTINFO info{};
    std::string install = std::string(TAVRIK_BINARY_DIR) + "/lib/";
    char name[16] = "TVK3M100";
    // Owns the characters that lines points into, so it must stay unchanged while device.lines is
    // in use.
    std::vector<std::string> lineText;
    std::vector<char*> lines;
    FakeTarget target;

    void SetUp() override {
        g_output.clear();
        g_tables.clear();
        g_menuCalls = 0;
        options.simulator = 1;
        info.window = &window;
        info.status = &status;
        info.projOptions = &options;
        info.device = &device;
        info.installFolder = install.data();
        info.periDialogs = &TakeTable;
        info.periMenu = &AddMenu;
        info.clockMHz = 72.0;
        device.name = name;
        GetInterface(&info);
        g_pDbgTarget = &target;
    }
    // target dies with the fixture, so the global pointer must not outlive the test.
    void TearDown() override { g_pDbgTarget = nullptr; }
    // The strings are moved into place before their addresses are taken; a later move could leave
    // the pointers dangling. The list ends with a null pointer, so two lines give three entries.
    void Lines(std::vector<std::string> text) {
        lineText = std::move(text);
        lines.clear();
        for (auto& l : lineText) lines.push_back(l.data());
        lines.push_back(nullptr);
        device.lines = lines.data();
    }
};
}  // namespace

TEST(PeriManager, DeviceLineParsing) {
    struct Case { const char* line; const char* name; const char* argument; };
    const Case cases[] = {
        {"SIM periph.dll(\"-a 1\")", "periph.dll", "-a 1"},
        {"SIM periph.dll()", "periph.dll", ""},
        {"SIM periph.dll (\"x\")", "periph.dll ", "x"},
        {"SIM", "", ""},
        {"MON   lib.dll(\"\")", "lib.dll", ""},
        {"SIM \tlib.dll(\"t\")", "lib.dll", "t"},  // any white space before the name
    };
    // The name runs up to the opening parenthesis, which is why the third case keeps its trailing
    // space. A line with no name or argument leaves both strings empty.
    for (const auto& c : cases) {
        std::string name, argument;
        CPeriManager::ParseDeviceLine(c.line, &name, &argument);
        EXPECT_EQ(name, c.name) << c.line;
        EXPECT_EQ(argument, c.argument) << c.line;
    }
    std::string longName(300, 'n'), name, argument;
    CPeriManager::ParseDeviceLine(("SIM " + longName + "(\"a\")").c_str(), &name, &argument);
    EXPECT_LT(name.size(), 260u);
    for (const char* bad : {"", "../x.dll", "a/b.dll", "a\\b.dll", "c:x.dll", ".."})
        EXPECT_FALSE(CPeriManager::IsPlainFileName(bad)) << bad;
    EXPECT_TRUE(CPeriManager::IsPlainFileName("TvkUart.dll"));
}

TEST_F(Peripherals, NothingLoadsForBadOrMissingLibraries) {
    const char* devices[] = {"SIM NoSuch.dll(\"\")", "SIM ..\\..\\evil.dll(\"\")", "SIM Qind.dll(\"\")"};
    for (const char* line : devices) {
        Lines({"CPU IROM(0x0-0xFFFF)", line});
        LoadPeripherals();
        EXPECT_FALSE(CPeriManager::Instance().HasLibrary()) << line;
    }
    // g_output is not cleared between passes, so the message from the line with backslashes is
    // still there after the loop.
    EXPECT_NE(g_output.find("is not a plain file name"), std::string::npos);
    Lines({"SIM " + std::string(300, 'x') + "(\"\")"});
    LoadPeripherals();
    // Covers the three loads above as well, since g_tables has been collecting since SetUp.
    EXPECT_TRUE(g_tables.empty());
    ASSERT_NE(status.vtrAccess, nullptr);  // the host's VTR table is there all the same
}

TEST_F(Peripherals, UartLibraryStartsAndHearsOfResets) {
    Lines({"CPU IROM(0x0-0xFFFF)", "SIM TvkUart.dll(\"-b 9600\")"});
    LoadPeripherals();
    ASSERT_TRUE(CPeriManager::Instance().HasLibrary());
    ASSERT_EQ(g_tables.size(), 1u);
    auto* table = static_cast<PERIMENUTABLE*>(g_tables[0]);
    EXPECT_EQ(table, CPeriManager::Instance().Table());
    // The library defines one menu item while it loads, hence one entry in the table and one call
    // to the host.
    EXPECT_EQ(table->count, 1u);
    EXPECT_EQ(g_menuCalls, 1);
    EXPECT_NE(g_output.find("UART ready (-b 9600)\n"), std::string::npos);
    // The UART's registers are defined and "SIN"/"SOUT" reach the host's table.
    uint32_t statusValue = 0;
    EXPECT_EQ(CSimCM3Device::Instance().ReadSFR(0x40004000u, 4, &statusValue), 1);
    EXPECT_EQ(statusValue, 1u);
    VTRACCESSFUNCS* vtr = status.vtrAccess;
    ASSERT_NE(vtr, nullptr);
    uint32_t sout = vtr->find("SOUT");
    EXPECT_NE(sout, 0xFFFFFFFFu);
    ResetPeripherals();
    if constexpr (kEdition == 2) {
        EXPECT_NE(g_output.find("UART reset\n"), std::string::npos);
    } else {
        EXPECT_EQ(g_output.find("UART reset\n"), std::string::npos);
    }
}

TEST_F(Peripherals, MenuTableFillsAndOverflows) {
    Lines({"SIM TvkUart.dll(\"\")"});
    LoadPeripherals();
    ASSERT_TRUE(CPeriManager::Instance().HasLibrary());
    PERIMENUTABLE* table = CPeriManager::Instance().Table();
    // Static, so that the lambda can count without a capture; only a lambda without captures
    // converts to the plain function pointer in the descriptor.
    static int updates = 0;
    static PERIDIALOGDESC withUpdate = {{0, 0, 0, 0, 0, 0, 0}, [] { ++updates; }};
    static PERIDIALOGDESC without = {{0, 0, 0, 0, 0, 0, 0}, nullptr};
    PERIMENUITEM a{1, 0, 0, 0, 0, &withUpdate}, b{2, 0, 0, 0, 0, &without};
    EXPECT_EQ(AgsiDefineMenuItem(&a), 1u);
    EXPECT_EQ(AgsiDefineMenuItem(&b), 1u);
    updates = 0;
    AgsiUpdateWindows();
    EXPECT_EQ(updates, 1);  // the library's own item has an update function too, counted inside it
    // The starting count is read once. With the library's item, a and b it is 3, so i runs from 3
    // to 256 and 254 more items bring the table to 257. Each addition also calls the host's menu
    // callback.
    for (int i = table->count; i < 257; ++i) AgsiDefineMenuItem(&b);
    EXPECT_EQ(table->count, 257u);
    EXPECT_EQ(g_menuCalls, 257);
    info.periMenu = nullptr;
    GetInterface(&info);
    // Without a menu callback the item is refused, although the library is still loaded.
    EXPECT_EQ(AgsiDefineMenuItem(&a), 0u);
}

TEST_F(Peripherals, EditionOneRefusesALibraryThatNeedsEditionTwoExports) {
    Lines({"SIM TvkTimer.dll(\"\")"});
    LoadPeripherals();
    // Compares two truth values: in edition 1 either a missing library or a missing table counts
    // as the refusal, while edition 2 needs both present.
    EXPECT_EQ(CPeriManager::Instance().HasLibrary() && g_tables.size() == 1, kEdition == 2);
}

TEST_F(Peripherals, ExportsWithoutASession) {
    g_pDbgTarget = nullptr;
    DBGHOSTINFO empty{};
    GetInterface(&empty);
    EXPECT_EQ(AgsiGetProgramCounter(), 0xFFFFFFFFu);
    EXPECT_EQ(AgsiIsSimulatorAccess(), 0u);
    // One below the lowest accepted address. It is refused while the next line's call succeeds, so
    // the address check applies even with no simulator.
    EXPECT_EQ(AgsiDefineSFR("x", 0x3FFFFFFFu, 4, 0), 0u);
    EXPECT_EQ(AgsiDefineSFR("x", 0x40000000u, 4, 0), 1u);  // no simulator: nothing defined
    EXPECT_EQ(AgsiCreateTimer(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(AgsiReadMemory(0, 4, nullptr), 0u);
    EXPECT_EQ(AgsiIsInInterrupt(), 0u);
    EXPECT_EQ(AgsiRegisterExecCallBack(nullptr), 1u);
    // The empty host record has no window to answer, so the result is 0 and not the 5 that Record
    // gives.
    EXPECT_EQ(AgsiMessage("lost %d", 1), 0);
    EXPECT_EQ(AgsiGetExternalClockRate(), 0u);
}

TEST_F(Peripherals, ClockRateAndMessages) {
    // Whole hertz, the fraction dropped; a product a hair below an integer is that integer.
    struct Case { double mhz; uint32_t hz; } cases[] = {
        {72.0, 72000000u}, {12.5, 12500000u}, {0.1234567, 123456u}, {0.0157, 15700u}, {-1, 0}};
    // 0.1234567 MHz is 123456.7 Hz and becomes 123456; a negative clock gives 0 instead of
    // wrapping to a huge unsigned rate.
    for (const auto& c : cases) {
        info.clockMHz = c.mhz;
        GetInterface(&info);
        EXPECT_EQ(AgsiGetExternalClockRate(), c.hz) << c.mhz;
    }
    EXPECT_EQ(AgsiMessage("value %d\n", 7), 5);
    EXPECT_EQ(g_output, "value 7\n");
}

TEST_F(Peripherals, SfrAccessThroughTheExports) {
    CSimCM3Device& host = CSimCM3Device::Instance();
    // The exports take no width, so the address has to decide it; these three registers cover a
    // word at 4k and a byte and a halfword at 4k + 2.
    host.DefineSFR(0x40010000u, 4, 0);
    host.DefineSFR(0x40010102u, 1, 0);
    host.DefineSFR(0x40010202u, 2, 0);
    host.WriteSFR(0x40010000u, 4, 0x3);
    host.WriteSFR(0x40010102u, 1, 0xAB);
    host.WriteSFR(0x40010202u, 2, 0x1234);
    // The value is not masked: bit 0 is set although the mask covers bit 2 only.
    EXPECT_EQ(AgsiWriteSFR(0x40010000u, 0x5, 0x4), 1u);
    uint32_t v = 0;
    EXPECT_EQ(AgsiReadSFR(0x40010000u, &v, 0xFFFFFFFFu), 1u);
    EXPECT_EQ(v, 0x7u);
    EXPECT_EQ(AgsiReadSFR(0x40010102u, &v, 0xFF), 1u);  // 4k + 2: a byte
    EXPECT_EQ(v, 0xABu);
    // A nonzero start value shows that the failed read clears the result instead of leaving it
    // alone.
    v = 0xDEAD;
    EXPECT_EQ(AgsiReadSFR(0x40010202u, &v, 0xFFFF), 0u);  // a halfword there cannot be reached
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(AgsiReadSFR(0x40010000u, nullptr, 0xFF), 0u);
    // The system control space goes through the target's memory.
    uint32_t word = 0x3;
    target.memory.resize(0x10000);
    // The address lies far beyond the 0x10000 bytes of target.memory, where FakeTarget::ReadMemory
    // answers 0.
    EXPECT_EQ(AgsiWriteSFR(0xE000E100u, 1u << 5, 1u << 5), 0u);  // the fake target has no SCS: the read fails
    (void)word;
}

TEST_F(Peripherals, InterruptNumbersAreChecked) {
#if TAVRIK_EDITION == 2
    // The export's parameter list differs by edition, so the preprocessor must choose; outside a
    // template, both branches of an if constexpr would have to compile.
    EXPECT_EQ(AgsiTriggerInterrupt(0, nullptr), 0u);
    EXPECT_EQ(AgsiTriggerInterrupt(256, nullptr), 0u);
#else
    EXPECT_EQ(AgsiTriggerInterrupt(0), 0u);
    EXPECT_EQ(AgsiTriggerInterrupt(256), 0u);
#endif
}
