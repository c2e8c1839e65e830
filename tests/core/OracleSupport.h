#pragma once
// Helpers for checking the decoder against an independent disassembler (LLVM's): running the
// tool, and reducing both its text and the decoder's record to comparable facts (mnemonic,
// condition, set of registers, set of nonzero immediates).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "core/Decoder.h"

namespace oracle {

// Lower-case mnemonics by OpcodeId, as the architecture spells them.
extern const char* const kNames[];

// "" when the tool is on PATH, else a message saying what to install.
std::string FindTool(const char* tool);

// Runs a shell command; returns its exit status.
int Run(const std::string& command);

std::string ReadFile(const std::string& path);
std::string TempPath(const std::string& name);

struct Facts {
    std::string mnemonic;  // without ".w"/".n" and without condition
    uint32_t cond = kCondNone;
    std::set<uint32_t> regs;
    std::set<uint32_t> imms;  // nonzero, modulo 2^32
    std::string extra;  // IT pattern, CPS effect, barrier option...
};

// Facts from one disassembled line's mnemonic and operand text.
Facts FromText(const std::string& mnemonic, const std::string& operands);
// Facts from the decoder's record, shown by its display form.
Facts FromRecord(const DECODEDINSTR& d);
// Every spelling the tool may use for the record's mnemonic with its S and condition suffixes.
std::set<std::string> Spellings(const DECODEDINSTR& d);

// The tool's answer for one instruction of the input.
struct Answer {
    bool valid = false;
    bool softFail = false;  // decoded, but flagged as a potentially undefined encoding
    uint32_t size = 0;
    std::string mnemonic, operands;
};

// Disassembles the given instructions (each 2 or 4 bytes, in window order) with llvm-mc.
// Returns false when the tool failed; error gets the reason.
bool Disassemble(const std::string& triple, const std::vector<std::pair<uint32_t, uint32_t>>& insns,
                 std::vector<Answer>& answers, std::string& error);

std::string Describe(const Facts& f);

}  // namespace oracle
