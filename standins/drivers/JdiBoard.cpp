// "JdiBoard.dll": a JDI driver library over the fake board.
#include <cstdio>
#include <cstring>
#include <string>

#include "Board.h"
#include "DriverExport.h"
#include "backends/JdiRecords.h"

using namespace fakeboard;

namespace {

// Puts a JDI function table in front of the one fake board, so that a caller drives it through
// plain function pointers. GetJDI comes first: it keeps the host's window, message and selector,
// which Init uses later, and fills the table. The entries that return a result code report the
// call to Enter, hand back the injected result when a fault stands in, and otherwise act on the
// board's engine, registers or breakpoints. In those codes 0 means success.
HOSTWINDOW* g_window = nullptr;
uint32_t g_message = 0;
uint32_t g_selector = 0;

uint64_t U(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// JDI register ids onto the board's registers.
uint32_t BoardRegOf(uint32_t id) {
    // Ids up to IdPC pass through unchanged, so both numberings have to agree there.
    if (id <= Jdi::IdPC) return id;
    switch (id) {
        case Jdi::IdXPSR: return kXPSR;
        case Jdi::IdMSP: return kMSP;
        case Jdi::IdPSP: return kPSP;
        case Jdi::IdPRIMASK: return kPRIMASK;
        case Jdi::IdBASEPRI: return kBASEPRI;
        case Jdi::IdFAULTMASK: return kFAULTMASK;
        case Jdi::IdCONTROL: return kCONTROL;
        // All ones marks an id without a board register: ReadRegisters answers 0 for it,
        // WriteRegisters skips it, and neither reports an error.
        default: return 0xFFFFFFFFu;
    }
}

uint32_t Init(JDIINITINFO* info) {
    Board& b = Board::Instance();
    uint64_t r = 0;
    // Enter runs before the null check, so a call with a null record is traced too and a fault can
    // still decide its result.
    if (b.Enter("init", {U(info)}, &r)) return static_cast<uint32_t>(r);
    if (info == nullptr) return 1;
    b.Note("jdi.device", info->deviceName ? info->deviceName : "(null)");
    b.Note("jdi.clock", std::to_string(info->clockHz));
    // Takes the first two words of a range whatever the count says, so a non-null range must hold
    // at least two. With romCount 1 and the words 0 and 262144 the note reads "1:0,262144".
    auto range = [](const uint32_t* r) {
        return r ? std::to_string(r[0]) + "," + std::to_string(r[1]) : std::string("(null)");
    };
    b.Note("jdi.rom", std::to_string(info->romCount) + ":" + range(info->romRange));
    b.Note("jdi.ram", std::to_string(info->ramCount) + ":" + range(info->ramRange));
    b.Note("jdi.options", info->optionText ? info->optionText : "(null)");
    if (b.HasText("jdi.say") && g_window) {
        // The string lives only to the end of this block, so the receiver must copy what it wants
        // to keep.
        const std::string text = b.Text("jdi.say", "");
        SendMessageA(g_window, g_message, g_selector, reinterpret_cast<intptr_t>(text.c_str()));
    }
    return 0;
}

void Close() { Board::Instance().Enter("close", {}, nullptr); }

// Reads this one block only; unlike WriteMemory it does not follow next.
uint32_t ReadMemory(JDIMEMBLOCK* block) {
    Board& b = Board::Instance();
    uint64_t r = 0;
    bool scribble = false;
    if (b.Enter("readMemory", {block ? block->kind : 0, block ? block->address : 0, block ? block->length : 0}, &r,
                &scribble)) {
        // The whole buffer is spoiled, so a caller that ignores the error result gets 0xEE bytes
        // and not its old data.
        if (scribble && block && block->buffer) std::memset(block->buffer, 0xEE, block->length);
        return static_cast<uint32_t>(r);
    }
    if (block == nullptr || block->buffer == nullptr) return 1;
    return b.Core().Read(block->address, block->buffer, block->length) ? 0 : 1;
}

uint32_t WriteMemory(JDIMEMBLOCK* list) {
    Board& b = Board::Instance();
    uint64_t r = 0;
    uint32_t blocks = 0;
    // Counted before Enter so that the trace shows the length of the chain beside its first block.
    // The chain must end in null.
    for (const JDIMEMBLOCK* n = list; n != nullptr; n = n->next) ++blocks;
    if (b.Enter("writeMemory", {list ? list->kind : 0, list ? list->address : 0, list ? list->length : 0, blocks}, &r))
        return static_cast<uint32_t>(r);
    for (const JDIMEMBLOCK* n = list; n != nullptr; n = n->next) {
        // Each block gets its own record, and the answer of this Enter is not used. If the second
        // of three blocks has no buffer, the trace holds writeMemory with 3 and two writeBlock
        // records, the first block stays written and the result is 1.
        b.Enter("writeBlock", {n->kind, n->address, n->length}, nullptr);
        if (n->buffer == nullptr || !b.Core().Write(n->address, n->buffer, n->length)) return 1;
    }
    return 0;
}

uint32_t ReadRegisters(uint32_t* ids, uint32_t* values, uint32_t count) {
    Board& b = Board::Instance();
    uint64_t r = 0;
    bool scribble = false;
    // With a count of 0 neither array is touched, so both may be null then.
    if (b.Enter("readRegisters", {count, count ? ids[0] : 0}, &r, &scribble)) {
        if (scribble && values) std::memset(values, 0xEE, sizeof(uint32_t) * count);
        return static_cast<uint32_t>(r);
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t reg = BoardRegOf(ids[i]);
        values[i] = reg == 0xFFFFFFFFu ? 0 : b.Register(reg);
    }
    return 0;
}

uint32_t WriteRegisters(uint32_t* ids, uint32_t* values, uint32_t count) {
    Board& b = Board::Instance();
    uint64_t r = 0;
    if (b.Enter("writeRegisters", {count, count ? ids[0] : 0, count ? values[0] : 0}, &r)) return static_cast<uint32_t>(r);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t reg = BoardRegOf(ids[i]);
        // An unknown id still uses up its index, which keeps the later values with their own ids.
        if (reg != 0xFFFFFFFFu) b.SetRegister(reg, values[i]);
    }
    return 0;
}

uint32_t SetBreakpoint(uint32_t address, uint32_t zero, uint32_t* handle, uint32_t end) {
    Board& b = Board::Instance();
    uint64_t r = 0;
    if (b.Enter("setBreakpoint", {address, zero, end}, &r)) return static_cast<uint32_t>(r);
    // Checked before the breakpoint is added; otherwise the board would hold one whose handle the
    // caller never got.
    if (handle == nullptr) return 1;
    *handle = b.AddBreakpoint(address);
    return 0;
}

uint32_t ClearBreakpoint(uint32_t handle) {
    Board& b = Board::Instance();
    uint64_t r = 0;
    if (b.Enter("clearBreakpoint", {handle}, &r)) return static_cast<uint32_t>(r);
    // An unknown handle, such as one cleared before, gets its own code and not the general 1.
    return b.RemoveBreakpoint(handle) ? 0u : static_cast<uint32_t>(Jdi::NoSuchBreakpoint);
}

// Only the address reaches the board; the access kind and the end go no further than the trace.
uint32_t SetWatchpoint(uint32_t address, uint32_t zero, uint32_t access, uint32_t end, uint32_t* handle) {
    Board& b = Board::Instance();
    uint64_t r = 0;
    if (b.Enter("setWatchpoint", {address, zero, access, end}, &r)) return static_cast<uint32_t>(r);
    if (handle == nullptr) return 1;
    *handle = b.AddWatchpoint(address);
    return 0;
}

uint32_t ClearWatchpoint(uint32_t handle) {
    Board& b = Board::Instance();
    uint64_t r = 0;
    if (b.Enter("clearWatchpoint", {handle}, &r)) return static_cast<uint32_t>(r);
    return b.RemoveWatchpoint(handle) ? 0u : static_cast<uint32_t>(Jdi::NoSuchBreakpoint);
}

uint32_t Run(uint32_t stopAtBreakpoints) {
    Board& b = Board::Instance();
    uint64_t r = 0;
    if (b.Enter("run", {stopAtBreakpoints}, &r)) return static_cast<uint32_t>(r);
    // Blocks until the run ends. A breakpoint, a stop request and the step limit all return 0, so
    // the caller has to look at the registers to learn where the core stopped.
    return b.Run(stopAtBreakpoints != 0) == StopReason::Fault ? 1 : 0;
}

void Configure(char* text) {
    Board& b = Board::Instance();
    b.Enter("configure", {U(text)}, nullptr);
    // The trace has only the address of the text, so its content is noted here.
    b.Note("jdi.configure", text ? text : "(null)");
}

uint32_t ExecutionControl(uint32_t code, uint32_t a1, uint32_t a2) {
    Board& b = Board::Instance();
    uint64_t r = 0;
    if (b.Enter("executionControl", {code, a1, a2}, &r)) return static_cast<uint32_t>(r);
    switch (code) {
        // Sets the board's atomic stop flag and returns without waiting for a run to end.
        case Jdi::ControlStop: b.RequestStop(); return 0;
        case Jdi::ControlStep: return b.StepOne() ? 0 : 1;
        // The stop reason is dropped: 0 does not prove that the address in a1 was reached.
        case Jdi::ControlRunTo: b.RunTo(a1); return 0;
        case Jdi::ControlReset: b.Core().ResetCore(); return 0;
        // WriteMemory has already put the bytes into the engine's memory, so nothing is left to
        // do.
        case Jdi::ControlProgramWritten: return 0;
        default: return 1;
    }
}

// Static, because ErrorText returns a pointer into these buffers; the next call overwrites the
// text.
char g_errorText[256];
char g_longText[2000];

const char* ErrorText(uint32_t result) {
    Board& b = Board::Instance();
    b.Enter("errorText", {result}, nullptr);
    // Only "null" and "long" are special. Any other text selects the numbered message below and is
    // not shown itself.
    const std::string mode = b.Text("jdi.errortext", "JDI board error %u");
    if (mode == "null") return nullptr;
    if (mode == "long") {
        std::memset(g_longText, 'L', sizeof g_longText);  // no terminator anywhere
        return g_longText;
    }
    std::snprintf(g_errorText, sizeof g_errorText, "JDI board error %u", result);
    return g_errorText;
}

}  // namespace

