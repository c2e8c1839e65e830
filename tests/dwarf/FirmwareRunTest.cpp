// The call stack of programs run in Unicorn up to a breakpoint: the frames and return addresses
// the reader finds against the ones the run took (clang's call-frame information, kind 1).
#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "DwarfTestSupport.h"

using namespace dwarftest;

namespace {

// An edition-1 debug target over Unicorn: the program's loadable segments at their load
// addresses, registers and memory as the session's target answers them.
class UnicornTarget : public RegisterTarget {
public:
    // A Cortex-M engine that runs Thumb code. If it can't be opened, m_uc stays null and nothing
    // is mapped; Load then returns false, so a test that asserts Load stops before it touches a
    // register.
    UnicornTarget() {
        if (uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_THUMB | UC_MODE_MCLASS), &m_uc) != UC_ERR_OK) {
            m_uc = nullptr;
            return;
        }
        // The three regions have to be mapped before Load writes segments into them: 0 to 0x3FFFF,
        // 0x20000000 to 0x2000FFFF and 0xE0000000 to 0xE00FFFFF. Unicorn answers an access outside
        // them with an error, which ends a run and makes ReadMemory return 0.
        uc_mem_map(m_uc, 0x00000000, 0x40000, UC_PROT_ALL);
        uc_mem_map(m_uc, 0x20000000, 0x10000, UC_PROT_ALL);
        uc_mem_map(m_uc, 0xE0000000, 0x100000, UC_PROT_ALL);
    }
    ~UnicornTarget() override {
        if (m_uc) uc_close(m_uc);
    }
    bool Load(const std::string& path) {
        // The callback answers false for a segment that doesn't fit the mapped regions, since
        // uc_mem_write then fails.
        return m_uc && ForEachProgramSegment(g_FileLoader, path.c_str(), [&](uint32_t a, const uint8_t* d, uint32_t n) {
                   return uc_mem_write(m_uc, a, d, n) == UC_ERR_OK;
               });
    }
    // Runs from the reset handler until the PC reaches stop.
    bool RunTo(uint32_t reset, uint32_t stop) {
        // The run starts at the reset handler's address directly, not through a vector table, so
        // the stack pointer has to be set here, inside the mapped RAM. The other registers and all
        // memory keep what an earlier run left; a second RunTo on the same target doesn't reload
        // the program.
        uint32_t sp = 0x20002000, zero = 0;
        uc_reg_write(m_uc, UC_ARM_REG_SP, &sp);
        uc_reg_write(m_uc, UC_ARM_REG_LR, &zero);
        return Continue(reset, stop);
    }
    bool ContinueTo(uint32_t stop) {
        // One instruction is executed first, so that the PC leaves its current address. Without
        // this step a stop equal to the present PC would count as reached at once; with it, stop
        // means the next arrival there, for example in the next call of the same function.
        if (uc_emu_start(m_uc, Reg(15) | 1u, 0xFFFFFFFF, 0, 1) != UC_ERR_OK) return false;
        return Continue(Reg(15), stop);
    }
    // n must be 0 to 15, as it indexes the table unchecked; GetRegisterItem tests the range before
    // it calls. Only the PC loses bit 0, so it compares equal to even code addresses. LR comes
    // back with its Thumb bit, and callers mask it themselves.
    uint32_t Reg(uint32_t n) {
        static const int ids[16] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2,  UC_ARM_REG_R3,
                                    UC_ARM_REG_R4, UC_ARM_REG_R5, UC_ARM_REG_R6,  UC_ARM_REG_R7,
                                    UC_ARM_REG_R8, UC_ARM_REG_R9, UC_ARM_REG_R10, UC_ARM_REG_R11,
                                    UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_LR, UC_ARM_REG_PC};
        uint32_t v = 0;
        uc_reg_read(m_uc, ids[n], &v);
        return n == 15 ? v & ~1u : v;
    }
    uint32_t GetProgramCounter() override { return Reg(15); }
    // Changes the PC without running anything: the other registers and memory stay as they are.
    // Bit 0 is set because Unicorn takes the Thumb state from it when the PC is written.
    void MovePc(uint32_t pc) {
        pc |= 1u;
        uc_reg_write(m_uc, UC_ARM_REG_PC, &pc);
    }
    int GetRegisterItem(uint32_t number, REGITEM* item) override {
        // A number above 15 leaves the item untouched and returns 0.
        if (number > 15) return 0;
        item->value = Reg(number);
        return 1;
    }
    int ReadMemory(void* buffer, uint32_t address, uint32_t length) override {
        return uc_mem_read(m_uc, address, buffer, length) == UC_ERR_OK ? 1 : 0;
    }
    int WriteMemory(const void* buffer, uint32_t address, uint32_t length) override {
        return uc_mem_write(m_uc, address, buffer, length) == UC_ERR_OK ? 1 : 0;
    }

