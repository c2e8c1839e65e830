/*
 * Runs text commands against a driver library. Execute tokenizes a line, looks its first word up
 * in the command table and calls the member listed there, which works through the session. Start
 * has to succeed first; Finish leaves debug if needed and releases what Start made. Handlers such
 * as Call and Enter connect to the driver on first use through EnsureConnected. Pointers returned
 * by entries are remembered in items_, against which later item arguments are checked. Handlers
 * build their output as one text and hand it to Print.
 */
#include "HostProgram.h"

#include <cinttypes>
#include <cstdio>
#include <sstream>

namespace hoststandin {

namespace {

// Pads to eight digits, so 256 becomes 0x00000100.
std::string Hex32(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08" PRIX32, v);
    return text;
}

// Escapes line ends, quotes and backslashes, so a text from the driver stays on one output line
// and its end is visible.
std::string Quoted(const std::string& text) {
    std::string q = "\"";
    for (char c : text) {
        if (c == '\r') q += "\\r";
        else if (c == '\n') q += "\\n";
        else if (c == '"' || c == '\\') (q += '\\') += c;
        else q += c;
    }
    return q + "\"";
}

// Writes 16 bytes a row: 20 bytes at 0x100 give a full row labelled 00000100 and a row of four
// labelled 00000110.
std::string HexDump(const std::vector<uint8_t>& bytes, uint32_t address) {
    std::ostringstream s;
    for (size_t i = 0; i < bytes.size(); i += 16) {
        // A full row needs 59 characters (2 blanks, 8 digits, a colon and 16 times 3) plus the
        // terminator.
        char line[96];
        int n = std::snprintf(line, sizeof line, "  %08" PRIX32 ":", static_cast<uint32_t>(address + i));
        for (size_t j = i; j < bytes.size() && j < i + 16; ++j)
            n += std::snprintf(line + n, sizeof line - n, " %02X", bytes[j]);
        s << line << "\n";
    }
    return s.str();
}

}  // namespace

// The command table.
const std::vector<HostProgram::Command>& HostProgram::Commands() {
    // Both Execute and Help read this table, so a new row is enough to make a command callable and
    // listed. Names are compared whole, without abbreviations.
    static const std::vector<Command> commands = {
        {"help", "help [command]", "list the commands, or show one", &HostProgram::Help},
        {"interface", "interface", "call GetInterface and show the entry-point table", &HostProgram::Interface},
        {"call", "call <entry> [arguments]", "call one entry by name (\"call help\" lists them)", &HostProgram::Call},
        {"enter", "enter", "enter debug (entry 0)", &HostProgram::Enter},
        {"leave", "leave", "leave debug (entry 2)", &HostProgram::Leave},
        {"status", "status", "show the host's status block", &HostProgram::ShowStatus},
        {"break", "break <address|symbol>", "set an execution breakpoint", &HostProgram::BreakCommand},
        {"unbreak", "unbreak <address|symbol>", "clear a breakpoint", &HostProgram::UnbreakCommand},
        {"run", "run", "run until a breakpoint (entry 5)", &HostProgram::RunCommand},
        {"runto", "runto <address|symbol>", "run to an address (entry 6)", &HostProgram::RunToCommand},
        {"step", "step", "step into: a source line, or one instruction (entry 3)", &HostProgram::StepIntoCommand},
        {"next", "next", "step over calls: a source line, or one instruction (entry 4)", &HostProgram::StepOverCommand},
        {"out", "out", "step out of the current function (entry 9)", &HostProgram::StepOutCommand},
        {"istep", "istep [on|off]", "show or set the instruction-step mode (status word 3)", &HostProgram::InstructionStepCommand},
        {"registers", "registers", "show the register window", &HostProgram::RegistersCommand},
        {"memory", "memory <address|symbol> [length]", "show target memory (64 bytes unless given)", &HostProgram::MemoryCommand},
        {"reset", "reset", "reset the target (entry 10)", &HostProgram::ResetCommand},
        {"pc", "pc [address|symbol]", "show or set the program counter", &HostProgram::PcCommand},
        {"stack", "stack", "show the call stack the driver built", &HostProgram::StackCommand},
        {"locals", "locals", "show the local variables (entry 43)", &HostProgram::LocalsCommand},
        {"print", "print <variable> [hex]", "show a variable and its value (entry 41)", &HostProgram::PrintCommand},
        {"set", "set <variable> <value>", "change a variable's value (entry 46)", &HostProgram::SetCommand},
        {"disasm", "disasm [address|symbol] [count]", "disassemble (8 instructions unless given; entry 37)", &HostProgram::DisasmCommand},
        {"quit", "quit", "leave debug if entered, and end", &HostProgram::Quit},
        {"exit", "exit", "the same as quit", &HostProgram::Quit},
    };
    return commands;
}

HostProgram::HostProgram(std::ostream& out) : out_(out) {}

HostProgram::~HostProgram() { Finish(); }

bool HostProgram::Start(const ProgramOptions& options, std::string* error) {
    options_ = options;
    session_ = HostSession::Create(options.session, error);
    if (!session_) return false;
    if (options.echo) {
        // The callback holds this; the destructor runs Finish, which lets go of the session before
        // the object is gone.
        session_->window().SetEcho([this](uintptr_t wParam, const std::string& text) { PrintWindowText(wParam, text); });
    }
    library_ = DriverLibrary::Open(options.library, error);
    if (!library_) return false;
    if (library_->getInterface() == nullptr) {
        if (error) *error = options.library + " has no GetInterface export";
        // Leaves session_ set but library_ null. Execute tests both, so commands after a failed
        // Start answer "no driver loaded".
        library_.reset();
        return false;
    }
    return true;
}

void HostProgram::Finish() {
    // Finish can run twice, from Quit and then from the destructor; the second time session_ is
    // null and nothing is left to do.
    if (sessionOpen_ && session_ && session_->connected()) {
        CommandInput none;
        Leave(none);
    }
    // Released in the reverse of the order in which Start made them.
    library_.reset();
    session_.reset();
}

HostProgram::Status HostProgram::Execute(const std::string& command) {
    if (!session_ || !library_) return Fail("no driver loaded");
    CommandInput input;
    input.line = command;
    std::string error;
    if (!Tokenize(command, &input.tokens, &error)) return Fail(error);
    // A blank command counts as success and prints nothing.
    if (input.tokens.empty()) return Status::Ok;
    for (const Command& c : Commands()) {
        if (input.tokens[0].text != c.name) continue;
        // An exception from a handler becomes a failed command, so the caller can go on with the
        // next one.
        try {
            return (this->*c.run)(input);
        } catch (const std::exception& e) {  // an entry the driver left empty
            return Fail(e.what());
        }
    }
    return Fail("unknown command \"" + input.tokens[0].text + "\" (try help)");
}

void HostProgram::Print(const std::string& text) {
    // Writes and flushes the whole text under one lock, so window text echoed from another thread
    // cannot land in the middle of it.
    std::lock_guard<std::mutex> lock(outMutex_);
    out_ << text;
    out_.flush();
}

// Prints the message and returns Failed, so a handler can return the call directly.
// EnsureConnected and ParseEntryArgs use it just to print and then return false; their callers
// return Failed without a second message.
HostProgram::Status HostProgram::Fail(const std::string& message) {
    Print("error: " + message + "\n");
    return Status::Failed;
}

void HostProgram::PrintWindowText(uintptr_t wParam, const std::string& text) {
    // Other windows are shown by number, so window 7 gets the prefix "[7] ".
    std::string prefix = wParam == kOutputWindow ? "[out] " : wParam == kCommandWindow ? "[cmd] "
                                                                                        : "[" + std::to_string(wParam) + "] ";
    std::string all;
    // Prefixes each line but prints them together, which keeps a text of several lines in one
    // piece.
    for (const std::string& line : SplitDisplayLines(text)) all += prefix + line + "\n";
    if (!all.empty()) Print(all);
}

// Connects at most once while the connection lasts; on failure the message has already been
// printed.
bool HostProgram::EnsureConnected() {
    if (session_->connected()) return true;
    std::string error;
    if (!session_->Connect(*library_, &error)) {
        Fail(error);
        return false;
    }
    return true;
}

HostProgram::Status HostProgram::Help(const CommandInput& input) {
    std::ostringstream s;
    for (const Command& c : Commands()) {
        if (input.tokens.size() > 1 && input.tokens[1].text != c.name) continue;
        char line[160];
        std::snprintf(line, sizeof line, "  %-26s %s\n", c.usage, c.help);
        s << line;
    }
    // The text can be empty only when a name was given and matched nothing, so tokens[1] exists
    // here.
    if (s.str().empty()) return Fail("no command \"" + input.tokens[1].text + "\"");
    Print(s.str());
    return Status::Ok;
}

HostProgram::Status HostProgram::Interface(const CommandInput&) {
    if (!session_->connected()) {
        if (!EnsureConnected()) return Status::Failed;
    } else {
        std::string error;
        // EnsureConnected would return at once here, so Connect is called directly to repeat the
        // connection before the table is shown.
        if (!session_->Connect(*library_, &error)) return Fail(error);
    }
    const DriverTable& driver = session_->driver();
    const int ed = driver.edition();
    const uint32_t driverWords = DriverWordCount(ed);
    const uint32_t shown = driverWords + 7;  // through the last host word
    uint32_t set = 0;
    // Adds 1 for each word that is not null.
    for (uint32_t w = 0; w < driverWords; ++w) set += driver.table()->word[w] != nullptr;
    std::ostringstream s;
    char line[128];
    std::snprintf(line, sizeof line, "GetInterface: edition %d table, %" PRIu32 " of %" PRIu32 " driver words set\n",
                  ed, set, driverWords);
    s << line;
    // Rounds up so that an odd count still fits in two columns. Nine words would give five rows:
    // row 0 shows words 0 and 5, row 4 only word 4.
    const uint32_t rows = (shown + 1) / 2;
    for (uint32_t r = 0; r < rows; ++r) {
        std::string row;
        for (uint32_t w = r; w < shown; w += rows) {
            const char* name = "(host, unused)";
            // Driver entries are looked up first, then host words; a word found in neither keeps
            // the default name.
            if (const EntryInfo* e = EntryAtWord(w, ed)) name = e->name;
            else if (const HostWordInfo* h = HostWordAt(w, ed)) name = h->name;
            std::snprintf(line, sizeof line, "  %2" PRIu32 " %-24s %-5s", w, name,
                          driver.table()->word[w] ? "set" : "empty");
            row += line;
        }
        // Cuts the padding after the last column. Each row holds at least "set" or "empty", so the
        // search always finds a character.
        row.erase(row.find_last_not_of(' ') + 1);
        s << row << "\n";
    }
    Print(s.str());
    return Status::Ok;
}

// Fills args by walking the signature's kind letters, one step per parameter: n takes a number, s
// one token of text, S the rest of the line, b the remaining tokens as bytes and p an item
// pointer. With kinds "nn" and the single argument 0x100, number[0] becomes 256 and number[1]
// stays 0. Returns false after printing a message.
bool HostProgram::ParseEntryArgs(const EntryInfo& entry, const CommandInput& input, EntryArgs* args) {
    const Signature signature = entry.SignatureIn(session_->edition());
    const std::string kinds = ParameterKinds(signature);
    // Tokens 0 and 1 are "call" and the entry name.
    size_t token = 2;
    size_t number = 0;
    auto parseNumber = [&](const std::string& text, uint32_t* value) {
        if (ParseU32(text, value)) return true;
        Fail("\"" + text + "\" is not a 32-bit number");
        return false;
    };
    for (char kind : kinds) {
        // A missing argument is no error: token runs past the end, where it is only compared, and
        // the defaults in args stay.
        const bool present = token < input.tokens.size();
        const std::string text = present ? input.tokens[token].text : std::string();
        switch (kind) {
            case 'n':
                if (present && !parseNumber(text, &args->number[number])) return false;
                ++number;
                ++token;
                break;
            case 's':
                // Only an unquoted NULL asks for a null pointer; in quotes it is passed as
                // ordinary text.
                if (present && text == "NULL" && !input.tokens[token].quoted) args->nullText = true;
                args->text = text;
                ++token;
                break;
            case 'S':
                // Taken from the raw line, so several words need no quotes. Moving token to the
                // end then satisfies the check for surplus arguments.
                args->text = RestAfter(input.line, input.tokens, 1);
                token = input.tokens.size();
                break;
            case 'b':
                for (; token < input.tokens.size(); ++token) {
                    uint32_t byte = 0;
                    if (!parseNumber(input.tokens[token].text, &byte)) return false;
                    // ParseU32 allows 32 bits, so 256 has to be refused here before the cast would
                    // turn it into 0.
                    if (byte > 0xFF) {
                        Fail("\"" + input.tokens[token].text + "\" is not a byte");
                        return false;
                    }
                    args->bytes.push_back(static_cast<uint8_t>(byte));
                }
                break;
            case 'p': {
                uintptr_t pointer = 0;
                if (present && text != "0" && text != "null") {
                    // Read as hexadecimal with or without 0x. Text that is no number gives 0,
                    // which the lookup refuses because items_ holds no null.
                    pointer = static_cast<uintptr_t>(std::strtoull(text.c_str(), nullptr, 16));
                    // Accepts only pointers an earlier call returned and FreeItem has not removed,
                    // so a mistyped address is not passed to the driver.
                    if (items_.count(reinterpret_cast<const void*>(pointer)) == 0) {
                        Fail("\"" + text + "\" is not an item the driver handed out");
                        return false;
                    }
                }
                args->item = reinterpret_cast<VYXIVARITEM*>(pointer);
                ++token;
                break;
            }
        }
    }
    if (token < input.tokens.size()) {
        Fail(std::string(entry.name) + " takes " + ParameterNames(entry, session_->edition()));
        return false;
    }
    // Some entries need a host object that cannot be typed in, so it is supplied here from the
    // session.
    if (signature == Signature::HostInfo) args->hostInfo = session_->info();
    if (signature == Signature::ChangeBreakpoint)
        args->breakpoint = session_->breakpoints().Find(args->number[1]);
    // The address is the first number in this signature and the second in the one above. Find
    // gives null when no breakpoint is there, and the entry is then called with that null.
    if (signature == Signature::ChangeBreakpointE1)
        args->breakpoint = session_->breakpoints().Find(args->number[0]);
    return true;
}

void HostProgram::PrintOutcome(const EntryInfo& entry, const EntryArgs& args, const EntryOutcome& o) {
    const Signature signature = entry.SignatureIn(session_->edition());
    std::string text = std::string(entry.name);
    std::string result = DescribeResult(o);
    text += result.empty() ? " done" : " -> " + result;
    // The signature decides which output fields are shown, since the outcome has fields for all
    // kinds of entry.
    switch (signature) {
        case Signature::ParseNumber:
        case Signature::SymbolAddress:
            text += ", out " + Hex32(o.wordOut);
            break;
        case Signature::ReadWordText:
        case Signature::WriteWordText:
        case Signature::SymbolName:
        case Signature::Disassemble:
            text += ", text " + Quoted(o.textOut);
            break;
        case Signature::MemoryWindow:
            if (o.pointerOut) text += ", descriptor set";
            break;
        default:
            break;
    }
    text += "\n";
    // Dumps the bytes only after a nonzero result, with rows labelled from the address that was
    // asked for.
    if (signature == Signature::ReadMemory && o.integer != 0) text += HexDump(o.memory, args.number[0]);
    if (o.overrun) text += "warning: the driver wrote past the host's buffer\n";
    Print(text);
}

HostProgram::Status HostProgram::Call(const CommandInput& input) {
    if (input.tokens.size() < 2 || input.tokens[1].text == "help") {
        std::ostringstream s;
        s << "entries of edition " << session_->edition() << ":\n";
        for (const EntryInfo& e : AllEntries()) {
            // Leaves out entries that have no word in this edition's table.
            if (e.Word(session_->edition()) == kNoWord) continue;
            char line[128];
            std::snprintf(line, sizeof line, "  %2" PRIu32 " %-24s %s\n", e.Word(session_->edition()), e.name,
                          ParameterNames(e, session_->edition()));
            s << line;
        }
        Print(s.str());
        // Both forms print the list, but "call" without an entry name counts as a failed command.
        return input.tokens.size() < 2 ? Status::Failed : Status::Ok;
    }
    const EntryInfo* entry = FindEntry(input.tokens[1].text);
    if (entry == nullptr) return Fail("no entry \"" + input.tokens[1].text + "\" (try call help)");
    if (!EnsureConnected()) return Status::Failed;
    EntryArgs args;
    if (!ParseEntryArgs(*entry, input, &args)) return Status::Failed;
    EntryOutcome outcome;
    std::string error;
    // False means the entry could not be called. A failure reported by the driver itself is shown
    // as its result, and the command still returns Ok.
    if (!CallEntry(session_->driver(), entry->entry, args, &outcome, &error)) return Fail(error);
    // Remembered so that a later command can pass the pointer back as an item.
    if (outcome.kind == ResultKind::Pointer && outcome.pointer) items_.insert(outcome.pointer);
    // Forgets the freed item, so passing the same pointer again is refused. Erasing a null or
    // unknown pointer does nothing.
    if (entry->entry == Entry::FreeItem) items_.erase(args.item);
    PrintOutcome(*entry, args, outcome);
    return Status::Ok;
}

HostProgram::Status HostProgram::Enter(const CommandInput&) {
    if (!EnsureConnected()) return Status::Failed;
    const intptr_t result = session_->driver().EnterDebug();
    // Set whatever the result was, so Finish calls Leave even after an enter that returned 0.
    sessionOpen_ = true;
    Print(std::string("enter debug -> ") + std::to_string(result) + (result ? " (entered)\n" : " (failed)\n"));
    return Status::Ok;
}

HostProgram::Status HostProgram::Leave(const CommandInput&) {
    if (!EnsureConnected()) return Status::Failed;
    const intptr_t result = session_->driver().ExitDebug();
    // Cleared so that Finish does not leave debug a second time.
    sessionOpen_ = false;
    if (session_->edition() == 1) Print("leave debug done\n");
    else Print("leave debug -> " + std::to_string(result) + "\n");
    return Status::Ok;
}

HostProgram::Status HostProgram::ShowStatus(const CommandInput&) {
    // Reads the session's own block, so this works without connecting or calling the driver.
    const DBGSTATUS& s = session_->status();
    char text[256];
    std::snprintf(text, sizeof text,
                  "status: simulator running %" PRIu32 ", hardware running %" PRIu32 ", in debug %" PRIu32
                  ", instruction step %" PRIu32 ", run to main %" PRIu32 " at %s\n",
                  s.simulatorRunning, s.hardwareRunning, s.inDebug, s.instructionStep, s.runToMain,
                  Hex32(s.runToMainAddress).c_str());
    Print(text);
    return Status::Ok;
}

HostProgram::Status HostProgram::Quit(const CommandInput&) {
    // Done here rather than left to the destructor, so debug is left before the caller sees Quit.
    // Commands run afterwards fail with "no driver loaded".
    Finish();
    return Status::Quit;
}

}  // namespace hoststandin
