// Whole compiled programs in lockstep with Unicorn: the committed sample and compute programs
// (no exceptions) loaded by the simulator target from their ELF files, run from the reset handler
// to done one instruction at a time, R0-R15 and N Z C V Q compared after every instruction, then
// RAM compared whole and the results checked against firmware/expected.txt.
//
// TAVRIK_LOCKSTEP_PROGRAM_INSTRUCTIONS caps the instructions per program (default: to done).
//
// Unicorn emulates a Cortex-M33 and its per-instruction stop passes over IT-block instructions
// whose condition fails: after each of its steps the target is stepped until it reaches the same
// PC before the states are compared.
#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "session/FileLoader.h"
#include "simulator/CM3Sim.h"
#include "support/FirmwareFiles.h"
#include "support/OutputCapture.h"

namespace {

// These sizes and the ranges in kCpuLine describe the same memory and must change together:
// 0x40000 bytes from 0 end at 0x3FFFF, 0x10000 bytes from 0x20000000 end at 0x2000FFFF.
constexpr uint32_t kFlash = 0, kFlashSize = 0x40000;
constexpr uint32_t kRam = 0x20000000, kRamSize = 0x10000;
constexpr uint32_t kScs = 0xE000E000, kScsSize = 0x1000;
constexpr char kCpuLine[] = "CPU IROM(0x00000000-0x0003FFFF) IRAM(0x20000000-0x2000FFFF)";

// Base 0 accepts decimal or 0x-prefixed hex. Unset or empty means no cap; 0 compares nothing.
uint64_t Budget() {
    const char* v = std::getenv("TAVRIK_LOCKSTEP_PROGRAM_INSTRUCTIONS");
    return v != nullptr && *v != '\0' ? std::strtoull(v, nullptr, 0) : UINT64_MAX;
}

// r[15] is the PC. nzcvq keeps the flags at their APSR places, N in bit 31 down to Q in bit 27, so
// both sides compare without shifting.
struct State {
    uint32_t r[16];
    uint32_t nzcvq;
    bool operator==(const State& o) const {
        return std::memcmp(r, o.r, sizeof r) == 0 && nzcvq == o.nzcvq;
    }
};

std::string Describe(const State& s) {
    std::ostringstream os;
    os << std::hex;
    for (int i = 0; i < 16; ++i) os << " r" << std::dec << i << std::hex << "=" << s.r[i];
    // Shifted down, the flags print as N=10, Z=8, C=4, V=2, Q=1 in hex: Z and C together show as
    // c.
    os << " nzcvq=" << (s.nzcvq >> 27);
    return os.str();
}

// The simulator target on a program, as a session would start it.
class Target {
public:
    explicit Target(const std::string& elf) {
        std::memset(&project_, 0, sizeof project_);
        std::memset(target_.get(), 0, sizeof *target_);
        project_.simulator = 1;
        project_.targetOptions = target_.get();
        std::snprintf(project_.debugFile, sizeof project_.debugFile, "%s", elf.c_str());
        device_.lines = lines_;
        info_.clockMHz = 10.0;
        info_.device = &device_;
        info_.projOptions = &project_;
        ok_ = sim_.Initialize(&info_) == 1;
    }
    bool Ok() const { return ok_; }
    CM3Sim& sim() { return sim_; }
    State Get() {
        const CPUSTATE& s = sim_.State();
        State out{};
        std::memcpy(out.r, s.R, sizeof out.r);
        out.nzcvq = s.N << 31 | s.Z << 30 | s.C << 29 | s.V << 28 | s.Q << 27;
        return out;
    }

private:
    std::string cpuLine_ = kCpuLine;
    // Points into cpuLine_, which must therefore be declared before it. sim_ comes after
    // everything info_ points to, so it is destroyed while those structures still exist.
    char* lines_[2] = {cpuLine_.data(), nullptr};
    DBGPROJOPTIONS project_{};
    std::unique_ptr<DBGTARGETOPTIONS> target_ = std::make_unique<DBGTARGETOPTIONS>();
    DEVICERECORD device_{};
    DBGHOSTINFO info_{};
    CM3Sim sim_;
    bool ok_ = false;
};

class Oracle {
public:
    Oracle() {
        ok_ = uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_THUMB | UC_MODE_MCLASS), &uc_) == UC_ERR_OK;
        if (!ok_) return;
        // Must precede the mappings: Unicorn accepts a CPU model only before the engine is first
        // used.
        uc_ctl_set_cpu_model(uc_, UC_CPU_ARM_CORTEX_M3);
        // The system control space is mapped as ordinary memory, so a program's accesses there do
        // not end the run with an unmapped-memory error.
        ok_ = uc_mem_map(uc_, kFlash, kFlashSize, UC_PROT_ALL) == UC_ERR_OK &&
              uc_mem_map(uc_, kRam, kRamSize, UC_PROT_ALL) == UC_ERR_OK &&
              uc_mem_map(uc_, kScs, kScsSize, UC_PROT_ALL) == UC_ERR_OK;
    }
    ~Oracle() {
        if (uc_ != nullptr) uc_close(uc_);
    }
    Oracle(const Oracle&) = delete;
    Oracle& operator=(const Oracle&) = delete;

    bool Ok() const { return ok_; }
    // The target's memory and start, as loaded.
    bool LoadFrom(CM3Sim& sim) {
        // Copying the target's memory, instead of loading the ELF a second time, also gives both
        // sides the same bytes in RAM the program never initialises; the whole-RAM comparison at
        // done depends on that.
        for (const auto& [start, size] : {std::pair{kFlash, kFlashSize}, std::pair{kRam, kRamSize}}) {
            std::vector<uint8_t> bytes(size);
            if (!sim.ReadMemory(bytes.data(), start, size) || uc_mem_write(uc_, start, bytes.data(), size) != UC_ERR_OK)
                return false;
        }
        // The registers the reset state defines (Unicorn's own start differs in LR and the flags).
        const CPUSTATE& s = sim.State();
        // Only R0-R12 are addressed by offset from R0; SP, LR and PC go by their own identifiers.
        // PC is not set here because Step passes the start address each time.
        for (int i = 0; i < 13; ++i) uc_reg_write(uc_, UC_ARM_REG_R0 + i, &s.R[i]);
        uc_reg_write(uc_, UC_ARM_REG_SP, &s.R[13]);
        uc_reg_write(uc_, UC_ARM_REG_LR, &s.R[14]);
        const uint32_t apsr = s.N << 31 | s.Z << 30 | s.C << 29 | s.V << 28 | s.Q << 27;
        uc_reg_write(uc_, UC_ARM_REG_APSR, &apsr);
        return true;
    }
    // Bit 0 of the start address selects Thumb state, so 0x100 is passed as 0x101. The last two
    // arguments mean no time limit and one instruction.
    uc_err Step(uint32_t pc, uint32_t until) { return uc_emu_start(uc_, pc | 1, until, 0, 1); }
    State Get() {
        State s{};
        for (int i = 0; i < 13; ++i) uc_reg_read(uc_, UC_ARM_REG_R0 + i, &s.r[i]);
        uc_reg_read(uc_, UC_ARM_REG_SP, &s.r[13]);
        uc_reg_read(uc_, UC_ARM_REG_LR, &s.r[14]);
        uc_reg_read(uc_, UC_ARM_REG_PC, &s.r[15]);
        uint32_t apsr = 0;
        uc_reg_read(uc_, UC_ARM_REG_APSR, &apsr);
        // Drops the APSR bits below Q, which the target's State does not carry and which would
        // otherwise show as differences.
        s.nzcvq = apsr & 0xF8000000u;
        return s;
    }
    std::vector<uint8_t> Ram() {
        std::vector<uint8_t> bytes(kRamSize);
        uc_mem_read(uc_, kRam, bytes.data(), kRamSize);
        return bytes;
    }

