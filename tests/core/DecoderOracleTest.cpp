// The decoder against LLVM's disassembler: the whole 16-bit space and a structured sample of the
// 32-bit space (every first halfword with fixed and pseudo-random second halves, and all 4096
// modified immediates), compared on validity, mnemonic with S and condition, registers and
// immediates.  The differences we intend are listed with their reasons below.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "DecoderTestSupport.h"
#include "OracleSupport.h"
#include "platform/Edition.h"

namespace {

using oracle::Answer;
using oracle::Facts;

struct Sample {
    uint32_t window;
    uint32_t size;
    bool filler;  // keeps an IT block from reaching the next sample; not compared
};

std::vector<Sample> Space16() {
    std::vector<Sample> s;
    for (uint32_t hw = 0; hw < 0x10000; ++hw) {
        s.push_back({hw, 2, false});
        if ((hw & 0xFF00) == 0xBF00 && (hw & 0xF) != 0)
            for (int i = 0; i < 4; ++i) s.push_back({0xBF00, 2, true});
    }
    return s;
}

std::vector<Sample> Space32() {
    std::vector<Sample> s;
    const uint32_t fixed[] = {0x0000, 0xFFFF, 0x8000, 0x7FFF, 0xF000, 0x0F00, 0xF0F0, 0x0F0F,
                              0x8F5F, 0x8F2F, 0xD000, 0x9000, 0x4B04, 0x0E01, 0x00C0, 0xF080,
                              0xF0F0, 0x0080, 0x00F0, 0x1234};
    uint32_t seed = 12345;
    for (uint32_t hw1 = 0xE800; hw1 < 0x10000; ++hw1) {
        for (uint32_t hw2 : fixed) s.push_back({W32(hw1, hw2), 4, false});
        for (int i = 0; i < 24; ++i) {
            seed = seed * 1664525u + 1013904223u;
            s.push_back({W32(hw1, seed >> 16), 4, false});
        }
    }
    // Every modified immediate, through MOV.W, ANDS, ADD.W, CMP.W, TST and ORN.
    for (uint32_t imm12 = 0; imm12 < 4096; ++imm12) {
        uint32_t i = imm12 >> 11, imm3 = imm12 >> 8 & 7, imm8 = imm12 & 0xFF;
        for (uint32_t hw1 : {0xF04Fu, 0xF011u, 0xF102u, 0xF1B3u, 0xF014u, 0xF065u}) {
            uint32_t rd = (hw1 == 0xF1B3u || hw1 == 0xF014u) ? 15 : 6;
            s.push_back({W32(hw1 | i << 10, imm3 << 12 | rd << 8 | imm8), 4, false});
        }
    }
    return s;
}

// Should-be-zero and should-be-one bits, (0) and (1) in the manual's encodings: an encoding with
// them wrong is unpredictable.  The decoder reads past them (as the tool does for some); the
// tool refuses others.  Over hw1:hw2.
struct ShouldBe {
    uint32_t mask, value;      // the encodings concerned
    uint32_t bits, expected;   // their (0)/(1) bits
};
const ShouldBe kShouldBe[] = {
    {0xFE000000, 0xEA000000, 0x00008000, 0x00000000},  // shifted register: hw2 bit 15
    {0xFFF00000, 0xE8500000, 0x00000F00, 0x00000F00},  // LDREX
    {0xFFF000E0, 0xE8D00040, 0x00000F0F, 0x00000F0F},  // LDREXB/H
    {0xFFF000E0, 0xE8C00040, 0x00000F00, 0x00000F00},  // STREXB/H
    {0xFFF000E0, 0xE8D00000, 0x0000FF00, 0x0000F000},  // TBB/TBH
    {0xFFD000F0, 0xFB9000F0, 0x0000F000, 0x0000F000},  // SDIV/UDIV
    {0xFB7070C0, 0xF3200000, 0x00000010, 0x00000000},  // SSAT16/USAT16: sat_imm bit 4
    {0xFB008000, 0xF3000000, 0x04000020, 0x00000000},  // saturate and bit field: hw1 bit 10, hw2 bit 5
    {0xFF80F080, 0xFA00F080, 0x00000040, 0x00000000},  // extends: hw2 bit 6
    {0xFFFFD000, 0xF3AF8000, 0x000F2F00, 0x000F0000},  // hints
    {0xFFF0D000, 0xF3808000, 0x00002300, 0x00000000},  // MSR
    {0xFFF0D000, 0xF3E08000, 0x000F2000, 0x000F0000},  // MRS
};

bool ShouldBeBitsWrong(uint32_t window) {
    uint32_t insn = window << 16 | window >> 16;
    for (const ShouldBe& s : kShouldBe)
        if ((insn & s.mask) == s.value && (insn & s.bits) != s.expected) return true;
    return false;
}

// Differences we intend, each with its reason; nullptr when none applies.
const char* Intended(uint32_t window, const DECODEDINSTR& d, const Answer& a) {
    uint32_t hw1 = window & 0xFFFF, hw2 = window >> 16;
    bool mine = d.opcode != OP_UNDEF && d.opcode != OP_UNPRE;
    bool is32 = hw1 >= kFirst32BitHalfword;
    if (is32 && ShouldBeBitsWrong(window))
        return "(0)/(1) bits wrong: unpredictable; only the saturate and bit-field ones are checked";
    if ((d.displayForm == DF_REGLIST || d.displayForm == DF_RN_REGLIST) && is32) {
        uint32_t list = hw2;
        bool odd = (list >> 13 & 1u) || ((list >> 14 & 1u) && (list >> 15 & 1u) && (hw1 & 0x10)) ||
                   ((list >> 15 & 1u) && !(hw1 & 0x10)) || __builtin_popcount(list) < 2 ||
                   ((hw1 & 0x20) && (list >> (hw1 & 15) & 1u));
        if (odd) return "register lists with SP, PC with LR, PC stored, one register, or the written-back base: unpredictable, not checked";
    }
    if (is32 && (d.opcode == OP_CLZ || d.opcode == OP_REV || d.opcode == OP_REV16 ||
                 d.opcode == OP_RBIT || d.opcode == OP_REVSH) && (hw1 & 15) != (hw2 & 15))
        return "Rm is taken from hw2; its copy in hw1 differs: unpredictable";
    if (d.opcode == OP_ADR && (a.mnemonic == "subw" || a.mnemonic == "addw"))
        return "ADR with offset 0 is shown by the tool as ADDW/SUBW Rd, PC, #0";
    if (d.opcode == OP_NOP && a.mnemonic == "pld" && (hw1 & 0xFF7F) == 0xF83F)
        return "a load of PC from a halfword literal is an unallocated hint here (NOP); the tool shows PLD";
    if (a.valid && !mine) {
        if (a.mnemonic == "udf" || a.mnemonic == "udf.w" || a.mnemonic == "trap" || a.mnemonic == "__brkdiv0")
            return "UDF is the permanently undefined instruction";
        if (a.mnemonic == "hint" || a.mnemonic == "hint.w")
            return "unallocated hints are undefined here (only NOP, YIELD, WFE, WFI, SEV, DBG decode)";
        if (is32 && (hw1 & 0x0E00) >= 0x0C00 && (hw1 & 0xE000) == 0xE000)
            return "coprocessor space: the Cortex-M3 has no coprocessor";
        if (!is32 && (hw1 & 0xFF00) == 0xBF00 && (hw1 >> 4 & 0xF) >= 14)
            return "IT AL with an else position, or IT NV: unpredictable";
        if (kEdition == 2 && is32 && (hw1 & 0xFFF0) == 0xFAE0 && (hw2 & 0xF0F0) == 0xF010)
            return "QSAX has no instruction number";
    }
    if (!a.valid && mine) {
        if (kEdition == 1 && (d.opcode == OP_SSAT || d.opcode == OP_USAT) && d.op1 == 32)
            return "edition 1 reads SSAT16/USAT16 as SSAT/USAT with ASR #32";
        if (!is32 && (hw1 & 0xFF00) == 0x4700 && (hw1 & 7) != 0)
            return "BX/BLX (0) bits set: unpredictable, not checked";
        if ((d.displayForm == DF_REGLIST || d.displayForm == DF_RN_REGLIST) && d.op1 == 0)
            return "empty register list: unpredictable, not checked";
        if (is32 && (d.opcode == OP_NOP) && (hw2 >> 12) == 15 && (hw1 & 0xFE50) == 0xF810)
            return "a load of PC in the halfword positions is an unallocated hint, NOP";
    }
    return nullptr;
}

struct Finding {
    uint32_t window;
    std::string what;
    std::string kind;  // groups the report
};

// sequential: the samples are one stream of code decoded in order by one record (IT blocks
// reach from one sample to the next); otherwise each is decoded alone.
void Compare(const std::vector<Sample>& samples, const std::vector<Answer>& answers, bool sequential,
             std::map<std::string, int>& intended, std::vector<Finding>& findings, int& compared) {
    DECODEDINSTR stream;
    InitDecodedInstr(stream);
    uint32_t address = 0x08000000;
    for (size_t i = 0; i < samples.size(); ++i) {
        const Sample& s = samples[i];
        DECODEDINSTR d = Decode(s.window, 0x08000000, 0);
        if (sequential) {
            DecodeInstruction(stream, address, s.window, 0);
            address += s.size;
            d = stream;
        }
        if (s.filler) continue;
        const Answer& a = answers[i];
        if (s.size == 2 && d.length != 2) continue;  // first halves checked in the 32-bit sample
        bool mine = d.opcode != OP_UNDEF && d.opcode != OP_UNPRE;
        ++compared;
        if (!a.valid && !mine) continue;
        if (a.valid && a.softFail && !mine) {
            ++intended["encoding the tool calls potentially undefined, decoded as UNPRE/UNDEF"];
            continue;
        }
        if (a.valid != mine) {
            if (const char* why = Intended(s.window, d, a)) {
                ++intended[why];
                continue;
            }
            findings.push_back({s.window,
                                a.valid ? " tool: " + a.mnemonic + " " + a.operands + "; decoder: " +
                                              oracle::kNames[d.opcode]
                                        : std::string(" tool: invalid; decoder: ") +
                                              oracle::Describe(oracle::FromRecord(d)),
                                (a.valid ? a.mnemonic : "invalid") + "/" + oracle::kNames[d.opcode]});
            continue;
        }
        Facts mineFacts = oracle::FromRecord(d);
        Facts tool = oracle::FromText(a.mnemonic, a.operands);
        std::set<std::string> spellings = oracle::Spellings(d);
        std::string what;
        if (!spellings.count(tool.mnemonic)) what += " mnemonic";
        if (!a.softFail) {
            if (tool.regs != mineFacts.regs) what += " registers";
            if (tool.imms != mineFacts.imms) what += " immediates";
            if (tool.extra != mineFacts.extra) what += " condition/option";
        }
        if (!what.empty()) {
            if (const char* why = Intended(s.window, d, a)) {
                ++intended[why];
                continue;
            }
            findings.push_back({s.window,
                                what + ": tool: " + a.mnemonic + " " + a.operands + " = " +
                                    oracle::Describe(tool) + "; decoder: " + oracle::Describe(mineFacts),
                                a.mnemonic + "/" + oracle::kNames[d.opcode] + what});
        }
    }
}

void Check(const std::vector<Sample>& samples, bool sequential = false) {
    std::string missing = oracle::FindTool("llvm-mc");
    if (!missing.empty()) GTEST_SKIP() << missing;
    std::vector<std::pair<uint32_t, uint32_t>> insns;
    for (const Sample& s : samples) insns.push_back({s.window, s.size});
    std::vector<Answer> answers;
    std::string error;
    const char* triple = kEdition == 2 ? "thumbv7em-none-eabi" : "thumbv7m-none-eabi";
    ASSERT_TRUE(oracle::Disassemble(triple, insns, answers, error)) << error;
    std::map<std::string, int> intended;
    std::vector<Finding> findings;
    int compared = 0;
    Compare(samples, answers, sequential, intended, findings, compared);
    std::ostringstream summary;
    for (auto& [why, n] : intended) summary << "  " << n << " x " << why << "\n";
    std::cout << compared << " compared; intended differences:\n" << summary.str();
    // One example of each kind, with its count.
    std::map<std::string, std::pair<int, const Finding*>> kinds;
    for (const Finding& f : findings) {
        auto& k = kinds[f.kind];
        if (k.first++ == 0) k.second = &f;
    }
    std::ostringstream os;
    for (auto& [kind, k] : kinds)
        os << "  " << k.first << " x 0x" << std::hex << k.second->window << std::dec << k.second->what << "\n";
    EXPECT_TRUE(findings.empty()) << findings.size() << " unexpected differences, first ones:\n" << os.str();
}

// IT blocks of every shape and condition, each followed by instructions that may stand in a
// block (ALU, loads and stores, 32-bit data processing), checked for their conditions.
std::vector<Sample> ItBlocks() {
    std::vector<Sample> s;
    const uint32_t members[] = {0x2001, 0x1C48, 0x4008, 0x4288, 0x6848, 0x4611, 0xB2C8,
                                W32(0xF04F, 0x0001), W32(0xEB01, 0x0002), W32(0xF8D1, 0x0004)};
    uint32_t k = 0;
    for (uint32_t firstcond = 0; firstcond < 14; ++firstcond) {
        for (uint32_t mask = 1; mask < 16; ++mask) {
            s.push_back({0xBF00 | firstcond << 4 | mask, 2, false});
            for (int i = 0; i < 5; ++i, ++k) {
                uint32_t w = members[k % (sizeof members / sizeof members[0])];
                s.push_back({w, (w & 0xFFFF) >= kFirst32BitHalfword ? 4u : 2u, false});
            }
        }
    }
    return s;
}

TEST(DecoderOracle, Thumb16Space) { Check(Space16()); }
TEST(DecoderOracle, ItBlockConditions) { Check(ItBlocks(), true); }
TEST(DecoderOracle, Thumb32Sample) { Check(Space32()); }

}  // namespace
