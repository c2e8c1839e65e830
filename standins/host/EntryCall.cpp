/*
 * Calls any driver entry from one generic set of arguments and gathers whatever it produced into
 * one outcome. CallEntry finds the entry's signature for the table's edition, and the switch casts
 * the word to that C form and picks the arguments it needs. Output buffers are host-owned and
 * followed by a guard pattern, so a driver that writes too far is reported in the outcome.
 * DescribeResult then turns the returned value into text by its kind.
 */
#include "EntryCall.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace hoststandin {

namespace {

constexpr size_t kGuardSize = 16;
constexpr uint8_t kGuardByte = 0xA5;

// A zeroed host buffer with a guard behind it.
class GuardedBuffer {
public:
    // The vector is zeroed in full and the guard is then written over its last 16 bytes, so a size
    // of 0 still leaves a valid pointer with the guard right behind it.
    explicit GuardedBuffer(size_t size) : size_(size), bytes_(size + kGuardSize, 0) {
        std::memset(bytes_.data() + size, kGuardByte, kGuardSize);
    }
    char* text() { return reinterpret_cast<char*>(bytes_.data()); }
    uint8_t* data() { return bytes_.data(); }
    // Any changed guard byte counts as a write past size_. The driver must have returned before
    // this is asked.
    bool Overrun() const {
        for (size_t i = size_; i < bytes_.size(); ++i) {
            if (bytes_[i] != kGuardByte) return true;
        }
        return false;
    }
    std::string Text() const {
        const char* t = reinterpret_cast<const char*>(bytes_.data());
        // strnlen stops at size_, so text that fills the buffer without a terminator does not run
        // on into the guard.
        return std::string(t, strnlen(t, size_));
    }
    std::vector<uint8_t> Bytes() const { return {bytes_.begin(), bytes_.begin() + size_}; }

private:
    size_t size_;
    std::vector<uint8_t> bytes_;
};

void SetInteger(EntryOutcome* o, intptr_t v) {
    o->kind = ResultKind::Integer;
    o->integer = v;
}

}  // namespace

