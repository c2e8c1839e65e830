#pragma once
// The command-line host: one driver library, one host session, and a table of commands that drive
// the entries.  Each command is a row of the table; new commands add a row and a handler.
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "DriverLibrary.h"
#include "ElfSymbols.h"
#include "EntryCall.h"
#include "HostCommandLine.h"
#include "HostSession.h"

namespace hoststandin {

struct ProgramOptions {
    std::string library;   // the driver library to load
    SessionDescription session;
    bool echo = true;      // print the driver's window text as it arrives
};

class HostProgram {
public:
    enum class Status { Ok, Failed, Quit };

    struct CommandInput {
        std::string line;
        std::vector<Token> tokens;  // tokens[0] is the command's name
    };
    struct Command {
        const char* name;
        const char* usage;
        const char* help;
        Status (HostProgram::*run)(const CommandInput& input);
    };
    static const std::vector<Command>& Commands();

    explicit HostProgram(std::ostream& out);
    ~HostProgram();

    // Loads the library (which must export GetInterface) and lays out the session; false with a
    // message.
    bool Start(const ProgramOptions& options, std::string* error);
    Status Execute(const std::string& command);
    // Leaves debug when a session was entered and not left (the host leaves after a failed enter
    // too: entering leaves what it created for leaving to free).
    void Finish();

    HostSession* session() { return session_.get(); }

private:
    Status Help(const CommandInput& input);
    Status Interface(const CommandInput& input);
    Status Call(const CommandInput& input);
    Status Enter(const CommandInput& input);
    Status Leave(const CommandInput& input);
    Status ShowStatus(const CommandInput& input);
    Status Quit(const CommandInput& input);

    // The commands of a debug session (HostSessionCommands.cpp).
    Status BreakCommand(const CommandInput& input);
    Status UnbreakCommand(const CommandInput& input);
    Status RunCommand(const CommandInput& input);
    Status RunToCommand(const CommandInput& input);
    Status StepIntoCommand(const CommandInput& input);
    Status StepOverCommand(const CommandInput& input);
    Status StepOutCommand(const CommandInput& input);
    Status InstructionStepCommand(const CommandInput& input);
    Status RegistersCommand(const CommandInput& input);
    Status MemoryCommand(const CommandInput& input);
    Status ResetCommand(const CommandInput& input);
    Status PcCommand(const CommandInput& input);
    // The source-level commands (HostSourceCommands.cpp).
    Status StackCommand(const CommandInput& input);
    Status LocalsCommand(const CommandInput& input);
    Status PrintCommand(const CommandInput& input);
    Status SetCommand(const CommandInput& input);
    Status DisasmCommand(const CommandInput& input);
    // " sample.c:52" when the driver knows the address's source line, else empty.
    std::string SourcePosition(uint32_t address);
    // A number or a symbol of the debug file; false with a message.
    bool ResolveAddress(const std::string& text, uint32_t* address);
    // "0x00000104 <main+0x4>".
    std::string Where(uint32_t address);
    Status ShowPc(const char* what);
    bool InSession();

    bool EnsureConnected();
    bool ParseEntryArgs(const EntryInfo& entry, const CommandInput& input, EntryArgs* args);
    void PrintOutcome(const EntryInfo& entry, const EntryArgs& args, const EntryOutcome& outcome);
    void PrintWindowText(uintptr_t wParam, const std::string& text);
    void Print(const std::string& text);
    Status Fail(const std::string& message);

    std::ostream& out_;
    std::mutex outMutex_;
    ProgramOptions options_;
    std::unique_ptr<HostSession> session_;      // outlives the library, which may call back as it unloads
    std::unique_ptr<DriverLibrary> library_;
    bool sessionOpen_ = false;                  // entered and not yet left
    std::set<const void*> items_;               // variable items the driver handed out
    ElfSymbols symbols_;                        // the debug file's, read when first needed
    bool symbolsRead_ = false;
};

}  // namespace hoststandin
