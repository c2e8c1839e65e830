#pragma once
// Comparing the disassembler's lines with an independent disassembler's (LLVM's llvm-objdump
// and llvm-mc).  Both texts are brought to one canonical form: lower case, no blanks, register
// aliases, numbers as hex modulo 2^32, and the documented format differences of kDifferences
// (OracleText.cpp) undone.
#include <cstdint>
#include <string>
#include <vector>

namespace oracle {

// One instruction as the tool showed it.
struct ToolLine {
    uint32_t address = 0;
    std::vector<uint8_t> bytes;  // in memory order
    std::string mnemonic, operands;
};

// The canonical text of one instruction: "mnemonic operands".
struct Canonical {
    std::string mnemonic, operands;
    std::string Text() const { return operands.empty() ? mnemonic : mnemonic + " " + operands; }
};

// How the tool shows branch and ADR targets: llvm-objdump as addresses, llvm-mc as offsets.
enum class Targets { Absolute, Offsets };

// Our line (with its address and code columns) in canonical form.
Canonical FromOurs(const std::string& line, uint32_t address, Targets targets);
// The tool's text in canonical form.
Canonical FromTool(const std::string& mnemonic, const std::string& operands);
// Undoes the differences that depend on both sides (operand counts the two show differently).
void Reconcile(Canonical& ours, Canonical& tool);

// An intended difference: our line and the tool's stay different for a stated reason.
// nullptr when the pair is not one of them.
const char* IntendedDifference(const Canonical& ours, const Canonical& tool, bool toolRejects,
                               const std::vector<uint8_t>& bytes);

// "" when the tool can be run, else what to install.
std::string MissingTool(const std::vector<std::string>& names, std::string& found);

// Runs a command, capturing standard output and error; returns the exit status.
int Capture(const std::string& command, std::string& out, std::string& err);

// Instruction lines of `llvm-objdump -d` output (data lines left out).
std::vector<ToolLine> ParseObjdump(const std::string& text);

// Disassembles one instruction per entry with llvm-mc (target: its -triple and -mattr options); entries it rejects come back with an
// empty mnemonic.
bool DisassembleWithMc(const std::string& tool, const std::string& target,
                       const std::vector<std::vector<uint8_t>>& insns, std::vector<ToolLine>& out,
                       std::string& error);

}  // namespace oracle
