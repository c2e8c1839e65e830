#include "script/CInitScriptRunner.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/Paths.h"
#include "session/CDbgTarget.h"
#include "session/HostInterface.h"
#include "session/Session.h"

#if TAVRIK_HAVE_LIBTCC
#include <libtcc.h>
#endif

CDbgTarget* g_pScriptTarget = nullptr;

namespace {
// The eleven functions a script may call; they act on g_pScriptTarget.
int ScriptPrintf(const char* format, ...) {
    if (!format) return 0;
    char text[2048];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    PrintToOutputWindow("%s", text);
    return n;
}

void WriteValue(uint32_t address, uint32_t value, uint32_t size) {
    if (g_pScriptTarget) g_pScriptTarget->WriteMemory(&value, address, size);
}

uint32_t ReadValue(uint32_t address, uint32_t size) {
    uint32_t value = 0;
    if (g_pScriptTarget && !g_pScriptTarget->ReadMemory(&value, address, size)) value = 0;
    return value;
}

void WriteByte(unsigned address, unsigned value) { WriteValue(address, value, 1); }
void WriteWord(unsigned address, unsigned value) { WriteValue(address, value, 2); }
void WriteDword(unsigned address, unsigned value) { WriteValue(address, value, 4); }
unsigned char ReadByte(unsigned address) { return static_cast<unsigned char>(ReadValue(address, 1)); }
unsigned short ReadWord(unsigned address) { return static_cast<unsigned short>(ReadValue(address, 2)); }
unsigned ReadDword(unsigned address) { return ReadValue(address, 4); }

void WriteReg(unsigned reg, unsigned value) {
    uint32_t v = value;
    if (g_pScriptTarget) g_pScriptTarget->SetRegister(reg, &v);
}

unsigned ReadReg(unsigned reg) {
    if (!g_pScriptTarget) return 0;
    REGITEM item;
    std::memset(&item, 0, sizeof item);
    g_pScriptTarget->GetRegisterItem(reg, &item);
    uint32_t value;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(&item) + offsetof(REGITEM, value), sizeof value);
    return value;
}

void LoadBinary(const char* path, unsigned address) {
    if (!path || !g_pScriptTarget) return;
    FILE* f = fopen(NativePath(path).c_str(), "rb");
    if (!f) return;
    std::vector<uint8_t> data;
    uint8_t chunk[4096];
    size_t n;
    bool failed = false;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) {
        if (data.size() + n > 0xFFFFFFFFull) {
            failed = true;
            break;
        }
        data.insert(data.end(), chunk, chunk + n);
    }
    if (ferror(f)) failed = true;
    fclose(f);
    if (failed) return;
#if TAVRIK_EDITION == 1
    g_pScriptTarget->WriteMemoryBlock(data.data(), address, static_cast<uint32_t>(data.size()));
#else
    g_pScriptTarget->WriteMemory(data.data(), address, static_cast<uint32_t>(data.size()));
#endif
}

int Entry(unsigned vectorTable) {
    if (!g_pScriptTarget) return 0;
    uint32_t sp = 0, pc = 0;
    int ok = g_pScriptTarget->ReadMemory(&sp, vectorTable, 4) ? 1 : 0;
    ok |= g_pScriptTarget->SetRegister(13, &sp) ? 1 : 0;
    ok |= g_pScriptTarget->ReadMemory(&pc, vectorTable + 4, 4) ? 1 : 0;
    g_pScriptTarget->SetProgramCounter(pc & ~1u);
    uint32_t vtor = vectorTable;
    ok |= g_pScriptTarget->WriteMemory(&vtor, 0xE000ED08u, 4) ? 1 : 0;
    return ok;
}

