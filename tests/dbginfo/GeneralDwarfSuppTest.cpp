// The manager over a scripted library placed beside the test program.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <functional>

#include "FakeBrevan.h"
#include "ManagerFixture.h"
#include "dbginfo/DbgInfoCallbacks.h"
#include "dbginfo/DriverVarItems.h"
#include "session/DbgInfoFactory.h"
#include "session/DriverEntries.h"

namespace {

// Runs CGeneralDwarfSupp against a scripted library loaded from the test program's own folder,
// checking which calls reach the library and what comes back. A typical test sets answers in
// Fake(), drives the manager and compares Calls() with the expected texts. The library keeps one
// state per process, so the fixture resets it before and after each test, and tests with several
// cases reset it between them. For special function registers the check is often the reverse: an
// empty log shows that the driver handled the request itself.
std::string OwnFolder() {
    char exe[PATH_MAX];
    // readlink adds no terminator, so the string below is built from the returned length; a
    // failure gives -1 and thus an empty path.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string path(exe, n > 0 ? size_t(n) : 0);
    // Keeps the final slash: "/t/bin/tests" becomes "/t/bin/". Without a slash, npos + 1 wraps to
    // 0 and the result is empty.
    return path.substr(0, path.rfind('/') + 1);
}

// The fake library's state, through a reference of our own so that it outlives each manager.
FakeBrevanState& Fake() {
    // Opening a file that is already loaded yields the same module, so this handle and the
    // manager's see one state object. It is opened once and not closed here.
    static void* module = dlopen((OwnFolder() + "Brevan.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
    static FakeBrevanState* state =
        module ? reinterpret_cast<PFN_FAKEBREVANSTATE>(dlsym(module, "FakeBrevanStateOf"))() : nullptr;
    if (!state) {
        ADD_FAILURE() << "fake library missing beside " << OwnFolder();
        static FakeBrevanState none;
        return none;
    }
    return *state;
}

struct Manager : ManagerFixture {
    void SetUp() override {
        ManagerFixture::SetUp();
        // Assigning a fresh state restores the default answers (Init gives 1, Open a non-zero
        // handle) and empties the log.
        Fake() = FakeBrevanState{};
    }
    void TearDown() override {
        // Also drops pointers to locals of the finished test, such as a scripted list or path
        // text.
        Fake() = FakeBrevanState{};
        ManagerFixture::TearDown();
    }
    // A manager that has loaded a file.
    std::unique_ptr<CGeneralDwarfSupp> Loaded() {
        // Answers scripted beforehand stay in force, so Init and Open must be left succeeding.
        // Clearing the log removes the loading calls, and later comparisons then start from an
        // empty list.
        auto m = std::make_unique<CGeneralDwarfSupp>();
        m->LoadFile("C:\\proj\\app.elf");
        EXPECT_TRUE(m->IsLoaded());
        Fake().calls.clear();
        return m;
    }
    std::vector<std::string>& Calls() { return Fake().calls; }
};

}  // namespace

TEST_F(Manager, InterfaceGetsTheHostWordsFirstAndKeepsThem) {
    CGeneralDwarfSupp m;
    ASSERT_TRUE(m.HasLibrary());
    // The count was reset in SetUp, so the constructor alone asked for the interface, exactly once
    // and before any file was loaded.
    EXPECT_EQ(Fake().interfaceCalls, 1);
    // These four words are supplied by the host; the library calls back through them.
    const std::pair<uint32_t, DRVWORD> expected[] = {
        {DbgInfo::HostAddCallStackLine, reinterpret_cast<DRVWORD>(host::AddLine)},
        {DbgInfo::HostClearCallStack, reinterpret_cast<DRVWORD>(host::Clear)},
        {DbgInfo::HostShowPosition, reinterpret_cast<DRVWORD>(host::Show)},
        {DbgInfo::HostSourceLines, reinterpret_cast<DRVWORD>(host::Lines)},
    };
    for (auto [word, fn] : expected) {
        // The library copied the table before filling it, so this proves the host's words were in
        // place when it was asked.
        EXPECT_EQ(Fake().seen.word[word], fn) << word;       // before the call
        EXPECT_EQ(m.Functions().word[word], fn) << word;     // and after it
    }
    // The library's other words were empty when it was asked.
    for (uint32_t w = 0; w < kDbgInfoFuncsWords; ++w) {
        // Relies on the host's words forming one unbroken range from HostAddCallStackLine to
        // HostSourceLines.
        if (w < DbgInfo::HostAddCallStackLine || w > DbgInfo::HostSourceLines) {
            EXPECT_EQ(Fake().seen.word[w], nullptr) << w;
        }
    }
    EXPECT_EQ(g_DbgInfoCallbacks.readMemory, &ReadTargetMemory);
    EXPECT_EQ(g_DbgInfoCallbacks.writeMemory, &WriteTargetMemory);
    EXPECT_EQ(g_DbgInfoCallbacks.setRegister, &SetTargetRegister);
    EXPECT_EQ(g_DbgInfoCallbacks.getRegister, &GetTargetRegister);
    EXPECT_FALSE(m.IsLoaded());
}

TEST_F(Manager, LoadFileInitialisesAndOpensWithSlashes) {
    CGeneralDwarfSupp m;
    // Changed after construction, so the zero seen by Init below shows that byte order is taken
    // from the target during LoadFile.
    target.littleEndian = false;
    m.LoadFile("C:\\proj\\out\\app.elf");
    // A null second argument to Open is part of the expected call. The comparison covers the whole
    // log, so an extra call or a swapped order fails as well.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Init", "Open(\"C:/proj/out/app.elf\", null)"}));
    EXPECT_EQ(Fake().callbacks, &g_DbgInfoCallbacks);
    // Read from the copy taken inside Init, which proves the fields were filled in before the call
    // and not after it.
    EXPECT_EQ(Fake().callbacksAtInit.version, 1u);
    EXPECT_EQ(Fake().callbacksAtInit.littleEndian, 0u);
    ASSERT_NE(Fake().outArea, nullptr);
    EXPECT_TRUE(m.IsLoaded());
    EXPECT_TRUE(host::g_output.empty());
}

TEST_F(Manager, LoadFileFailures) {
    {   // No target: nothing is asked.
        g_pDbgTarget = nullptr;
        CGeneralDwarfSupp m;
        m.LoadFile("app.elf");
        // Asking for the interface is counted but not logged, so the log stays empty although the
        // constructor has run.
        EXPECT_TRUE(Calls().empty());
        EXPECT_FALSE(m.IsLoaded());
        // Put back before the next block, which needs a target for LoadFile to get as far as Init.
        g_pDbgTarget = &target;
    }
    {   // Init fails: no Open.
        Fake().initResult = 0;
        CGeneralDwarfSupp m;
        m.LoadFile("app.elf");
        EXPECT_EQ(Calls(), std::vector<std::string>{"Init"});
        EXPECT_FALSE(m.IsLoaded());
    }
    {   // Open fails: the reason the library gave reaches the output window.
        // Restores a succeeding Init and clears the log left by the previous block.
        Fake() = FakeBrevanState{};
        Fake().openResult = 0;
        // Travels through the out-area: the library writes it when Open returns 0, and the manager
        // turns it into the text checked below.
        Fake().openFailure = kOpenMalformed;
        CGeneralDwarfSupp m;
        m.LoadFile("bad.elf");
        EXPECT_FALSE(m.IsLoaded());
        ASSERT_EQ(host::g_output.size(), 1u);
        EXPECT_EQ(host::g_output[0], "Cannot load debug information from \"bad.elf\": malformed debug information\n");
    }
}

// Every forwarding operation: the word it calls with its arguments, the answer passed back, and
// the answer without a loaded file (then nothing is called).
TEST_F(Manager, ForwardingOperations) {
    // Each row runs twice on fresh states, once with a loaded file and once without, so both
    // answers sit side by side.
    struct Case {
        const char* name;
        // Results are widened to one number type. Operations without a result use the comma
        // operator to yield 0, and pointer results are reduced to null or not null.
        std::function<uint64_t(CGeneralDwarfSupp&)> call;
        std::vector<std::string> loadedCalls;
        // GetReturnAddress packs its pair as first << 32 | second, so 7 in both halves reads
        // 0x700000007.
        uint64_t loadedAnswer;   // with the library answering 7
        // Not uniformly 0: GetSymbolAddress answers 0xFFFFFFFF and GetFrameCount answers 1.
        uint64_t unloadedAnswer;
        // Setting the source path belongs to this group too.
        bool callsWhenUnloaded;  // lines are asked whenever the library is there
    };
    char buffer[32] = {};
    const Case cases[] = {
        {"GetNearestLine", [](auto& m) { return m.GetNearestLine(0x100); }, {"GetNearestLine(0x100)"}, 7, 0, false},
        {"GetLine", [](auto& m) { return m.GetLine(0x102); }, {"GetLine(0x102)"}, 7, 7, true},
        {"GetLineRange", [](auto& m) { return m.GetLineRange(0x104); }, {"GetLine(0x104)"}, 7, 7, true},
        {"GetLocals", [](auto& m) { return uint64_t(m.GetLocals(g_pDbgTarget, 3) != nullptr); }, {"GetLocals(0x3)"}, 1, 0, false},
        {"IsFunctionChanged", [](auto& m) { return m.IsFunctionChanged(9); }, {"IsFunctionChanged(0x9)"}, 7, 0, false},
        {"GetSymbolName", [&](auto& m) { return m.GetSymbolName(0x200, buffer, sizeof buffer); }, {"GetSymbolName(0x200, 32)"}, 7, 0, false},
        {"GetSymbolAddress", [](auto& m) { return m.GetSymbolAddress("main"); }, {"GetSymbolAddress(\"main\")"}, 7, 0xFFFFFFFF, false},
        {"PublishLines", [](auto& m) { return m.PublishLines(), 0; }, {"PublishLines"}, 0, 0, false},
        {"Notify", [](auto& m) { return m.Notify(5), 0; }, {"Notify(0x5)"}, 0, 0, false},
        {"SelectFrame", [](auto& m) { return m.SelectFrame(g_pDbgTarget, 2), 0; }, {"SelectFrame(0x2)"}, 0, 0, false},
        {"BuildCallStack", [](auto& m) { return m.BuildCallStack(g_pDbgTarget, 63, 20), 0; }, {"BuildCallStack(0x3F, 0x14)"}, 0, 0, false},
        {"GetFrameCount", [](auto& m) { return m.GetFrameCount(); }, {"GetFrameCount"}, 7, 1, false},
        {"GetReturnAddress", [](auto& m) { auto r = m.GetReturnAddress(); return uint64_t(r.first) << 32 | r.second; },
         {"GetReturnAddress"}, 0x700000007ull, 0, false},
        {"GetVariable", [](auto& m) { return uint64_t(m.GetVariable(g_pDbgTarget, "x", 4) != nullptr); }, {"GetVariable(\"x\", 0x4)"}, 0, 0, false},
        {"FormatValue", [](auto& m) {
             // Created and released by the helpers directly, so no FreeItem entry gets into the
             // log being compared.
             VYXIVARITEM* item = MakeFakeBrevanItem("x", "int");
             uint64_t r = m.FormatValue(g_pDbgTarget, item, 1);
             FreeFakeBrevanItem(item);
             return r; }, {"FormatValue(item, 0x1)"}, 7, 0, false},
        {"SourcePath", [](auto& m) { return m.SetSourcePath("D:\\src\\a"), 0; }, {"SetSourcePath(\"D:/src/a\")"}, 0, 0, true},
    };
    // An empty list is enough, since the case checks just that the pointer comes back non-null.
    VYXIVARLIST locals;
    VarListInit(&locals);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Scripted before Loaded(), which clears the log but leaves the answers alone.
            Fake() = FakeBrevanState{};
            Fake().result = 7;
            Fake().locals = &locals;
            auto m = Loaded();
            EXPECT_EQ(c.call(*m), c.loadedAnswer);
            EXPECT_EQ(Calls(), c.loadedCalls);
        }
        {
            Fake() = FakeBrevanState{};
            Fake().result = 7;
            Fake().locals = &locals;
            // The library is present but LoadFile is not called; this is the unloaded state the
            // second set of answers describes.
            CGeneralDwarfSupp m;
            EXPECT_EQ(c.call(m), c.unloadedAnswer);
            EXPECT_EQ(Calls(), c.callsWhenUnloaded ? c.loadedCalls : std::vector<std::string>{});
        }
    }
}

