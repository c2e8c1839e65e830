// The disassembler against LLVM's: every instruction of the committed firmware in address order
// (llvm-objdump, which skips the data in code by the mapping symbols), the whole 16-bit space
// with every IT block, and every first halfword of the 32-bit space with ten second halfwords
// (llvm-mc).  Both sides are normalised as OracleText.cpp describes; what remains different must
// be one of its intended differences, each counted in the test's output.
//
// Format differences normalised before comparing:
// | ours                                    | LLVM                          | why                          |
// |-----------------------------------------|-------------------------------|------------------------------|
// | upper case, "R0 , R1", "[ R1 , #+0x4 ]" | lower case, "r0, r1", "[r1, #4]" | spacing and case            |
// | R13, R14, R15                           | sp, lr, pc                    | register aliases             |
// | #0x%08X, #%c0x%08X, #%d, 0x%X           | #%d, #-%d, #0x%x              | number bases, explicit '+'   |
// | [Rn , #0x00000000], LSL #0x00000000     | [rn], no shift                | zero offsets and shifts      |
// | CS, CC; AL inside an IT AL block        | hs, lo; no suffix             | condition spellings          |
// | STMIA, LDMIA                            | stm, ldm                      | increment-after alias        |
// | ".W" wherever the record says wide      | ".w" only where ambiguous     | width suffix dropped by both |
// | MSR APSR , R0                           | msr apsr_nzcvq, r0            | MSR mask bits not shown      |
// | MULS R0 , R1; ADD R0 , R13              | muls r0, r1, r0; add r0, sp, r0 | 16-bit Rdn repeated        |
// | RSBS R0 , R1                            | rsbs r0, r1, #0               | 16-bit RSB's implied #0      |
// | ADD R13 , R13 , #0x8                    | add sp, #8                    | two-operand SP forms         |
// | ADR.W R0 , target                       | subw r0, pc, #0               | ADR with a zero offset       |
// | branch and ADR targets as addresses     | llvm-mc: offsets from the PC  | converted from the address   |
// | edition 1: ", LSL #0", ", ROR #0"       | nothing, "rrx"                | edition 1 prints every shift |
//
// Intended differences (OracleText.cpp, IntendedDifference): UDF shown as UNDEF; encodings the
// decoder names UNPRE; display form 0's bare mnemonic (barriers without option, hints without
// IT condition); CPS with I and F only; hints 5-15, the coprocessor space, ADC with SP or PC and
// encodings with a should-be-zero bit set (MSR/MRS bit 4, extend-and-add bit 6) decode as UNDEF;
// unpredictable encodings the decoder does not check (BLX bits 2:0, empty register lists, the
// should-be bits of some 32-bit forms, differing Rm copies of REV/RBIT/CLZ); SP left out of
// 32-bit register lists; special registers without a name as RSVD; memory hints in the halfword
// positions as NOP; edition 1's SSAT/USAT with ASR #32 for SSAT16/USAT16.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "OracleText.h"
#include "disasm/CM3Disasm.h"

namespace fs = std::filesystem;
using namespace oracle;

namespace {

struct Tally {
    size_t compared = 0;
    std::map<std::string, size_t> intended;
    std::vector<std::string> mismatches;

    void Compare(const std::string& where, const std::string& ourLine, uint32_t address, const ToolLine& tool,
                 Targets targets) {
        ++compared;
        bool rejects = tool.mnemonic.empty();
        Canonical ours = FromOurs(ourLine, address, targets);
        Canonical theirs = rejects ? Canonical{} : FromTool(tool.mnemonic, tool.operands);
        if (!rejects) Reconcile(ours, theirs);
        if (!rejects && ours.Text() == theirs.Text()) return;
        if (const char* why = IntendedDifference(ours, theirs, rejects, tool.bytes)) {
            ++intended[why];
            return;
        }
        mismatches.push_back(where + ": ours \"" + ourLine + "\" -> " + ours.Text() + " | tool \"" + tool.mnemonic +
                             " " + tool.operands + "\" -> " + (rejects ? "(invalid)" : theirs.Text()));
    }

