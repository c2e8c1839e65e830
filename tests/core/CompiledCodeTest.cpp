// Real compiled Cortex-M3 code (the committed firmware at every optimisation level) and the
// assembled encoding corpus, disassembled by llvm-objdump: every instruction must decode, with
// the tool's length, mnemonic (with S and condition, IT blocks followed in address order) and
// registers.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "DecoderTestSupport.h"
#include "OracleSupport.h"
#include "platform/Edition.h"

namespace {

namespace fs = std::filesystem;

// One disassembled instruction. The window packs its bytes lowest first, so c2 fb 03 01 becomes
// 0x0103FBC2: the first halfword lies in the low half, the order DecodeInstruction takes.
struct Line {
    uint32_t address;
    uint32_t window;
    uint32_t size;
    std::string mnemonic, operands;
};

// "     2d4: c2 fb 03 01  \tsmlal\tr0, r1, r2, r3"; data lines (".word") are skipped.
std::vector<Line> ObjdumpLines(const std::string& text) {
    // Groups: the address, the byte pairs with one space after each, the mnemonic and the
    // operands. Section headings and symbol labels do not match and drop out.
    static const std::regex kLine(R"(^\s*([0-9a-f]+):\s((?:[0-9a-f]{2} )+)\s*\t([^\t\s]+)\s*(.*)$)");
    std::vector<Line> lines;
    std::istringstream is(text);
    for (std::string l; std::getline(is, l);) {
        std::smatch m;
        if (!std::regex_match(l, m, kLine) || m[3].str()[0] == '.') continue;
        Line line{static_cast<uint32_t>(std::stoul(m[1], nullptr, 16)), 0, 0, m[3], m[4]};
        std::istringstream bytes(m[2]);
        // The size counts the bytes and also gives the shift: it grows only after the byte is
        // merged, so the third byte goes to bit 16.
        for (std::string b; bytes >> b; ++line.size) line.window |= std::stoul(b, nullptr, 16) << (8 * line.size);
        size_t comment = line.operands.find('@');
        if (comment != std::string::npos) line.operands.resize(comment);
        if (line.size == 2 || line.size == 4) lines.push_back(line);
    }
    return lines;
}

// The ASSERTs leave only this function, so a caller that loops over files goes on to the next one.
void CheckFile(const std::string& path, const char* triple) {
    std::string out = oracle::TempPath(fs::path(path).filename().string() + ".dis");
    ASSERT_EQ(oracle::Run("llvm-objdump -d --triple=" + std::string(triple) + " '" + path + "' >" + out), 0)
        << path;
    std::vector<Line> lines = ObjdumpLines(oracle::ReadFile(out));
    fs::remove(out);
    // Without a minimum count, an empty or unparsed listing would pass, as the loop below would
    // find no problems.
    ASSERT_GT(lines.size(), 10u) << path;
    DECODEDINSTR d;
    InitDecodedInstr(d);
    int problems = 0;
    for (const Line& l : lines) {
        DecodeInstruction(d, l.address, l.window, 0);
        // Undefined instructions are compared by length and opcode only; a prefix match also takes
        // a width suffix such as "udf.w".
        bool udf = l.mnemonic.rfind("udf", 0) == 0 || l.mnemonic == "trap";
        std::string what;
        if (d.length != l.size) what += " length";
        if (udf) {
            if (d.opcode != OP_UNDEF) what += " (UDF must stay undefined)";
        } else {
            oracle::Facts tool = oracle::FromText(l.mnemonic, l.operands);
            oracle::Facts mine = oracle::FromRecord(d);
            if (d.opcode == OP_UNDEF || d.opcode == OP_UNPRE) what += " undefined";
            else if (!oracle::Spellings(d).count(tool.mnemonic)) what += " mnemonic";
            // Branch operands are absolute targets in this tool's output; registers are comparable.
            if (tool.regs != mine.regs && !(d.opcode == OP_PUSH || d.opcode == OP_POP)) what += " registers";
        }
        // The counter rises only for a mismatch. The first 20 are printed in full, and the check
        // after the loop still fails with the total.
        if (!what.empty() && ++problems <= 20)
            ADD_FAILURE() << path << std::hex << " 0x" << l.address << ": " << l.mnemonic << " " << l.operands
                          << " -> " << oracle::Describe(oracle::FromRecord(d)) << ":" << what;
    }
    EXPECT_EQ(problems, 0) << path;
}

// FindTool's result is empty when the tool is there; otherwise it is the text to print.
bool ToolsPresent() {
    std::string missing = oracle::FindTool("llvm-objdump");
    if (!missing.empty()) {
        std::cout << "[  SKIPPED ] " << missing << "\n";
        return false;
    }
    return true;
}

TEST(CompiledCode, FirmwareDecodes) {
    if (!ToolsPresent()) GTEST_SKIP() << "llvm-objdump missing (Debian package llvm)";
    int files = 0;
    for (const auto& dir : fs::directory_iterator(fs::path(TAVRIK_SOURCE_DIR) / "firmware" / "out")) {
        for (const auto& f : fs::directory_iterator(dir.path())) {
            if (f.path().extension() != ".elf") continue;
            SCOPED_TRACE(f.path().string());
            CheckFile(f.path().string(), "thumbv7m-none-eabi");
            ++files;
        }
    }
    // An empty output tree must fail, since the loops alone would pass without decoding anything.
    EXPECT_GT(files, 0) << "no firmware under firmware/out";
}

TEST(CompiledCode, EncodingCorpusDecodes) {
    if (!ToolsPresent()) GTEST_SKIP() << "llvm-objdump missing (Debian package llvm)";
    fs::path corpus(TAVRIK_CORPUS_DIR);
    // The corpus is built only when the configure step finds clang, so its absence skips the test
    // instead of failing it.
    if (!fs::exists(corpus / "encodings.o")) GTEST_SKIP() << "clang was not found at configure time: no corpus";
    CheckFile((corpus / "encodings.o").string(), "thumbv7m-none-eabi");
    // Edition 2 also has to decode the DSP instructions, which llvm-objdump needs the v7E-M triple
    // to name.
    if (kEdition == 2) CheckFile((corpus / "dsp.o").string(), "thumbv7em-none-eabi");
}

}  // namespace