private:
    bool Continue(uint32_t start, uint32_t stop) {
        uc_ctl_flush_tlb(m_uc);
        // Bit 0 of the start address selects Thumb, while stop has to be even. There is no time
        // limit, only one of 2,000,000 instructions. Running into that limit still returns
        // UC_ERR_OK, so the PC is compared with stop to tell an arrival from a run that was cut
        // off.
        return uc_emu_start(m_uc, start | 1u, stop, 0, 2000000) == UC_ERR_OK && Reg(15) == stop;
    }
    uc_engine* m_uc = nullptr;
};

class DwarfFirmwareRun : public LoaderSuite {
protected:
    // The first line-table address after a function's entry: where its prologue is done.
    static uint32_t AfterPrologue(CDwarfReader& r, uint32_t entry) {
        // The first match is the nearest following address only because the rows are walked in
        // ascending order. An entry with no later row is returned unchanged.
        for (const DwarfLineRow& row : r.Lines().Rows())
            if (row.address > entry) return row.address;
        return entry;
    }
    static std::string FunctionOf(const std::string& text) {
        // Takes the word in front of the first parenthesis. In "units_helper.c!  int helper(int
        // value" the last space before it precedes "helper"; for a name written as "*name(" the
        // star lies further right and wins. A file name containing a parenthesis would end the
        // search too early.
        const size_t open = text.find('(');
        const size_t space = text.rfind(' ', open);
        const size_t star = text.rfind('*', open);
        size_t start = space == std::string::npos ? 0 : space + 1;
        if (star != std::string::npos && star + 1 > start) start = star + 1;
        return text.substr(start, open - start);
    }
};

TEST_F(DwarfFirmwareRun, RecursionAcrossUnits) {
    const std::string path = FixturePath("units.elf");
    if (path.empty()) GTEST_SKIP() << "fixture not built";
    auto reader = NewReader(1);
    reader->LoadFile(path.c_str());
    UnicornTarget target;
    ASSERT_TRUE(target.Load(path));
    // The Thumb bit is cleared because line-table addresses and the stop address are even.
    const uint32_t helper = reader->GetSymbolAddress("helper") & ~1u;
    ASSERT_TRUE(target.RunTo(reader->GetSymbolAddress("Reset_Handler"), AfterPrologue(*reader, helper)));
    // The recorder has to exist before BuildCallStack, whose output lines it collects.
    HostRecorder host;
    reader->BuildCallStack(&target, 63, 20);
    std::vector<std::string> functions;
    for (const auto& line : host.callStackLines) functions.push_back(FunctionOf(line.first));
    EXPECT_EQ(functions, (std::vector<std::string>{"helper", "descend", "descend", "descend", "descend", "descend",
                                                   "main", "Reset_Handler"}));
    ASSERT_GE(host.callStackLines.size(), 2u);
    // A prefix test: the address after "0x" depends on how the fixture was linked and is left out.
    EXPECT_EQ(host.callStackLines[0].first.rfind("fixtures/units_helper.c!  int helper(int value, struct pair const* p) nexti: 0x", 0), 0u)
        << host.callStackLines[0].first;
    // Each frame's CFA is its caller's stack pointer: strictly growing outward.
    const auto& frames = reader->CallStack();
    // The bound i + 1 < size leaves out the outermost frame, which has no caller in the program to
    // supply a stack pointer.
    for (size_t i = 1; i + 1 < frames.size(); ++i) EXPECT_GT(frames[i].cfa, frames[i - 1].cfa) << i;
    // The caller's PC is where the call returns to: run there and compare.
    const RETURNADDRESS r = reader->GetReturnAddress();
    // helper is the innermost call, so the first arrival at this address is its own return, even
    // though descend is active five times. By then the stack pointer is back at its value before
    // the call, which is what the CFA stands for.
    ASSERT_TRUE(target.ContinueTo(r.second));
    EXPECT_EQ(target.Reg(13), frames[0].cfa);
}