TEST_F(Manager, SourceFileIsAFullPathOrNull) {
    auto m = Loaded();
    Fake().sourceFile = "/src/./lib/../main.c";
    // The "." drops out and "lib/.." cancels itself, leaving /src/main.c.
    EXPECT_STREQ(m->GetSourceFile(0x100), "/src/main.c");
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    Fake().sourceFile = "rel\\main.c";
    // A relative path is completed with the working directory, after its backslash has become a
    // slash.
    EXPECT_EQ(std::string(m->GetSourceFile(0x100)), std::string(cwd) + "/rel/main.c");
    // Unknown address: null, not the previous answer.
    Fake().sourceFile = nullptr;
    EXPECT_EQ(m->GetSourceFile(0x104), nullptr);
    // A path that does not fit the 260-byte answer: null, and no stale text either.
    Fake().sourceFile = "/short.c";
    // Kept on purpose: the answer lives in storage that later calls reuse, and the last check
    // looks at it again through this old pointer.
    const char* shortPath = m->GetSourceFile(0x100);
    ASSERT_NE(shortPath, nullptr);
    // 1 + 300 + 2 = 303 characters, well over the limit. The string is a named local because the
    // library state holds just its pointer.
    std::string longPath = "/" + std::string(300, 'a') + ".c";
    Fake().sourceFile = longPath.c_str();
    EXPECT_EQ(m->GetSourceFile(0x100), nullptr);
    // The refused path also emptied the earlier answer, so a caller must copy the text if it is
    // needed beyond the next call.
    EXPECT_STREQ(shortPath, "");
}