const SCRIPTFUNCTION kScriptFunctions[] = {
    {"printf", reinterpret_cast<void (*)()>(&ScriptPrintf)},
    {"WriteByte", reinterpret_cast<void (*)()>(&WriteByte)},
    {"WriteWord", reinterpret_cast<void (*)()>(&WriteWord)},
    {"WriteDword", reinterpret_cast<void (*)()>(&WriteDword)},
    {"ReadByte", reinterpret_cast<void (*)()>(&ReadByte)},
    {"ReadWord", reinterpret_cast<void (*)()>(&ReadWord)},
    {"ReadDword", reinterpret_cast<void (*)()>(&ReadDword)},
    {"WriteReg", reinterpret_cast<void (*)()>(&WriteReg)},
    {"ReadReg", reinterpret_cast<void (*)()>(&ReadReg)},
    {"LoadBinary", reinterpret_cast<void (*)()>(&LoadBinary)},
    {"Entry", reinterpret_cast<void (*)()>(&Entry)},
};

#if TAVRIK_HAVE_LIBTCC
void OnCompilerMessage(void*, const char* message) {
    if (message) PrintToOutputWindow("%s\n", message);
}
#endif
}  // namespace

struct CInitScriptRunner::Compiler {
#if TAVRIK_HAVE_LIBTCC
    TCCState* state = nullptr;
    ~Compiler() {
        if (state) tcc_delete(state);
    }
#endif
};

CInitScriptRunner::CInitScriptRunner(const char* path) : CInitScriptFile(path) {
#if TAVRIK_HAVE_LIBTCC
    TCCState* state = tcc_new();
    if (!state) {
        PrintToOutputWindow("Could not allocate TCCState, aborting!\n");
        return;
    }
    m_compiler = std::make_unique<Compiler>();
    m_compiler->state = state;
    tcc_set_output_type(state, TCC_OUTPUT_MEMORY);
    RegisterFunctions();
#else
    PrintToOutputWindow("Could not allocate TCCState, aborting!\n");
#endif
}

CInitScriptRunner::~CInitScriptRunner() = default;

void CInitScriptRunner::RegisterFunctions() {
#if TAVRIK_HAVE_LIBTCC
    TCCState* s = m_compiler->state;
    tcc_set_error_func(s, nullptr, &OnCompilerMessage);
    for (const SCRIPTFUNCTION& f : kScriptFunctions) tcc_add_symbol(s, f.name, reinterpret_cast<const void*>(f.address));
#endif
}

int CInitScriptRunner::Run(CDbgTarget* target) {
    if (!IsOpen() || !m_compiler) return 0;
#if TAVRIK_HAVE_LIBTCC
    TCCState* s = m_compiler->state;
    g_pScriptTarget = target;
    PrintToOutputWindow("Running the initialization Script: \" %s \"\n", GetPath());
    const char* text = GetText().empty() ? "int main(){return 0;}" : GetText().c_str();
    bool failed = false;
    if (tcc_compile_string(s, text) != 0) {
        PrintToOutputWindow("Error compiling the string for some reason\nAborting\n");
        failed = true;
    }
    // Linked in memory, then main is looked up and called directly: this library's run call
    // would end the whole process when main is missing.
    if (!failed && tcc_relocate(s, TCC_RELOCATE_AUTO) < 0) failed = true;
    void* entry = failed ? nullptr : tcc_get_symbol(s, "main");
    if (!failed && !entry) {
        PrintToOutputWindow("No main function in the Script File!\r\n");
        PrintToOutputWindow("Please rewrite the script file like a C file!\r\n");
        return 0;
    }
    if (failed) return 0;
    int r = reinterpret_cast<int (*)()>(entry)();
    if (r != 0) {
        PrintToOutputWindow("Some error in running the program: %i\n", r);
        return 0;
    }
    return 1;
#else
    (void)target;
    return 0;
#endif
}

const SCRIPTFUNCTION* ScriptFunctions(size_t* count) {
    if (count) *count = sizeof kScriptFunctions / sizeof kScriptFunctions[0];
    return kScriptFunctions;
}

void RunInitScriptOnReset(CDbgTarget* target) {
    DBGTARGETOPTIONS* options = HostTargetOptions();
    if (!options || options->initScript[0] == '\0') return;
    CInitScriptRunner runner(options->initScript);
    if (!runner.Run(target)) PrintToOutputWindow("cann't analyze the init script file...\n");
}