// Returns false, with a message if error is given, when the entry was not called; true means only
// that the call returned, and the driver's own failure code is in the outcome. The outcome is
// reset first, so nothing from an earlier call remains.
bool CallEntry(const DriverTable& driver, Entry entry, const EntryArgs& a, EntryOutcome* o, std::string* error) {
    *o = EntryOutcome{};
    if (!driver.Has(entry)) {
        if (error) *error = driver.MissingText(entry);
        return false;
    }
    const Signature signature = InfoOf(entry).SignatureIn(driver.edition());
    const DRVWORD w = driver.Word(entry);
    // Null and empty text are different inputs to a driver, so a flag selects null explicitly. The
    // pointer belongs to the arguments and lasts only as long as they do.
    const char* text = a.nullText ? nullptr : a.text.c_str();
    const uint32_t n0 = a.number[0], n1 = a.number[1];
    // The preset lets the caller see whether the driver wrote its output: if wordOut still equals
    // the preset, it was left alone or set to that same value.
    uint32_t out = a.outPreset;
    uint32_t* outPointer = a.nullOut ? nullptr : &out;
    // Made for every signature, so the common code at the end can read it; entries that take no
    // text buffer leave it zeroed and textOut comes out empty.
    GuardedBuffer buffer(kHostTextSize);

    switch (signature) {
        case Signature::Void:
            reinterpret_cast<PFN_DRV_VOID>(w)();
            break;
        case Signature::Int:
            SetInteger(o, reinterpret_cast<PFN_DRV_INT>(w)());
            break;
        case Signature::IntU32:
            SetInteger(o, reinterpret_cast<PFN_DRV_U32>(w)(n0));
            break;
        case Signature::VoidU32:
            reinterpret_cast<void (*)(uint32_t)>(w)(n0);
            break;
        case Signature::VoidU32U32:
            reinterpret_cast<PFN_DrvSetCallStackOptions>(w)(n0, n1);
            break;
        case Signature::U64:
            o->kind = ResultKind::Unsigned64;
            o->u64 = reinterpret_cast<PFN_DrvGetCycleCount>(w)();
            break;
        case Signature::Double:
            o->kind = ResultKind::Real;
            o->real = reinterpret_cast<PFN_DrvGetElapsedTime>(w)();
            break;
        case Signature::ReadMemory: {
            // Checked before allocating, so a mistyped length cannot demand a huge buffer. The
            // driver is not called in this case.
            if (n1 > kMaxMemoryLength) {
                if (error) *error = "length above " + std::to_string(kMaxMemoryLength);
                return false;
            }
            // Sized to the exact length asked for, so even one byte too many lands in the guard.
            GuardedBuffer memory(n1);
            SetInteger(o, reinterpret_cast<PFN_DrvReadMemory>(w)(memory.data(), n0, n1));
            // The bytes are copied whatever the driver returned, so a failed read shows zeros
            // where nothing was written.
            o->memory = memory.Bytes();
            o->overrun = memory.Overrun();
            break;
        }
        case Signature::WriteMemory:
            SetInteger(o, reinterpret_cast<PFN_DrvWriteMemory>(w)(a.bytes.data(), n0,
                                                                   static_cast<uint32_t>(a.bytes.size())));
            break;
        case Signature::Path:
        case Signature::Command:
            // Both signatures take one string and return an integer, so a single function type
            // covers them.
            SetInteger(o, reinterpret_cast<PFN_DrvExecuteCommand>(w)(text));
            break;
        case Signature::PathU32:
            SetInteger(o, reinterpret_cast<PFN_DrvDownloadBinaryFile>(w)(text, n0));
            break;
        case Signature::MemoryWindow: {
            // Starts null, so a driver that stores nothing is seen as a null pointerOut.
            MEMWINDOWDESC* window = nullptr;
            SetInteger(o, reinterpret_cast<PFN_DrvGetMemoryWindow>(w)(&window));
            o->pointerOut = window;
            break;
        }
        case Signature::ReadWordText: {
            // The entry wants a pointer, so the number is copied to a local that lives through the
            // call.
            const uint32_t address = n0;
            reinterpret_cast<PFN_DrvReadWordText>(w)(&address, buffer.text());
            break;
        }
        case Signature::WriteWordText: {
            const uint32_t address = n0;
            reinterpret_cast<PFN_DrvWriteWordText>(w)(&address, text, buffer.text());
            break;
        }
        case Signature::HostInfo:
            SetInteger(o, reinterpret_cast<PFN_DrvUpdateHostInfo>(w)(a.hostInfo));
            break;
        case Signature::ChangeBreakpoint:
        case Signature::ChangeBreakpointE1:
            // The first number is the operation or the address, depending on the edition; it is
            // passed on as given.
            SetInteger(o, reinterpret_cast<PFN_DrvChangeBreakpoint>(w)(n0, a.breakpoint));
            break;
        case Signature::SourceFile: {
            const char* file = reinterpret_cast<PFN_DrvGetSourceFile>(w)(n0);
            o->kind = ResultKind::Text;
            o->pointer = file;
            // A std::string cannot be built from null, so resultText stays empty then, and the
            // pointer kept above tells null from an empty name.
            if (file) o->resultText = file;
            break;
        }
        case Signature::ParseNumber:
        case Signature::SymbolAddress:
            SetInteger(o, reinterpret_cast<PFN_DrvParseNumber>(w)(text, outPointer));
            break;
        case Signature::SymbolName: {
            // Capped at the real buffer size, while smaller values pass through so that a driver's
            // truncation can be tried: 8 stays 8, and anything above kHostTextSize becomes
            // kHostTextSize.
            const uint32_t size = a.textSize < kHostTextSize ? a.textSize : kHostTextSize;
            SetInteger(o, reinterpret_cast<PFN_DrvGetSymbolName>(w)(n0, buffer.text(), size));
            break;
        }
        case Signature::Disassemble:
            SetInteger(o, reinterpret_cast<PFN_DrvDisassemble>(w)(n0, buffer.text(), n1));
            break;
        case Signature::GetVariable:
            o->kind = ResultKind::Pointer;
            o->pointer = reinterpret_cast<PFN_DrvGetVariable>(w)(text, n0);
            break;
        case Signature::GetVariableE1:
            o->kind = ResultKind::Pointer;
            o->pointer = reinterpret_cast<PFN_DrvGetVariableE1>(w)(text);
            break;
        case Signature::FreeItem:
            reinterpret_cast<PFN_DrvFreeItem>(w)(a.item);
            break;
        case Signature::FormatValue:
            SetInteger(o, reinterpret_cast<PFN_DrvFormatValue>(w)(a.item, n0));
            break;
        case Signature::SetValue:
            // For this entry the item argument serves as the location the value is written to.
            reinterpret_cast<PFN_DrvSetValue>(w)(text, a.item);
            break;
    }
    o->wordOut = out;
    o->textOut = buffer.Text();
    // Joined with the earlier value so that an overrun found in ReadMemory's own buffer is not
    // lost.
    o->overrun = o->overrun || buffer.Overrun();
    return true;
}

std::string DescribeResult(const EntryOutcome& o) {
    char text[64];
    switch (o.kind) {
        case ResultKind::None:
            return "";
        case ResultKind::Integer: {
            // Only the low 32 bits are shown, so a 32-bit result reads the same whether its upper
            // half was zeroed or sign-extended.
            const uint32_t low = static_cast<uint32_t>(o.integer);
            if (o.integer == -1 || low == 0xFFFFFFFFu) return "-1";
            // Small values read as counts or line numbers, larger ones as addresses: 65535 prints
            // as "65535" and 65536 as "0x00010000". Negative values other than -1 take the hex
            // form, so -2 prints as "0xFFFFFFFE".
            if (low < 0x10000) return std::to_string(low);
            std::snprintf(text, sizeof text, "0x%08" PRIX32, low);
            return text;
        }
        case ResultKind::Unsigned64:
            return std::to_string(o.u64);
        case ResultKind::Real:
            std::snprintf(text, sizeof text, "%.9f", o.real);
            return text;
        case ResultKind::Pointer:
            if (o.pointer == nullptr) return "null";
            std::snprintf(text, sizeof text, "%p", o.pointer);
            return text;
        case ResultKind::Text:
            // Null prints bare and text in quotes, so a driver that returned the word null as text
            // can still be told apart.
            if (o.pointer == nullptr) return "null";
            return "\"" + o.resultText + "\"";
    }
    return "";
}

}  // namespace hoststandin