TEST_F(Manager, SfrItemsWithoutDebugInformation) {
    AddSfr("PortA_Data", 0x1000);
    // This value is -2 as a signed number, so signed and hexadecimal output are easy to tell
    // apart.
    PutWord(0x1000, 0xFFFFFFFE);
    CGeneralDwarfSupp m;   // library there, nothing loaded
    // Leading blanks and letter case are ignored in the lookup, yet the item keeps the name
    // exactly as it was asked for.
    VYXIVARITEM* item = m.GetVariable(g_pDbgTarget, "  PORTA_DATA", 0);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(Calls().empty());
    EXPECT_STREQ(item->name, "  PORTA_DATA");
    EXPECT_STREQ(item->type, "SFR");
    EXPECT_STREQ(item->value, "0xfffffffe");
    EXPECT_STREQ(item->address, "0x00001000");
    EXPECT_EQ(item->size, 4u);
    EXPECT_EQ(item->valueValid, 1u);
    EXPECT_EQ(item->isLocal, 0u);
    EXPECT_EQ(item->children.count, 0u);
    ASSERT_NE(item->location, nullptr);
    EXPECT_EQ(item->location->address, 0x1000u);
    // A zero mark sends later formatting, writing and freeing of this item to the driver instead
    // of the library.
    EXPECT_EQ(item->location->libraryMade, 0u);

    // The value is read live.
    PutWord(0x1000, 0xFFFFFFF0);
    // Cleared by hand so that the check after FormatValue proves the flag is set again.
    item->valueValid = 0;
    EXPECT_EQ(m.FormatValue(g_pDbgTarget, item, 0), 1);
    // With the hex word 0 the value is shown as signed decimal: 0xFFFFFFF0 is -16.
    EXPECT_STREQ(item->value, "-16");
    EXPECT_EQ(item->valueValid, 1u);
    EXPECT_EQ(m.FormatValue(g_pDbgTarget, item, 1), 1);
    EXPECT_STREQ(item->value, "0xfffffff0");

    // Writes go to the SFR's address: hexadecimal after "0x" (other characters skipped), else decimal.
    EXPECT_EQ(m.SetValue(g_pDbgTarget, "0x1F", item->location), 1);
    EXPECT_EQ(Word(0x1000), 31u);
    // An upper-case prefix works too. Dropping "_", "-" and "g" leaves the digits 1, f and 0,
    // hence 0x1F0.
    EXPECT_EQ(m.SetValue(g_pDbgTarget, "0X1_f-g0", item->location), 1);
    EXPECT_EQ(Word(0x1000), 0x1F0u);
    EXPECT_EQ(m.SetValue(g_pDbgTarget, "-2", item->location), 1);
    // The decimal branch accepts a sign, and -2 is stored as its 32-bit two's complement.
    EXPECT_EQ(Word(0x1000), 0xFFFFFFFEu);
    EXPECT_TRUE(Calls().empty());
    m.FreeItem(item);   // freed by the driver (ASan watches)
    EXPECT_TRUE(Calls().empty());
}

