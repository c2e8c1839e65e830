/*
 * Runs small C scripts through the init script runner against a fake target and checks the result,
 * the text sent to the output window and the memory and registers left behind. The fixture links
 * the host records, writes each script to a file in a folder of its own and runs it. Tests that
 * compile a script skip when the script host cannot be executed; the others get by without it. All
 * output of a test gathers in g_output, so it is cleared between runs whose texts must be told
 * apart.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "script/CInitScriptRunner.h"
#include "session/CIni.h"
#include "session/HostInterface.h"
#include "session/Exports.h"
#include "support/FakeTarget.h"

namespace fs = std::filesystem;

namespace {
std::string g_output;

// The host calls this through a plain function pointer, which has no access to the fixture, so the
// text goes to a global. It is copied during the call, and messages for other windows are dropped.
intptr_t Record(HOSTWINDOW*, uint32_t, uintptr_t wParam, intptr_t lParam) {
    if (wParam == kOutputWindow) g_output += reinterpret_cast<const char*>(lParam);
    return 0;
}

// Adds registers to the fake target, so a test can see what WriteReg and Entry stored.
class RegisterTarget : public FakeTarget {
public:
    uint32_t regs[300] = {};
    int SetRegister(uint32_t n, const uint32_t* v) override {
        // Checked before the array is indexed: 299 is the last valid number, and 0 reports the
        // failure.
        if (n >= 300) return 0;
        regs[n] = *v;
        return 1;
    }
    int GetRegisterItem(uint32_t n, REGITEM* item) override {
        // Success is reported while the item's value stays untouched. The script's ReadReg(22) has
        // to give 0 for such a register.
        if (n >= 22 && n <= 26) return 1;  // shown as text only: no value
        uint32_t v = n < 300 ? regs[n] : 0;
        std::memcpy(reinterpret_cast<uint8_t*>(item) + offsetof(REGITEM, value), &v, 4);
        return 1;
    }
};

struct InitScript : ::testing::Test {
    HOSTWINDOW window{Record, nullptr};
    DBGHOSTINFO info{};
    DBGPROJOPTIONS options{};
    DBGTARGETOPTIONS target{};
    // The process id and the test's name keep the folders apart when several test programs or
    // tests run at once.
    fs::path dir = fs::temp_directory_path() /
                   ("tavrik-script-" + std::to_string(getpid()) + "-" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    RegisterTarget t;

    void SetUp() override {
        fs::create_directories(dir);
        options.targetOptions = &target;
        info.window = &window;
        info.projOptions = &options;
        // The records are linked before they are handed over, and the output is cleared last, so
        // that a test starts with none.
        GetInterface(&info);
        g_output.clear();
    }
    void TearDown() override {
        // With an error code a failed removal is ignored instead of thrown out of TearDown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string Script(const std::string& text) {
        std::string path = (dir / "init.ini").string();
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the runner opens the file. Binary mode keeps the line ends as given.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    int Run(const std::string& text) {
        CInitScriptRunner runner(Script(text).c_str());
        return runner.Run(&t);
    }
};
}  // namespace

namespace {
bool HaveScriptHost() {
    // Set on every call and before the check, so that a test passing REQUIRE_HOST has also chosen
    // the host its scripts run in.
    SetScriptHostPath(TAVRIK_BINARY_DIR "/lib/tavrik-tcc");
    return access(ScriptHostPath().c_str(), X_OK) == 0;
}
}  // namespace

// A macro, because GTEST_SKIP returns from the function it stands in; in a helper it would leave
// only the helper and the test would go on.
#define REQUIRE_HOST() \
    if (!HaveScriptHost()) GTEST_SKIP() << "no script host in this build"

TEST_F(InitScript, EmptyScriptCompilesAnEmptyMain) {
    REQUIRE_HOST();
    // The runner's own result is 1 for success and 0 for failure, the reverse of what main
    // returns.
    EXPECT_EQ(Run(""), 1);
    EXPECT_NE(g_output.find("Running the initialization Script: \" "), std::string::npos);
}

TEST_F(InitScript, ScriptWithoutMainFails) {
    REQUIRE_HOST();
    EXPECT_EQ(Run("int f(void) { return 1; }"), 0);
    EXPECT_NE(g_output.find("No main function in the Script File!\r\nPlease rewrite the script file like a C file!\r\n"),
              std::string::npos);
}

TEST_F(InitScript, CompileErrorsAndFailingMain) {
    REQUIRE_HOST();
    const std::string compileError = "Error compiling the string for some reason\nAborting\n";
    const std::string noMain = "No main function in the Script File!\r\nPlease rewrite the script file like a C file!\r\n";
    // The broken statement stands on the script's second line; the check for "<string>:2:" below
    // depends on that.
    EXPECT_EQ(Run("int main() {\n  return }"), 0);
    EXPECT_NE(g_output.find(compileError), std::string::npos);
    EXPECT_EQ(g_output.find(noMain), std::string::npos) << "main was there";
    EXPECT_NE(g_output.find("<string>:2:"), std::string::npos) << "the script's own line numbers: " << g_output;
    g_output.clear();
    EXPECT_EQ(Run("int f() { return }"), 0);
    EXPECT_NE(g_output.find(compileError + noMain), std::string::npos) << g_output;
    g_output.clear();
    EXPECT_EQ(Run("int main() { return 3; }"), 0);
    EXPECT_NE(g_output.find("Some error in running the program: 3\n"), std::string::npos);
    g_output.clear();
    // Linking belongs to running the program; a script with no main is told so first.
    EXPECT_EQ(Run("int g(void); int main() { return g(); }"), 0);
    // g is declared but defined nowhere, so the script compiles and fails only at linking. That is
    // reported as a failed run with -1, not as a compile error.
    EXPECT_NE(g_output.find("Some error in running the program: -1\n"), std::string::npos) << g_output;
    EXPECT_EQ(g_output.find(compileError), std::string::npos);
    g_output.clear();
    EXPECT_EQ(Run("int g(void); int f() { return g(); }"), 0);
    EXPECT_NE(g_output.find(noMain), std::string::npos) << g_output;
}

TEST_F(InitScript, FunctionsReachTheTarget) {
    REQUIRE_HOST();
    // The target is little-endian: these bytes read as the dword 0x44332211, the word at 0x2002 is
    // 0x4433 and the byte at 0x2003 is 0x44.
    uint8_t word[4] = {0x11, 0x22, 0x33, 0x44};
    std::memcpy(t.memory.data() + 0x2000, word, 4);
    std::string bin = (dir / "image.bin").string();
    std::ofstream(bin, std::ios::binary) << "ABC";
    // Each check returns a number of its own, which the output shows when the run fails. The
    // written values are wider than their cells: 0x1AB leaves 0xAB in a byte and 0x12345 leaves
    // 0x2345 in a word. LoadBinary with a missing file or a null name must let the script go on.
    std::string text =
        "int main() {\n"
        "  if (ReadDword(0x2000) != 0x44332211) return 1;\n"
        "  if (ReadWord(0x2002) != 0x4433 || ReadByte(0x2003) != 0x44) return 2;\n"
        "  WriteByte(0x100, 0x1AB); WriteWord(0x110, 0x12345); WriteDword(0x120, 0xCAFEF00D);\n"
        "  WriteReg(3, 77); if (ReadReg(3) != 77) return 3;\n"
        "  if (ReadReg(22) != 0) return 4;\n"
        "  LoadBinary(\"" + bin + "\", 0x300); LoadBinary(\"/no/such/file\", 0x400); LoadBinary(0, 0x400);\n"
        "  printf(\"script says %d\\n\", 42);\n"
        "  return 0;\n}\n";
    ASSERT_EQ(Run(text), 1) << g_output;
    EXPECT_EQ(t.memory[0x100], 0xAB);
    // The ninth bit of 0x1AB must not spill into the next byte.
    EXPECT_EQ(t.memory[0x101], 0);
    uint16_t h;
    std::memcpy(&h, t.memory.data() + 0x110, 2);
    EXPECT_EQ(h, 0x2345);
    uint32_t w;
    std::memcpy(&w, t.memory.data() + 0x120, 4);
    EXPECT_EQ(w, 0xCAFEF00Du);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t.memory.data() + 0x300), 3), "ABC");
    EXPECT_NE(g_output.find("script says 42\n"), std::string::npos);
}

TEST_F(InitScript, EntrySetsStackPcAndVectorTable) {
    REQUIRE_HOST();
    t.memory.resize(0x100000);
    // The first word goes to register 13 and the second to the PC with bit 0 cleared, since that
    // bit marks Thumb code and is no part of the address: 0x20000101 becomes 0x20000100.
    uint32_t vt[2] = {0x20001000u, 0x20000101u};
    // The flat fake memory stands for the table at 0x8000.
    std::memcpy(t.memory.data() + 0x8000, vt, 8);
    EXPECT_EQ(Run("int main() { return Entry(0x8000) == 1 ? 0 : 1; }"), 1) << g_output;
    EXPECT_EQ(t.regs[13], 0x20001000u);
    EXPECT_EQ(t.pc, 0x20000100u);
}

TEST_F(InitScript, AScriptThatExitsOrCrashesFailsWithoutTakingTheHost) {
    REQUIRE_HOST();
    // The exit status 0 would pass for success if it alone counted. Leaving before main returns
    // must fail the run just as the null read below does.
    EXPECT_EQ(Run("void exit(int); int main() { exit(0); return 0; }"), 0);
    EXPECT_NE(g_output.find("Some error in running the program: -1\n"), std::string::npos);
    g_output.clear();
    EXPECT_EQ(Run("int main() { return *(int*)0; }"), 0);
    EXPECT_NE(g_output.find("Some error in running the program: -1\n"), std::string::npos);
}

TEST_F(InitScript, AScriptBeyondTheLimitIsRefusedNotCut) {
    // A valid main followed by more than the limit of comment: running its beginning would succeed.
    std::string text = "int main() { return 0; }\n/*";
    // These are 4194304 blanks, exactly the limit; the 30 characters around them take the file
    // over it.
    text.append(4u << 20, ' ');
    text += "*/\n";
    CInitScriptRunner runner(Script(text).c_str());
    // The size is known once the runner is built, before Run. Run then only reports the refusal,
    // so this test needs no script host.
    EXPECT_TRUE(runner.IsTooLarge());
    EXPECT_TRUE(runner.GetText().empty());
    EXPECT_EQ(runner.Run(&t), 0);
    EXPECT_NE(g_output.find("is larger than 4194304 bytes: not run\n"), std::string::npos) << g_output;
    EXPECT_EQ(g_output.find("Running the initialization Script"), std::string::npos);
}

