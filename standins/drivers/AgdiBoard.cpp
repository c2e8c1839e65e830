// "AgdiBoard.dll": an AGDI target-driver library over the fake board.
#include <cstdio>
#include <cstring>
#include <string>

#include "Board.h"
#include "DriverExport.h"
#include "backends/AgdiRecords.h"
#include "session/TargetRecords.h"
#include "session/WindowRecords.h"

using namespace fakeboard;

namespace {

// Session state that arrives through AG_Init: code 0x30A stores the window, 0x311 the message
// number and 0x312 the callback. Code 0x100 checks for the window but not the message number, so
// 0x311 has to come before it.
PFN_AGDICALLBACK g_callback = nullptr;
HOSTWINDOW* g_window = nullptr;
uint32_t g_message = 0;

// The driver's own register window: the core registers and xPSR.
constexpr uint32_t kItems = 17;
// Static storage, because the descriptor holds bare pointers to both arrays and the host may use
// them long after the callback returns.
REGWINDOWGROUP g_groups[1];
REGITEM g_items[kItems];

// Refreshes text and value from one register read, so the two agree; a value of 16 shows as
// "0x00000010". Answers 0 for a null item.
intptr_t GetItem(REGITEM* item) {
    if (item == nullptr) return 0;
    uint32_t number;
    std::memcpy(&number, &item->number, 2);
    // Only two bytes were copied into the 32-bit variable, so its upper half is indeterminate; the
    // mask drops it and leaves the little-endian register number.
    const uint32_t value = Board::Instance().Register(number & 0xFFFF);
    std::snprintf(item->text, sizeof item->text, "0x%08X", value);
    std::memcpy(&item->value, &value, 4);
    return 1;
}

// Changes the board's register only; the item's own text and value stay as they were until GetItem
// runs on it again.
intptr_t SetItem(REGITEM* item, const uint32_t* value) {
    if (item == nullptr || value == nullptr) return 0;
    uint16_t number;
    std::memcpy(&number, &item->number, 2);
    Board::Instance().SetRegister(number, *value);
    return 1;
}

REGWINDOWDESC_E2 g_descriptor;

// Rebuilds every item from zero, so a second callback registration starts from the same table.
void FillDescriptor() {
    static const char* const names[kItems] = {"R0", "R1", "R2",  "R3",  "R4",  "R5",        "R6", "R7",  "R8",
                                              "R9", "R10", "R11", "R12", "R13", "R14", "R15", "xPSR"};
    g_groups[0].flags = 0x0001;
    g_groups[0].name = "Core";
    for (uint32_t i = 0; i < kItems; ++i) {
        REGITEM& item = g_items[i];
        std::memset(&item, 0, sizeof item);
        item.one = 1;
        // Items 0 to 15 use their index as the register number; the last, xPSR at index 16, gets
        // 256. GetItem and SetItem pass this number straight to the board.
        const uint16_t number = static_cast<uint16_t>(i < 16 ? i : 256);
        std::memcpy(&item.number, &number, 2);
        std::snprintf(item.name, sizeof item.name, "%s", names[i]);
        item.one2 = 1;
    }
    g_descriptor = REGWINDOWDESC_E2{1, kItems, g_groups, g_items, GetItem, SetItem};
}

// Stops at the first NUL or at the field's end, so an 8-byte field holding 8 characters and no
// terminator yields all 8. The pointer must not be null.
std::string Text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// The prefix keeps the notes of different entry points apart, as in "agdi.clock" and
// "cap11.clock"; a repeated call with the same prefix overwrites its earlier notes.
void NoteStartup(const AGDISTARTUPINFO* s, const char* prefix) {
    Board& b = Board::Instance();
    const std::string p = prefix;
    b.Note(p + "driverPath", Text(s->driverPath, sizeof s->driverPath));
    b.Note(p + "optionText", Text(s->optionText, sizeof s->optionText));
    b.Note(p + "adapter", Text(s->adapterName, sizeof s->adapterName));
    b.Note(p + "programPath", Text(s->programPath, sizeof s->programPath));
    // This is a pointer rather than an embedded array, so sizeof would give the pointer's size;
    // the scan is bounded by 260 instead.
    b.Note(p + "projectFolder", s->projectFolder ? Text(s->projectFolder, 260) : "(null)");
    b.Note(p + "clock", std::to_string(s->clockHz));
    b.Note(p + "deviceText", Text(s->deviceText, sizeof s->deviceText));
    b.Note(p + "deviceName", Text(s->deviceName, sizeof s->deviceName));
    const bool blocks = s->block3380 && s->block3384 && s->block3404 && s->block3408;
    b.Note(p + "blocks", blocks ? "4" : "missing");
}

uint64_t U(const void* p) { return reinterpret_cast<uintptr_t>(p); }

}  // namespace