TEST_F(Manager, SfrItemsWhileLoadedAndProgramVariablesNamedLikeAnSfr) {
    AddSfr("status", 0x1000);
    PutWord(0x1000, 5);
    auto m = Loaded();
    VYXIVARITEM* sfr = m->GetVariable(g_pDbgTarget, "STATUS", 0);
    // The lookup ignores case here as well: "STATUS" finds the register added as "status".
    ASSERT_NE(sfr, nullptr);
    EXPECT_TRUE(Calls().empty());  // the SFR is asked before the library
    m->FreeItem(sfr);
    EXPECT_TRUE(Calls().empty());  // a driver-made item never goes to the library

    // A library item whose name is an SFR's is formatted by the library.
    Fake().result = 1;
    // The helper marks the location as library-made. That mark, not the name or the type text,
    // decides who handles the item.
    VYXIVARITEM* variable = MakeFakeBrevanItem("status", "int");
    EXPECT_EQ(m->FormatValue(g_pDbgTarget, variable, 0), 1);
    EXPECT_EQ(Calls(), std::vector<std::string>{"FormatValue(item, 0x0)"});
    // Even one that calls its type "SFR".
    std::free(variable->type);
    // Must be heap memory from strdup, because the library later releases the text with free.
    variable->type = strdup("SFR");
    Calls().clear();
    m->FormatValue(g_pDbgTarget, variable, 1);
    EXPECT_EQ(Calls(), std::vector<std::string>{"FormatValue(item, 0x1)"});
    Calls().clear();
    m->FreeItem(variable);
    // The library has released the item by now; just the log may be inspected.
    EXPECT_EQ(Calls(), std::vector<std::string>{"FreeItem(item)"});
}

