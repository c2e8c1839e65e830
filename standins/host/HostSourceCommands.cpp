// tavrik-host's source-level commands: the call stack the driver built, locals, variables and their
// values, and disassembly, each through the driver's entries as the host calls them.
#include <cinttypes>
#include <cstdio>
#include <sstream>

#include "HostProgram.h"
#include "dbginfo/VyxiVarItem.h"
#include "dwarf/DwarfVarItem.h"

namespace hoststandin {

namespace {

constexpr uint32_t kDefaultDisasmLines = 8;
constexpr uint32_t kMaxDisasmLines = 256;
// An item tree can be large (arrays, pointer chains): enough of it to read, never all of it.
constexpr int kMaxItemDepth = 4;
constexpr size_t kMaxItemLines = 200;

const char* TextOr(const char* text, const char* otherwise) { return text && *text ? text : otherwise; }

// Both editions' items have the same fields in the same order (edition 1's texts are arrays).
// format is called on each item before it is shown.
template <typename Item, typename Format>
void PrintItem(std::ostringstream& s, Item* item, int depth, size_t* lines, const Format& format) {
    if (item == nullptr || *lines >= kMaxItemLines) return;
    ++*lines;
    format(item);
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
    for (const auto* node = item->children.head; node != nullptr; node = node->next) {
        if (*lines >= kMaxItemLines) {
            s << std::string(2 * (depth + 2), ' ') << "...\n";
            return;
        }
        PrintItem(s, node->item, depth + 1, lines, format);
    }
}

// The variable entries by the edition's items.  Edition 2's come with their values and the host
// frees them through the driver; edition 1's the driver keeps (GetVariable's until it is
// unloaded, the locals until the next locals), and the host asks for each value it shows, with
// the radix the driver last heard of.
template <typename Item>
struct VariableEntries;

template <>
struct VariableEntries<VYXIVARITEM> {
    using List = VYXIVARLIST;
    static VYXIVARITEM* Get(const DriverTable& d, const char* name) { return d.GetVariable(name, 0); }
    static void Format(const DriverTable& d, VYXIVARITEM* item, uint32_t hex) { d.FormatValue(item, hex); }
    static void Free(const DriverTable& d, VYXIVARITEM* item) { d.FreeItem(item); }
    static auto Shown(const DriverTable&, uint32_t) {
        return [](VYXIVARITEM*) {};
    }
};

template <>
struct VariableEntries<DWVARITEM> {
    using List = DWVARLIST;
    static DWVARITEM* Get(const DriverTable& d, const char* name) { return d.GetVariableE1(name); }
    static void Format(const DriverTable& d, DWVARITEM* item, uint32_t hex) { d.FormatValueE1(item, hex); }
    static void Free(const DriverTable&, DWVARITEM*) {}
    static auto Shown(const DriverTable& d, uint32_t hex) {
        return [&d, hex](DWVARITEM* item) { d.FormatValueE1(item, hex); };
    }
};

// The output of locals, print and set; false with the error text in out.
template <typename Item>
bool ShowLocals(const DriverTable& driver, std::string* out) {
    const intptr_t result = driver.GetLocals(0);
    if (result == 0) {
        *out = "locals: nothing available\n";
        return true;
    }
    const auto* list = reinterpret_cast<const typename VariableEntries<Item>::List*>(result);
    if (list->head == nullptr) {
        *out = "locals: none here\n";
        return true;
    }
    std::ostringstream s;
    s << "locals:\n";
    size_t lines = 0;
    for (const auto* node = list->head; node != nullptr; node = node->next)
        PrintItem(s, node->item, 0, &lines, VariableEntries<Item>::Shown(driver, 0));
    *out = s.str();
    return true;
}

template <typename Item>
bool ShowVariable(const DriverTable& driver, const std::string& name, bool hex, std::string* out) {
    using E = VariableEntries<Item>;
    Item* item = E::Get(driver, name.c_str());
    if (item == nullptr) {
        *out = "no variable \"" + name + "\" here";
        return false;
    }
    if (hex) E::Format(driver, item, 1);
    std::ostringstream s;
    size_t lines = 0;
    PrintItem(s, item, -1, &lines, E::Shown(driver, hex ? 1 : 0));
    if (hex) E::Format(driver, item, 0);  // the driver keeps the last choice
    E::Free(driver, item);
    *out = s.str();
    return true;
}

template <typename Item>
bool SetVariable(const DriverTable& driver, const std::string& name, const std::string& value, std::string* out) {
    using E = VariableEntries<Item>;
    Item* item = E::Get(driver, name.c_str());
    if (item == nullptr) {
        *out = "no variable \"" + name + "\" here";
        return false;
    }
    if (item->location == nullptr) {
        E::Free(driver, item);
        *out = "\"" + name + "\" cannot be written";
        return false;
    }
    driver.SetValue(value.c_str(), item->location);
    E::Free(driver, item);
    // The entry tells nothing: the value read back is the answer.
    item = E::Get(driver, name.c_str());
    if (item == nullptr) {
        *out = "\"" + name + "\" cannot be read back";
        return false;
    }
    std::ostringstream s;
    size_t lines = 0;
    PrintItem(s, item, -1, &lines, E::Shown(driver, 0));
    E::Free(driver, item);
    *out = s.str();
    return true;
}

}  // namespace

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
    std::string text;
    const DriverTable& driver = session_->driver();
    const bool ok = session_->edition() == 1 ? ShowLocals<DWVARITEM>(driver, &text) : ShowLocals<VYXIVARITEM>(driver, &text);
    if (!ok) return Fail(text);
    Print(text);
    return Status::Ok;
}

HostProgram::Status HostProgram::PrintCommand(const CommandInput& input) {
    if (input.tokens.size() < 2 || input.tokens.size() > 3 || (input.tokens.size() == 3 && input.tokens[2].text != "hex"))
        return Fail("print takes a variable's name and optionally hex");
    if (!InSession()) return Status::Failed;
    const DriverTable& driver = session_->driver();
    const std::string& name = input.tokens[1].text;
    const bool hex = input.tokens.size() == 3;
    std::string text;
    const bool ok = session_->edition() == 1 ? ShowVariable<DWVARITEM>(driver, name, hex, &text)
                                             : ShowVariable<VYXIVARITEM>(driver, name, hex, &text);
    if (!ok) return Fail(text);
    Print(text);
    return Status::Ok;
}

HostProgram::Status HostProgram::SetCommand(const CommandInput& input) {
    if (input.tokens.size() != 3) return Fail("set takes a variable's name and a value");
    if (!InSession()) return Status::Failed;
    const DriverTable& driver = session_->driver();
    const std::string& name = input.tokens[1].text;
    const std::string& value = input.tokens[2].text;
    std::string text;
    const bool ok = session_->edition() == 1 ? SetVariable<DWVARITEM>(driver, name, value, &text)
                                             : SetVariable<VYXIVARITEM>(driver, name, value, &text);
    if (!ok) return Fail(text);
    Print(text);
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
