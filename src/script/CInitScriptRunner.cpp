/*
 * Runs an init script in a separate host process and lets it act on the debug target through two
 * pipes. Run stores the target in g_pScriptTarget, then RunInHost starts the host, sends it the
 * script text and serves its requests one at a time until a final status arrives. Memory and
 * register requests go through Dispatch, while text and file loads have message kinds of their
 * own. HostProcess owns the pipes and the child, so leaving RunInHost closes and reaps them. Run
 * turns the status into messages and a 1 or 0.
 */
#include "script/CInitScriptRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/DynamicLibrary.h"
#include "platform/Paths.h"
#include "script/ScriptProtocol.h"
#include "session/CDbgTarget.h"
#include "session/HostInterface.h"
#include "session/Session.h"

// Has to be set before requests are served: while it is null, writes are dropped and reads give 0.
CDbgTarget* g_pScriptTarget = nullptr;

namespace {
// The eleven functions a script may call; they act on g_pScriptTarget.
int ScriptPrintf(const char* format, ...) {
    if (!format) return 0;
    char text[2048];
    va_list args;
    va_start(args, format);
    // Output is cut to the buffer but n is the full length: a 3000-character result prints 2047
    // characters and returns 3000.
    int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    PrintToOutputWindow("%s", text);
    return n;
}

// Sends the first size bytes of value as they lie in memory, which are the low ones on a
// little-endian machine: WriteByte with 0x1234 writes 0x34.
void WriteValue(uint32_t address, uint32_t value, uint32_t size) {
    if (g_pScriptTarget) g_pScriptTarget->WriteMemory(&value, address, size);
}

uint32_t ReadValue(uint32_t address, uint32_t size) {
    // Bytes that a 1- or 2-byte read does not fill stay 0. A failed read also gives 0, which a
    // script cannot tell from a stored 0.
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
    // Zeroed so that the copy below takes defined bytes even if GetRegisterItem fills nothing in.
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
        // The length is passed on as 32 bits, so a file that would not fit is dropped whole.
        // Nothing reaches the target until the entire file has been read without an error.
        if (static_cast<uint64_t>(data.size()) + n > 0xFFFFFFFFull) {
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

// Sets the target up to start from a vector table: the first word goes to the stack pointer
// (register 13), the second to the program counter, and the table's own address to the Cortex-M
// vector table offset register.
int Entry(unsigned vectorTable) {
    if (!g_pScriptTarget) return 0;
    uint32_t sp = 0, pc = 0;
    int ok = g_pScriptTarget->ReadMemory(&sp, vectorTable, 4) ? 1 : 0;
    ok |= g_pScriptTarget->SetRegister(13, &sp) ? 1 : 0;
    ok |= g_pScriptTarget->ReadMemory(&pc, vectorTable + 4, 4) ? 1 : 0;
    // Bit 0 of a Cortex-M code vector marks Thumb state and is not part of the address: 0x08000101
    // sets 0x08000100.
    g_pScriptTarget->SetProgramCounter(pc & ~1u);
    uint32_t vtor = vectorTable;
    ok |= g_pScriptTarget->WriteMemory(&vtor, 0xE000ED08u, 4) ? 1 : 0;
    return ok;
}

// The common pointer type is for storage; a function must be cast back to its real type before it
// is called. Dispatch does not use this table, so a new script function also needs a protocol
// number, a case there and an entry in the host's own table.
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


// A local static is built on first use, so the path can be set or read even during static
// initialisation.
std::string& HostPath() {
    static std::string path;
    return path;
}

bool WriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        // An interrupted write has sent nothing and is simply repeated; a short one moves p on and
        // loops for the rest.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads exactly size bytes by the deadline; false at the end of the pipe, on an error or in time.
bool ReadAll(int fd, void* data, size_t size, std::chrono::steady_clock::time_point deadline) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd pfd{fd, POLLIN, 0};
        // Waits at most one second per round, which also keeps the value within int; the deadline
        // is checked again at the top.
        int ready = poll(&pfd, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return false;
        if (ready == 0) continue;
        ssize_t n = read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads and Entry ignore b. An unknown number gives 0 instead of an error, so the host, which
// blocks until four bytes come back, still gets its answer.
uint32_t Dispatch(uint8_t function, uint32_t a, uint32_t b) {
    switch (function) {
    case scriptproto::WriteByte: WriteByte(a, b); return 0;
    case scriptproto::WriteWord: WriteWord(a, b); return 0;
    case scriptproto::WriteDword: WriteDword(a, b); return 0;
    case scriptproto::ReadByte: return ReadByte(a);
    case scriptproto::ReadWord: return ReadWord(a);
    case scriptproto::ReadDword: return ReadDword(a);
    case scriptproto::WriteReg: WriteReg(a, b); return 0;
    case scriptproto::ReadReg: return ReadReg(a);
    case scriptproto::Entry: return static_cast<uint32_t>(Entry(a));
    default: return 0;
    }
}

struct HostProcess {
    pid_t pid = -1;
    int toHost = -1;
    int fromHost = -1;
    ~HostProcess() {
        if (toHost >= 0) close(toHost);
        if (fromHost >= 0) close(fromHost);
        if (pid > 0) {
            int status;
            // WNOHANG returns 0 while the child still runs, for instance after the deadline; it is
            // then killed and waited for, so no zombie stays behind. A child that has already
            // ended is reaped by this first call.
            if (waitpid(pid, &status, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
            }
        }
    }
};

bool StartHost(HostProcess* host) {
    std::string path = ScriptHostPath();
    int in[2], out[2];
    // Close-on-exec keeps the driver's pipe ends out of the child. The copies that dup2 makes on
    // descriptors 0 and 1 lack the flag and survive the exec.
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    char* envp[] = {nullptr};
    int rc = posix_spawn(&host->pid, path.c_str(), &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends must be closed here: while the driver itself held out[1], a dead host would
    // not show as end of pipe and reads would last until the deadline.
    close(in[0]);
    close(out[1]);
    host->toHost = in[1];
    host->fromHost = out[0];
    // Keeps the destructor from waiting on a process that was never started; the pipe ends stored
    // above are still closed by it.
    if (rc != 0) host->pid = -1;
    return rc == 0;
}

// Runs the text in the script host: a status of scriptproto, or -1 when the host failed.
int RunInHost(const std::string& text, int32_t* value) {
    using namespace scriptproto;
    // Without this, writing to a host that has died would end the whole process; now write fails
    // and WriteAll returns false.
    signal(SIGPIPE, SIG_IGN);
    HostProcess host;
    if (!StartHost(&host)) return -1;
    // One deadline covers the whole run, including the time spent serving requests, and is not
    // renewed per message.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kScriptTimeoutSeconds);
    uint32_t length = static_cast<uint32_t>(text.size());
    if (!WriteAll(host.toHost, &length, 4) || !WriteAll(host.toHost, text.data(), text.size())) return -1;
    for (;;) {
        uint8_t kind = 0;
        if (!ReadAll(host.fromHost, &kind, 1, deadline)) return -1;
        if (kind == kCall) {
            uint8_t rest[9];
            if (!ReadAll(host.fromHost, rest, 9, deadline)) return -1;
            uint32_t a, b;
            // The nine bytes are the function number at 0, a at 1 to 4 and b at 5 to 8. memcpy is
            // used because those offsets are not aligned for uint32_t.
            memcpy(&a, rest + 1, 4);
            memcpy(&b, rest + 5, 4);
            uint32_t result = Dispatch(rest[0], a, b);
            if (!WriteAll(host.toHost, &result, 4)) return -1;
        } else if (kind == kText || kind == kLoad) {
            uint32_t address = 0, n = 0;
            if (kind == kLoad && !ReadAll(host.fromHost, &address, 4, deadline)) return -1;
            // The limit is checked before the string is allocated, so a bad length cannot ask for
            // more than 1 MiB.
            if (!ReadAll(host.fromHost, &n, 4, deadline) || n > kMaxMessage) return -1;
            std::string bytes(n, '\0');
            if (n && !ReadAll(host.fromHost, &bytes[0], n, deadline)) return -1;
            if (kind == kText) {
                PrintToOutputWindow("%s", bytes.c_str());
            } else {
                LoadBinary(bytes.c_str(), address);
                // The host's LoadBinary blocks until these four bytes arrive, so the script goes
                // on only after the load. The value is 1 whether or not the file could be loaded.
                uint32_t done = 1;
                if (!WriteAll(host.toHost, &done, 4)) return -1;
            }
        } else if (kind == kStatus) {
            uint32_t status = 0;
            if (!ReadAll(host.fromHost, &status, 4, deadline) || !ReadAll(host.fromHost, value, 4, deadline)) return -1;
            return static_cast<int>(status);
        } else {
            return -1;
        }
    }
}
}  // namespace

const SCRIPTFUNCTION* ScriptFunctions(size_t* count) {
    if (count) *count = sizeof kScriptFunctions / sizeof kScriptFunctions[0];
    return kScriptFunctions;
}

void SetScriptHostPath(const char* path) { HostPath() = path ? path : ""; }

std::string ScriptHostPath() {
    if (!HostPath().empty()) return HostPath();
    return OwnModuleDirectory() + "/tavrik-tcc";
}

CInitScriptRunner::CInitScriptRunner(const char* path) : CInitScriptFile(path) {
    // The compiler runs in the script host beside the driver library.
    m_haveCompiler = access(ScriptHostPath().c_str(), X_OK) == 0;
    if (!m_haveCompiler) PrintToOutputWindow("Could not allocate TCCState, aborting!\n");
}

CInitScriptRunner::~CInitScriptRunner() = default;

int CInitScriptRunner::Run(CDbgTarget* target) {
    // Prints nothing, as the constructors have already reported each of these three cases.
    if (!IsOpen() || IsTooLarge() || !m_haveCompiler) return 0;
    g_pScriptTarget = target;
    PrintToOutputWindow("Running the initialization Script: \" %s \"\n", GetPath());
    int32_t value = 0;
    switch (RunInHost(GetText(), &value)) {
    case scriptproto::Ran:
        return 1;
    case scriptproto::NoCompiler:
        PrintToOutputWindow("Could not allocate TCCState, aborting!\n");
        return 0;
    case scriptproto::CompileFailed:
        PrintToOutputWindow("Error compiling the string for some reason\nAborting\n");
        return 0;
    case scriptproto::CompileFailedNoMain:
        PrintToOutputWindow("Error compiling the string for some reason\nAborting\n");
        [[fallthrough]];
    case scriptproto::NoMain:
        PrintToOutputWindow("No main function in the Script File!\r\n");
        PrintToOutputWindow("Please rewrite the script file like a C file!\r\n");
        return 0;
    case scriptproto::MainFailed:
        PrintToOutputWindow("Some error in running the program: %i\n", value);
        return 0;
    default:  // the host ended without a status: crashed, exited or out of time
        PrintToOutputWindow("Some error in running the program: %i\n", -1);
        return 0;
    }
}

int RunTargetInitScript(CDbgTarget* target) {
    DBGTARGETOPTIONS* options = HostTargetOptions();
    // No script named counts as success, so a reset without one prints no complaint.
    if (!options || options->initScript[0] == '\0') return 1;
    CInitScriptRunner runner(options->initScript);
    return runner.Run(target);
}

// Adds its line after the more specific message that the runner has already printed.
void RunInitScriptOnReset(CDbgTarget* target) {
    if (!RunTargetInitScript(target)) PrintToOutputWindow("cann't analyze the init script file...\n");
}
