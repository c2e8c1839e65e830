/*
 * Checks how a device's register groups and lines are loaded from a library in the install folder,
 * and how the map from names to addresses is filled alongside. A load returns either the session's
 * own table or, on failure, a fixed fallback with one empty group, and in both cases nothing of
 * the previous device may remain. One set of tests uses a library with sample devices. The others
 * open a scripted library themselves and set its state before the loader uses it.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <string>
#include <vector>

#include "QindScript.h"
#include "SessionTestHost.h"
#include "session/SfrMap.h"
#include "session/SfrNames.h"

namespace {

// The folders end in a slash because the file name is appended directly.
const std::string kLib = std::string(TAVRIK_BINARY_DIR) + "/lib/";
const std::string kScripted = std::string(TAVRIK_BINARY_DIR) + "/tests/qind-scripted/";
const std::string kNoInterface = std::string(TAVRIK_BINARY_DIR) + "/tests/qind-nointerface/";

std::vector<std::string> Groups(char** groups) {
    std::vector<std::string> out;
    // The bound includes index kSfrMaxGroups, the extra slot that holds the terminator of a full
    // list. A null list gives an empty result.
    for (size_t g = 0; groups && g <= kSfrMaxGroups && groups[g]; ++g) out.emplace_back(groups[g]);
    return out;
}

std::vector<std::string> Block(char** lines, size_t group) {
    std::vector<std::string> out;
    // The lines form one flat array with a fixed stretch of kSfrBlockWords pointers per group, so
    // group 1 starts at index kSfrBlockWords. A null pointer ends a block early, while an empty
    // string counts as a line.
    char** block = lines + group * kSfrBlockWords;
    for (size_t i = 0; i < kSfrBlockWords && block[i]; ++i) out.emplace_back(block[i]);
    return out;
}

struct SfrNames : SessionTest {
    std::string folder;
    char** lines = nullptr;
    char** groups = nullptr;

    void SetUp() override {
        SessionTest::SetUp();
        UseFolder(kLib);
    }
    void TearDown() override {
        FreeSfrTables();
        ClearSfrMap();
        SessionTest::TearDown();
    }
    void UseFolder(const std::string& f) {
        folder = f;
        // The host record gets a pointer into the member string. It must be set again after each
        // assignment, which may move the characters.
        g_HostInfo.installFolder = folder.data();
    }
    void Load(const char* device) {
        // Cleared first, so that pointers from an earlier load cannot pass for the result of this
        // one.
        lines = groups = nullptr;
        LoadSfrNames(device, &lines, &groups);
    }
    void ExpectFallback() {
        // Compares the pointers as well as the contents, since the fallback arrays are separate
        // from the session's table.
        EXPECT_EQ(groups, FallbackSfrGroups());
        EXPECT_EQ(lines, FallbackSfrLines());
        EXPECT_EQ(Groups(groups), std::vector<std::string>{"<io_cpu>Unknown"});
        EXPECT_TRUE(Block(lines, 0).empty());
        EXPECT_TRUE(SfrMap().empty());
        EXPECT_EQ(SfrNameTable()->groupCount, 0u);
    }
    uint32_t AddressOf(const char* name) {
        // All ones stands for a name that was not found, which lets the tests check for absence
        // with a plain comparison.
        uint32_t a = 0xFFFFFFFFu;
        return FindSfrAddress(name, &a) ? a : 0xFFFFFFFFu;
    }
};

TEST_F(SfrNames, SampleDeviceFromTheLibrary) {
    Load("TVK3M100");
    ASSERT_EQ(groups, SfrNameTable()->groups);
    ASSERT_EQ(lines, SfrNameTable()->lines);
    const std::vector<std::string> expected = {"<io_cpu>System Control", "<io_cpu>System Timer",
                                               "<io_cpu>Interrupt Controller", "<io_cpu>UART0",
                                               "<io_cpu>Timer0"};
    EXPECT_EQ(Groups(groups), expected);
    EXPECT_EQ(SfrNameTable()->groupCount, 5u);
    ASSERT_FALSE(Block(lines, 1).empty());
    // The shown line keeps its access tag and description, while the map knows the register by its
    // bare name.
    EXPECT_EQ(Block(lines, 1)[0], "STCSR (0xE000E010) [rw] {control and status}");
    EXPECT_EQ(Block(lines, 3).size(), 4u);
    EXPECT_TRUE(Block(lines, 5).empty());
    EXPECT_EQ(AddressOf("uart0_dr"), 0x40000000u);
    EXPECT_EQ(AddressOf("STCSR"), 0xE000E010u);
    EXPECT_EQ(AddressOf("nvic_iser0"), 0xE000E100u);
    EXPECT_TRUE(host.output.empty());

    Load("tvk3m100");  // the library compares names without regard to case
    EXPECT_EQ(Groups(groups).size(), 5u);
}

TEST_F(SfrNames, ReloadForgetsThePreviousDevice) {
    Load("TVK3M100");
    ASSERT_EQ(AddressOf("uart0_dr"), 0x40000000u);
    Load("TVK3M200");
    EXPECT_EQ(Groups(groups), std::vector<std::string>{"<io_cpu>UART1"});
    EXPECT_EQ(AddressOf("uart0_dr"), 0xFFFFFFFFu);
    EXPECT_EQ(AddressOf("uart1_dr"), 0x40002000u);
    // An exact count also catches names of the old device that no single lookup asks for.
    EXPECT_EQ(SfrMap().size(), 2u);
    EXPECT_TRUE(Block(lines, 1).empty());  // the old device's second group is gone

    Load("TVK3M000");  // described without groups
    ExpectFallback();
    Load("TVK3M100");
    // Loading the same device twice must replace the groups, not append to them, so the count
    // stays 5.
    Load("TVK3M100");
    EXPECT_EQ(SfrNameTable()->groupCount, 5u);
}

TEST_F(SfrNames, EveryFailureGivesTheFallback) {
    // This handle keeps the library loaded between the loader's own open and close, so the state
    // set here is the state the loader meets.
    void* scripted = dlopen((kScripted + "Qind.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(scripted, nullptr) << dlerror();
    auto state = reinterpret_cast<PFN_QindScriptState>(dlsym(scripted, "QindScriptState"));
    ASSERT_NE(state, nullptr);
    QindScript& script = *state();

    struct Case {
        const char* what;
        std::string folder;
        const char* device;
        // Null means that the default script is used as it is. The lambdas capture nothing and so
        // convert to plain function pointers.
        void (*arrange)(QindScript&);
    } cases[] = {
        {"null device", kLib, nullptr, nullptr},
        {"unknown device", kLib, "NOSUCH", nullptr},
        {"no library", kLib + "absent/", "TVK3M100", nullptr},
        {"no export", kNoInterface, "TVK3M100", nullptr},
        {"interface fails", kScripted, "TVK3M100", [](QindScript& s) { s.interfaceResult = 0; }},
        {"no lookup", kScripted, "TVK3M100", [](QindScript& s) { s.fillLookup = false; }},
        {"not described", kScripted, "TVK3M100", [](QindScript& s) { s.describe = false; }},
        {"no groups", kScripted, "TVK3M100", [](QindScript&) {}},
        {"null group list", kScripted, "TVK3M100", [](QindScript& s) {
             s.groups = {"<io_cpu>G"};
             s.nullGroups = true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case from the default script, so one case's failure setting does not leak
        // into the next.
        script = QindScript{};
        if (c.arrange) c.arrange(script);
        Load("TVK3M100");  // a loaded device first: a failure must not keep it
        ASSERT_EQ(SfrNameTable()->groupCount, 5u);
        UseFolder(c.folder);
        Load(c.device);
        ExpectFallback();
        EXPECT_EQ(script.outstanding, 0);
        // The next case first loads a sample device, which needs the real library again.
        UseFolder(kLib);
    }
    dlclose(scripted);
}

struct ScriptedSfrNames : SfrNames {
    void* module = nullptr;
    QindScript* script = nullptr;
    void SetUp() override {
        SfrNames::SetUp();
        module = dlopen((kScripted + "Qind.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
        script = reinterpret_cast<PFN_QindScriptState>(dlsym(module, "QindScriptState"))();
        *script = QindScript{};
        UseFolder(kScripted);
    }
    void TearDown() override {
        // The tables are freed before the library is closed. The null check is needed because
        // TearDown also runs when SetUp stopped at a failed assertion.
        SfrNames::TearDown();
        if (module) dlclose(module);
    }
};

TEST_F(ScriptedSfrNames, GroupsAndLinesAreCapped) {
    // 129 groups, each of 200 lines: the table keeps 128 groups of 127 lines, all null-terminated.
    for (int g = 0; g < 129; ++g) {
        script->groups.push_back("G" + std::to_string(g));
        std::vector<std::string> lines;
        for (int i = 0; i < 200; ++i) lines.push_back("R" + std::to_string(g) + "_" + std::to_string(i) + " (" + std::to_string(g * 1000 + i) + ")");
        script->lines.push_back(lines);
    }
    Load("ANY");
    ASSERT_EQ(groups, SfrNameTable()->groups);
    EXPECT_EQ(script->devices, std::vector<std::string>{"ANY"});
    EXPECT_EQ(script->outstanding, 0);
    EXPECT_EQ(SfrNameTable()->groupCount, 128u);
    EXPECT_EQ(Groups(groups).size(), 128u);
    EXPECT_EQ(groups[128], nullptr);
    for (size_t g : {size_t(0), size_t(77), size_t(127)}) {
        std::vector<std::string> block = Block(lines, g);
        ASSERT_EQ(block.size(), 127u) << g;
        EXPECT_EQ(block[0], "R" + std::to_string(g) + "_0 (" + std::to_string(g * 1000) + ")");
        EXPECT_EQ(lines[g * kSfrBlockWords + 127], nullptr);
    }
    // 128 groups of 127 distinct names make 16256 entries, so dropped lines must not reach the map
    // either.
    EXPECT_EQ(SfrMap().size(), 128u * 127u);
    EXPECT_EQ(AddressOf("r127_126"), 127126u);
    // The 128th line of group 0 and the first line of the 129th group both lie just past a limit.
    EXPECT_EQ(AddressOf("r0_127"), 0xFFFFFFFFu);
    EXPECT_EQ(AddressOf("r128_0"), 0xFFFFFFFFu);
}

TEST_F(ScriptedSfrNames, OddLinesAreShownButNotNamed) {
    script->groups = {"<io_cpu>Odd", "<io_cpu>Empty"};
    // The line without a name, the unclosed one and the empty one each give a message, which makes
    // three. The second dup is dropped silently and the first address stays, so the map holds two
    // names.
    script->lines = {{"GOOD (0x10)", "(0x20)", "BAD (0x", "", "DUP (0x30)", "dup (0x40)"}, {}};
    Load("ANY");
    EXPECT_EQ(Groups(groups).size(), 2u);
    EXPECT_EQ(Block(lines, 0).size(), 6u);
    EXPECT_TRUE(Block(lines, 1).empty());
    EXPECT_EQ(SfrMap().size(), 2u);
    EXPECT_EQ(AddressOf("good"), 0x10u);
    EXPECT_EQ(AddressOf("dup"), 0x30u);
    EXPECT_EQ(host.output.size(), 3u);

    script->nullLines = true;  // groups without any line arrays
    Load("ANY");
    EXPECT_EQ(Groups(groups).size(), 2u);
    EXPECT_TRUE(Block(lines, 0).empty());
    EXPECT_TRUE(SfrMap().empty());
}

TEST_F(ScriptedSfrNames, LoadTablesIntoACallersTable) {
    script->groups = {"A"};
    script->lines = {{"X (1)"}};
    // The table must start out empty, because a load frees the copies it finds there.
    auto table = std::make_unique<SFRNAMETABLE>();
    *table = SFRNAMETABLE{};
    const std::string path = kScripted + "Qind.dll";
    EXPECT_NE(LoadSfrTables(path.c_str(), "ANY", table.get()), 0);
    EXPECT_EQ(table->groupCount, 1u);
    EXPECT_STREQ(table->lines[0], "X (1)");
    script->groups = {"B", "C"};
    script->lines = {{"Y (2)"}, {"Z (3)"}};
    EXPECT_NE(LoadSfrTables(path.c_str(), "ANY", table.get()), 0);  // the earlier copies are freed
    EXPECT_STREQ(table->groups[1], "C");
    // The second group's first line lies one whole block after the first group's.
    EXPECT_STREQ(table->lines[kSfrBlockWords], "Z (3)");
    // A failed load also empties the table, so the groups B and C must be gone.
    EXPECT_EQ(LoadSfrTables(nullptr, "ANY", table.get()), 0);
    EXPECT_EQ(table->groupCount, 0u);
    EXPECT_EQ(table->groups, nullptr);
    EXPECT_EQ(table->lines[0], nullptr);
    // Freeing a table that is already empty must be allowed.
    FreeSfrTable(table.get());
    EXPECT_EQ(LoadSfrTables(path.c_str(), "ANY", nullptr), 0);
}

}  // namespace
