// The script host: compiles the init script it reads on standard input with the Tiny C
// Compiler, runs its main, and reaches the debug target through the driver on the other end of
// standard input and output.  A separate process, so a script that crashes or calls exit cannot
// take the host IDE with it.
#include <libtcc.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "script/ScriptProtocol.h"

using scriptproto::kCall;
using scriptproto::kLoad;
using scriptproto::kMaxMessage;
using scriptproto::kMaxScript;
using scriptproto::kStatus;
using scriptproto::kText;
using scriptproto::CompileFailed;
using scriptproto::CompileFailedNoMain;
using scriptproto::MainFailed;
using scriptproto::NoCompiler;
using scriptproto::NoMain;
using scriptproto::Ran;

namespace {
bool WriteAll(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(1, p, size);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool ReadAll(void* data, size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        ssize_t n = read(0, p, size);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void SendText(const char* text) {
    uint32_t n = static_cast<uint32_t>(strlen(text));
    WriteAll(&kText, 1);
    WriteAll(&n, 4);
    WriteAll(text, n);
}

// kind, function, a, b; the driver answers with the result.
uint32_t Call(uint8_t function, uint32_t a, uint32_t b) {
    uint8_t message[10] = {kCall, function};
    memcpy(message + 2, &a, 4);
    memcpy(message + 6, &b, 4);
    uint32_t result = 0;
    if (!WriteAll(message, sizeof message) || !ReadAll(&result, 4)) _exit(3);
    return result;
}

[[noreturn]] void Finish(uint32_t status, int32_t value) {
    WriteAll(&kStatus, 1);
    WriteAll(&status, 4);
    WriteAll(&value, 4);
    _exit(0);
}

int ScriptPrintf(const char* format, ...) {
    if (!format) return 0;
    char text[2048];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    SendText(text);
    return n;
}

void WriteByte(unsigned address, unsigned value) { Call(scriptproto::WriteByte, address, value); }
void WriteWord(unsigned address, unsigned value) { Call(scriptproto::WriteWord, address, value); }
void WriteDword(unsigned address, unsigned value) { Call(scriptproto::WriteDword, address, value); }
unsigned char ReadByte(unsigned address) { return static_cast<unsigned char>(Call(scriptproto::ReadByte, address, 0)); }
unsigned short ReadWord(unsigned address) { return static_cast<unsigned short>(Call(scriptproto::ReadWord, address, 0)); }
unsigned ReadDword(unsigned address) { return Call(scriptproto::ReadDword, address, 0); }
void WriteReg(unsigned reg, unsigned value) { Call(scriptproto::WriteReg, reg, value); }
unsigned ReadReg(unsigned reg) { return Call(scriptproto::ReadReg, reg, 0); }
int Entry(unsigned vectorTable) { return static_cast<int>(Call(scriptproto::Entry, vectorTable, 0)); }

void LoadBinary(const char* path, unsigned address) {
    if (!path) return;
    uint32_t n = static_cast<uint32_t>(strnlen(path, 4096));
    WriteAll(&kLoad, 1);
    WriteAll(&address, 4);
    WriteAll(&n, 4);
    WriteAll(path, n);
    uint32_t done = 0;
    if (!ReadAll(&done, 4)) _exit(3);
}

void OnMessage(void*, const char* message) {
    if (!message) return;
    std::string text(message);
    text += '\n';
    SendText(text.c_str());
}
}  // namespace

int main() {
    uint32_t length = 0;
    if (!ReadAll(&length, 4) || length > kMaxScript) return 2;
    std::string text(length, '\0');
    if (length && !ReadAll(&text[0], length)) return 2;

    TCCState* s = tcc_new();
    if (!s) Finish(NoCompiler, 0);
    tcc_set_error_func(s, nullptr, &OnMessage);
    tcc_set_output_type(s, TCC_OUTPUT_MEMORY);
    struct { const char* name; const void* address; } functions[] = {
        {"printf", reinterpret_cast<const void*>(&ScriptPrintf)},
        {"WriteByte", reinterpret_cast<const void*>(&WriteByte)},
        {"WriteWord", reinterpret_cast<const void*>(&WriteWord)},
        {"WriteDword", reinterpret_cast<const void*>(&WriteDword)},
        {"ReadByte", reinterpret_cast<const void*>(&ReadByte)},
        {"ReadWord", reinterpret_cast<const void*>(&ReadWord)},
        {"ReadDword", reinterpret_cast<const void*>(&ReadDword)},
        {"WriteReg", reinterpret_cast<const void*>(&WriteReg)},
        {"ReadReg", reinterpret_cast<const void*>(&ReadReg)},
        {"LoadBinary", reinterpret_cast<const void*>(&LoadBinary)},
        {"Entry", reinterpret_cast<const void*>(&Entry)},
    };
    for (const auto& f : functions) tcc_add_symbol(s, f.name, f.address);
    // Whether main is defined is asked before linking, when a symbol's address is its offset in
    // the code: a small function ahead of the script keeps main off offset 0 (which reads as
    // missing), and "#line 1" keeps the script's own line numbers in the compiler's messages.
    std::string source = "static int tavrik_script_pad_(void) { return 0; }\n#line 1\n";
    source += text.empty() ? "int main(){return 0;}" : text;
    const bool failed = tcc_compile_string(s, source.c_str()) != 0;
    // A script that failed to compile is still told when it has no main.
    if (tcc_get_symbol(s, "main") == nullptr) Finish(failed ? CompileFailedNoMain : NoMain, 0);
    if (failed) Finish(CompileFailed, 0);
    // Linking is part of running the program: a failed link is a run that gave -1.
    if (tcc_relocate(s, TCC_RELOCATE_AUTO) < 0) Finish(MainFailed, -1);
    void* entry = tcc_get_symbol(s, "main");
    if (!entry) Finish(NoMain, 0);
    int r = reinterpret_cast<int (*)()>(entry)();
    Finish(r == 0 ? Ran : MainFailed, r);
}
