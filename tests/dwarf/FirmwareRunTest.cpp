// The call stack of programs run in Unicorn up to a breakpoint: the frames and return addresses
// the reader finds against the ones the run took (clang's call-frame information, kind 1).
#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <string>
#include <vector>

#include "DwarfTestSupport.h"

using namespace dwarftest;

namespace {

// An edition-1 debug target over Unicorn: the program's loadable segments at their load
// addresses, registers and memory as the session's target answers them.
class UnicornTarget : public RegisterTarget {
public:
    UnicornTarget() {
        if (uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_THUMB | UC_MODE_MCLASS), &m_uc) != UC_ERR_OK) {
            m_uc = nullptr;
            return;
        }
        uc_mem_map(m_uc, 0x00000000, 0x40000, UC_PROT_ALL);
        uc_mem_map(m_uc, 0x20000000, 0x10000, UC_PROT_ALL);
        uc_mem_map(m_uc, 0xE0000000, 0x100000, UC_PROT_ALL);
    }
    ~UnicornTarget() override {
        if (m_uc) uc_close(m_uc);
    }
    bool Load(const std::string& path) {
        return m_uc && ForEachProgramSegment(g_FileLoader, path.c_str(), [&](uint32_t a, const uint8_t* d, uint32_t n) {
                   return uc_mem_write(m_uc, a, d, n) == UC_ERR_OK;
               });
    }
    // Runs from the reset handler until the PC reaches stop.
    bool RunTo(uint32_t reset, uint32_t stop) {
        uint32_t sp = 0x20002000, zero = 0;
        uc_reg_write(m_uc, UC_ARM_REG_SP, &sp);
        uc_reg_write(m_uc, UC_ARM_REG_LR, &zero);
        return Continue(reset, stop);
    }
    bool ContinueTo(uint32_t stop) {
        if (uc_emu_start(m_uc, Reg(15) | 1u, 0xFFFFFFFF, 0, 1) != UC_ERR_OK) return false;
        return Continue(Reg(15), stop);
    }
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
    int GetRegisterItem(uint32_t number, REGITEM* item) override {
        if (number > 15) return 0;
        item->value = Reg(number);
        return 1;
    }
    int ReadMemory(void* buffer, uint32_t address, uint32_t length) override {
        return uc_mem_read(m_uc, address, buffer, length) == UC_ERR_OK ? 1 : 0;
    }

private:
    bool Continue(uint32_t start, uint32_t stop) {
        uc_ctl_flush_tlb(m_uc);
        return uc_emu_start(m_uc, start | 1u, stop, 0, 2000000) == UC_ERR_OK && Reg(15) == stop;
    }
    uc_engine* m_uc = nullptr;
};

class DwarfFirmwareRun : public LoaderSuite {
protected:
    // The first line-table address after a function's entry: where its prologue is done.
    static uint32_t AfterPrologue(CDwarfReader& r, uint32_t entry) {
        for (const DwarfLineRow& row : r.Lines().Rows())
            if (row.address > entry) return row.address;
        return entry;
    }
    static std::string FunctionOf(const std::string& text) {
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
    const uint32_t helper = reader->GetSymbolAddress("helper") & ~1u;
    ASSERT_TRUE(target.RunTo(reader->GetSymbolAddress("Reset_Handler"), AfterPrologue(*reader, helper)));
    HostRecorder host;
    reader->BuildCallStack(&target, 63, 20);
    std::vector<std::string> functions;
    for (const auto& line : host.callStackLines) functions.push_back(FunctionOf(line.first));
    EXPECT_EQ(functions, (std::vector<std::string>{"helper", "descend", "descend", "descend", "descend", "descend",
                                                   "main", "Reset_Handler"}));
    ASSERT_GE(host.callStackLines.size(), 2u);
    EXPECT_EQ(host.callStackLines[0].first.rfind("fixtures/units_helper.c!  int helper(int value, struct pair const* p) nexti: 0x", 0), 0u)
        << host.callStackLines[0].first;
    // Each frame's CFA is its caller's stack pointer: strictly growing outward.
    const auto& frames = reader->CallStack();
    for (size_t i = 1; i + 1 < frames.size(); ++i) EXPECT_GT(frames[i].cfa, frames[i - 1].cfa) << i;
    // The caller's PC is where the call returns to: run there and compare.
    const RETURNADDRESS r = reader->GetReturnAddress();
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
    ASSERT_TRUE(target.RunTo(reader->GetSymbolAddress("Reset_Handler"), square));
    const uint32_t liveLr = target.Reg(14);
    ASSERT_TRUE(target.ContinueTo(AfterPrologue(*reader, square)));
    HostRecorder host;
    reader->BuildCallStack(&target, 63, 20);
    ASSERT_GE(host.callStackLines.size(), 3u);
    EXPECT_EQ(FunctionOf(host.callStackLines[0].first), "square");
    EXPECT_EQ(FunctionOf(host.callStackLines[1].first), "sum_squares");
    EXPECT_EQ(FunctionOf(host.callStackLines[2].first), "main");
    EXPECT_EQ(reader->CallStack()[1].registers[15], liveLr & ~1u);
    EXPECT_EQ(reader->IsFunctionChanged(), 1);
    reader->BuildCallStack(&target, 63, 20);
    EXPECT_EQ(reader->IsFunctionChanged(), 0);
    // The innermost frame's source position is the PC's line.
    EXPECT_EQ(reader->CallStack()[0].sourceAddress, target.Reg(15));
    EXPECT_NE(reader->GetNearestLine(target.Reg(15)), 0u);
}

}  // namespace