    void Report(const char* what) const {
        std::cout << what << ": " << compared << " instructions compared";
        for (auto& [why, n] : intended) std::cout << "; " << n << " x " << why;
        std::cout << "\n";
        for (size_t i = 0; i < mismatches.size() && i < 40; ++i) ADD_FAILURE() << mismatches[i];
        EXPECT_EQ(mismatches.size(), 0u) << "unexplained differences";
    }
};

std::string Disassemble(CM3Disasm& d, uint32_t address, const std::vector<uint8_t>& bytes) {
    uint32_t code = 0;
    std::memcpy(&code, bytes.data(), bytes.size());
    char text[kDisasmTextSize];
    if (!d.Disassemble(address, &code, static_cast<uint32_t>(bytes.size()), text, 0, 1)) return "";
    return text;
}

std::vector<fs::path> FirmwareFiles() {
    std::vector<fs::path> files;
    fs::path out = fs::path(TAVRIK_SOURCE_DIR) / "firmware" / "out";
    if (!fs::exists(out)) return files;
    for (auto& config : fs::directory_iterator(out))
        if (config.is_directory())
            for (auto& f : fs::directory_iterator(config.path()))
                if (f.path().extension() == ".elf") files.push_back(f.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(DisasmCrossCheck, FirmwareAgainstObjdump) {
    std::string tool;
    std::string missing = MissingTool({"llvm-objdump", "llvm-objdump-14"}, tool);
    if (!missing.empty()) GTEST_SKIP() << missing;
    std::vector<fs::path> files = FirmwareFiles();
    ASSERT_FALSE(files.empty()) << "no firmware under firmware/out";
    Tally tally;
    for (const fs::path& file : files) {
        std::string text, err;
        ASSERT_EQ(Capture(tool + " -d --triple=thumbv7m-none-eabi '" + file.string() + "'", text, err), 0) << err;
        std::vector<ToolLine> lines = ParseObjdump(text);
        ASSERT_GT(lines.size(), 10u) << file;
        // One disassembler per file, fed in address order as the host's view asks.
        CM3Disasm d;
        std::string name = file.parent_path().filename().string() + "/" + file.filename().string();
        for (const ToolLine& l : lines) {
            ASSERT_TRUE(l.bytes.size() == 2 || l.bytes.size() == 4) << name << " " << std::hex << l.address;
            char where[32];
            snprintf(where, sizeof where, ":%08X", l.address);
            tally.Compare(name + where, Disassemble(d, l.address, l.bytes), l.address, l, Targets::Absolute);
        }
    }
    tally.Report("firmware");
}

std::vector<uint8_t> Bytes(uint32_t hw) { return {static_cast<uint8_t>(hw), static_cast<uint8_t>(hw >> 8)}; }

// Instructions of an IT block with the given mask.
uint32_t BlockLength(uint32_t mask) { return (mask & 1u) ? 4 : (mask & 2u) ? 3 : (mask & 4u) ? 2 : 1; }

TEST(DisasmCrossCheck, SixteenBitSpaceAgainstMc) {
    std::string tool;
    std::string missing = MissingTool({"llvm-mc", "llvm-mc-14"}, tool);
    if (!missing.empty()) GTEST_SKIP() << missing;
    std::vector<std::vector<uint8_t>> insns;
    for (uint32_t hw = 0; hw < 0xE800; ++hw) {
        bool it = (hw & 0xFF00) == 0xBF00 && (hw & 0xF) != 0;
        if (!it) insns.push_back(Bytes(hw));
    }
    // Every IT instruction the decoder accepts, followed by its block of flag-setting adds.
    for (uint32_t cond = 0; cond < 15; ++cond)
        for (uint32_t mask = 1; mask < 16; ++mask) {
            uint32_t length = BlockLength(mask);
            if (cond == 14 && length > 1) continue;  // AL with else positions: UNPRE, below
            insns.push_back(Bytes(0xBF00 | cond << 4 | mask));
            for (uint32_t i = 0; i < length; ++i) insns.push_back(Bytes(0x1888));
        }
    insns.push_back(Bytes(0xBFF8));
    insns.push_back(Bytes(0xBFEC));
    std::vector<ToolLine> answers;
    std::string error;
    ASSERT_TRUE(DisassembleWithMc(tool, "-triple=thumbv7m-none-eabi", insns, answers, error)) << error;
    Tally tally;
    CM3Disasm d;
    uint32_t address = 0x1000;
    for (size_t i = 0; i < insns.size(); ++i, address += 2) {
        char where[32];
        snprintf(where, sizeof where, "%02X%02X", insns[i][1], insns[i][0]);
        tally.Compare(where, Disassemble(d, address, insns[i]), address, answers[i], Targets::Offsets);
    }
    tally.Report("16-bit space");
}

// Every first halfword of a 32-bit instruction with second halfwords that vary each field.
TEST(DisasmCrossCheck, ThirtyTwoBitSampleAgainstMc) {
    std::string tool;
    std::string missing = MissingTool({"llvm-mc", "llvm-mc-14"}, tool);
    if (!missing.empty()) GTEST_SKIP() << missing;
    const uint32_t kSecond[] = {0x0000, 0x0102, 0x1234, 0x4B34, 0x8F4F, 0xF0A5, 0x0D1C, 0xF7FE, 0x00F1, 0x3F61};
    std::vector<std::vector<uint8_t>> insns;
    for (uint32_t hw1 = 0xE800; hw1 < 0x10000; ++hw1)
        for (uint32_t hw2 : kSecond) {
            std::vector<uint8_t> b = Bytes(hw1), c = Bytes(hw2);
            b.insert(b.end(), c.begin(), c.end());
            insns.push_back(b);
        }
    // Edition 2 shows the DSP instructions, edition 1 decodes none.
    const char* target = kEdition == 2 ? "-triple=thumbv7em-none-eabi -mattr=+dsp" : "-triple=thumbv7m-none-eabi";
    std::vector<ToolLine> answers;
    std::string error;
    ASSERT_TRUE(DisassembleWithMc(tool, target, insns, answers, error)) << error;
    Tally tally;
    CM3Disasm d;
    uint32_t address = 0x100000;
    for (size_t i = 0; i < insns.size(); ++i, address += 4) {
        char where[32];
        snprintf(where, sizeof where, "%02X%02X %02X%02X", insns[i][1], insns[i][0], insns[i][3], insns[i][2]);
        tally.Compare(where, Disassemble(d, address, insns[i]), address, answers[i], Targets::Offsets);
    }
    tally.Report("32-bit sample");
}

}  // namespace