TEST_F(InitScript, MissingFileIsReportedAtResetTime) {
    // The path is set after SetUp handed over the host record, so it has to be read through the
    // linked records at reset time.
    snprintf(target.initScript, sizeof target.initScript, "%s", (dir / "missing.ini").c_str());
    RunInitScriptOnReset(&t);
    EXPECT_NE(g_output.find("Could not open Init Script: \"" + (dir / "missing.ini").string() + "\"! "), std::string::npos);
    EXPECT_NE(g_output.find("cann't analyze the init script file...\n"), std::string::npos);
    g_output.clear();
    // An empty path means that no script is set, which is no error and prints nothing.
    target.initScript[0] = '\0';
    RunInitScriptOnReset(&t);
    EXPECT_EQ(g_output, "");
}

TEST(IniSections, KeyListsAndTrimming) {
    fs::path file = fs::temp_directory_path() / ("tavrik-inisections-" + std::to_string(getpid()) + ".ini");
    // The line "=x" has no key name and must not show up in the lists.
    std::ofstream(file) << "[S]\na = 1\n=x\nb=2\n[Empty]\n";
    CIni ini(file.c_str());
    char names[64];
    // Each name counts with its end mark, so "a" and "b" make 4; the extra mark that closes the
    // list is not counted.
    EXPECT_EQ(ini.GetKeyList("S", names, sizeof names), 4u);
    EXPECT_STREQ(names, "a");
    EXPECT_STREQ(names + 2, "b");
    EXPECT_EQ(ini.GetKeyList("S", nullptr, 0), 4u);
    EXPECT_EQ(ini.GetKeyList("Empty", names, sizeof names), 0u);
    EXPECT_EQ(ini.GetKeyList(nullptr, names, sizeof names), 0u);
    // The old entry must be gone afterwards: the vector is replaced, not added to.
    std::vector<std::string> keys{"old"};
    ini.GetKeyNames("S", &keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b"}));
    char small[3];
    EXPECT_EQ(ini.GetKeyList("S", small, sizeof small), 3u);  // "a" fits, "b" is cut to nothing
    EXPECT_GT(ini.GetSection("S", nullptr, 0), 0u);

    // Trimming works in place, hence arrays instead of literals, and the result tells whether
    // anything was removed.
    char text[] = "  x\t\n";
    EXPECT_EQ(CIni::TrimBlanks(text), 1);
    EXPECT_STREQ(text, "x");
    char plain[] = "x";
    EXPECT_EQ(CIni::TrimBlanks(plain), 0);
    // Each callback returns the opposite of the expected result, so that result must come from the
    // list being empty or null.
    EXPECT_EQ(CIni::WalkStringList("\0", [](const char*, void*) { return 0; }, nullptr), 1);
    EXPECT_EQ(CIni::WalkStringList(nullptr, [](const char*, void*) { return 1; }, nullptr), 0);
    fs::remove(file);
}

TEST_F(InitScript, OfferedFunctionsInRegistrationOrder) {
    size_t count = 0;
    // The order matters to this test too: Entry is called below as entry 10 and ReadDword as entry
    // 6.
    const SCRIPTFUNCTION* f = ScriptFunctions(&count);
    ASSERT_EQ(count, 11u);
    const char* names[] = {"printf", "WriteByte", "WriteWord", "WriteDword", "ReadByte", "ReadWord",
                           "ReadDword", "WriteReg", "ReadReg", "LoadBinary", "Entry"};
    for (size_t i = 0; i < count; ++i) EXPECT_STREQ(f[i].name, names[i]);

    // Entry on the script target: SP and PC from the table, VTOR written (the flat fake memory
    // holds VTOR's word at its offset only when it is large enough: it is not, so one write fails).
    g_pScriptTarget = &t;
    uint32_t vt[2] = {0x20001000u, 0x20000101u};
    std::memcpy(t.memory.data() + 0x4000, vt, 8);
    // The table holds bare addresses, so the cast must match the function's real signature.
    auto entry = reinterpret_cast<int (*)(unsigned)>(f[10].address);
    EXPECT_EQ(entry(0x4000), 1);
    EXPECT_EQ(t.regs[13], 0x20001000u);
    EXPECT_EQ(t.pc, 0x20000100u);
    auto readDword = reinterpret_cast<unsigned (*)(unsigned)>(f[6].address);
    uint8_t word[4] = {0x11, 0x22, 0x33, 0x44};
    std::memcpy(t.memory.data() + 0x2000, word, 4);
    EXPECT_EQ(readDword(0x2000), 0x44332211u);
    EXPECT_EQ(readDword(0xFFFFFFF0u), 0u);  // a failed read gives 0
    // The functions find their target through this global. Clearing it keeps it from pointing at
    // the fixture's target after the test, and Entry without a target gives 0.
    g_pScriptTarget = nullptr;
    EXPECT_EQ(entry(0x4000), 0);
}