TEST_F(DwarfFirmwareRun, ALeafThatSavesNothing) {
    const std::string path = FirmwarePath("out/clang-O0-dwarf2/sample.elf");
    auto reader = NewReader(1);
    reader->LoadFile(path.c_str());
    UnicornTarget target;
    ASSERT_TRUE(target.Load(path));
    const uint32_t square = reader->GetSymbolAddress("square") & ~1u;
    // The run halts at the entry first, because there LR still holds what the call put into it.
    // Only then does it go on past the prologue, where the stack is built.
    ASSERT_TRUE(target.RunTo(reader->GetSymbolAddress("Reset_Handler"), square));
    const uint32_t liveLr = target.Reg(14);
    ASSERT_TRUE(target.ContinueTo(AfterPrologue(*reader, square)));
    HostRecorder host;
    reader->BuildCallStack(&target, 63, 20);
    ASSERT_GE(host.callStackLines.size(), 3u);
    EXPECT_EQ(FunctionOf(host.callStackLines[0].first), "square");
    EXPECT_EQ(FunctionOf(host.callStackLines[1].first), "sum_squares");
    EXPECT_EQ(FunctionOf(host.callStackLines[2].first), "main");
    // square has no saved LR on the stack, so the caller's PC must come from the live register,
    // without its Thumb bit.
    EXPECT_EQ(reader->CallStack()[1].registers[15], liveLr & ~1u);
    // The answer is relative to the previous build: the first stack counts as a change, and a
    // second one built at the same PC doesn't.
    EXPECT_EQ(reader->IsFunctionChanged(), 1);
    reader->BuildCallStack(&target, 63, 20);
    EXPECT_EQ(reader->IsFunctionChanged(), 0);
    // The innermost frame's source position is the PC's line.
    EXPECT_EQ(reader->CallStack()[0].sourceAddress, target.Reg(15));
    EXPECT_NE(reader->GetNearestLine(target.Reg(15)), 0u);
}

// Variables of the sample program, read from the run: the words firmware/build.sh recorded at
// done, the locals of the function at the PC, and a value written back.
class DwarfFirmwareVariables : public DwarfFirmwareRun {
protected:
    void SetUp() override {
        DwarfFirmwareRun::SetUp();
        path = FirmwarePath("out/clang-O0-dwarf2/sample.elf");
        reader = NewReader(1);
        reader->LoadFile(path.c_str());
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // loaded target.
        ASSERT_TRUE(target.Load(path));
        std::ifstream in(FirmwarePath("expected.txt"));
        std::string line;
        while (std::getline(in, line)) {
            const size_t eq = line.find('=');
            if (line.rfind("sample.", 0) != 0 || eq == std::string::npos) continue;
            // "sample.counter=5" is stored under "counter", the 7 being the length of "sample.".
            // Base 0 accepts decimal and 0x forms, and the 64-bit parse lets -7 and 0xFFFFFFF9 end
            // up as the same word.
            expected[line.substr(7, eq - 7)] = uint32_t(std::strtoll(line.c_str() + eq + 1, nullptr, 0));
        }
    }
    // The value text of a variable or of a path of child indexes below it.
    std::string Text(const char* name, std::vector<size_t> path = {}, uint32_t hex = 0) {
        DWVARITEM* item = reader->GetVariable(&target, name);
        if (item == nullptr) return "<none>";
        // Each index counts siblings from 0, one level deeper each time: {1, 0} is the first child
        // of the second child. An empty path formats the variable itself. A missing step gives a
        // marker text, so the comparison fails readably instead of following a null pointer.
        for (size_t index : path) {
            const DWVARNODE* node = item->children.head;
            for (size_t i = 0; node != nullptr && i < index; ++i) node = node->next;
            if (node == nullptr) return "<no child>";
            item = node->item;
        }
        // FormatValue fills item->value, so it has to run before the text is read.
        reader->FormatValue(&target, item, hex);
        return item->value;
    }
    // The recorded words are unsigned, but the reader prints signed values: 0xFFFFFFF9 becomes
    // "-7".
    static std::string Decimal(uint32_t v) { return std::to_string(int32_t(v)); }
    std::vector<std::string> LocalTexts() {
        std::vector<std::string> out;
        const auto* list = static_cast<const DWVARLIST*>(reader->GetLocals(&target));
        // A null list counts as no locals.
        for (const DWVARNODE* n = list != nullptr ? list->head : nullptr; n != nullptr; n = n->next) {
            reader->FormatValue(&target, n->item, 0);
            out.push_back(std::string(n->item->name) + "=" + n->item->value);
        }
        return out;
    }
    std::string path;
    std::unique_ptr<CDwarfReader> reader;
    UnicornTarget target;
    std::map<std::string, uint32_t> expected;
};

