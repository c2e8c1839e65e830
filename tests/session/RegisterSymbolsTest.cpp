/*
 * Tests two services the driver gives its host: the answer to whether the current function
 * changed, and register names offered as symbols. For the first, ChangeManager stands in for the
 * debug information and logs each question. For the second, SymbolHost plays the host's symbol
 * table: AddRegisterSymbols fetches that table and keeps a pointer to it, and
 * RemoveRegisterSymbols later works through the kept pointer. Much of the symbol testing is about
 * dropping that pointer in time. The edition selects which symbol tests are built.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SessionTestHost.h"
#include "dbginfo/CDbgInfoManager.h"
#include "session/DriverEntries.h"
#include "session/RegisterSymbols.h"
#include "session/RegisterWindow.h"

namespace {

// A manager that only answers whether the function changed.
class ChangeManager : public CDbgInfoManager {
public:
    // Returned as it is by IsFunctionChanged; the tests use 5 to show that the driver turns a
    // nonzero answer into 1.
    int answer = 0;
    // One entry per question, so its size tells whether the driver asked the manager or answered
    // from its own flag.
    std::vector<uint32_t> asked;

    void LoadFile(const char*) override {}
    void AttachFile(uint32_t) override {}
    int IsLoaded() override { return 1; }
    uint32_t GetNearestLine(uint32_t) override { return 0; }
    uint32_t GetLine(uint32_t) override { return 0; }
    const char* GetSourceFile(uint32_t) override { return nullptr; }
    void PublishLines() override {}
    uint32_t GetLineRange(uint32_t) override { return 0; }
    void BuildCallStack(CDbgTarget*, uint32_t, uint32_t) override {}
    void SelectFrame(CDbgTarget*, uint32_t) override {}
    uint32_t GetFrameCount() override { return 0; }
    RETURNADDRESS GetReturnAddress() override { return {0, 0}; }
    uint32_t GetSymbolAddress(const char*) override { return 0xFFFFFFFFu; }
    int GetSymbolName(uint32_t, char*, uint32_t) override { return 0; }
#if TAVRIK_EDITION == 2
    VYXIVARITEM* GetVariable(CDbgTarget*, const char*, uint32_t) override { return nullptr; }
    int FormatValue(CDbgTarget*, VYXIVARITEM*, uint32_t) override { return 0; }
    void* GetLocals(CDbgTarget*, uint32_t) override { return nullptr; }
    int SetValue(CDbgTarget*, const char*, void*) override { return 0; }
    void FreeItem(VYXIVARITEM*) override {}
    // The comma expression logs the argument first and then yields answer. The other edition
    // passes no argument and logs 0 instead.
    int IsFunctionChanged(uint32_t argument) override { return asked.push_back(argument), answer; }
#else
    DWVARITEM* GetVariable(CDbgTarget*, const char*) override { return nullptr; }
    int FormatValue(CDbgTarget*, DWVARITEM*, uint32_t) override { return 0; }
    void* GetLocals(CDbgTarget*) override { return nullptr; }
    void SetValue(CDbgTarget*, const char*, DWVARLOCATION*) override {}
    int IsFunctionChanged() override { return asked.push_back(0), answer; }
#endif
};

// Returns a reference to the driver's live flag, so assigning through it changes what
// DrvIsFunctionChanged sees. The flag sits in a different structure in each edition.
uint32_t& ChangedFlag() {
#if TAVRIK_EDITION == 2
    return RegisterSymbolAccess()->changed;
#else
    return RegisterWindowDescriptor()->functionChanged;
#endif
}

using FunctionChanged = SessionTest;

TEST_F(FunctionChanged, FlagAnswersFirstThenTheManager) {
    ChangeManager manager;
    // A set flag works once: the first call answers 1, clears it and does not ask the manager. The
    // next call finds 0 and asks.
    ChangedFlag() = 1;  // as the driver starts, and as the host sets it again
    g_pDbgInfo = &manager;
    manager.answer = 0;
    EXPECT_EQ(DrvIsFunctionChanged(7), 1);
    EXPECT_TRUE(manager.asked.empty());
    EXPECT_EQ(ChangedFlag(), 0u);
    EXPECT_EQ(DrvIsFunctionChanged(7), 0);
    manager.answer = 5;
    EXPECT_EQ(DrvIsFunctionChanged(8), 1);
    ASSERT_EQ(manager.asked.size(), 2u);
    if constexpr (kEdition == 2) {
        EXPECT_EQ(manager.asked[1], 8u);
    }
    // With the flag set again the manager is not asked, although it would also say yes, so the log
    // stays at two entries.
    ChangedFlag() = 1;
    EXPECT_EQ(DrvIsFunctionChanged(9), 1);
    EXPECT_EQ(manager.asked.size(), 2u);

    // The manager is a local object, so the global pointer must let go of it before the test
    // returns. With no manager and a cleared flag the answer is 0.
    g_pDbgInfo = nullptr;
    EXPECT_EQ(DrvIsFunctionChanged(0), 0);
}

#if TAVRIK_EDITION == 2

// The host's symbol table, scripted: records adds and removes.
struct SymbolHost {
    // Add and Remove are called through plain function pointers that carry no object, so they find
    // the running test's instance here. It must be set before the driver calls either of them.
    static SymbolHost*& Current() {
        static SymbolHost* current = nullptr;
        return current;
    }
    // Kept in call order, since the tests compare it with kNames index by index.
    std::vector<std::pair<std::string, REGSYMBOLACCESS*>> added;
    std::vector<std::string> removed;
    REGSYMBOLFUNCS table{};

    static int Add(const char* name, REGSYMBOLACCESS* access) {
        Current()->added.emplace_back(name, access);
        return 1;
    }
    static int Remove(const char* name) {
        Current()->removed.emplace_back(name);
        return 1;
    }
};

struct RegisterSymbols : SessionTest {
    SymbolHost symbols;
    void SetUp() override {
        SessionTest::SetUp();
        SymbolHost::Current() = &symbols;
        // The table holds untyped words, so the functions are stored by cast and must keep the
        // signatures the driver calls them with.
        symbols.table.word[RegSymbolFuncs::Add] = reinterpret_cast<DRVWORD>(&SymbolHost::Add);
        symbols.table.word[RegSymbolFuncs::Remove] = reinterpret_cast<DRVWORD>(&SymbolHost::Remove);
        host.symbolTable = &symbols.table;
    }
    void TearDown() override {
        // Forget the table before it goes away.
        host.symbolTable = nullptr;
        // With no table on offer, this call makes the driver replace its kept pointer by null. It
        // runs before Current is cleared and the base fixture is torn down, because symbols dies
        // with this fixture and the driver would keep a dangling pointer.
        AddRegisterSymbols();
        SymbolHost::Current() = nullptr;
        SessionTest::TearDown();
    }
};

const char* const kNames[] = {"R0",  "R1",  "R2",  "R3",  "R4",  "R5",   "R6", "R7",
                              "R8",  "R9",  "R10", "R11", "R12", "R13",  "R14", "R15",
                              "PC",  "xPSR", "FP", "IP",  "SP",  "LR"};
// Runs parallel to kNames, so a new name needs its number at the same index. Several names share a
// register: PC and R15 are both 15, FP and R11 both 11.
const uint32_t kNumbers[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15, 256, 11, 12, 13, 14};

TEST_F(RegisterSymbols, TableNamesAndNumbers) {
    const REGSYMBOL* t = RegisterSymbolTable();
    // Both arrays above need at least kRegisterSymbols entries for this loop.
    for (uint32_t i = 0; i < kRegisterSymbols; ++i) {
        EXPECT_STREQ(t[i].name, kNames[i]);
        EXPECT_EQ(t[i].number, kNumbers[i]) << kNames[i];
        EXPECT_EQ(t[i].one, 1u);
        for (uint32_t z : t[i].zero) EXPECT_EQ(z, 0u);
    }
    const REGSYMBOLACCESS* a = RegisterSymbolAccess();
    EXPECT_EQ(a->read, &ReadRegisterSymbol);
    EXPECT_EQ(a->write, &WriteRegisterSymbol);
}

TEST_F(RegisterSymbols, AddedAndRemovedThroughTheHostTable) {
    AddRegisterSymbols();
    // One request to the host fetches the table for all 22 names; it is not repeated for each
    // name.
    ASSERT_EQ(host.services.size(), 1u);
    EXPECT_EQ(host.services[0].code, 10u);
    EXPECT_EQ(HostRegisterSymbolFuncs(), &symbols.table);
    ASSERT_EQ(symbols.added.size(), 22u);
    for (size_t i = 0; i < 22; ++i) {
        EXPECT_EQ(symbols.added[i].first, kNames[i]);
        // All names share a single access record, so its read and write functions must find the
        // register from the name they are given.
        EXPECT_EQ(symbols.added[i].second, RegisterSymbolAccess());
    }
    EXPECT_TRUE(symbols.removed.empty());
    RemoveRegisterSymbols();
    ASSERT_EQ(symbols.removed.size(), 22u);
    for (size_t i = 0; i < 22; ++i) EXPECT_EQ(symbols.removed[i], kNames[i]);
}

TEST_F(RegisterSymbols, TablesWithoutFunctionsAreLeftAlone) {
    symbols.table.word[RegSymbolFuncs::Add] = nullptr;
    AddRegisterSymbols();
    EXPECT_TRUE(symbols.added.empty());
    // Emptied after the driver was given the table, so the slot has to be checked when removing,
    // not just when adding.
    symbols.table.word[RegSymbolFuncs::Remove] = nullptr;
    RemoveRegisterSymbols();
    EXPECT_TRUE(symbols.removed.empty());

    host.symbolTable = nullptr;  // the host gives no table
    AddRegisterSymbols();
    EXPECT_EQ(HostRegisterSymbolFuncs(), nullptr);
    RemoveRegisterSymbols();
}

// A failed request must clear the pointer from an earlier success, or removal would call into a
// table the host may have dropped.
TEST_F(RegisterSymbols, HostThatDoesNotAnswerLeavesNoOldTable) {
    AddRegisterSymbols();
    ASSERT_EQ(HostRegisterSymbolFuncs(), &symbols.table);
    host.answersSymbols = false;
    AddRegisterSymbols();
    EXPECT_EQ(HostRegisterSymbolFuncs(), nullptr);
    symbols.removed.clear();
    RemoveRegisterSymbols();
    EXPECT_TRUE(symbols.removed.empty());

    // A record sent again without a service function: leaving debug calls no old table either.
    host.answersSymbols = true;
    AddRegisterSymbols();
    ASSERT_EQ(HostRegisterSymbolFuncs(), &symbols.table);
    auto service = g_HostInfo.service;
    g_HostInfo.service = nullptr;
    AddRegisterSymbols();
    // Restored before the removal, so what keeps RemoveRegisterSymbols quiet is the cleared
    // pointer and not the absent service function.
    g_HostInfo.service = service;
    EXPECT_EQ(HostRegisterSymbolFuncs(), nullptr);
    symbols.removed.clear();
    RemoveRegisterSymbols();
    EXPECT_TRUE(symbols.removed.empty());
}

TEST_F(RegisterSymbols, ReadAndWriteByNameWithoutRegardToCase) {
    UseTarget();
    target.registers[15] = 0x00000100u;
    target.registers[11] = 0x2000FFF0u;
    target.registers[256] = 0x61000000u;
    const struct {
        const char* name;
        uint32_t value;
    } reads[] = {{"pc", 0x100}, {"PC", 0x100}, {"r15", 0x100}, {"FP", 0x2000FFF0u}, {"fp", 0x2000FFF0u},
                 {"R11", 0x2000FFF0u}, {"XPSR", 0x61000000u}, {"xpsr", 0x61000000u}};
    for (const auto& r : reads) {
        // The value belongs in the second word. The marker in the first shows that the read leaves
        // that word alone.
        uint32_t record[2] = {0xAAAA, 0};
        EXPECT_EQ(ReadRegisterSymbol(r.name, record), 1) << r.name;
        EXPECT_EQ(record[0], 0xAAAAu) << r.name;
        EXPECT_EQ(record[1], r.value) << r.name;
    }
    const uint32_t write[2] = {0, 0x20001000u};
    EXPECT_EQ(WriteRegisterSymbol("sp", write), 1);
    EXPECT_EQ(target.registers[13], 0x20001000u);
    EXPECT_EQ(WriteRegisterSymbol("Ip", write), 1);
    EXPECT_EQ(target.registers[12], 0x20001000u);
}

TEST_F(RegisterSymbols, UnknownNamesAndMissingTargetAnswerZero) {
    uint32_t record[2] = {0, 0x1234};
    const uint32_t write[2] = {0, 5};
    // The whole name must match: PCX begins with a known name and the one with a leading blank
    // ends with one, yet both are refused.
    for (const char* name : {"R16", "PCX", "", " PC", "MSP"}) {
        EXPECT_EQ(ReadRegisterSymbol(name, record), 0) << name;
        EXPECT_EQ(WriteRegisterSymbol(name, write), 0) << name;
    }
    EXPECT_EQ(record[1], 0x1234u);  // an unknown name leaves the record alone
    EXPECT_EQ(ReadRegisterSymbol(nullptr, record), 0);
    EXPECT_EQ(ReadRegisterSymbol("PC", nullptr), 0);

    EXPECT_EQ(ReadRegisterSymbol("PC", record), 0);  // no target
    // A known name that cannot be read stores 0, whereas an unknown name left 0x1234 in place just
    // above.
    EXPECT_EQ(record[1], 0u);
    EXPECT_EQ(WriteRegisterSymbol("PC", write), 0);

    UseTarget();
    target.failRegisterReads = true;
    record[1] = 0x1234;
    EXPECT_EQ(ReadRegisterSymbol("LR", record), 0);
    EXPECT_EQ(record[1], 0u);  // never what the failed read left
}

#else

TEST(RegisterSymbolsE1, AddingAndRemovingAskNothingOfTheHost) {
    std::vector<uint32_t> codes;
    // The service is a plain function pointer, so the lambda may not capture codes; a static
    // pointer can be used without capture.
    static std::vector<uint32_t>* seen;
    seen = &codes;
    g_HostInfo.service = [](uint32_t code, void*) { return seen->push_back(code), 1; };
    AddRegisterSymbols();
    RemoveRegisterSymbols();
    // Detached before codes goes out of scope, as a later call would push into a dead vector.
    g_HostInfo.service = nullptr;
    EXPECT_TRUE(codes.empty());
}

#endif

}  // namespace