extern "C" {

// Gives the caller the same board the entry points here use, so its settings and trace apply to
// them. The object is a static and must not be deleted.
BOARD_EXPORT BoardControl* TavrikBoardControl() { return &Board::Instance(); }

BOARD_EXPORT uint32_t EnumUvARM7(void* record, uint32_t code) {
    Board& b = Board::Instance();
    uint64_t r = 0;
    // Enter records the call and runs its hooks, then returns true only if a planned fault
    // matches; r then holds the answer and the real work is skipped. It precedes the argument
    // checks, so rejected calls are traced too.
    if (b.Enter("EnumUvARM7", {U(record), code}, &r)) return static_cast<uint32_t>(r);
    if (code == 2 && record != nullptr) {
        NoteStartup(static_cast<const AGDISTARTUPINFO*>(record), "agdi.");
        return static_cast<uint32_t>(b.Number("agdi.enum", Agdi::CortexM3));
    }
    if (code == 0x80000000u && record != nullptr) b.Note("agdi.flag", std::to_string(*static_cast<uint32_t*>(record)));
    return 0;
}

BOARD_EXPORT uint32_t AG_Init(uint32_t code, void* argument) {
    Board& b = Board::Instance();
    uint64_t r = 0;
    if (b.Enter("AG_Init", {code, U(argument)}, &r)) return static_cast<uint32_t>(r);
    switch (code) {
        case 0x30A: g_window = static_cast<HOSTWINDOW*>(argument); break;
        // The argument is the message number itself, cast to a pointer, and must not be
        // dereferenced.
        case 0x311: g_message = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(argument)); break;
        case 0x312:
            g_callback = reinterpret_cast<PFN_AGDICALLBACK>(argument);
            if (g_callback) {
                // The tables have to be complete before the next line passes the descriptor's
                // address to the host.
                FillDescriptor();
                if (b.Number("agdi.nodescriptor", 0) == 0) g_callback(Agdi::CallbackRegisterWindow, &g_descriptor);
                auto* info = static_cast<const AGDITARGETINFO*>(g_callback(Agdi::CallbackTargetInfo, nullptr));
                b.Note("agdi.targetInfo", info ? std::to_string(info->size) + "," + std::to_string(info->word6) +
                                                     "," + std::to_string(info->word8)
                                               : "(null)");
            }
            break;
        case 0x100:
            if (b.HasText("agdi.say") && g_window) {
                const std::string text = b.Text("agdi.say", "");
                // SendMessageA returns only after the window has handled the message, so the local
                // string outlives its use; a posted message would carry a dangling pointer.
                SendMessageA(g_window, g_message, kOutputWindow, reinterpret_cast<intptr_t>(text.c_str()));
            }
            break;
        case Agdi::InitResetCore: b.Core().ResetCore(); break;
        default: break;
    }
    return 0;
}

// Answers 0 for success and 1 for failure, the reverse of the bool that the engine's Read and
// Write return.
BOARD_EXPORT uint32_t AG_MemAcc(uint32_t code, void* buffer, AGDIADDRESS* address, uint32_t length) {
    Board& b = Board::Instance();
    uint64_t r = 0;
    bool scribble = false;
    const uint32_t at = address ? address->address : 0;
    if (b.Enter("AG_MemAcc", {code, at, length}, &r, &scribble)) {
        // A failed read can fill the buffer with 0xEE, which exposes a caller that uses the data
        // without checking the result. Write codes are excluded because there the buffer is the
        // caller's input.
        if (scribble && buffer && (code == Agdi::MemRead || code == Agdi::MemReadCode)) std::memset(buffer, 0xEE, length);
        return static_cast<uint32_t>(r);
    }
    // The length comes twice and both must agree: a record saying 4 with a parameter of 8 is
    // refused before memory is touched.
    if (address == nullptr || buffer == nullptr || address->length != length) return 1;
    if (code == Agdi::MemRead || code == Agdi::MemReadCode) return b.Core().Read(at, buffer, length) ? 0 : 1;
    if (code == Agdi::MemWrite || code == Agdi::MemWriteVector) return b.Core().Write(at, buffer, length) ? 0 : 1;
    return 1;
}

BOARD_EXPORT uint32_t AG_RegAcc(uint32_t code, uint32_t number, AGDIREGVALUE* value) {
    Board& b = Board::Instance();
    uint64_t r = 0;
    if (b.Enter("AG_RegAcc", {code, number, value ? value->low : 0}, &r)) return static_cast<uint32_t>(r);
    if (value == nullptr) return 1;
    if (code == Agdi::RegRead) {
        value->low = b.Register(number);
        // The board's registers are 32 bits wide, so the high word is cleared rather than left
        // with the caller's old contents.
        value->high = 0;
    } else if (code == Agdi::RegWrite) {
        b.SetRegister(number, value->low);
    }
    return 0;
}

