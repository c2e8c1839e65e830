#pragma once
// The test side of the fake board behind the AGDI, JDI and RDI driver stand-ins.  Each driver
// library holds one board and exports "TavrikBoardControl", which returns it; a test that opens
// the same library path gets the board the agent drives.  Every member is virtual, so the calls
// run in the driver library's own code.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fakeboard {

// The board's registers in the session's numbering.
enum BoardReg : uint32_t {
    kR0 = 0, kSP = 13, kLR = 14, kPC = 15, kMSP = 16, kPSP = 17, kFAULTMASK = 18, kPRIMASK = 19,
    kCONTROL = 20, kBASEPRI = 21, kXPSR = 256,
};

// One driver entry as it was called: its name and its integer arguments (pointers as addresses).
struct BoardCall {
    std::string name;
    std::vector<uint64_t> args;
};

// A call that does not do its work: the entry returns result instead.  The first skip matching
// calls after the fault was added go through; then times calls fail (-1: every one).  With scribble the entry first fills
// what it would have written with 0xEE bytes, as a driver that fails half-way may.
struct Fault {
    std::string name;
    uint64_t result = 1;
    int skip = 0;
    int times = -1;
    bool scribble = false;
};

enum class EngineKind { Scripted, Core };

class BoardControl {
public:
    virtual ~BoardControl() = default;

    // A fresh board: scripted engine, memory and registers zero, no breakpoints, no faults, no
    // answers, an empty trace.
    virtual void Reset() = 0;
    virtual void UseEngine(EngineKind kind) = 0;

    virtual std::vector<BoardCall> Trace() const = 0;
    virtual std::vector<BoardCall> Calls(const std::string& name) const = 0;
    virtual void ClearTrace() = 0;

    virtual void AddFault(const Fault& fault) = 0;
    // Transfers of the named entry move only bytes (RDI read and write) for times calls.
    virtual void ShortTransfer(const std::string& name, uint32_t bytes, int times) = 0;
    // Runs before the named entry does its work (for example to press Cancel during a download).
    virtual void OnCall(const std::string& name, std::function<void()> hook) = 0;

    // What the driver answers where it has a choice (keys are documented in Board.cpp).
    virtual void SetNumber(const std::string& key, uint64_t value) = 0;
    virtual void SetText(const std::string& key, const std::string& text) = 0;
    // What the driver saw of the records the agent handed it.
    virtual std::string Noted(const std::string& key) const = 0;

    virtual void WriteMemory(uint32_t address, const void* data, uint32_t length) = 0;
    virtual void ReadMemory(uint32_t address, void* data, uint32_t length) = 0;
    virtual uint32_t Register(uint32_t reg) = 0;
    virtual void SetRegister(uint32_t reg, uint32_t value) = 0;
    // Execution breakpoints the driver holds now.
    virtual std::vector<uint32_t> Breakpoints() const = 0;
    // The program that runs in the core engine uses the same memory; steps taken since Reset.
    virtual uint64_t InstructionsExecuted() const = 0;
};

using PFN_TavrikBoardControl = BoardControl* (*)();

}  // namespace fakeboard