private:
    uc_engine* uc_ = nullptr;
    bool ok_ = false;
};

struct Program {
    const char* config;
    const char* name;
};

// GoogleTest finds this by argument lookup and uses it to show the parameter instead of its raw
// bytes.
void PrintTo(const Program& p, std::ostream* os) { *os << p.config << "/" << p.name; }

class ProgramLockstep : public ::testing::TestWithParam<Program> {
protected:
    // The loader is bound once for the whole suite; each test checks bound_ before it builds a
    // Target.
    static void SetUpTestSuite() { bound_ = BindFileLoader(TAVRIK_BINARY_DIR "/lib"); }
    static void TearDownTestSuite() { UnbindFileLoader(); }
    static inline bool bound_ = false;
};

TEST_P(ProgramLockstep, RunsToDoneInStepWithUnicorn) {
    ASSERT_TRUE(bound_) << "VyxBFL.dll not built";
    OutputCapture out;
    const std::string elf = firmware::Path(GetParam().config, GetParam().name);
    const auto symbols = firmware::Symbols(elf);
    ASSERT_TRUE(symbols.count("done"));
    // A Thumb function symbol has bit 0 set but the PC does not: 0x1A5 becomes 0x1A4. Unmasked,
    // the loop would never see pc equal done.
    const uint32_t done = symbols.at("done") & ~1u;
    Target target(elf);
    ASSERT_TRUE(target.Ok());
    Oracle oracle;
    ASSERT_TRUE(oracle.Ok()) << "Unicorn could not be opened";
    ASSERT_TRUE(oracle.LoadFrom(target.sim()));

    const uint64_t budget = Budget();
    uint64_t compared = 0;
    uint32_t pc = target.sim().GetProgramCounter();
    while (pc != done && compared < budget) {
        const uc_err err = oracle.Step(pc, done);
        ASSERT_EQ(err, UC_ERR_OK) << uc_strerror(err) << " at 0x" << std::hex << pc;
        const State want = oracle.Get();
        // Unicorn moves first and the target catches up. If Unicorn goes from 0x100 to 0x106 past
        // two skipped 16-bit instructions, the target takes three steps. The limit of six ends the
        // chase when the two have diverged, and the comparison below then reports it.
        for (int i = 0; i < 6 && target.sim().GetProgramCounter() != want.r[15]; ++i) target.sim().Step(1);
        const State got = target.Get();
        // Counts Unicorn's steps, so skipped instructions the target stepped through are not
        // added.
        ++compared;
        if (!(got == want)) {
            // Four bytes cover a 32-bit instruction; after a 16-bit one the second halfword
            // belongs to what follows.
            uint16_t code[2] = {0, 0};
            target.sim().ReadMemory(code, pc, 4);
            FAIL() << "after the instruction at 0x" << std::hex << pc << " (" << code[0] << " " << code[1]
                   << "), instruction " << std::dec << compared << ":\n target" << Describe(got) << "\n oracle"
                   << Describe(want);
        }
        // Unicorn is only stepped through program code here, so an exception pending in the target
        // would soon part the two.
        ASSERT_EQ(target.sim().InterruptController().PeekNextException(), kNoException) << "at 0x" << std::hex << pc;
        pc = want.r[15];
    }
    std::printf("%s/%s: %llu instructions compared\n", GetParam().config, GetParam().name,
                static_cast<unsigned long long>(compared));
    // RAM and results are final only at done. A cap reached exactly on done still goes on to the
    // checks.
    if (pc != done) return;  // capped

    std::vector<uint8_t> ram(kRamSize);
    ASSERT_EQ(target.sim().ReadMemory(ram.data(), kRam, kRamSize), 1);
    // Catches a wrong store whose value was never loaded back into a register, which the
    // per-instruction comparison cannot see.
    EXPECT_TRUE(ram == oracle.Ram()) << "RAM differs at done";
    const auto expected = firmware::Expected();
    ASSERT_TRUE(expected.count(GetParam().name));
    for (const firmware::ExpectedWord& e : expected.at(GetParam().name)) {
        uint32_t word = 0;
        // Results are 32-bit words: index 3 is read 12 bytes past the symbol.
        target.sim().ReadMemory(&word, symbols.at(e.symbol) + 4 * e.index, 4);
        EXPECT_EQ(word, e.value) << e.symbol << "[" << e.index << "]";
    }
    // The message is evaluated only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(out.lines.empty()) << out.lines.front();
}

INSTANTIATE_TEST_SUITE_P(
    Committed, ProgramLockstep,
    ::testing::Values(Program{"clang-O0", "sample"}, Program{"clang-O2", "sample"}, Program{"clang-Os", "sample"},
                      Program{"clang-O0", "compute"}, Program{"clang-O2", "compute"},
                      Program{"clang-Os", "compute"}),
    [](const ::testing::TestParamInfo<Program>& info) {
        // Test names may hold only letters, digits and underscores: clang-O0 with sample becomes
        // clang_O0_sample.
        std::string name = std::string(info.param.config) + "_" + info.param.name;
        for (char& c : name)
            if (c == '-') c = '_';
        return name;
    });

}  // namespace
