/*
 * Brings lines of this disassembler and of the LLVM tools to one spelling so that they can be
 * compared as text. FromOurs and FromTool lower the case, split the operands into tokens and join
 * them again in a fixed form; Reconcile then edits a pair in place where the right spelling
 * depends on both sides. IntendedDifference gives the reason for a mismatch that is accepted, or
 * null. Tool lines come from ParseObjdump, which parses a listing it is given, or from
 * DisassembleWithMc, which runs the tool through Capture using temporary files named after the
 * process id.
 */
#include "OracleText.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <regex>
#include <sstream>

namespace oracle {

namespace {

std::string Lower(std::string s) {
    // The cast matters because tolower is undefined for negative char values other than EOF.
    for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

// Line ends are cut from the tail only. A text of just a line end has b = 0 and e = npos, so e + 1
// wraps to 0 and the result is still empty.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? "" : s.substr(b, e + 1 - b);
}

bool StartsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }
bool EndsWith(const std::string& s, const std::string& p) {
    // The size test comes first because the subtraction would wrap for a text shorter than the
    // suffix.
    return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

std::string Hex(uint32_t v) {
    char b[16];
    snprintf(b, sizeof b, "0x%x", v);
    return b;
}

// Tokens of an operand text: registers by canonical name, numbers as hex, words, punctuation.
std::vector<std::string> Tokens(const std::string& text) {
    std::vector<std::string> out;
    std::string s = Lower(text);
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        // A sign starts a number only before a digit or another sign, so the minus in "-r2" stays
        // punctuation while "#-0x4" is one number.
        bool number = isdigit(static_cast<unsigned char>(c)) ||
                      ((c == '#' || c == '-' || c == '+') && i + 1 < s.size() &&
                       (isdigit(static_cast<unsigned char>(s[i + 1])) || s[i + 1] == '-' || s[i + 1] == '+'));
        if (number) {
            if (c == '#') ++i;
            // Each minus flips the sign, so a doubled minus cancels out.
            bool negative = false;
            while (i < s.size() && (s[i] == '-' || s[i] == '+')) negative ^= s[i++] == '-';
            size_t start = i;
            int base = 10;
            if (s.compare(i, 2, "0x") == 0) {
                base = 16;
                i += 2;
                start = i;
            }
            while (i < s.size() && isxdigit(static_cast<unsigned char>(s[i]))) ++i;
            // The scan above also takes hex letters in a decimal number, but base 10 conversion
            // stops at the first of them.
            uint64_t v = std::strtoull(s.substr(start, i - start).c_str(), nullptr, base);
            // Negative values wrap to 32 bits: "#-0x00000004" and "#-4" both become 0xfffffffc,
            // the same token as that address written out.
            uint32_t w = static_cast<uint32_t>(negative ? 0 - v : v);
            out.push_back(Hex(w));
            continue;
        }
        if (isalnum(static_cast<unsigned char>(c)) || c == '_') {
            size_t start = i;
            while (i < s.size() && (isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) ++i;
            std::string w = s.substr(start, i - start);
            if (w == "r13") w = "sp";
            if (w == "r14") w = "lr";
            if (w == "r15") w = "pc";
            // MSR's field suffixes (the mask bits the record does not keep).
            for (const char* f : {"_nzcvqg", "_nzcvq", "_g"})
                if (EndsWith(w, f) && w.size() > strlen(f)) w.resize(w.size() - strlen(f));
            out.push_back(w);
            continue;
        }
        if (c == '#') {  // '#' before a word: nothing to keep
            ++i;
            continue;
        }
        out.push_back(std::string(1, c));
        ++i;
    }
    return out;
}

// Numbers count as words too, since Hex makes them start with the digit 0.
bool IsWord(const std::string& t) { return !t.empty() && (isalnum(static_cast<unsigned char>(t[0])) || t[0] == '_'); }

std::string Join(const std::vector<std::string>& t) {
    std::string out;
    for (size_t i = 0; i < t.size(); ++i) {
        // A space goes only between two neighbouring words, so r1 , lsl 0x3 becomes "r1,lsl 0x3".
        // Searches elsewhere for text such as ",sp," or "{}" rely on this spacing.
        if (i && IsWord(t[i]) && IsWord(t[i - 1])) out += ' ';
        out += t[i];
    }
    return out;
}

// Differences of spelling that are the same instruction on both sides.
std::string CanonOperands(std::vector<std::string> t) {
    std::vector<std::string> out;
    for (size_t i = 0; i < t.size(); ++i) {
        // A zero offset or a zero LSL is shown by one side and left out by the other.
        if (t[i] == "," && i + 1 < t.size() && t[i + 1] == "0x0" && i + 2 < t.size() && t[i + 2] == "]") {
            // Together with the loop's own step this skips the comma and the zero but keeps the
            // bracket: [r1,0x0] becomes [r1].
            ++i;
            continue;
        }
        if (t[i] == "," && i + 2 < t.size() && t[i + 1] == "lsl" && t[i + 2] == "0x0") {
            i += 2;
            continue;
        }
        out.push_back(t[i]);
    }
    return Join(out);
}

// The width comes after any condition, so "addlt.w" becomes "addlt".
std::string StripSizeSuffix(std::string m) {
    for (const char* s : {".w", ".n"})
        if (EndsWith(m, s)) m.resize(m.size() - 2);
    return m;
}

// BX and BLX are absent because their operand here is a register, which must not be turned into an
// offset.
bool IsBranch(const std::string& m) {
    static const char* const kBranches[] = {"b", "bl", "cbz", "cbnz", "beq", "bne", "bcs", "bcc", "bmi",
                                            "bpl", "bvs", "bvc", "bhi", "bls", "bge", "blt", "bgt", "ble", "bal"};
    for (const char* b : kBranches)
        if (m == b) return true;
    return false;
}

}  // namespace

// The mnemonic is the text from column 26 to the first space; a body without a space is a bare
// mnemonic with no operands. A line of 26 characters or fewer gives an empty mnemonic.
Canonical FromOurs(const std::string& line, uint32_t address, Targets targets) {
    std::string body = line.size() > 26 ? line.substr(26) : "";
    size_t space = body.find(' ');
    Canonical c;
    c.mnemonic = StripSizeSuffix(Lower(body.substr(0, space)));
    std::vector<std::string> t = Tokens(space == std::string::npos ? "" : body.substr(space));
#if TAVRIK_EDITION == 1
    // Edition 1 always prints the shift: ROR #0 is RRX, and an extend's ROR #0 no rotation.
    for (size_t i = 0; i + 2 < t.size(); ++i)
        if (t[i] == "," && t[i + 1] == "ror" && t[i + 2] == "0x0") {
            // For an extend, the comma, "ror" and the zero all go, so r0,r1,ror 0x0 becomes r0,r1.
            // Otherwise just the zero is erased and "ror" is renamed, giving r0,r1,rrx.
            bool extend = StartsWith(c.mnemonic, "sxt") || StartsWith(c.mnemonic, "uxt");
            t.erase(t.begin() + static_cast<long>(i) + (extend ? 0 : 2));
            if (extend) t.erase(t.begin() + static_cast<long>(i), t.begin() + static_cast<long>(i) + 2);
            else t[i + 1] = "rrx";
            break;
        }
#endif
    if (targets == Targets::Offsets && !t.empty() && (IsBranch(c.mnemonic) || c.mnemonic == "adr")) {
        // The tool shows the offset from the instruction's PC (word-aligned for ADR).
        uint32_t target = static_cast<uint32_t>(std::strtoul(t.back().c_str(), nullptr, 16));
        // ADR at 0x102 counts from 0x104, while a branch at 0x102 counts from 0x106.
        uint32_t pc = c.mnemonic == "adr" ? (address & ~3u) + 4 : address + 4;
        // Backward targets wrap like negative numbers in Tokens: a branch at 0x106 to itself gives
        // 0x106 - 0x10a = 0xfffffffc, matching the tool's #-4.
        t.back() = Hex(target - pc);
    }
    c.operands = CanonOperands(t);
    return c;
}

// Order matters for the mnemonic: the width goes first so that the condition is at the end, then
// the condition is respelled, then "ia" is put in before it. LDMHS.W turns into ldmhs, ldmcs and
// finally ldmiacs.
Canonical FromTool(const std::string& mnemonic, const std::string& operands) {
    Canonical c;
    c.mnemonic = StripSizeSuffix(Lower(mnemonic));
    // The tool's condition spellings HS and LO are CS and CC here.
    for (auto [from, to] : {std::pair<const char*, const char*>{"hs", "cs"}, {"lo", "cc"}})
        if (c.mnemonic.size() > 2 && EndsWith(c.mnemonic, from))
            c.mnemonic = c.mnemonic.substr(0, c.mnemonic.size() - 2) + to;
    // LDM/STM without a suffix are the increment-after forms.
    for (const char* base : {"ldm", "stm"})
        if (StartsWith(c.mnemonic, base) && c.mnemonic.compare(3, 2, "ia") != 0 &&
            c.mnemonic.compare(3, 2, "db") != 0)
            c.mnemonic = std::string(base) + "ia" + c.mnemonic.substr(3);
    std::string ops = operands;
    // Whatever follows '@' is the tool's own comment, such as "@ imm = #6", and no operand.
    size_t at = ops.find('@');
    if (at != std::string::npos) ops.resize(at);
    // Symbol names such as <reset_c> are cut out. An unclosed bracket removes the rest of the
    // text, so each pass erases something and the loop ends.
    for (size_t lt; (lt = ops.find('<')) != std::string::npos;) {
        size_t gt = ops.find('>', lt);
        ops.erase(lt, gt == std::string::npos ? std::string::npos : gt + 1 - lt);
    }
    std::vector<std::string> t = Tokens(ops);
    // The limit of five fits "it" with up to three more t or e letters. Their condition is an
    // operand, which the suffix rule above does not reach.
    if (StartsWith(c.mnemonic, "it") && c.mnemonic.size() <= 5 && t.size() == 1) {
        if (t[0] == "hs") t[0] = "cs";
        if (t[0] == "lo") t[0] = "cc";
    }
    c.operands = CanonOperands(t);
    return c;
}

void Reconcile(Canonical& ours, Canonical& tool) {
    // The tool leaves out the AL condition.
    if (ours.mnemonic == tool.mnemonic + "al") ours.mnemonic = tool.mnemonic;
    // Split once, so the operand rules below test the texts as they came in, even after one of
    // them has rewritten a side.
    std::vector<std::string> o = Tokens(ours.operands), t = Tokens(tool.operands);
    // Picks the even positions, assuming commas at the odd ones. For the tool's sp,0x8 it gives
    // {sp, 0x8}, which matches the first and last operands of our sp,sp,0x8, so ours is shortened.
    auto regs = [](const std::vector<std::string>& v) {
        std::vector<std::string> r;
        for (size_t i = 0; i < v.size(); i += 2) r.push_back(v[i]);
        return r;
    };
    // ADR with a zero offset: the tool shows SUBW/ADDW Rd, PC, #imm.
    if (ours.mnemonic == "adr" && (tool.mnemonic == "subw" || tool.mnemonic == "addw") && t.size() == 5 &&
        t[2] == "pc") {
        uint32_t imm = static_cast<uint32_t>(std::strtoul(t[4].c_str(), nullptr, 16));
        tool.mnemonic = "adr";
        tool.operands = Join({t[0], ",", Hex(tool.mnemonic == "subw" ? 0 - imm : imm)});
    }
    // 16-bit MUL and ADD (register): Rdn, Rm here; the tool repeats Rdn as the third operand.
    if ((StartsWith(ours.mnemonic, "mul") || StartsWith(ours.mnemonic, "add")) && o.size() == 3 &&
        t.size() == 5 && t[4] == t[0] && o[0] == t[0] && o[2] == t[2])
        tool.operands = Join({t[0], ",", t[2]});
    // 16-bit RSB: the tool adds the implied #0.
    if (StartsWith(ours.mnemonic, "rsb") && o.size() == 3 && t.size() == 5 && t[4] == "0x0")
        tool.operands = Join({t[0], ",", t[2]});
    // Rdn, Rdn, #imm here (ADD/SUB SP, SP), Rdn, #imm in the tool's two-operand form.
    if (o.size() == 5 && t.size() == 3 && o[0] == o[2] && regs(t) == std::vector<std::string>{o[0], o[4]})
        ours.operands = Join({o[0], ",", o[4]});
}

namespace {
// The whole spelling must match: a conditional form such as "udiveq" is not found by "udiv".
bool OneOf(const std::string& s, std::initializer_list<const char*> list) {
    for (const char* l : list)
        if (s == l) return true;
    return false;
}
}  // namespace

// The first rule that matches wins, so the order of the tests decides which reason is given. A
// null result means the difference is unexplained; the reasons are string literals and need no
// freeing.
const char* IntendedDifference(const Canonical& ours, const Canonical& tool, bool toolRejects,
                               const std::vector<uint8_t>& bytes) {
    // Bytes are in little-endian memory order: 4D F8 04 4D gives hw1 = 0xF84D and hw2 = 0x4D04. A
    // missing halfword reads as 0.
    uint32_t hw1 = bytes.size() >= 2 ? bytes[0] | uint32_t(bytes[1]) << 8 : 0;
    uint32_t hw2 = bytes.size() >= 4 ? bytes[2] | uint32_t(bytes[3]) << 8 : 0;
    bool narrow = bytes.size() == 2;
    const std::string& m = ours.mnemonic;
    // This branch returns on every path, so the tool's mnemonic and operands are consulted only
    // for encodings it accepted.
    if (toolRejects) {
        if (m == "undef" || m == "unpre") return "both reject the encoding";
        if (narrow && m == "blx" && (hw1 & 7u) != 0)
            return "BLX's should-be-zero bits 2:0 are not checked (unpredictable)";
        // Join leaves no space between the braces, so an empty list is exactly "{}".
        if (ours.operands.find("{}") != std::string::npos)
            return "an empty register list (unpredictable) is shown as it stands";
        // 32-bit encodings whose should-be bits or registers make them unpredictable: the
        // decoder, as specified, does not look at those bits.
        if (!narrow && OneOf(m, {"stmia", "stmdb", "push", "ldrex", "tbb", "tbh", "udiv", "sdiv", "ssat16",
                                 "usat16", "orr", "orrs", "lsl", "lsls", "asr", "asrs", "ror", "rors"}))
            return "should-be bits of a 32-bit encoding are not checked (unpredictable)";
#if TAVRIK_EDITION == 1
        // The shift amount 32 has already become 0x20 in Tokens.
        if ((m == "ssat" || m == "usat") && EndsWith(ours.operands, "asr 0x20"))
            return "edition 1 shows SSAT16 and USAT16 as SSAT and USAT with ASR #32";
#endif
        // LDRH/LDRSH forms with Rt = PC: unallocated memory hints, executed as NOP.
        if (!narrow && m == "nop" && (hw1 & 0xFE00u) == 0xF800u) return "memory hints in the halfword positions are NOP";
        return nullptr;
    }
    // Lower case suffices here because FromTool has lowered the tool's mnemonic.
    if (m == "undef" && OneOf(tool.mnemonic, {"udf", "trap", "__brkdiv0"})) return "UDF is shown as UNDEF";
    if (m == "undef" && tool.mnemonic == "hint" && narrow) return "hints 5-15 decode as UNDEF";
    if (m == "unpre") return "an unpredictable encoding is shown as UNPRE";
    if (!narrow && m == "undef") {
        // Bit 12 is left out of the mask, so this covers 0xEC00 to 0xEFFF and 0xFC00 to 0xFFFF.
        if ((hw1 & 0xEC00u) == 0xEC00u) return "coprocessor space is UNDEF (no coprocessor)";
        if (StartsWith(tool.mnemonic, "adc") && (StartsWith(tool.operands, "sp,") || StartsWith(tool.operands, "pc,") ||
                                                 tool.operands.find(",sp,") != std::string::npos ||
                                                 tool.operands.find(",pc,") != std::string::npos))
            return "ADC with SP or PC is UNDEF";
        // MSR/MRS with hw1 bit 4, extend-and-add with hw2 bit 6: should-be-zero bits set.
        if ((OneOf(tool.mnemonic, {"msr", "mrs"}) && (hw1 & 0x10u)) ||
            ((StartsWith(tool.mnemonic, "sxta") || StartsWith(tool.mnemonic, "uxta")) && (hw2 & 0x40u)))
            return "a should-be-zero bit set makes the encoding UNDEF";
    }
    if (!narrow && m == tool.mnemonic) {
        // 32-bit register lists keep no SP (bit 13): the decoder clears it.
        std::string withoutSp = tool.operands;
        // The first pattern finds SP after another register, the second SP at the head of the
        // list: {r4,sp,lr} becomes {r4,lr} and {sp,lr} becomes {lr}. Both are three characters
        // long, which the erase below counts on.
        for (const char* sp : {",sp", "sp,"}) {
            size_t at = withoutSp.find(sp);
            // The brace must come before the match, so that a base register SP outside the list
            // stays. Without a list find returns npos, which is not below at, and nothing is
            // erased.
            if (at != std::string::npos && withoutSp.find('{') < at) {
                withoutSp.erase(at, 3);
                break;
            }
        }
        // Bit 13 of the second halfword is SP's place in the list, so the text must differ by SP
        // and the encoding must really name it.
        if ((hw2 & 0x2000u) && withoutSp == ours.operands) return "SP is left out of 32-bit register lists";
        if ((m == "msr" || m == "mrs") && ours.operands.find("rsvd") != std::string::npos)
            return "special registers without a name show as RSVD";
        if (OneOf(m, {"rbit", "rev", "rev16", "revsh", "clz"}) && (hw1 & 0xFu) != (hw2 & 0xFu))
            return "the two Rm copies differ (unpredictable): Rm comes from the second halfword";
    }
    // Bit 5 of the first halfword marks the halfword-sized loads: 0xF830 has it set, 0xF810 does
    // not.
    if (!narrow && m == "nop" && tool.mnemonic == "pld" && (hw1 & 0x20u))
        return "memory hints in the halfword positions are NOP";
    // CPS names I and F only: its A bit does not exist on ARMv7-M (the tool shows "a" or "none").
    if (StartsWith(m, "cps") && m == tool.mnemonic) return "CPS shows I and F only";
    // Display form 0 prints the bare name: no barrier option, no IT condition.
    if (ours.operands.empty() && StartsWith(tool.mnemonic, m.c_str()) &&
        OneOf(m, {"dsb", "dmb", "isb", "nop", "yield", "wfe", "wfi", "sev", "clrex"}))
        return "display form 0 shows the bare mnemonic";
    return nullptr;
}

// An empty result means success, with the path in found. Names are tried in order and the first
// hit wins; the list must not be empty, since the message uses its first name.
std::string MissingTool(const std::vector<std::string>& names, std::string& found) {
    for (const std::string& n : names) {
        std::string out, err;
        if (Capture("command -v " + n, out, err) == 0 && !Trim(out).empty()) {
            found = Trim(out);
            return "";
        }
    }
    return names.front() + " is not installed (Debian package llvm; scripts/deps installs it)";
}

// Returns the raw status of std::system, good for a test against 0 but not an exit code as such.
// The file names depend only on the process id, so calls within one process must not overlap.
int Capture(const std::string& command, std::string& out, std::string& err) {
    const char* dir = getenv("TMPDIR");
    // An empty TMPDIR counts as unset and falls back to /tmp.
    std::string base = std::string(dir && *dir ? dir : "/tmp") + "/tavrik-disasm-" + std::to_string(getpid());
    std::string o = base + ".out", e = base + ".err";
    // The redirections are appended to the text, so in a compound command they would apply to the
    // last part alone.
    int rc = std::system((command + " >" + o + " 2>" + e).c_str());
    auto slurp = [](const std::string& p) {
        // A file that cannot be opened yields an empty string, not an error.
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    out = slurp(o);
    err = slurp(e);
    unlink(o.c_str());
    unlink(e.c_str());
    return rc;
}

std::vector<ToolLine> ParseObjdump(const std::string& text) {
    // "     7e: 00 f0 03 b8  \tb.w\t0x88 <reset_c>  @ imm = #6"; data lines carry ".word" and the like.
    static const std::regex kLine(R"(^\s*([0-9a-f]+):\s((?:[0-9a-f]{2} )+)\s*\t(\S+)\s*(.*)$)");
    std::vector<ToolLine> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        // Headings, labels and blank lines do not fit the pattern and are passed over.
        if (!std::regex_match(l, m, kLine)) continue;
        std::string mnemonic = m[3];
        if (mnemonic.empty() || mnemonic[0] == '.') continue;
        ToolLine t;
        t.address = static_cast<uint32_t>(std::strtoul(m[1].str().c_str(), nullptr, 16));
        std::istringstream bytes(m[2]);
        // The bytes keep the listing's order: "00 f0 03 b8 " becomes 0x00, 0xf0, 0x03, 0xb8, and
        // the trailing space adds nothing.
        for (std::string b; bytes >> b;) t.bytes.push_back(static_cast<uint8_t>(std::strtoul(b.c_str(), nullptr, 16)));
        t.mnemonic = mnemonic;
        // Symbol names and '@' comments stay in here; FromTool removes them.
        t.operands = Trim(m[4]);
        out.push_back(t);
    }
    return out;
}

// On success out[i] belongs to insns[i], and a rejected input keeps its bytes but has an empty
// mnemonic. Output lines carry no input number, so the pairing rests on their order and on the
// rejected inputs being known first.
bool DisassembleWithMc(const std::string& tool, const std::string& target,
                       const std::vector<std::vector<uint8_t>>& insns, std::vector<ToolLine>& out,
                       std::string& error) {
    const char* dir = getenv("TMPDIR");
    std::string in = std::string(dir && *dir ? dir : "/tmp") + "/tavrik-disasm-" + std::to_string(getpid()) + ".mc";
    {
        // The enclosing block closes the stream, which flushes the file before the tool opens it.
        std::ofstream f(in);
        for (const auto& insn : insns) {
            // One instruction per line, such as [0x10 0xb5], makes line n of the file stand for
            // insns[n - 1].
            f << '[';
            for (size_t i = 0; i < insn.size(); ++i) f << (i ? " " : "") << Hex(insn[i]);
            f << "]\n";
        }
    }
    std::string text, diag;
    int rc = Capture(tool + " --disassemble " + target + " " + in, text, diag);
    unlink(in.c_str());
    // A nonzero status counts as failure only when there is no output at all; otherwise the lines
    // that did come out are still used.
    if (rc != 0 && text.empty()) {
        error = "llvm-mc failed: " + diag.substr(0, 200);
        return false;
    }
    // Rejected inputs are named by line in the diagnostics and give no output line.
    std::vector<bool> rejected(insns.size(), false);
    std::istringstream ds(diag);
    for (std::string l; std::getline(ds, l);) {
        if (!StartsWith(l, (in + ":").c_str()) || l.find("invalid instruction encoding") == std::string::npos)
            continue;
        // The line number follows the path and its colon, and strtoul stops at the next colon:
        // ":3:1:" gives 3, which marks rejected[2].
        size_t n = std::strtoul(l.c_str() + in.size() + 1, nullptr, 10);
        if (n >= 1 && n <= insns.size()) rejected[n - 1] = true;
    }
    out.assign(insns.size(), ToolLine{});
    for (size_t i = 0; i < insns.size(); ++i) out[i].bytes = insns[i];
    size_t next = 0;
    std::istringstream ts(text);
    for (std::string l; std::getline(ts, l);) {
        // Instruction lines begin with a tab; the tool's section directive does too and has to be
        // left out by name.
        if (l.empty() || l[0] != '\t' || StartsWith(l, "\t.text")) continue;
        while (next < insns.size() && rejected[next]) ++next;
        // A surplus line means the pairing cannot be relied on, so the whole batch fails.
        if (next >= insns.size()) {
            error = "more output lines than inputs";
            return false;
        }
        std::string body = Trim(l);
        size_t tab = body.find_first_of(" \t");
        out[next].mnemonic = body.substr(0, tab);
        out[next].operands = tab == std::string::npos ? "" : Trim(body.substr(tab));
        // With three inputs and the second rejected, two output lines fill out[0] and out[2]. If
        // lines run out early, the remaining entries keep empty mnemonics and the call still
        // succeeds.
        ++next;
    }
    return true;
}

}  // namespace oracle
