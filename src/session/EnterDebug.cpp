// Entering and leaving debug, the session's factories and ConfigXDI.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>

#include "dbginfo/CDbgInfoManager.h"
#include "platform/DynamicLibrary.h"
#include "platform/Event.h"
#include "platform/MessageQueue.h"
#include "platform/Paths.h"
#include "platform/Thread.h"
#include "session/CDbgErrDlg.h"
#include "session/CDbgTarget.h"
#include "session/CQuorbelApp.h"
#include "session/DriverEntries.h"
#include "session/Exports.h"
#include "session/FileLoader.h"
#include "session/HostInterface.h"
#include "session/HostProgress.h"
#include "session/Session.h"
#include "session/SessionSteps.h"

namespace {
constexpr size_t kMaxInitScript = 16u << 20;

// A path that fills its whole field of the host's record with no end names no file; reading on
// would run into the next field or past the record.
template <size_t N>
bool HasEnd(const char (&field)[N]) {
    return memchr(field, '\0', N) != nullptr;
}

bool HasElfMagic(const char* path) {
    FILE* f = fopen(NativePath(path).c_str(), "rb");
    if (!f) return false;  // exists but unreadable: reported like a file without the magic
    unsigned char magic[4] = {};
    size_t n = fread(magic, 1, 4, f);
    fclose(f);
    return n == 4 && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

// The whole init script; empty when it does not open or is empty.  A script beyond the limit (or
// a device that never ends) is refused with a message: running only its beginning would be wrong.
std::string ReadInitScript(const char (&field)[kPathSize]) {
    if (!HasEnd(field) || !field[0]) return {};
    const char* path = field;
    FILE* f = fopen(NativePath(path).c_str(), "rb");
    if (!f) return {};
    std::string text;
    char buffer[4096];
    size_t n;
    bool tooLarge = false;
    while (!tooLarge && (n = fread(buffer, 1, sizeof buffer, f)) > 0) {
        tooLarge = n > kMaxInitScript - text.size();
        if (!tooLarge) text.append(buffer, n);
    }
    fclose(f);
    if (tooLarge) {
        PrintToOutputWindow("Init script %s is larger than %u bytes: not run\n", path,
                            static_cast<unsigned>(kMaxInitScript));
        return {};
    }
    return text;
}

uint32_t WantsDebugInfo(const DBGPROJOPTIONS* o) {
    return o ? (o->simulator ? o->loadDebugInfoSim : o->loadDebugInfoHw) : 0;
}

uint32_t WantsRunToMain(const DBGPROJOPTIONS* o) {
    return o ? (o->simulator ? o->runToMainSim : o->runToMainHw) : 0;
}

void CallSfrNameService() {
    if (auto service = HostWord<PFN_HOSTSFRSERVICE>(Drv::HostSfrService))
        service(reinterpret_cast<void*>(&LoadSfrNames), 32);
}

void ArmRunToMain() {
    DBGSTATUS* status = HostStatus();
    if (!status) return;
    // Without "main" both words are cleared, so no earlier program's address stays armed.
    status->runToMain = 0;
    status->runToMainAddress = 0;
    if (!WantsRunToMain(HostProjectOptions()) || !g_pDbgInfo) return;
    uint32_t address = g_pDbgInfo->GetSymbolAddress("main");
    if (address == 0xFFFFFFFFu) return;
    status->runToMainAddress = address & ~1u;
    status->runToMain = 1;
}

void HandOverBreakpoints() {
    if (g_pDbgTarget && g_HostInfo.breakpoints) g_pDbgTarget->LoadBreakpoints(*g_HostInfo.breakpoints);
}

// Steps after the target and the debug information, common to both editions.
void FinishStartup(uint32_t kind) {
    if (!(kind == kKindAGDI && !IsSimulatorSelected())) SendRegisterWindow();
    if constexpr (kEdition == 2) {
        ReportProgressText("Load SFR register...");
        ReportProgressPercent(50);
    }
    CallSfrNameService();
    if constexpr (kEdition == 2) ReportProgressPercent(100);
    g_pDisasm = CreateDisassembler(2);
    ArmRunToMain();
    HandOverBreakpoints();
    if constexpr (kEdition == 2) {
        ReportProgressText("Load Peripherals...");
        ReportProgressPercent(50);
    }
    LoadPeripherals();
    if constexpr (kEdition == 2) ReportProgressPercent(100);
}
}  // namespace

uint32_t SelectBackendKind() {
    const DBGPROJOPTIONS* o = HostProjectOptions();
    if (o && o->simulator) return kKindSimulator;
    const DBGTARGETOPTIONS* t = HostTargetOptions();
    if (!t) return kKindNone;
    if (strncasecmp(t->kindText, "RDI", 3) == 0) return kKindRDI;
    if (strncasecmp(t->kindText, "AGDI", 4) == 0) return kKindAGDI;
    if (strncasecmp(t->kindText, "JDI", 3) == 0) return kKindJDI;
    return kKindNone;
}

int CheckDebugFiles() {
    DBGPROJOPTIONS* o = HostProjectOptions();
    if (!o) return 0;
    // Retry asks again; each pass is one answer of the user.
    for (;;) {
        uint8_t mask = 0;
        if (HasEnd(o->debugFile) && FileExists(o->debugFile)) {
            if (kEdition == 2 && !HasElfMagic(o->debugFile)) mask = 4;
        } else {
            mask = 1;
        }
        if (!o->simulator && !(HasEnd(o->driverPath) && FileExists(o->driverPath))) {
            if constexpr (kEdition == 2) {
                PrintToOutputWindow("Can't Find Debugger driver!!!\n");
                PrintToOutputWindow("Please Add Debugger driver at \"Project Target Options\" ==> \"Debug\"\n");
                return 0;
            }
            mask |= 2;
        }
        if (mask == 0) return 1;
        CDbgErrDlg dialog(mask, o);
        if (dialog.DoModal() != IDOK) return 0;
    }
}

SessionFactoryOverrides& FactoryOverrides() {
    static SessionFactoryOverrides overrides;
    return overrides;
}

CDbgTarget* CreateDbgTarget(uint32_t kind, uint32_t simulator) {
    if constexpr (kEdition == 2) ReportProgressPercent(50);
    if (FactoryOverrides().target) return FactoryOverrides().target(kind, simulator);
    return simulator ? CreateSimulatorTarget(kind) : CreateHardwareTarget(kind);
}

CDbgInfoManager* CreateDbgInfoManager(const char* debugFile, uint32_t compilerWord, CDbgTarget* target) {
    if (!debugFile) return nullptr;
    if constexpr (kEdition == 1) {
        if (FactoryOverrides().manager) return FactoryOverrides().manager(debugFile);
        return CreateDwarfReader(debugFile, compilerWord, target);
    }
    CDbgInfoManager* manager =
        FactoryOverrides().manager ? FactoryOverrides().manager(debugFile) : NewGeneralDwarfSupp();
    if (!manager) return nullptr;
#if TAVRIK_EDITION == 2
    ReportProgressPercent(30);
    manager->LoadFile(debugFile);
    if (compilerWord != 1 && g_HostInfo.projectFolder) manager->SetSourcePath(g_HostInfo.projectFolder);
    ReportProgressPercent(70);
#endif
    return manager;
}

CDisasm* CreateDisassembler(uint32_t kind) { return kind == 2 ? NewM3Disassembler() : nullptr; }

intptr_t InitDebugSession(uint32_t* kind) {
    DBGPROJOPTIONS* o = HostProjectOptions();
    ReportProgressText("Init Debug Device...");
    ReportProgressPercent(10);
    g_pDbgTarget = CreateDbgTarget(*kind, o ? o->simulator : 0);
    ReportProgressPercent(100);
    intptr_t success = g_pDbgTarget ? g_pDbgTarget->Initialize(&g_HostInfo) : 0;
    AddRegisterSymbols();

    ReportProgressText("Read Debug information...");
    ReportProgressPercent(10);
    if (success && WantsDebugInfo(o)) {
        DBGTARGETOPTIONS* t = HostTargetOptions();
        g_pDbgInfo = CreateDbgInfoManager(o->debugFile, t ? t->compiler : 0, g_pDbgTarget);
        ReportProgressPercent(80);
        if (g_pDbgInfo && g_pDbgInfo->IsLoaded()) g_pDbgInfo->PublishLines();
    }
    ReportProgressPercent(100);

    DBGTARGETOPTIONS* t = HostTargetOptions();
    if (t) {
        std::string script = ReadInitScript(t->initScript);
        if (!script.empty()) {
            ReportProgressText("Run Init Script...");
            ReportProgressPercent(10);
            ReportProgressPercent(50);
            if (g_HostInfo.service) success |= g_HostInfo.service(kServiceInitScript, script.data());
            ReportProgressPercent(100);
        }
    }
    FinishStartup(*kind);
    return success;
}

namespace {
// Stops the target and deletes the session's objects (manager, target, disassembler).
void DeleteSessionObjects() {
    // A run command on another host thread is stopped and allowed to return first.
    StopAndWaitForRunCommands();
    if (g_pDbgTarget) g_pDbgTarget->Stop();
    if constexpr (kEdition == 2) RemoveRegisterSymbols();
    delete g_pDbgInfo;
    g_pDbgInfo = nullptr;
    delete g_pDbgTarget;
    g_pDbgTarget = nullptr;
    DeleteDisassembler(g_pDisasm);
    g_pDisasm = nullptr;
}

// Steps 1-4 of both editions: busy, the project folder, the pre-check, the loader, in debug, the
// back-end kind.  False when the pre-check gave up.
bool BeginEnterDebug(uint32_t* kind) {
    // A host that enters again without leaving the last session (a failed entry leaves its
    // objects for entry 2) would otherwise keep the old target, connection and all, beside the new.
    if (g_pDbgTarget || g_pDbgInfo || g_pDisasm) DeleteSessionObjects();
    g_bBusy = 1;
    if (g_HostInfo.projectFolder) SetCurrentDirectoryA(g_HostInfo.projectFolder);
    if (!CheckDebugFiles()) return false;
    BindFileLoader(g_HostInfo.installFolder);
    if (DBGSTATUS* s = HostStatus()) s->inDebug = 1;
    *kind = SelectBackendKind();
    return true;
}
}  // namespace

#if TAVRIK_EDITION == 2
intptr_t DrvEnterDebug() {
    uint32_t kind = 0;
    if (!BeginEnterDebug(&kind)) return 0;
    TheApp().ShowProgress(1);
    intptr_t success = InitDebugSession(&kind);
    TheApp().ShowProgress(0);
    if (IsCancelRequested()) {
        PrintToOutputWindow("\r\nEnter debug was canceled by user!\r\n");
        return 0;
    }
    if (g_pDbgTarget && success) {
        g_bBusy = 0;
        return 1;
    }
    PrintToOutputWindow("Debugger Initialization Fail...\n");
    return 0;
}
#else
intptr_t DrvEnterDebug() {
    uint32_t kind = 0;
    if (!BeginEnterDebug(&kind)) return 0;

    // The start-up runs on a worker while this thread shows progress and pumps its messages.
    Event done(true, false, "VyxInitCM3DbgTarget");
    std::atomic<uint32_t> doneFlag{0};
    std::atomic<intptr_t> initialized{0};
    JoinableThread worker([&] {
        DBGPROJOPTIONS* o = HostProjectOptions();
        g_pDbgTarget = CreateDbgTarget(kind, o ? o->simulator : 0);
        intptr_t result = g_pDbgTarget ? g_pDbgTarget->Initialize(&g_HostInfo) : 0;
        if (WantsDebugInfo(o)) {
            DBGTARGETOPTIONS* t = HostTargetOptions();
            g_pDbgInfo = CreateDbgInfoManager(o->debugFile, t ? t->compiler : 0, g_pDbgTarget);
            if (g_pDbgInfo && g_pDbgInfo->IsLoaded()) g_pDbgInfo->PublishLines();
        }
        if (DBGTARGETOPTIONS* t = HostTargetOptions()) {
            std::string script = ReadInitScript(t->initScript);
            if (!script.empty() && g_HostInfo.service) g_HostInfo.service(kServiceInitScript, script.data());
        }
        initialized = result;
        doneFlag = 1;
        SetEvent(&done);
    });
    WaitShowingHostProgress(done, "Entering Debug...", true, [&] { return doneFlag.load() == 1; });
    worker.Join();  // never leaves the worker running unobserved

    if (!g_pDbgTarget || !initialized.load()) return 0;
    FinishStartup(kind);
    g_bBusy = 0;
    return 1;
}
#endif

int DrvExitDebug() {
    DeleteSessionObjects();
    UnbindFileLoader();
    DBGSTATUS* s = HostStatus();
    if constexpr (kEdition == 2) {
        if (s) {
            if (IsSimulatorSelected()) s->simulatorRunning = 0;
            else s->hardwareRunning = 0;
        }
        if (auto f = HostWord<PFN_HOSTCLEARCALLSTACK>(Drv::HostClearCallStack)) return f();
        return 0;
    } else {
        if (s) s->inDebug = 0;
        if (auto f = HostWord<PFN_HOSTCLEARCALLSTACK>(Drv::HostClearCallStack)) f();
        return 0;
    }
}

intptr_t ConfigXDI(uint32_t kind, uint32_t argument, XDICONFIGINFO* info) {
    // The record begins with the driver library's path (260 bytes).
    const char* path = reinterpret_cast<const char*>(info);
    if (!path || strnlen(path, kPathSize) == 0 || strnlen(path, kPathSize) == kPathSize) return 0;
    HMODULE module = LoadLibraryA(path);
    if (!module) return 0;
    ConfigureDriverLibrary(kind, module, argument, info);
    return FreeLibrary(module);
}

void ConfigureDriverLibrary(uint32_t kind, void* module, uint32_t argument, XDICONFIGINFO* info) {
    if (kind <= 2) ConfigureDriverByType(kind, module, argument, info);
}
