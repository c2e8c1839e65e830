// "RdiBoard.dll": an RDI driver library (the WinRDI exports and a procedure vector) over the
// fake board.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "Board.h"
#include "DriverExport.h"
#include "backends/RdiRecords.h"

using namespace fakeboard;

namespace {

// Presents the fake board as an RDI driver: the WinRDI exports answer for version and validity and
// hand out one static vector of procedures. A caller fetches the vector, opens the agent, which
// notes the configuration and tries the host's callbacks, and then moves memory, registers and
// breakpoints through the other entries. Each procedure in the vector passes its arguments to
// Enter before it touches the board, and in all but ErrorMessage a fault's result ends the call
// there. The answers a test can choose come from the board's numbers and texts, read at the time
// of the call.
constexpr uint32_t kAgentHandle = 0x4000;

uint64_t U(const void* p) { return reinterpret_cast<uintptr_t>(p); }

std::vector<std::string> ProcessorTypes() {
    std::vector<std::string> types;
    const std::string list = Board::Instance().Text("rdi.processors", "ARM");
    size_t start = 0;
    // The <= keeps an empty last name: "A," gives "A" and "", because start equals the size after
    // the comma. After the last piece start is one past the size and the loop ends. An empty list
    // gives no types at all.
    while (start <= list.size() && !list.empty()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        types.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return types;
}

// The driver reads the tool configuration by its layout, slot by slot.
const char* FindSetting(const TOOLCONFIG* table, const char* name) {
    if (table == nullptr || table->entries == nullptr) return nullptr;
    for (uint32_t i = 0; i < table->size; ++i) {
        const TOOLCONFIGENTRY& e = table->entries[i];
        if (e.name == nullptr) continue;
        // The first match wins, in upper or lower case. An entry without a value gives an empty
        // string, so null means only that the name is absent, which NoteConfiguration shows as
        // "(missing)".
        if (strcasecmp(e.name, name) == 0) return e.value ? e.value : "";
    }
    return nullptr;
}

void NoteConfiguration(const TOOLCONFIG* config, const char* prefix) {
    Board& b = Board::Instance();
    // The order is fixed and each key appears even when absent, so a test can compare the whole
    // note as one string.
    static const char* const keys[] = {"CONTROLLER_RDIVERSION", "TARGET_DIR", "CONTROLLER_TRYNONSTOP",
                                       "CONTROLLER_FORCENONSTOP", "CONTROLLER_STARTEDNONSTOP", "BYTESEX"};
    std::string all;
    for (const char* key : keys) {
        const char* value = FindSetting(config, key);
        all += std::string(key) + "=" + (value ? value : "(missing)") + ";";
    }
    b.Note(std::string(prefix) + "config", config ? all : "(null)");
}

// The host's print function takes a va_list, which only a function with variable arguments can
// build.
void Say(RDIFN_HostPrint print, const char* format, ...) {
    va_list args;
    va_start(args, format);
    print(nullptr, format, args);
    va_end(args);
}

// The register a CPU-mask bit stands for in the given mode.
uint32_t RegisterOfBit(uint32_t bit, uint32_t mode) {
    // Bit 13 depends on the mode: the main stack pointer, the process stack pointer, or in any
    // other mode the one in use.
    if (bit == 13) return mode == Rdi::ModeMain ? kMSP : mode == Rdi::ModeProcess ? kPSP : kSP;
    // Bits 0 to 14 are the register numbers themselves. The PC sits at bit 16, so bit 15 falls to
    // the default below.
    if (bit < 15) return bit;
    switch (bit) {
        case 16: return kPC;
        case 17: return kXPSR;
        case 24: return kPRIMASK;
        case 25: return kFAULTMASK;
        case 26: return kBASEPRI;
        case 28: return kCONTROL;
        default: return 0xFFFFFFFFu;
    }
}

uint32_t OpenAgent(uint32_t* agent, uint32_t type, TOOLCONFIG* config, RDIHOSTCALLBACKS* host, uint32_t* state) {
    Board& b = Board::Instance();
    uint64_t r = 0;
    if (b.Enter("openAgent", {type, U(config), U(host), U(state)}, &r)) return static_cast<uint32_t>(r);
    if (agent == nullptr) return 1;
    *agent = kAgentHandle;
    // Other open types still get the agent handle, but their configuration and callbacks are not
    // looked at.
    if (type == Rdi::OpenWithConfig) {
        NoteConfiguration(config, "rdi.");
        b.Note("rdi.state", state ? std::to_string(state[0]) : "(null)");
        if (host) {
            std::string words;
            // One digit for each callback slot: with only the first and third filled the note is
            // "1010000000".
            for (int i = 0; i < 10; ++i) words += host->word[i] ? '1' : '0';
            b.Note("rdi.host", words);
            // The text is passed through "%s" so that a percent sign in it is printed and not
            // taken as a format.
            if (b.HasText("rdi.say") && host->word[RdiHost::Print])
                Say(reinterpret_cast<RDIFN_HostPrint>(host->word[RdiHost::Print]), "%s",
                    b.Text("rdi.say", "").c_str());
            // The remaining words answer as the agent promised.
            auto allOnes = reinterpret_cast<uint32_t (*)()>(host->word[RdiHost::AllOnes4]);
            auto zero = reinterpret_cast<uint32_t (*)()>(host->word[RdiHost::Zero6]);
            // Answers of 0xFFFFFFFF and 0 are noted as "4294967295,0".
            if (allOnes && zero) b.Note("rdi.hostAnswers", std::to_string(allOnes()) + "," + std::to_string(zero()));
        }
    }
    return 0;
}

uint32_t CloseAgent(uint32_t agent) {
    uint64_t r = 0;
    // Closing is only recorded; breakpoints stay until they are cleared or the board is reset.
    if (Board::Instance().Enter("closeAgent", {agent}, &r)) return static_cast<uint32_t>(r);
    return 0;
}

// The configuration and callbacks are traced as addresses only; OpenAgent is the entry that reads
// them.
uint32_t Open(uint32_t processor, uint32_t type, TOOLCONFIG* config, RDIHOSTCALLBACKS* host, uint32_t* state) {
    Board& b = Board::Instance();
    uint64_t r = 0;
    if (b.Enter("open", {processor, type, U(config), U(host), U(state)}, &r)) return static_cast<uint32_t>(r);
    return 0;
}

uint32_t Close(uint32_t processor) {
    uint64_t r = 0;
    if (Board::Instance().Enter("close", {processor}, &r)) return static_cast<uint32_t>(r);
    return 0;
}

// Serves both directions, so faults, short transfers and the size note work alike for Read and
// Write. On entry count holds the bytes asked for, on return the bytes moved.
uint32_t Transfer(const char* name, uint32_t address, void* data, uint32_t* count, bool write) {
    Board& b = Board::Instance();
    uint64_t r = 0;
    bool scribble = false;
    const uint32_t asked = count ? *count : 0;
    if (b.Enter(name, {address, asked}, &r, &scribble)) {
        // In a write, data is the caller's own source buffer and must stay as it is.
        if (scribble && !write && data) std::memset(data, 0xEE, asked);
        return static_cast<uint32_t>(r);
    }
    if (count == nullptr || data == nullptr) return 1;
    const uint64_t block = b.Number("rdi.maxblock", 0);
    // A block over the limit is noted but not cut: with a limit of 256 and 300 asked, "300" is
    // noted and 300 bytes are still moved.
    if (block != 0 && asked > block) b.Note("rdi.oversize", std::to_string(asked));
    uint32_t moved = asked;
    uint32_t shortBytes = 0;
    // With 100 bytes asked and a short transfer of 40, the engine moves 40, count becomes 40 and
    // the result is still 0, so the caller sees the shortfall only in count. A short size of 100
    // or more changes nothing.
    if (b.ShortBytes(name, &shortBytes) && shortBytes < moved) moved = shortBytes;
    const bool ok = write ? b.Core().Write(address, data, moved) : b.Core().Read(address, data, moved);
    *count = moved;
    // By now count holds the size tried, even if the engine refused it, so it has a meaning only
    // when the result is 0.
    return ok ? 0 : 1;
}

uint32_t Read(uint32_t, uint32_t address, void* buffer, uint32_t* count, uint32_t) {
    return Transfer("read", address, buffer, count, false);
}

uint32_t Write(uint32_t, const void* buffer, uint32_t address, uint32_t* count, uint32_t) {
    // Casting const away is harmless because Transfer only reads data when write is true.
    return Transfer("write", address, const_cast<void*>(buffer), count, true);
}

uint32_t CpuRead(uint32_t processor, uint32_t mode, uint32_t mask, uint32_t* values) {
    Board& b = Board::Instance();
    uint64_t r = 0;
    bool scribble = false;
    if (b.Enter("cpuRead", {processor, mode, mask}, &r, &scribble)) {
        // Only the first value is spoiled, whatever the mask asks for, so values needs room for
        // one word here.
        if (scribble && values) values[0] = 0xEEEEEEEEu;
        return static_cast<uint32_t>(r);
    }
    if (values == nullptr) return 1;
    uint32_t n = 0;
    for (uint32_t bit = 0; bit < 32; ++bit) {
        if (!(mask & (1u << bit))) continue;
        const uint32_t reg = RegisterOfBit(bit, mode);
        // Values are packed in bit order, one slot for each set bit. Mask 0x12001 has bits 0, 13
        // and 16, so slots 0 to 2 receive R0, the mode's stack pointer and the PC. A bit without a
        // register takes a slot too and reads 0.
        values[n++] = reg == 0xFFFFFFFFu ? 0 : b.Register(reg);
    }
    return 0;
}

uint32_t CpuWrite(uint32_t processor, uint32_t mode, uint32_t mask, uint32_t* values) {
    Board& b = Board::Instance();
    uint64_t r = 0;
    // The first value is traced even for an empty mask, so a non-null values must hold at least
    // one word.
    if (b.Enter("cpuWrite", {processor, mode, mask, values ? values[0] : 0}, &r)) return static_cast<uint32_t>(r);
    if (values == nullptr) return 1;
    uint32_t n = 0;
    for (uint32_t bit = 0; bit < 32; ++bit) {
        if (!(mask & (1u << bit))) continue;
        const uint32_t reg = RegisterOfBit(bit, mode);
        if (reg != 0xFFFFFFFFu) b.SetRegister(reg, values[n]);
        // Advances for a bit without a register as well, since the caller supplied a value for it.
        // With mask 0x18001, bits 0, 15 and 16, the second value is dropped and the PC gets the
        // third.
        ++n;
    }
    return 0;
}

// Only the address decides where the core stops; type, bound and thread are traced and not used.
uint32_t SetBreak(uint32_t processor, uint32_t address, uint32_t type, uint32_t bound, uint32_t thread,
                  uint32_t* point) {
    Board& b = Board::Instance();
    uint64_t r = 0;
    if (b.Enter("setBreak", {processor, address, type, bound, thread}, &r)) return static_cast<uint32_t>(r);
    // Refused before anything is added, so no breakpoint remains without a handle to clear it.
    if (point == nullptr) return 1;
    *point = b.AddBreakpoint(address);
    return 0;
}

uint32_t ClearBreak(uint32_t processor, uint32_t point) {
    Board& b = Board::Instance();
    uint64_t r = 0;
    if (b.Enter("clearBreak", {processor, point}, &r)) return static_cast<uint32_t>(r);
    return b.RemoveBreakpoint(point) ? 0u : static_cast<uint32_t>(Rdi::NoSuchBreakpoint);
}

uint32_t SetWatch(uint32_t processor, uint32_t address, uint32_t type, uint32_t dataType, uint32_t bound,
                  uint32_t thread, uint32_t* point) {
    Board& b = Board::Instance();
    uint64_t r = 0;
    if (b.Enter("setWatch", {processor, address, type, dataType, bound, thread}, &r)) return static_cast<uint32_t>(r);
    if (point == nullptr) return 1;
    *point = b.AddWatchpoint(address);
    return 0;
}

uint32_t ClearWatch(uint32_t processor, uint32_t point) {
    Board& b = Board::Instance();
    uint64_t r = 0;
    if (b.Enter("clearWatch", {processor, point}, &r)) return static_cast<uint32_t>(r);
    return b.RemoveWatchpoint(point) ? 0u : static_cast<uint32_t>(Rdi::NoSuchBreakpoint);
}

uint32_t Execute(uint32_t agent, uint32_t* processor, uint32_t stopOthers, uint32_t* point) {
    Board& b = Board::Instance();
    uint64_t r = 0;
    if (b.Enter("execute", {agent, processor ? *processor : 0, stopOthers, point ? *point : 0}, &r))
        return static_cast<uint32_t>(r);
    // Breakpoints are always honoured here, and the call blocks until the run ends.
    const StopReason why = b.Run(true);
    // The handle is looked up from the PC at which the core stopped. A result of 0 with 0 in point
    // therefore means a stop request or the step limit.
    if (point) *point = why == StopReason::Breakpoint ? b.BreakpointHandleAt(b.Register(kPC)) : 0;
    return why == StopReason::Fault ? 1 : 0;
}

uint32_t Step(uint32_t agent, uint32_t* processor, uint32_t stopOthers, uint32_t steps, uint32_t* point) {
    Board& b = Board::Instance();
    uint64_t r = 0;
    if (b.Enter("step", {agent, processor ? *processor : 0, stopOthers, steps}, &r)) return static_cast<uint32_t>(r);
    // Like a real probe, the core does not step off an instruction that carries a breakpoint.
    if (b.HasBreakpointAt(b.Register(kPC))) {
        // A refused step also returns 0; the handle in point is what tells the caller that the
        // core has not moved.
        if (point) *point = b.BreakpointHandleAt(b.Register(kPC));
        return 0;
    }
    // This entry checks only the starting PC for a breakpoint, not those reached between steps. If
    // a step fails, the earlier ones stay done and point keeps its old value.
    for (uint32_t i = 0; i < steps; ++i)
        if (!b.StepOne()) return 1;
    if (point) *point = 0;
    return 0;
}

uint32_t Info(uint32_t handle, uint32_t code, uint32_t* argument1, void* argument2) {
    Board& b = Board::Instance();
    uint64_t r = 0;
    if (b.Enter("info", {handle, code, argument1 ? *argument1 : 0, U(argument2)}, &r)) return static_cast<uint32_t>(r);
    // Parsed again on each call, so a test can change the list between two queries.
    const std::vector<std::string> types = ProcessorTypes();
    switch (code) {
        case Rdi::InfoProcessors:
            if (argument1 == nullptr) return 1;
            // The query takes two calls: without a list it gives the count, then with a list it
            // fills the records.
            if (argument2 == nullptr) {
                *argument1 = static_cast<uint32_t>(types.size());
            } else {
                auto* list = static_cast<RDIPROCESSOR*>(argument2);
                // Saved first because the same word returns the count. With three types and room
                // for two, two records are filled and 3 is returned, unless
                // "rdi.processors.second" sets another number.
                const uint32_t room = *argument1;
                for (uint32_t i = 0; i < types.size() && i < room; ++i) {
                    std::memset(&list[i], 0, sizeof list[i]);
                    // A shorter name is ended by the zeros set above; one that fills the field has
                    // no terminator, so readers must stop at the field's size.
                    std::memcpy(list[i].type, types[i].data(), types[i].size() < sizeof list[i].type ? types[i].size() : sizeof list[i].type);
                    // Handles start at 1, so the first processor is not 0.
                    list[i].handle = i + 1;
                }
                *argument1 = static_cast<uint32_t>(b.Number("rdi.processors.second", types.size()));
            }
            return 0;
        case Rdi::InfoProcessorCount:
            if (argument1) *argument1 = static_cast<uint32_t>(types.size());
            return 0;
        case Rdi::InfoMaxBlock:
            if (argument1) *argument1 = static_cast<uint32_t>(b.Number("rdi.maxblock", 0));
            return 0;
        case Rdi::InfoStopRequest:
            // Another word is ignored, and the result is 0 either way.
            if (argument1 && *argument1 == Rdi::StopRequestWord) b.RequestStop();
            return 0;
        // Unknown codes succeed and leave the arguments unchanged.
        default: return 0;
    }
}

uint32_t ErrorMessage(uint32_t agent, char* buffer, uint32_t size, uint32_t code) {
    Board& b = Board::Instance();
    b.Enter("errorMessage", {agent, size, code}, nullptr);
    if (buffer == nullptr || size == 0) return 1;
    const std::string mode = b.Text("rdi.errortext", "");
    if (mode == "fill") std::memset(buffer, 'E', size);  // no terminator in the buffer
    else if (mode == "none") buffer[0] = '\0';
    else std::snprintf(buffer, size, "RDI board error %u", code);
    // Normally 0 reports success, but this setting makes the entry return the text's length. The
    // search is bounded by size because "fill" leaves no terminator: a buffer of 16 then gives 16.
    if (b.Number("rdi.errorlength", 0) != 0) return static_cast<uint32_t>(strnlen(buffer, size));
    return 0;
}

// Callers get a pointer to this one vector, and each WinRDI_GetRDIProcVec call clears and refills
// it, also under a caller that still holds it.
RDIPROCVEC g_vector;

}  // namespace

extern "C" {

BOARD_EXPORT BoardControl* TavrikBoardControl() { return &Board::Instance(); }

BOARD_EXPORT uint32_t WinRDI_GetVersion() {
    Board& b = Board::Instance();
    b.Enter("WinRDI_GetVersion", {}, nullptr);
    return static_cast<uint32_t>(b.Number("rdi.version", 1));
}

BOARD_EXPORT void WinRDI_SetVersion(uint32_t version) {
    Board& b = Board::Instance();
    b.Enter("WinRDI_SetVersion", {version}, nullptr);
    // This is a note for the test; WinRDI_GetVersion answers from the number under the same key.
    b.Note("rdi.version", std::to_string(version));
}

BOARD_EXPORT uint32_t WinRDI_Valid_RDI_DLL() {
    Board& b = Board::Instance();
    b.Enter("WinRDI_Valid_RDI_DLL", {}, nullptr);
    return static_cast<uint32_t>(b.Number("rdi.valid", 1));
}

BOARD_EXPORT RDIPROCVEC* WinRDI_GetRDIProcVec() {
    Board& b = Board::Instance();
    b.Enter("WinRDI_GetRDIProcVec", {}, nullptr);
    if (b.Number("rdi.novector", 0) != 0) return nullptr;
    // Clearing first leaves null in the slots that are not set below.
    std::memset(&g_vector, 0, sizeof g_vector);
    // Nine characters and the terminator.
    std::memcpy(g_vector.typeName, "RDI board", 10);
    g_vector.openAgent = OpenAgent;
    g_vector.closeAgent = CloseAgent;
    g_vector.open = Open;
    g_vector.close = Close;
    g_vector.read = Read;
    g_vector.write = Write;
    g_vector.cpuRead = CpuRead;
    g_vector.cpuWrite = CpuWrite;
    g_vector.setBreak = SetBreak;
    g_vector.clearBreak = ClearBreak;
    g_vector.setWatch = SetWatch;
    g_vector.clearWatch = ClearWatch;
    g_vector.execute = Execute;
    g_vector.step = Step;
    g_vector.info = Info;
    g_vector.errorMessage = b.Number("rdi.noerrormessage", 0) != 0 ? nullptr : ErrorMessage;
    return &g_vector;
}

BOARD_EXPORT uint32_t WinRDI_Config(uint32_t a, uint32_t b) {
    // Here b is a parameter and not the board, hence the direct call to Instance.
    Board::Instance().Enter("WinRDI_Config", {a, b}, nullptr);
    return 0;
}

}  // extern "C"
