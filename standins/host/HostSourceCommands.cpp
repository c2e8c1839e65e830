// tavrik-host's source-level commands: the call stack the driver built, locals, variables and their
// values, and disassembly, each through the driver's entries as the host calls them.
#include <cinttypes>
#include <cstdio>
#include <sstream>

#include "HostProgram.h"
#include "dbginfo/VyxiVarItem.h"

namespace hoststandin {

namespace {

constexpr uint32_t kDefaultDisasmLines = 8;
constexpr uint32_t kMaxDisasmLines = 256;
// An item tree can be large (arrays, pointer chains): enough of it to read, never all of it.
constexpr int kMaxItemDepth = 4;
constexpr size_t kMaxItemLines = 200;

const char* TextOr(const char* text, const char* otherwise) { return text && *text ? text : otherwise; }

void PrintItem(std::ostringstream& s, const VYXIVARITEM* item, int depth, size_t* lines) {
    if (item == nullptr || *lines >= kMaxItemLines) return;
    ++*lines;
    s << std::string(2 * (depth + 1), ' ') << TextOr(item->name, "*") << " = " << TextOr(item->value, "?");
    const char* type = TextOr(item->type, nullptr);
    const char* at = TextOr(item->address, nullptr);
    if (type || at) {
        s << "  (" << (type ? type : "");
        if (at) s << (type ? " at " : "at ") << at;
        s << ")";
    }
    s << "\n";
    if (depth + 1 >= kMaxItemDepth) {
        if (item->children.head) s << std::string(2 * (depth + 2), ' ') << "...\n";
        return;
    }
    for (const VYXIVARNODE* node = item->children.head; node != nullptr; node = node->next) {
        if (*lines >= kMaxItemLines) {
            s << std::string(2 * (depth + 2), ' ') << "...\n";
            return;
        }
        PrintItem(s, node->item, depth + 1, lines);
    }
}

}  // namespace

// Edition 1's variable items have a layout of their own, not read here yet.
bool HostProgram::VariablesReadable(const char* what) {
    if (session_->edition() == 2) return true;
    Print(std::string(what) + ": nothing available (edition 1's variable items are not shown yet)\n");
    return false;
}

HostProgram::Status HostProgram::StackCommand(const CommandInput& input) {
    if (input.tokens.size() != 1) return Fail("stack takes no arguments");
    if (!InSession()) return Status::Failed;
    // The driver rebuilds the host's call-stack view after every run-control command.
    const HostCalls calls = session_->log().Snapshot();
    if (calls.callStack.empty()) {
        Print("call stack: empty\n");
        return Status::Ok;
    }
    std::ostringstream s;
    s << "call stack:\n";
    for (const CallStackLine& line : calls.callStack) s << "  #" << line.frame << " " << line.text << "\n";
    Print(s.str());
    return Status::Ok;
}

HostProgram::Status HostProgram::LocalsCommand(const CommandInput& input) {
    if (input.tokens.size() != 1) return Fail("locals takes no arguments");
    if (!InSession()) return Status::Failed;
    const intptr_t result = session_->driver().GetLocals(0);
    if (!VariablesReadable("locals")) return Status::Ok;
    if (result == 0) {
        Print("locals: nothing available\n");
        return Status::Ok;
    }
    const auto* list = reinterpret_cast<const VYXIVARLIST*>(result);
    if (list->head == nullptr) {
        Print("locals: none here\n");
        return Status::Ok;
    }
    std::ostringstream s;
    s << "locals:\n";
    size_t lines = 0;
    for (const VYXIVARNODE* node = list->head; node != nullptr; node = node->next) PrintItem(s, node->item, 0, &lines);
    Print(s.str());
    return Status::Ok;
}

HostProgram::Status HostProgram::PrintCommand(const CommandInput& input) {
    if (input.tokens.size() < 2 || input.tokens.size() > 3 || (input.tokens.size() == 3 && input.tokens[2].text != "hex"))
        return Fail("print takes a variable's name and optionally hex");
    if (!InSession()) return Status::Failed;
    const DriverTable& driver = session_->driver();
    const std::string& name = input.tokens[1].text;
    VYXIVARITEM* item = driver.GetVariable(name.c_str(), 0);
    if (!VariablesReadable("print")) return Status::Ok;
    if (item == nullptr) return Fail("no variable \"" + name + "\" here");
    if (input.tokens.size() == 3) driver.FormatValue(item, 1);
    std::ostringstream s;
    size_t lines = 0;
    PrintItem(s, item, -1, &lines);
    if (input.tokens.size() == 3) driver.FormatValue(item, 0);  // the driver keeps the last choice
    driver.FreeItem(item);
    Print(s.str());
    return Status::Ok;
}

HostProgram::Status HostProgram::SetCommand(const CommandInput& input) {
    if (input.tokens.size() != 3) return Fail("set takes a variable's name and a value");
    if (!InSession()) return Status::Failed;
    const DriverTable& driver = session_->driver();
    const std::string& name = input.tokens[1].text;
    VYXIVARITEM* item = driver.GetVariable(name.c_str(), 0);
    if (!VariablesReadable("set")) return Status::Ok;
    if (item == nullptr) return Fail("no variable \"" + name + "\" here");
    if (item->location == nullptr) {
        driver.FreeItem(item);
        return Fail("\"" + name + "\" cannot be written");
    }
    driver.SetValue(input.tokens[2].text.c_str(), item->location);
    driver.FreeItem(item);
    // The entry tells nothing: the value read back is the answer.
    item = driver.GetVariable(name.c_str(), 0);
    if (item == nullptr) return Fail("\"" + name + "\" cannot be read back");
    std::ostringstream s;
    size_t lines = 0;
    PrintItem(s, item, -1, &lines);
    driver.FreeItem(item);
    Print(s.str());
    return Status::Ok;
}

HostProgram::Status HostProgram::DisasmCommand(const CommandInput& input) {
    if (input.tokens.size() > 3) return Fail("disasm takes an address and a count");
    if (!InSession()) return Status::Failed;
    const DriverTable& driver = session_->driver();
    uint32_t address = 0, count = kDefaultDisasmLines;
    if (input.tokens.size() >= 2) {
        if (!ResolveAddress(input.tokens[1].text, &address)) return Status::Failed;
    } else {
        address = driver.GetProgramCounter();
    }
    if (input.tokens.size() == 3 && (!ParseU32(input.tokens[2].text, &count) || count == 0 || count > kMaxDisasmLines))
        return Fail("the count is a number from 1 to " + std::to_string(kMaxDisasmLines));
    std::ostringstream s;
    s << Where(address) << ":\n";
    const uint32_t pc = driver.GetProgramCounter();
    for (uint32_t i = 0; i < count; ++i) {
        char text[kHostTextSize + 1] = {};
        if (driver.Disassemble(address, text, 0) == 0) {
            if (i == 0) return Fail("nothing to disassemble at " + Where(address));
            break;
        }
        text[kHostTextSize] = '\0';
        s << (address == pc ? "=> " : "   ") << text << "\n";
        const intptr_t size = driver.GetInstructionSize(address);
        address += size == 4 ? 4u : 2u;
    }
    Print(s.str());
    return Status::Ok;
}

}  // namespace hoststandin