TEST_F(Manager, SetValueOnLibraryLocations) {
    auto m = Loaded();
    // An answer of 3 differs from the 1 a driver write returns, so it shows that the library's own
    // result is passed through.
    Fake().result = 3;
    // Value-initialised, so each mark starts at zero and the steps below turn on one at a time.
    VYXIVARLOCATION location{};
    location.address = 0x2000;
    location.libraryMade = 1;
    EXPECT_EQ(m->SetValue(g_pDbgTarget, "12", &location), 3);
    location.libraryMade = 0;
    // This mark alone is enough to send the write to the library, even for a location it did not
    // make.
    location.libraryWrites = 1;
    EXPECT_EQ(m->SetValue(g_pDbgTarget, "13", &location), 3);
    // Without a location there is no address for the driver to write, and the request goes to the
    // library as well.
    EXPECT_EQ(m->SetValue(g_pDbgTarget, "14", nullptr), 3);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetValue(\"12\", 0x2000, 0x0, 0x0)",
                                                 "SetValue(\"13\", 0x2000, 0x0, 0x0)",
                                                 "SetValue(\"14\", null, 0x0, 0x0)"}));
    // The scripted library writes nothing, so a zero here proves the manager did not also write to
    // the target itself.
    EXPECT_EQ(Word(0x2000), 0u);
}