extern "C" {

BOARD_EXPORT BoardControl* TavrikBoardControl() { return &Board::Instance(); }

BOARD_EXPORT void GetJDI(JDIFUNCS* table) {
    Board& b = Board::Instance();
    b.Enter("GetJDI", {U(table)}, nullptr);
    if (table == nullptr) return;
    // The table carries data both ways: the host fills these three words before the call, and the
    // functions are written into the same record.
    g_window = table->hostWindow;
    g_message = table->hostMessage;
    g_selector = table->outputSelector;
    b.Note("jdi.hostWords", std::to_string(table->hostWindow != nullptr) + "," + std::to_string(table->hostMessage) +
                                "," + std::to_string(table->outputSelector));
    table->init = Init;
    table->close = Close;
    table->readMemory = ReadMemory;
    table->writeMemory = WriteMemory;
    table->readRegisters = ReadRegisters;
    table->writeRegisters = WriteRegisters;
    table->setBreakpoint = SetBreakpoint;
    table->clearBreakpoint = ClearBreakpoint;
    table->setWatchpoint = SetWatchpoint;
    table->clearWatchpoint = ClearWatchpoint;
    table->run = Run;
    table->configure = Configure;
    table->executionControl = ExecutionControl;
    // The choice is made while the table is filled, so a test must set this text and "jdi.missing"
    // before GetJDI is called.
    table->errorText = b.Text("jdi.errortext", "") == "missing" ? nullptr : ErrorText;
    const std::string missing = b.Text("jdi.missing", "");
    if (missing == "readMemory") table->readMemory = nullptr;
    if (missing == "run") table->run = nullptr;
}

}  // extern "C"