TEST_F(DwarfFirmwareVariables, GlobalsAtTheEnd) {
    ASSERT_TRUE(target.RunTo(reader->GetSymbolAddress("Reset_Handler"), reader->GetSymbolAddress("done") & ~1u));
    ASSERT_FALSE(expected.empty());
    // Globals are looked up from the unit at the PC: the sample's own, not the start-up code's.
    EXPECT_EQ(reader->GetVariable(&target, "counter"), nullptr);
    // Only the PC moves, into the sample's unit, so that the lookups below find its globals while
    // memory keeps the final state reached at done.
    target.MovePc(reader->GetSymbolAddress("main") & ~1u);
    for (const char* name : {"counter", "calls", "total", "distance", "box_perimeter"})
        EXPECT_EQ(Text(name), Decimal(expected.at(name))) << name;
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(Text("squares", {i}), Decimal(expected.at("squares[" + std::to_string(i) + "]")));
    for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 4; ++c) {
            char byte[8];
            // Each recorded word holds four cells of a row, lowest byte first. With 0x04030201,
            // column 2 is (word >> 16) & 0xFF, so "0x3" is expected.
            std::snprintf(byte, sizeof byte, "0x%X", (expected.at("grid[" + std::to_string(r) + "]") >> (8 * c)) & 0xFF);
            EXPECT_EQ(Text("grid", {r, c}, 1), byte) << r << "," << c;
        }
    EXPECT_EQ(Text("origin", {0}), Decimal(expected.at("origin[0]")));
    EXPECT_EQ(Text("origin", {1}), Decimal(expected.at("origin[1]")));
    // A typedef of a typedef: kind 1's walk stops at the second one.
    EXPECT_EQ(Text("target", {0}), "<no child>");
    char word[16];
    std::snprintf(word, sizeof word, "0x%08X", expected.at("status"));
    EXPECT_EQ(Text("status", {0}, 1), word);  // a bit-field shows its storage unit
    std::snprintf(word, sizeof word, "0x%08X", expected.at("word"));
    EXPECT_EQ(Text("word", {0}, 1), word);
    EXPECT_EQ(Text("word", {1, 0}, 1), "0xAA");
    EXPECT_EQ(expected.at("favourite"), 2u);
    EXPECT_EQ(Text("favourite"), "COLOUR_BLUE");
    EXPECT_EQ(Text("favourite", {}, 1), "0x2");
    // current points at box: its members through the pointer, the name through one more.
    EXPECT_EQ(Text("current", {2}), "4");
    EXPECT_EQ(Text("current", {0, 0}), "'b'");
    EXPECT_EQ(Text("greeting", {1}), "'e'");

    DWVARITEM* total = reader->GetVariable(&target, "total");
    ASSERT_NE(total, nullptr);
    // Text looks the variable up again after each write, so it shows what is in target memory.
    // Text that isn't a number must leave the earlier -7 in place.
    reader->SetValue(&target, "-7", total->location);
    EXPECT_EQ(Text("total"), "-7");
    reader->SetValue(&target, "seven", total->location);
    EXPECT_EQ(Text("total"), "-7");
}

TEST_F(DwarfFirmwareVariables, LocalsOfTheFunctionAtThePc) {
    const uint32_t square = reader->GetSymbolAddress("square") & ~1u;
    ASSERT_TRUE(target.RunTo(reader->GetSymbolAddress("Reset_Handler"), AfterPrologue(*reader, square)));
    EXPECT_EQ(LocalTexts(), std::vector<std::string>{"v=1"});
    // Each call runs to the same point in the next call of square, so two of them lead from v=1 to
    // v=3.
    ASSERT_TRUE(target.ContinueTo(AfterPrologue(*reader, square)));
    ASSERT_TRUE(target.ContinueTo(AfterPrologue(*reader, square)));
    EXPECT_EQ(LocalTexts(), std::vector<std::string>{"v=3"});
    // The third call hasn't counted itself yet at this point, and the second result, 2 x 2, is
    // already stored.
    EXPECT_EQ(Text("calls"), "2");
    EXPECT_EQ(Text("v"), "3");
    EXPECT_EQ(reader->GetVariable(&target, "v")->isLocal, 1u);
    EXPECT_EQ(Text("squares", {1}), "4");

    // Back in main after sum_squares: its two locals, and the shadowing n of the inner block.
    const uint32_t sumSquares = reader->GetSymbolAddress("sum_squares") & ~1u;
    const DWDIE* loop = nullptr;
    for (const DWDIE* child : reader->FindCompUnit(sumSquares)->FindCompUnitFunction(sumSquares)->Children())
        if (child->tag == dw::TAG_lexical_block) loop = child;
    ASSERT_NE(loop, nullptr);
    uint32_t low = 0, high = 0;
    ASSERT_TRUE(loop->AddressRange(&low, &high));
    // Starts again from the reset handler and halts at the block's first address, before any of
    // its code has run. That is why only the name of i is checked below and not its value.
    auto reset = [&] { return target.RunTo(reader->GetSymbolAddress("Reset_Handler"), low); };
    ASSERT_TRUE(reset());
    const std::vector<std::string> locals = LocalTexts();
    ASSERT_EQ(locals.size(), 3u);
    EXPECT_EQ(locals[0], "n=8");
    EXPECT_EQ(locals[1], "sum=0");
    EXPECT_EQ(locals[2].rfind("i=", 0), 0u);
}

}  // namespace