TEST_F(Manager, FreeItemGoesToTheLibraryForItsItems) {
    auto m = Loaded();
    VYXIVARITEM* item = MakeFakeBrevanItem("x", "int");
    m->FreeItem(item);
    // An item without a location record is the library's too.
    VYXIVARITEM* bare = MakeFakeBrevanItem("y", "int");
    std::free(bare->location);
    // The library's release function frees this pointer too; left set, it would be freed twice.
    bare->location = nullptr;
    m->FreeItem(bare);
    m->FreeItem(nullptr);
    // Two entries for three calls: the null item is dropped by the manager and not passed on.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"FreeItem(item)", "FreeItem(item)"}));
}

TEST_F(Manager, DriverMadeTreesAreFreedWhole) {
    VYXIVARITEM* root = MakeSfrItem("root", 0x10, 1);
    ASSERT_NE(root, nullptr);
    // Builds 1 root, 25 children and 25 grandchildren, 51 items on three levels, so the release
    // has to go down through the nested lists.
    for (int i = 0; i < 25; ++i) {
        VYXIVARITEM* child = MakeSfrItem("child", 0x20 + i, 2);
        // Adding hands the child over to the list; from here on it is released through the root.
        ASSERT_TRUE(VarListAddTail(&root->children, child));
        ASSERT_TRUE(VarListAddTail(&child->children, MakeSfrItem("grandchild", 0x40, 3)));
    }
    // An extra allocation hanging on the location record, which has to be released together with
    // its item.
    root->location->block = std::malloc(16);
    // No file is loaded, so releasing driver-made items must work without one.
    CGeneralDwarfSupp m;
    m.FreeItem(root);  // ASan reports a leak or a double free
}

TEST_F(Manager, CreateDbgInfoManager) {
    // Without a path no manager is made, and the library gets no logged call.
    EXPECT_EQ(CreateDbgInfoManager(nullptr, 0, g_pDbgTarget), nullptr);
    EXPECT_TRUE(Calls().empty());
    // The compiler number decides whether a source folder is passed on: 0 adds a SetSourcePath
    // call after Open, 1 does not.
    struct Case {
        uint32_t compiler;
        std::vector<std::string> calls;
    } cases[] = {
        {0, {"Init", "Open(\"D:/a/app.elf\", null)", "SetSourcePath(\"C:/work/proj\")"}},
        {1, {"Init", "Open(\"D:/a/app.elf\", null)"}},
    };
    for (const Case& c : cases) {
        // The whole log is compared, so entries from the previous case have to go first.
        Fake() = FakeBrevanState{};
        // The null target argument does not prevent loading. The caller owns the returned manager,
        // which is why it goes straight into a unique_ptr.
        std::unique_ptr<CDbgInfoManager> m(CreateDbgInfoManager("D:\\a\\app.elf", c.compiler, nullptr));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(Calls(), c.calls) << c.compiler;
        EXPECT_TRUE(m->IsLoaded());
    }
}