BOARD_EXPORT uint32_t AG_GoStep(uint32_t code, uint32_t count, void* argument) {
    Board& b = Board::Instance();
    uint64_t r = 0;
    // Read before the code is looked at, so a non-null argument must point to a readable 32-bit
    // word for every code.
    const uint32_t word = argument ? *static_cast<uint32_t*>(argument) : 0;
    if (b.Enter("AG_GoStep", {code, count, word}, &r)) return static_cast<uint32_t>(r);
    switch (code) {
        case Agdi::GoStop: b.RequestStop(); break;
        case Agdi::GoStepInstruction:
            // A count of 0 steps nothing, and breakpoints are not consulted between steps.
            for (uint32_t i = 0; i < count; ++i) b.StepOne();
            break;
        case Agdi::GoToAddress: b.RunTo(word); break;
        // Runs inside this call until the engine stops or reaches the "run.limit" count, so a stop
        // request has to come from another thread.
        case Agdi::GoRun: b.Run(true); break;
        default: return 1;
    }
    return 0;
}

BOARD_EXPORT uint32_t AG_BpInfo(uint32_t code, uint32_t* address) {
    Board& b = Board::Instance();
    uint64_t r = 0;
    if (b.Enter("AG_BpInfo", {code, address ? *address : 0}, &r)) return static_cast<uint32_t>(r);
    if (address == nullptr) return 1;
    if (code == Agdi::BpSet) {
        b.AddBreakpoint(*address);
        return 0;
    }
    // An address without a breakpoint gives handle 0, which erases nothing and answers 1. One
    // entry goes per call, so an address set twice needs two clears.
    if (code == Agdi::BpClear) return b.RemoveBreakpoint(b.BreakpointHandleAt(*address)) ? 0 : 1;
    return 1;
}

// Here 1 means done and 0 refused, the opposite of AG_BpInfo.
BOARD_EXPORT uint32_t AG_BreakFunc(uint32_t code, uint32_t argument, uint32_t* address, HOSTBREAKPOINT* bp) {
    Board& b = Board::Instance();
    uint64_t r = 0;
    if (b.Enter("AG_BreakFunc", {code, argument, address ? *address : 0, U(bp)}, &r)) return static_cast<uint32_t>(r);
    if (address == nullptr) return 0;
    if (code == Agdi::BpSet) return b.AddWatchpoint(*address) != 0 ? 1 : 0;
    return code == Agdi::BpClear ? 1 : 0;
}

// These four exports answer 0 without calling Enter, so they leave no trace and planned faults do
// not reach them.
BOARD_EXPORT uint32_t AG_MemAtt() { return 0; }
BOARD_EXPORT uint32_t AG_Serial() { return 0; }
BOARD_EXPORT uint32_t AG_AllReg() { return 0; }
BOARD_EXPORT uint32_t AG_HistFunc() { return 0; }

BOARD_EXPORT uint32_t DllUv3Cap(uint32_t code, void* argument) {
    Board& b = Board::Instance();
    uint64_t r = 0;
    if (b.Enter("DllUv3Cap", {code, U(argument)}, &r)) return static_cast<uint32_t>(r);
    switch (code) {
        case 12: return static_cast<uint32_t>(b.Number("agdi.cap12", 7));
        case 2: return static_cast<uint32_t>(b.Number("agdi.cap2", 7));
        case 11:
        case 109:
            if (auto* s = static_cast<AGDISTARTUPINFO*>(argument)) {
                NoteStartup(s, code == 11 ? "cap11." : "cap109.");
                // Both codes note the record, but only 11 writes new options back, after the
                // host's text has been noted.
                if (code == 11) {
                    const std::string text = b.Text("agdi.newoptions", "-configured");
                    std::snprintf(s->optionText, sizeof s->optionText, "%s", text.c_str());
                }
            }
            return 0;
        case 1:
        case 110:
            if (auto* c = static_cast<AGDICONFIGINFO*>(argument)) {
                b.Note("config.word0", std::to_string(c->hostWord));
                b.Note("config.path", c->driverPath ? Text(c->driverPath, 260) : "(null)");
                b.Note("config.options", c->optionText ? Text(c->optionText, c->textSize) : "(null)");
                b.Note("config.size", std::to_string(c->textSize));
                if (c->optionText) {
                    // The notes above already hold the host's text, which is now overwritten. The
                    // ordinary answer is cut to the buffer: with a textSize of 8, "-configured"
                    // becomes "-config" plus the terminator.
                    const std::string text = b.Text("agdi.newoptions", "-configured");
                    // A long answer fills the whole buffer without a terminator.
                    if (text == "fill") std::memset(c->optionText, 'F', c->textSize);
                    else std::snprintf(c->optionText, c->textSize, "%s", text.c_str());
                }
            }
            return 0;
        default: return 0;
    }
}

}  // extern "C"
