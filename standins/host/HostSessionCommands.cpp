// tavrik-host's commands of a debug session: breakpoints, run and steps, registers, memory, reset
// and the PC (with its source line where the driver knows it), each driving the entries as the
// host does.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "HostProgram.h"
#include "session/WindowRecords.h"

namespace hoststandin {

namespace {

constexpr uint32_t kDefaultDumpLength = 64;
// At 16 bytes a line this is at most 256 lines of dump.
constexpr uint32_t kMaxDumpLength = 4096;

// Formats one dump line of at most 16 bytes; a larger count would make the padding width below
// wrap. The longest line has 11 characters of address, 48 of hex, 2 spaces and 16 of text, 77 in
// all, which fits the buffer.
std::string HexLine(uint32_t address, const uint8_t* bytes, size_t count) {
    char line[128];
    int n = std::snprintf(line, sizeof line, "  %08" PRIX32 ":", address);
    for (size_t i = 0; i < count; ++i) n += std::snprintf(line + n, sizeof line - n, " %02X", bytes[i]);
    // Each missing byte is replaced by three spaces so the text column lines up: a last line of 4
    // bytes gets 36 spaces.
    n += std::snprintf(line + n, sizeof line - n, "%*s  ", static_cast<int>(3 * (16 - count)), "");
    for (size_t i = 0; i < count; ++i)
        n += std::snprintf(line + n, sizeof line - n, "%c", bytes[i] >= 0x20 && bytes[i] < 0x7F ? bytes[i] : '.');
    return std::string(line) + "\n";
}

}  // namespace

// Prints the message itself, so callers just return Status::Failed. sessionOpen_ is tested first,
// which keeps session_ from being dereferenced before a session was entered.
bool HostProgram::InSession() {
    if (sessionOpen_ && session_->connected()) return true;
    Fail("not in debug (enter first)");
    return false;
}

// Tries a number first, then the debug file's symbols, then the driver, so a name that also parses
// as a number is taken as the number. On failure the message is already printed.
bool HostProgram::ResolveAddress(const std::string& text, uint32_t* address) {
    if (ParseU32(text, address)) return true;
    // The flag is set whatever Load achieved, so the file is read once and later lookups use what
    // that attempt found.
    if (!symbolsRead_) {
        symbols_.Load(session_->description().debugFile);
        symbolsRead_ = true;
    }
    if (symbols_.Find(text, address)) return true;
    // The driver's debug information may know it.
    if (session_->connected() && session_->driver().Has(Entry::GetSymbolAddress)) {
        // Preset to a value that means not found, so an entry that reports success but leaves the
        // output alone is also treated as a miss. A found address has bit 0 cleared: 0x00000105
        // becomes 0x00000104.
        uint32_t found = 0xFFFFFFFFu;
        if (session_->driver().GetSymbolAddress(text.c_str(), &found) && found != 0xFFFFFFFFu) {
            *address = found & ~1u;
            return true;
        }
    }
    Fail("\"" + text + "\" is neither a number nor a symbol of the program");
    return false;
}

// Loads the symbols itself, because ResolveAddress returns before loading them when it is given a
// number.
std::string HostProgram::Where(uint32_t address) {
    if (!symbolsRead_) {
        symbols_.Load(session_->description().debugFile);
        symbolsRead_ = true;
    }
    char text[16];
    std::snprintf(text, sizeof text, "0x%08" PRIX32, address);
    const std::string name = symbols_.Describe(address);
    return name.empty() ? std::string(text) : std::string(text) + " <" + name + ">";
}

std::string HostProgram::SourcePosition(uint32_t address) {
    const DriverTable& driver = session_->driver();
    if (!driver.Has(Entry::GetNearestLine) || !driver.Has(Entry::GetSourceFile)) return std::string();
    const uint32_t line = static_cast<uint32_t>(driver.GetNearestLine(address));
    if (line == 0) return std::string();
    const char* file = driver.GetSourceFile(address);
    std::string name = file ? file : "?";
    // Cuts the path after the last separator of either kind, so "src\app/main.c" shows as
    // "main.c".
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    return " " + name + ":" + std::to_string(line);
}

// Asks the driver for the PC afresh, so it must be called after the entry that moves it. Commands
// return its Ok as their own result.
HostProgram::Status HostProgram::ShowPc(const char* what) {
    const uint32_t pc = session_->driver().GetProgramCounter();
    Print(std::string(what) + ": pc " + Where(pc) + SourcePosition(pc) + "\n");
    return Status::Ok;
}

HostProgram::Status HostProgram::BreakCommand(const CommandInput& input) {
    if (input.tokens.size() != 2) return Fail("break takes an address or a symbol");
    if (!InSession()) return Status::Failed;
    uint32_t address = 0;
    if (!ResolveAddress(input.tokens[1].text, &address)) return Status::Failed;
    if (session_->breakpoints().Find(address)) return Fail("a breakpoint is already set at " + Where(address));
    // The record goes into the list before the driver is told, because the entry takes a pointer
    // to it. If the driver refuses, it is taken out again, so a later break at the same address is
    // not reported as already set.
    HOSTBREAKPOINT* bp = session_->breakpoints().Add(address);
    const DriverTable& driver = session_->driver();
    // The first argument differs by edition: edition 2 takes 1 to set and 0 to clear, edition 1
    // takes the address. A result other than 0 is a refusal.
    const intptr_t result = session_->edition() == 2 ? driver.ChangeBreakpoint(1, bp) : driver.ChangeBreakpoint(address, bp);
    if (result != 0) {
        session_->breakpoints().Remove(address);
        return Fail("the driver refused the breakpoint at " + Where(address));
    }
    Print("breakpoint at " + Where(address) + "\n");
    return Status::Ok;
}

HostProgram::Status HostProgram::UnbreakCommand(const CommandInput& input) {
    if (input.tokens.size() != 2) return Fail("unbreak takes an address or a symbol");
    if (!InSession()) return Status::Failed;
    uint32_t address = 0;
    if (!ResolveAddress(input.tokens[1].text, &address)) return Status::Failed;
    HOSTBREAKPOINT* bp = session_->breakpoints().Find(address);
    if (bp == nullptr) return Fail("no breakpoint at " + Where(address));
    const DriverTable& driver = session_->driver();
    if (session_->edition() == 2) {
        driver.ChangeBreakpoint(0, bp);
    } else {
        bp->flags &= ~kBreakActive;  // a record without the active flag is cleared by address
        driver.ChangeBreakpoint(address, bp);
    }
    // Removed after the driver call, since bp points at the list's record and the driver is still
    // given it above.
    session_->breakpoints().Remove(address);
    Print("breakpoint at " + Where(address) + " cleared\n");
    return Status::Ok;
}

HostProgram::Status HostProgram::RunCommand(const CommandInput& input) {
    if (input.tokens.size() != 1) return Fail("run takes no arguments");
    if (!InSession()) return Status::Failed;
    // The PC is read as soon as this returns, so "stopped" relies on the entry coming back after
    // the program has halted.
    session_->driver().Run();
    return ShowPc("stopped");
}

HostProgram::Status HostProgram::RunToCommand(const CommandInput& input) {
    if (input.tokens.size() != 2) return Fail("runto takes an address or a symbol");
    if (!InSession()) return Status::Failed;
    uint32_t address = 0;
    if (!ResolveAddress(input.tokens[1].text, &address)) return Status::Failed;
    // Here 0 means success, the opposite of ReadMemory, where 0 means failure.
    if (session_->driver().RunToAddress(address) != 0) return Fail("the driver could not run to " + Where(address));
    return ShowPc("stopped");
}

HostProgram::Status HostProgram::StepIntoCommand(const CommandInput& input) {
    if (input.tokens.size() != 1) return Fail("step takes no arguments");
    if (!InSession()) return Status::Failed;
    // The step commands take no result from the entry; the PC printed afterwards shows whether the
    // program moved.
    session_->driver().StepInto();
    return ShowPc("step");
}

HostProgram::Status HostProgram::StepOverCommand(const CommandInput& input) {
    if (input.tokens.size() != 1) return Fail("next takes no arguments");
    if (!InSession()) return Status::Failed;
    session_->driver().StepOver();
    return ShowPc("next");
}

HostProgram::Status HostProgram::StepOutCommand(const CommandInput& input) {
    if (input.tokens.size() != 1) return Fail("out takes no arguments");
    if (!InSession()) return Status::Failed;
    session_->driver().StepOut();
    return ShowPc("out");
}

HostProgram::Status HostProgram::InstructionStepCommand(const CommandInput& input) {
    // Refers to the word in the status block the driver was given through info_, so a change needs
    // no driver call and no open debug session. Without an argument the command just shows the
    // mode.
    uint32_t& mode = session_->status().instructionStep;
    if (input.tokens.size() == 2) {
        const std::string& v = input.tokens[1].text;
        if (v != "on" && v != "off") return Fail("istep takes on or off");
        mode = v == "on" ? 1 : 0;
    } else if (input.tokens.size() != 1) {
        return Fail("istep takes on or off");
    }
    Print(std::string("instruction-step mode ") + (mode ? "on" : "off") + "\n");
    return Status::Ok;
}

HostProgram::Status HostProgram::RegistersCommand(const CommandInput& input) {
    if (input.tokens.size() != 1) return Fail("registers takes no arguments");
    if (!InSession()) return Status::Failed;
    // The driver hands its register window over through a service call, which the log keeps. The
    // last one logged is used, so a window handed over again replaces the earlier one.
    const auto windows = session_->log().Snapshot().ServicesWithCode(kServiceRegisterWindow);
    if (windows.empty() || windows.back().argument == nullptr) return Fail("the driver handed over no register window");
    // The editions' descriptors agree in their first six words.
    const auto* window = static_cast<const REGWINDOWDESC_E2*>(windows.back().argument);
    if (window->get == nullptr || window->items == nullptr) return Fail("the register window has no items");
    std::ostringstream s;
    // Goes through the whole item table once per group, so items need not be sorted by group.
    // Items whose group number is not below groupCount are not shown.
    for (uint32_t g = 0; g < window->groupCount; ++g) {
        const char* name = window->groups ? window->groups[g].name : nullptr;
        s << (name ? name : "?") << ":\n";
        std::string row;
        int inRow = 0;
        for (uint32_t i = 0; i < window->itemCount; ++i) {
            // Works on a copy, so what get fills in does not land in the driver's own table.
            REGITEM item;
            std::memcpy(&item, &window->items[i], sizeof item);
            if (item.group != g || item.name[0] == '\0') continue;
            window->get(&item);
            char cell[64];
            // The precisions bound the cell to 2 + 18 + 1 + 32 = 53 characters, within the buffer.
            // Short names and values are padded to 9 and 12 so the columns line up, and a star
            // marks a changed register.
            std::snprintf(cell, sizeof cell, "  %-9.18s%c%-12.32s", item.name, item.changed == 1 ? '*' : ' ', item.text);
            row += cell;
            if (++inRow == 4) {
                s << row.substr(0, row.find_last_not_of(' ') + 1) << "\n";
                row.clear();
                inRow = 0;
            }
        }
        // Writes the last, partly filled row: 17 registers give four rows of four and one of a
        // single register.
        if (!row.empty()) s << row.substr(0, row.find_last_not_of(' ') + 1) << "\n";
    }
    Print(s.str());
    return Status::Ok;
}

HostProgram::Status HostProgram::MemoryCommand(const CommandInput& input) {
    if (input.tokens.size() < 2 || input.tokens.size() > 3) return Fail("memory takes an address and a length");
    if (!InSession()) return Status::Failed;
    uint32_t address = 0, length = kDefaultDumpLength;
    if (!ResolveAddress(input.tokens[1].text, &address)) return Status::Failed;
    // ParseU32 has to run before the range tests, as they check the length it stores. With no
    // third token the default stays.
    if (input.tokens.size() == 3 && (!ParseU32(input.tokens[2].text, &length) || length == 0 || length > kMaxDumpLength))
        return Fail("the length is a number from 1 to " + std::to_string(kMaxDumpLength));
    // Sized from the checked length and zeroed before the driver writes into it.
    std::vector<uint8_t> bytes(length, 0);
    if (session_->driver().ReadMemory(bytes.data(), address, length) == 0)
        return Fail("no memory at " + Where(address));
    std::string text = Where(address) + ":\n";
    // The last line takes the remainder: 40 bytes give lines of 16, 16 and 8.
    for (uint32_t i = 0; i < length; i += 16)
        text += HexLine(address + i, bytes.data() + i, length - i < 16 ? length - i : 16);
    Print(text);
    return Status::Ok;
}

HostProgram::Status HostProgram::ResetCommand(const CommandInput& input) {
    if (input.tokens.size() != 1) return Fail("reset takes no arguments");
    if (!InSession()) return Status::Failed;
    session_->driver().Reset();
    return ShowPc("reset");
}

HostProgram::Status HostProgram::PcCommand(const CommandInput& input) {
    if (input.tokens.size() > 2) return Fail("pc takes at most an address");
    if (!InSession()) return Status::Failed;
    if (input.tokens.size() == 2) {
        uint32_t address = 0;
        if (!ResolveAddress(input.tokens[1].text, &address)) return Status::Failed;
        // ShowPc reads the PC back from the driver, so the output shows what the driver holds,
        // which need not be the address asked for.
        session_->driver().SetProgramCounter(address);
    }
    return ShowPc("pc");
}

}  // namespace hoststandin