TEST_F(Manager, EntriesForwardToTheManager) {
    auto m = Loaded();
    // The driver entries find the manager through this global, which does not own it; it is
    // cleared at the end, before the manager is destroyed.
    g_pDbgInfo = m.get();
    AddSfr("ctrl", 0x1000);
    PutWord(0x1000, 10);
    DrvFormatValue(nullptr, 0);     // stores the hex word even without an item
    // The entry trims the name before asking, whereas the manager called directly keeps the blanks
    // in the item's name.
    VYXIVARITEM* item = DrvGetVariable("\t ctrl  ", 0);
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->name, "ctrl");  // trimmed on both ends
    EXPECT_STREQ(item->value, "10");   // formatted at once with the stored word
    // Changes the stored format for items fetched from now on, so the variable is fetched anew to
    // see it.
    DrvFormatValue(nullptr, 1);
    DrvFreeItem(item);
    item = DrvGetVariable("ctrl", 0);
    ASSERT_NE(item, nullptr);
    // Ten in hexadecimal, padded to eight lower-case digits.
    EXPECT_STREQ(item->value, "0x0000000a");
    DrvFreeItem(item);

    Fake().result = 0x1234;
    uint32_t out = 0;
    EXPECT_EQ(DrvGetSymbolAddress("main", &out), 1);
    EXPECT_EQ(out, 0x1234u);
    Fake().result = 0xFFFFFFFF;
    // 0xFFFFFFFF is the mark for an unknown symbol: the entry reports 0 but still stores the mark
    // in the output.
    EXPECT_EQ(DrvGetSymbolAddress("none", &out), 0);
    EXPECT_EQ(out, 0xFFFFFFFFu);
    Fake().result = 2;
    char name[16] = {};
    // The library's number comes back unchanged. The 16-byte buffer is large enough for the
    // scripted library to write its text.
    EXPECT_EQ(DrvGetSymbolName(0x100, name, sizeof name), 2);
    EXPECT_STREQ(name, "sym");
    g_pDbgInfo = nullptr;
}

// No manager is created here: the callbacks are plain functions that work on whatever g_pDbgTarget
// points to at the time of the call.
TEST_F(Manager, CallbacksReachTheSessionTarget) {
    PutWord(0x40, 0xA1B2C3D4);
    target.registers[13] = 0x20001000;
    uint32_t v = 0;
    EXPECT_EQ(ReadTargetMemory(&v, 0x40, 4), 1);
    EXPECT_EQ(v, 0xA1B2C3D4u);
    // A read the target refuses comes back as 0, which the library has to check before using the
    // value.
    EXPECT_EQ(ReadTargetMemory(&v, 0xFFFFFFF0, 4), 0);
    v = 0x55;
    EXPECT_EQ(WriteTargetMemory(&v, 0x44, 4), 1);
    EXPECT_EQ(Word(0x44), 0x55u);
    EXPECT_EQ(GetTargetRegister(13, &v), 1);
    EXPECT_EQ(v, 0x20001000u);
    // A missing output pointer and an unknown register number are both reported as 0.
    EXPECT_EQ(GetTargetRegister(13, nullptr), 0);
    EXPECT_EQ(GetTargetRegister(99, &v), 0);
    EXPECT_EQ(SetTargetRegister(2, 0x77), 1);
    EXPECT_EQ(target.registers[2], 0x77u);
    // With the target gone, all four callbacks answer 0 rather than reaching through the null
    // pointer.
    g_pDbgTarget = nullptr;
    EXPECT_EQ(ReadTargetMemory(&v, 0x40, 4), 0);
    EXPECT_EQ(WriteTargetMemory(&v, 0x40, 4), 0);
    EXPECT_EQ(GetTargetRegister(13, &v), 0);
    EXPECT_EQ(SetTargetRegister(2, 1), 0);
}
