/*
 * Reduces an instruction to comparable facts from two sides: the text that llvm-mc prints and the
 * decoder's own record. Disassemble writes the instructions to a temporary file, runs the tool
 * through the shell and lines its output up with the input as Answers, whose mnemonic and operand
 * text suit FromText. FromRecord builds the same kind of Facts from a record. Registers and
 * immediates are kept as sets, so operand order and repeats drop out of a comparison. Condition
 * and S suffixes stay in the tool's mnemonic, which is why Spellings lists the names a record may
 * appear under.
 */
#include "OracleSupport.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

namespace oracle {

// Indexed by d.opcode once that is known to be below kOpcodeCount, so the list needs an entry for
// each opcode, in enum order.
const char* const kNames[] = {
#include "OracleNames.inc"
};

namespace {

// Indexed by condition number. FromRecord uses the full range for IT's operand, while Spellings
// replaces 14 and above with an empty suffix.
const char* const kConds[] = {"eq", "ne", "hs", "lo", "mi", "pl", "vs", "vc",
                              "hi", "ls", "ge", "lt", "gt", "le", "al", ""};

// Gives 99 for anything that is not a core register; callers test for a result below 16. "r13" and
// "sp" both give 13, and "r16" gives 99.
uint32_t RegisterNumber(const std::string& t) {
    if (t == "sp") return 13;
    if (t == "lr") return 14;
    if (t == "pc") return 15;
    if (t.size() >= 2 && t.size() <= 3 && t[0] == 'r' && isdigit(static_cast<unsigned char>(t[1]))) {
        uint32_t n = static_cast<uint32_t>(std::stoul(t.substr(1)));
        if (n < 16) return n;
    }
    return 99;
}

// Zero is dropped, so an offset printed as "#0" and one not printed at all yield equal sets.
void AddImm(std::set<uint32_t>& imms, uint64_t v) {
    uint32_t w = static_cast<uint32_t>(v);
    if (w) imms.insert(w);
}

// With the U flag clear the offset is subtracted: 4 becomes 0xFFFFFFFC, the value FromText gets
// from "#-4".
void AddSigned(std::set<uint32_t>& imms, const DECODEDINSTR& d, uint32_t v) {
    AddImm(imms, (d.flags & kFlagU) ? v : 0u - v);
}

// A register list in bits 15:0.
void AddList(std::set<uint32_t>& regs, uint32_t list) {
    for (uint32_t r = 0; r < 16; ++r)
        if (list >> r & 1u) regs.insert(r);
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

std::string FindTool(const char* tool) {
    // "command -v" is a shell builtin, so the lookup has to go through Run's shell.
    if (Run(std::string("command -v ") + tool + " >/dev/null 2>&1") == 0) return "";
    return std::string(tool) + " is not installed (Debian package llvm; scripts/deps installs it)";
}

int Run(const std::string& command) { return std::system(command.c_str()); }

// A file that cannot be opened reads as an empty string, which Disassemble takes as no output.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The process id keeps test processes running in parallel apart; within one process the same name
// gives the same path. An empty TMPDIR counts as unset.
std::string TempPath(const std::string& name) {
    const char* dir = getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/tavrik-" + std::to_string(getpid()) + "-" + name;
}

// f.cond keeps its default here, because a condition suffix is left in the mnemonic.
Facts FromText(const std::string& mnemonic, const std::string& operands) {
    Facts f;
    f.mnemonic = Lower(mnemonic);
    for (const char* suffix : {".w", ".n"}) {
        if (f.mnemonic.size() > 2 && f.mnemonic.compare(f.mnemonic.size() - 2, 2, suffix) == 0)
            f.mnemonic.resize(f.mnemonic.size() - 2);
    }
    // Prefix tests, so a barrier with a condition suffix is recognised too.
    bool barrier = f.mnemonic.rfind("dmb", 0) == 0 || f.mnemonic.rfind("dsb", 0) == 0 ||
                   f.mnemonic.rfind("isb", 0) == 0;
    bool cps = f.mnemonic.rfind("cps", 0) == 0;
    // "it" and at most three more letters, as in "ittet".
    bool it = f.mnemonic.size() <= 5 && f.mnemonic.rfind("it", 0) == 0;
    std::string token;
    std::vector<std::string> tokens;
    // The added space ends the last token. Keeping '#' and '-' inside a token leaves "#-4" whole,
    // while commas, brackets and braces separate.
    for (char c : Lower(operands) + " ") {
        if (isalnum(static_cast<unsigned char>(c)) || c == '#' || c == '-' || c == '_') {
            token += c;
        } else if (!token.empty()) {
            tokens.push_back(token);
            token.clear();
        }
    }
    // Option names become their numbers, so "dmb ish" yields 11, to match the op1 that FromRecord
    // adds.
    static const std::map<std::string, uint32_t> kOptions = {
        {"sy", 15}, {"st", 14}, {"ld", 13}, {"ish", 11}, {"ishst", 10}, {"ishld", 9},
        {"nsh", 7}, {"nshst", 6}, {"nshld", 5}, {"osh", 3}, {"oshst", 2}, {"oshld", 1}};
    for (const std::string& t : tokens) {
        if (t[0] == '#') {
            // Base 0 accepts decimal and 0x forms. Parsing in 64 bits lets -1 and 4294967295 both
            // reduce to 0xFFFFFFFF.
            AddImm(f.imms, static_cast<uint64_t>(std::strtoll(t.c_str() + 1, nullptr, 0)));
        } else if (RegisterNumber(t) < 16) {
            f.regs.insert(RegisterNumber(t));
        } else if (barrier && kOptions.count(t)) {
            AddImm(f.imms, kOptions.at(t));
        } else if (cps) {
            // Letters are taken in text order; FromRecord appends 'i' before 'f', so "if" matches.
            for (char c : t)
                if (c == 'i' || c == 'f') f.extra += c;
        } else if (it) {
            f.extra = t;
        }
    }
    return f;
}

// What op1, op2 and op3 hold depends on the display form, so each case picks the fields that are
// registers and those that are immediates. A form without a case leaves both sets empty.
Facts FromRecord(const DECODEDINSTR& d) {
    Facts f;
    f.mnemonic = d.opcode < kOpcodeCount ? kNames[d.opcode] : "?";
    f.cond = InstrCondition(d);
    auto& r = f.regs;
    auto& m = f.imms;
    switch (d.displayForm) {
    case DF_NONE:
        if (d.opcode == OP_DBG || d.opcode == OP_DMB || d.opcode == OP_DSB || d.opcode == OP_ISB)
            AddImm(m, d.op1);
        break;
    case DF_RD_IMM: r = {d.rd}; AddImm(m, d.op1); break;
    case DF_RD_RN_RM: r = {d.rd, d.op2, d.op1}; break;
    // RRX is written without a shift amount, so its op1 is left out.
    case DF_RD_RN_IMM: r = {d.rd, d.op2}; if (d.opcode != OP_RRX) AddImm(m, d.op1); break;
    case DF_RD_RM: r = {d.rd, d.op1}; break;
    case DF_RM: r = {d.op1}; break;
    case DF_RD_LABEL:
        r = {d.rd};
        // CBZ and CBNZ branch forward only, so their offset does not go through the U flag.
        if (d.opcode == OP_CBZ || d.opcode == OP_CBNZ) AddImm(m, d.op1); else AddSigned(m, d, d.op1);
        break;
    case DF_REGLIST: AddList(r, d.op1); break;
    case DF_CPS:
        if (d.flags & kFlagCpsI) f.extra += 'i';
        if (d.flags & kFlagCpsF) f.extra += 'f';
        break;
    case DF_IMM: AddImm(m, d.op1); break;
    // The condition is IT's operand, matching the token FromText stores; the then/else pattern is
    // part of the mnemonic and comes from Spellings.
    case DF_IT: f.extra = kConds[d.rd & 15]; break;
    // The base register is implied by the form, but the text names pc, so 15 is added; the SP
    // forms add 13 likewise.
    case DF_RT_PC_IMM: r = {d.rd, 15}; AddImm(m, d.op1); break;
    case DF_RT_RN_RM: r = {d.rd, d.op2, d.op1}; break;
    case DF_RT_RN_IMM: r = {d.rd, d.op2}; AddImm(m, d.op1); break;
    case DF_RT_SP_IMM:
    case DF_RD_SP_IMM: r = {d.rd, 13}; AddImm(m, d.op1); break;
    case DF_RN_REGLIST: r = {d.rd}; AddList(r, d.op1); break;
    case DF_BRANCH: AddImm(m, d.op1); break;
    case DF_BFC: r = {d.rd}; AddImm(m, d.op1); AddImm(m, d.op2); break;
    case DF_SAT:
        r = {d.rd, d.op3};
        // The record holds USAT's bit count plus one (the handler's formula wants it so).
        AddImm(m, d.opcode == OP_USAT ? d.op2 - 1 : d.op2);
        AddImm(m, d.op1);
        break;
    case DF_BITFIELD: r = {d.rd, d.op3}; AddImm(m, d.op1); AddImm(m, d.op2); break;
    case DF_RD_RM_SHIFT: r = {d.rd, d.op2}; AddImm(m, d.op1); break;
    case DF_RD_RN_RM_SHIFT: r = {d.rd, d.op3, d.op2}; AddImm(m, d.op1); break;
    case DF_MUL_LONG:
    case DF_FOUR_REG: r = {d.rd, d.op3, d.op2, d.op1}; break;
    case DF_MRS: r = {d.rd}; break;
    case DF_MSR: r = {d.op1}; break;
    case DF_PRELOAD:
    case DF_MEM_SIMM: r = {d.op2}; AddSigned(m, d, d.op1); break;
    case DF_RT_RN_SIMM:
    case DF_RT_PRE_WB:
    case DF_RT_PRE:
    case DF_RT_POST: r = {d.rd, d.op2}; AddSigned(m, d, d.op1); break;
    case DF_MEM_REG: r = {d.op3, d.op2}; AddImm(m, d.op1); break;
    case DF_RT_RN_RM_LSL:
    case DF_STREX: r = {d.rd, d.op3, d.op2}; AddImm(m, d.op1); break;
    case DF_LDREX_BH: r = {d.rd, d.op1}; break;
    case DF_STREX_BH: r = {d.rd, d.op2, d.op1}; break;
    case DF_TBB: r = {d.rd, d.op1}; break;
    // The text shows TBH's fixed "lsl #1", which the form implies.
    case DF_TBH: r = {d.rd, d.op1}; AddImm(m, 1); break;
    case DF_DUAL_PRE_WB:
    case DF_DUAL_PRE:
    case DF_DUAL_POST: r = {d.rd, d.op3, d.op2}; AddSigned(m, d, d.op1); break;
    case DF_SAT16: r = {d.rd, d.op2}; AddImm(m, d.op1); break;
    default: break;
    }
    return f;
}

// Every spelling the tool may use for the record's mnemonic with its S and condition.
std::set<std::string> Spellings(const DECODEDINSTR& d) {
    std::set<std::string> bases = {d.opcode < kOpcodeCount ? kNames[d.opcode] : "?"};
    switch (d.opcode) {
    case OP_STMIA: bases = {"stm", "stmia", "stmea"}; break;
    case OP_LDMIA: bases = {"ldm", "ldmia", "ldmfd", "pop"}; break;
    case OP_PUSH: bases.insert("stmdb"); break;
    case OP_POP: bases.insert("ldm"); break;
    case OP_STMDB: bases.insert("push"); break;
    case OP_RSB: bases.insert("neg"); break;
    case OP_CPS: bases = {(d.flags & kFlagCpsDisable) ? "cpsid" : "cpsie"}; break;
    case OP_IT: {
        std::string it = "it";
        // op1 is the block length and bit p of op2 marks instruction p as "else". With op1 = 3 and
        // op2 = 0b100, p = 1 adds 't' and p = 2 adds 'e', giving "itte".
        for (uint32_t p = 1; p < d.op1; ++p) it += (d.op2 >> p & 1u) ? 'e' : 't';
        bases = {it};
        break;
    }
    default: break;
    }
    std::set<std::string> out;
    uint32_t cond = InstrCondition(d);
    // Conditions 2 and 3 each have two accepted names. S goes before the condition, so an "add"
    // with S and condition 2 gives "addshs" and "addscs".
    std::vector<std::string> conds = {cond >= 14 ? "" : kConds[cond]};
    if (cond == 2) conds.push_back("cs");
    if (cond == 3) conds.push_back("cc");
    for (const std::string& b : bases)
        for (const std::string& c : conds) out.insert(b + ((d.flags & kFlagS) ? "s" : "") + c);
    return out;
}

bool Disassemble(const std::string& triple, const std::vector<std::pair<uint32_t, uint32_t>>& insns,
                 std::vector<Answer>& answers, std::string& error) {
    std::string in = TempPath(triple + ".in"), out = TempPath(triple + ".out"),
                err = TempPath(triple + ".err");
    {
        // The inner scope closes the file, so its contents are flushed before the tool reads it.
        std::ofstream f(in);
        char line[64];
        for (auto& [window, size] : insns) {
            // Bytes go out lowest first: window 0x4770 with size 2 becomes "[0x70 0x47]". For size
            // 2 the upper half of the window is ignored.
            if (size == 2)
                snprintf(line, sizeof line, "[0x%02x 0x%02x]\n", window & 0xFF, window >> 8 & 0xFF);
            else
                snprintf(line, sizeof line, "[0x%02x 0x%02x 0x%02x 0x%02x]\n", window & 0xFF,
                         window >> 8 & 0xFF, window >> 16 & 0xFF, window >> 24);
            f << line;
        }
    }
    int rc = Run("llvm-mc --disassemble --show-encoding -triple=" + triple + " " + in + " >" + out +
                 " 2>" + err);
    std::string text = ReadFile(out), diag = ReadFile(err);
    unlink(in.c_str());
    unlink(out.c_str());
    unlink(err.c_str());
    // A nonzero status that still came with output is not a failure; the lines are matched up
    // below.
    if (rc != 0 && text.empty()) {
        error = "llvm-mc failed: " + diag.substr(0, 200);
        return false;
    }
    // Diagnostics name the input line: "<file>:LINE:COL: warning: invalid instruction encoding".
    std::vector<int> state(insns.size() + 1, 0);  // 1 invalid, 2 soft fail
    std::istringstream ds(diag);
    for (std::string l; std::getline(ds, l);) {
        // The path must start the line, which passes over the echoed source and caret lines.
        size_t p = l.find(in + ":");
        if (p != 0) continue;
        size_t line = std::strtoul(l.c_str() + in.size() + 1, nullptr, 10);
        // state is indexed by the 1-based input line, so slot 0 stays unused.
        if (line == 0 || line > insns.size()) continue;
        if (l.find("invalid instruction encoding") != std::string::npos) state[line] = 1;
        else if (l.find("potentially undefined") != std::string::npos) state[line] = 2;
    }
    answers.assign(insns.size(), Answer{});
    std::istringstream ts(text);
    std::string l;
    // next is the input whose output line is expected. Invalid encodings print no instruction, so
    // advance steps over them and their answers keep valid = false.
    size_t next = 0;
    auto advance = [&] {
        while (next < insns.size() && state[next + 1] == 1) ++next;
    };
    advance();
    while (std::getline(ts, l)) {
        size_t enc = l.find("@ encoding: [");
        // Instruction lines start with a tab and carry an encoding; directives such as ".text" do
        // not.
        if (enc == std::string::npos || l.empty() || l[0] != '\t') continue;
        if (next >= insns.size()) {
            error = "more output than input";
            return false;
        }
        Answer& a = answers[next];
        a.valid = true;
        a.softFail = state[next + 1] == 2;
        // One more than the commas in the encoding: "[0x70,0x47]" has one, so the size is 2.
        a.size = 1 + static_cast<uint32_t>(std::count(l.begin() + enc, l.end(), ','));
        std::string body = l.substr(1, enc - 1);
        size_t space = body.find_first_of(" \t");
        a.mnemonic = body.substr(0, space);
        if (space != std::string::npos) {
            // Padding after a mnemonic without operands leaves start at npos, and operands stays
            // empty.
            size_t start = body.find_first_not_of(" \t", space);
            size_t end = body.find_last_not_of(" \t");
            if (start != std::string::npos) a.operands = body.substr(start, end + 1 - start);
        }
        // Output carries no input line number, so a size mismatch is the sign that the pairing has
        // slipped.
        if (a.size != insns[next].second) {
            error = "output out of step with the input at line " + std::to_string(next + 1);
            return false;
        }
        ++next;
        advance();
    }
    return true;
}

// Registers print in decimal and immediates in hex, since std::hex is set between the two loops.
std::string Describe(const Facts& f) {
    std::ostringstream os;
    os << f.mnemonic << " c" << f.cond << " {";
    for (uint32_t r : f.regs) os << " r" << r;
    os << " } {" << std::hex;
    for (uint32_t i : f.imms) os << " 0x" << i;
    os << " } " << f.extra;
    return os.str();
}

}  // namespace oracle
