/*
 * Drives a Cortex-M target through the function table that a JDI driver DLL fills in. The
 * constructor loads the DLL, obtains the table and initializes the driver; Initialize then writes
 * the program and sets the start registers. Driver results pass through HandleResult, which keeps
 * the last code in the state; once a fatal code is stored there, Initialize, Run, downloads of a
 * file and memory access refuse to work. Register display uses a snapshot that UpdateRegisters
 * refreshes.
 */
#include "backends/CJDIAgent.h"

#include <cstring>
#include <new>
#include <string>

#include "backends/AgentHelpers.h"
#include "backends/InstructionSpan.h"
#include "backends/SourceLineStep.h"
#include "platform/Presenter.h"
#include "session/CQuorbelApp.h"
#include "session/HostInterface.h"
#include "session/SessionSteps.h"

// Handed to the driver by address. Its range arrays are owned here and released by FreeInitRanges,
// while the device name and option text point into the host's records.
JDIINITINFO g_JdiInitInfo;

namespace {
// A driver's error text is read no further than this.
constexpr size_t kMaxDriverText = 1024;

// Several codes besides 0 count as good, and they stay in lastResult unchanged; test with
// IsResultGood and not by comparing with 0.
bool IsGoodCode(uint32_t code) {
    switch (code) {
        case 0: case 143: case 147: case 158: case 240: case 241: return true;
        default: return false;
    }
}

// The driver id of a session register number (those the display and SetRegister use).
uint32_t DriverIdOf(uint32_t reg) {
    if (reg <= Reg::PC) return reg;
    switch (reg) {
        case Reg::MSP: return Jdi::IdMSP;
        case Reg::PSP: return Jdi::IdPSP;
        case Reg::FAULTMASK: return Jdi::IdFAULTMASK;
        case Reg::PRIMASK: return Jdi::IdPRIMASK;
        case Reg::CONTROL: return Jdi::IdCONTROL;
        case Reg::BASEPRI: return Jdi::IdBASEPRI;
        default: return Jdi::IdXPSR;
    }
}

// Expects the values in driver id order, as UpdateRegisters stores them. The reference to a
// full-size array makes the compiler refuse a shorter one.
CoreRegisterSnapshot SnapshotOf(const uint32_t (&ids)[Jdi::IdCount]) {
    CoreRegisterSnapshot s;
    for (uint32_t i = 0; i <= Reg::PC; ++i) s.r[i] = ids[i];
    s.xpsr = ids[Jdi::IdXPSR];
    s.msp = ids[Jdi::IdMSP];
    s.psp = ids[Jdi::IdPSP];
    s.primask = ids[Jdi::IdPRIMASK];
    s.basepri = ids[Jdi::IdBASEPRI];
    s.faultmask = ids[Jdi::IdFAULTMASK];
    s.control = ids[Jdi::IdCONTROL];
    return s;
}

// Releases the init record's ranges when the last agent goes.
void FreeInitRanges() {
    delete[] g_JdiInitInfo.romRange;
    delete[] g_JdiInitInfo.ramRange;
    g_JdiInitInfo.romRange = nullptr;
    g_JdiInitInfo.ramRange = nullptr;
}
}  // namespace

// Frees the nodes and their buffers, so it is meant for lists built by ReadSegments; the single
// blocks of ReadMemory and WriteMemory live on the stack and borrow their buffer. The next pointer
// is read before its node is deleted.
void FreeJdiBlocks(JDIMEMBLOCK* list) {
    while (list != nullptr) {
        JDIMEMBLOCK* next = list->next;
        delete[] static_cast<uint8_t*>(list->buffer);
        delete list;
        list = next;
    }
}

// Failures are reported but not thrown: the object exists either way, with tableBound false or a
// bad last result, and the methods check these before using the table.
CJDIAgent::CJDIAgent() : m_pState(new JDIAGENTSTATE) {
    std::memset(&m_Funcs, 0, sizeof m_Funcs);
    const DBGPROJOPTIONS* options = HostProjectOptions();
    m_pState->driver = options != nullptr ? LoadLibraryA(options->driverPath) : nullptr;
    if (m_pState->driver == nullptr) {
        ReportError("Loading JDI Agent DLL Failed!\r\n");
        return;
    }
    auto getJdi = reinterpret_cast<PFN_GetJDI>(GetProcAddress(m_pState->driver, "GetJDI"));
    if (getJdi == nullptr) {
        ReportError("Searching JDI Interface failed!\r\n");
        return;
    }
    // The host's window, message and output selector are set before GetJDI is called, so the
    // driver finds them in the table it is given.
    m_Funcs.hostWindow = g_HostInfo.window;
    m_Funcs.hostMessage = g_HostInfo.message;
    m_Funcs.outputSelector = static_cast<uint32_t>(kOutputWindow);
    getJdi(&m_Funcs);
    // Every entry the agent calls must be there; close, configure and the error text may be missing.
    const JDIFUNCS& f = m_Funcs;
    if (!f.init || !f.readMemory || !f.writeMemory || !f.readRegisters || !f.writeRegisters || !f.setBreakpoint ||
        !f.clearBreakpoint || !f.setWatchpoint || !f.clearWatchpoint || !f.run || !f.executionControl) {
        // A partly filled table is cleared as a whole, so no entry of a rejected driver can be
        // called later, not even close.
        std::memset(&m_Funcs, 0, sizeof m_Funcs);
        ReportError("Searching JDI Interface failed!\r\n");
        return;
    }
    m_pState->tableBound = true;

    const DEVICERECORD* device = HostDevice();
    uint32_t romStart = 0, romEnd = 0, ramStart = 0, ramEnd = 0;
    const bool rom = ReadCpuLineRange(device, "IROM", &romStart, &romEnd);
    const bool ram = ReadCpuLineRange(device, "IRAM", &ramStart, &ramEnd);
    FreeInitRanges();
    g_JdiInitInfo = JDIINITINFO{};
    g_JdiInitInfo.deviceName = device != nullptr ? device->name : nullptr;
    g_JdiInitInfo.clockHz = ClockHzExact(g_HostInfo.clockMHz);
    g_JdiInitInfo.romCount = 1;
    // Each range is a start and a length, and the end read from the device line is inclusive,
    // hence the 1: 0x08000000 to 0x0803FFFF gives a length of 0x40000. A missing line gives the
    // pair 0, 0.
    g_JdiInitInfo.romRange = new uint32_t[2]{rom ? romStart : 0, rom ? romEnd - romStart + 1 : 0};
    g_JdiInitInfo.ramCount = 1;
    g_JdiInitInfo.ramRange = new uint32_t[2]{ram ? ramStart : 0, ram ? ramEnd - ramStart + 1 : 0};
    DBGTARGETOPTIONS* target = HostTargetOptions();
    g_JdiInitInfo.optionText = target != nullptr ? target->driverOptions : nullptr;
    // A fatal answer stays in lastResult, and Initialize checks that first.
    HandleResult(m_Funcs.init(&g_JdiInitInfo));
    // This boundary is used by MemoryKind and ReadSegments to tell code from RAM; a missing or
    // zero IRAM start is replaced by the default so that it does not become 0.
    m_pState->iramStart = ram && ramStart != 0 ? ramStart : kDefaultIramStart;
}

// The driver is closed before its table is cleared and its library unloaded, as the entry lies in
// that library. Close is called only if Initialize reached its end and the driver offers the
// entry.
CJDIAgent::~CJDIAgent() {
    if (!IsLoaderFailure(m_pState->loader) && g_FileLoader.close) g_FileLoader.close(m_pState->loader);
    if (m_pState->opened && m_Funcs.close) m_Funcs.close();
    std::memset(&m_Funcs, 0, sizeof m_Funcs);
    if (m_pState->driver) FreeLibrary(m_pState->driver);
    FreeInitRanges();
}

int CJDIAgent::IsResultGood() const { return IsGoodCode(m_pState->lastResult.load()) ? 1 : 0; }

// Stores the code, reports a bad one and decides whether the agent may go on. With an error-text
// entry present, an abort, a breakpoint problem or an ignored code is set back to 0, so later
// calls still work. The others end in ReportError, which leaves AgentFatal behind. Without that
// entry, every bad code is fatal.
void CJDIAgent::HandleResult(uint32_t code) {
    m_pState->lastResult = code;
    if (IsGoodCode(code)) return;
    if (m_Funcs.errorText == nullptr) {
        ReportError("JDI initialization failed!\r\n");
        return;
    }
    switch (code) {
        case Jdi::DataAbort:
            PrintToOutputWindow("JDI Data abort!\r\n");
            m_pState->lastResult = 0;
            return;
        case Jdi::NoMoreBreakpoints:
            PrintToOutputWindow("JDI can not set more breakpoint!\r\n");
            m_pState->lastResult = 0;
            return;
        case Jdi::NoSuchBreakpoint:
            PrintToOutputWindow("JDI can not find this breakpoint!\r\n");
            m_pState->lastResult = 0;
            return;
        case Jdi::CannotSetBreakpoint: ReportError("JDI can not set breakpoint!\r\n"); return;
        case Jdi::Ignored: m_pState->lastResult = 0; return;
        case Jdi::NotConnected: ReportError("The target could not be connected or recognized!\r\n"); return;
        default: {
            const char* text = m_Funcs.errorText(code);
            if (text == nullptr) {
                // This path shows the message box and leaves the driver's own code in lastResult,
                // so the agent still counts as failed.
                ReportError(nullptr);
                return;
            }
            // The driver's text is copied no further than a bound, whatever it forgot to end.
            const std::string copy(text, BoundedLength(text, kMaxDriverText));
            ReportError(copy.c_str());
            return;
        }
    }
}

// More than output: a call with a text sets lastResult to AgentFatal, which makes the methods that
// test IsResultGood refuse from then on. The null case returns before that.
void CJDIAgent::ReportError(const char* text) {
    if (text == nullptr) {
        MessageBoxA(nullptr, "Unkown error caused by JDI agent!", nullptr, MB_OK);
        return;
    }
    PrintToOutputWindow("JDI fatal error: \n");
    PrintToOutputWindow("%s", text);
    m_pState->lastResult = Jdi::AgentFatal;
}

// Classifies by the start address alone, so a block that crosses a boundary takes the kind of its
// first byte. With iramStart 0x20000000: 0x08000000 gives 1, 0x20001000 gives 0, 0x40021000 gives
// 2, 0x60000000 gives 0 and 0xE000ED08 gives 2.
uint32_t CJDIAgent::MemoryKind(uint32_t address) const {
    if (address < m_pState->iramStart) return 1;
    if (address < 0x40000000u) return 0;
    if (address < 0x60000000u) return 2;
    if (address < 0xA0000000u) return 0;
    return 2;
}

// Asks the driver for one register, past the snapshot. The id is the driver's numbering, so a
// session number must go through DriverIdOf first. On failure the value is 0.
bool CJDIAgent::ReadRegisterId(uint32_t id, uint32_t* value) {
    *value = 0;
    if (!m_pState->tableBound) return false;
    uint32_t ids[1] = {id};
    uint32_t values[1] = {0};
    HandleResult(m_Funcs.readRegisters(ids, values, 1));
    if (!IsResultGood()) return false;
    *value = values[0];
    return true;
}

// Reads the whole program into a list of JDI blocks and writes nothing to the target. The caller
// owns the list and must free it also when this returns false, as segments read before the failure
// stay linked. The flag initializing only changes how progress is shown.
bool CJDIAgent::ReadSegments(const char* path, LOADERHANDLE* keepOpen, bool initializing, SectionCounts* counts,
                             ProgramInfo* info, JDIMEMBLOCK** list) {
    SectionWalk walk;
    walk.iramStart = m_pState->iramStart;
    walk.countFailedReads = true;
    LOADERHANDLE local = kLoaderFailure;
    // A handle given by the caller stays open after the walk; the local one is closed below.
    walk.keepOpen = keepOpen != nullptr ? keepOpen : &local;
    int percent = 0;
    bool announced = false;
    if (initializing && kEdition == 2) walk.visit = [](uint32_t, uint32_t) { ReportProgressText("Download..."); };
    // A download shows its text once the file is open, before its first segment.
    auto announce = [&announced] {
        if (kEdition == 2 && !announced) ReportProgressText("Download...");
        announced = true;
    };
    if (!initializing) walk.visit = [&announce](uint32_t, uint32_t) { announce(); };
    // Visiting from the last segment and linking each at the head leaves the list in file order.
    const bool walked = WalkProgramSections(path, walk, info, counts, [&](const ProgramSegment& segment) {
        auto* data = new (std::nothrow) uint8_t[segment.size == 0 ? 1 : segment.size];
        auto* node = data != nullptr ? new (std::nothrow) JDIMEMBLOCK : nullptr;
        // Covers both failed allocations: with no buffer the node is not even tried, and deleting
        // a null buffer does nothing.
        if (node == nullptr) {
            delete[] data;
            return false;
        }
        std::memcpy(data, segment.data, segment.size);
        *node = JDIMEMBLOCK{segment.address < m_pState->iramStart ? 1u : 0u, segment.address, data, segment.size, *list};
        *list = node;
        if (initializing && kEdition == 2) {
            // The number of segments is not used here: every loaded segment adds 5, and Initialize
            // continues from that count.
            percent += 5;
            ReportProgressPercent(percent);
        } else if (kEdition == 2) {
            // Reading fills the first 20 percent. The index runs downwards, so with 4 segments,
            // index 3 gives 5 and index 0 gives 20. The 64-bit product cannot wrap.
            ReportProgressPercent(static_cast<int>((uint64_t(segment.count) - segment.index) * 20 / segment.count));
        }
        return true;
    });
    const bool opened = !IsLoaderFailure(*walk.keepOpen);
    // A file without any segment has not shown the text during the walk, so it is shown here; the
    // flag prevents a second one.
    if (opened && !initializing) announce();
    if (opened && info != nullptr) m_pState->littleEndian = info->littleEndian ? 1 : 0;
    if (walk.keepOpen == &local && opened && g_FileLoader.close) g_FileLoader.close(local);
    return opened && walked;
}

// Order matters: read the file, write its blocks, notify the driver, choose the start address, set
// the registers. Returns 0 at the first stage that fails, and does not start at all if the
// constructor left a bad result.
int CJDIAgent::Initialize(DBGHOSTINFO* info) {
    if (!IsResultGood() || !m_pState->tableBound) return 0;
    const DBGHOSTINFO& host = info != nullptr ? *info : g_HostInfo;
    const DBGPROJOPTIONS* options = host.projOptions;
    if (options == nullptr) return 0;
    m_pState->programPath = options->debugFile;
    const DBGTARGETOPTIONS* target = TargetOptions(options);
    const bool download = DownloadRequested(target);

    SectionCounts counts;
    ProgramInfo programInfo;
    JDIMEMBLOCK* list = nullptr;
    if (download) {
        if (!ReadSegments(options->debugFile, &m_pState->loader, true, &counts, &programInfo, &list)) {
            FreeJdiBlocks(list);
            return 0;
        }
    } else {
        SegmentWalkOptions none;
        none.keepOpen = &m_pState->loader;
        none.info = &programInfo;
        // The callback stops at the first segment; the walk is there to open the file and learn
        // its byte order. The start address is not chosen on this path and keeps its earlier
        // value.
        WalkProgramSegments(g_FileLoader, options->debugFile, none, [](const ProgramSegment&) { return false; });
        if (IsLoaderFailure(m_pState->loader)) return 0;
        m_pState->littleEndian = programInfo.littleEndian ? 1 : 0;
    }
    if (list != nullptr) {
        // Continues the count from ReadSegments: 3 loaded segments showed 15 there and give 25
        // here.
        if constexpr (kEdition == 2) ReportProgressPercent(static_cast<int>(counts.loaded * 5 + 10));
        // A program the driver could not write is no program to start.
        HandleResult(m_Funcs.writeMemory(list));
        if constexpr (kEdition == 2) ReportProgressPercent(100);
        FreeJdiBlocks(list);
        if (!IsResultGood()) return 0;
    }
    // Only a notice to the driver: what it answers does not decide the start-up.
    m_Funcs.executionControl(Jdi::ControlProgramWritten, 0, 0);

    if (download && !ChooseStartAddress(counts, programInfo.entry, m_pState->iramStart, 0xFFFFFFFFu, target,
                                        &m_pState->startAddress)) {
        ReportError(kNoEntryPointMessage);
        return 0;
    }
    if (!SetStartRegisters(m_pState->startAddress)) return 0;
    PrintToOutputWindow("JDI is initializing!\r\n");
    // Taken after the start registers are written, so the first display shows the new SP and PC.
    UpdateRegisters(0);
    // Set at the very end, because the destructor takes it as the sign that the driver has to be
    // closed.
    m_pState->opened = 1;
    return 1;
}

// Imitates a Cortex-M reset from the table at start: SP from its first word, PC from the second,
// then the vector table offset register. With start 0x08000000 the words are at 0x08000000 and
// 0x08000004, and a handler 0x08000131 becomes PC 0x08000130, without the Thumb bit. The check for
// 8 bytes keeps start + 4 from wrapping.
int CJDIAgent::SetStartRegisters(uint32_t start) {
    if (!FitsAddressSpace(start, 8)) return 0;
    uint32_t sp = 0;
    if (ReadMemory(&sp, start, 4) && IsResultGood()) {
        uint32_t ids[1] = {Reg::SP};
        uint32_t values[1] = {sp};
        HandleResult(m_Funcs.writeRegisters(ids, values, 1));
    }
    uint32_t pc = 0;
    // A PC word that could not be read is not written as 0.
    if (ReadMemory(&pc, start + 4, 4) && IsResultGood()) SetProgramCounter(pc & ~1u);
    // The table register is written only while the result is still good; WriteMemory would refuse
    // otherwise.
    if (IsResultGood()) {
        uint32_t vtor = start;
        WriteMemory(&vtor, kVectorTableOffsetRegister, 4);
    }
    return IsResultGood();
}

void CJDIAgent::Run(uint32_t stopAtBreakpoints) {
    if (!IsResultGood() || !m_pState->tableBound) return;
    // Edition 1 takes the snapshot before the target leaves its stopped state.
    if constexpr (kEdition == 1) UpdateRegisters(1);
    HandleResult(m_Funcs.run(stopAtBreakpoints));
}

void CJDIAgent::StepOneInstruction() { HandleResult(m_Funcs.executionControl(Jdi::ControlStep, 0, 0)); }

// Runs to the instruction behind a call and passes that instruction's size to the driver along
// with the address. For a 4-byte call at 0x08000100 the target is 0x08000104. A size of 0 means
// the instruction is no call and is stepped singly.
void CJDIAgent::StepOverCall() {
    const uint32_t pc = GetProgramCounter();
    const uint32_t n = GetCallInstructionSize(pc);
    if (n == 0) {
        StepOneInstruction();
        return;
    }
    INSTRSPAN span{0xFFFFFFFFu, 0xFFFFFFFFu};
    GetInstructionSize(pc + n, &span);
    HandleResult(m_Funcs.executionControl(Jdi::ControlRunTo, pc + n, span.size));
}

// Edition 2 looks at mode alone: nonzero steps an instruction, 0 steps over a call. In edition 1,
// mode 0 steps a source line, and m_bStepInto decides whether calls are entered.
int CJDIAgent::Step(uint32_t mode) {
    if (!m_pState->tableBound) return 0;
#if TAVRIK_EDITION == 2
    if (mode != 0) StepOneInstruction();
    else StepOverCall();
#else
    // The snapshot is taken before the step, so it holds the registers from before the target
    // moves.
    UpdateRegisters(1);
    if (mode != 0) {
        if (m_bStepInto) StepOneInstruction();
        else StepOverCall();
    } else {
        LineStepOps ops;
        ops.stepInstruction = [this] {
            StepOneInstruction();
            // Hands the driver's result to the line stepper, so a failed step is visible to it.
            return IsResultGood() != 0;
        };
        ops.runTo = [this](uint32_t address) {
            INSTRSPAN span{0xFFFFFFFFu, 0xFFFFFFFFu};
            GetInstructionSize(address, &span);
            HandleResult(m_Funcs.executionControl(Jdi::ControlRunTo, address, span.size));
        };
        if (!StepSourceLineInTarget(*this, m_bStepInto != 0, ops)) return 0;
    }
#endif
    return IsResultGood();
}

void CJDIAgent::Stop() {
    if (m_pState->tableBound) HandleResult(m_Funcs.executionControl(Jdi::ControlStop, 0, 0));
}

// The target is stopped before it is reset, and the start registers follow the reset because it
// would replace them. The snapshot is refreshed last so that it shows these values.
void CJDIAgent::Reset() {
    if (!m_pState->tableBound) return;
    HandleResult(m_Funcs.executionControl(Jdi::ControlStop, 0, 0));
    HandleResult(m_Funcs.executionControl(Jdi::ControlReset, 0, 0));
    SetStartRegisters(m_pState->startAddress);
    UpdateRegisters(0);
#if TAVRIK_EDITION == 1
    // Runs after the start registers are set, so what the script writes is not overwritten by
    // them.
    if (!RunTargetInitScript(this)) ReportError("cann't analyze the init script file...\n");
#endif
}

// A failed read gives 0, which the caller cannot tell from a real PC of 0.
uint32_t CJDIAgent::GetProgramCounter() {
    uint32_t pc = 0;
    return ReadRegisterId(Jdi::IdPC, &pc) ? pc : 0;
}

// The value goes out as given; a caller holding a vector table entry must clear the Thumb bit
// first, as SetStartRegisters does.
void CJDIAgent::SetProgramCounter(uint32_t pc) {
    if (!m_pState->tableBound) return;
    uint32_t ids[1] = {Jdi::IdPC};
    uint32_t values[1] = {pc};
    // A PC the driver refused is reported, not passed over.
    HandleResult(m_Funcs.writeRegisters(ids, values, 1));
}

void CJDIAgent::GetInstructionSize(uint32_t address, INSTRSPAN* out) { FillInstructionSpan(*this, address, out); }

void CJDIAgent::UpdateRegisters(uint32_t) {
    if (!m_pState->tableBound) return;
    uint32_t ids[Jdi::IdCount];
    uint32_t values[Jdi::IdCount] = {};
    // Asking for the ids in ascending order makes the position of a value equal to its id, which
    // SnapshotOf relies on.
    for (uint32_t i = 0; i < Jdi::IdCount; ++i) ids[i] = i;
    HandleResult(m_Funcs.readRegisters(ids, values, Jdi::IdCount));
    // A refused read keeps the previous snapshot instead of what the driver half-wrote.
    if (IsResultGood()) std::memcpy(m_pState->snapshot, values, sizeof values);
}

// Supplies the display helper with two sources: the stored snapshot and a callback that reads one
// register from the driver, translating the number on the way.
int CJDIAgent::GetRegisterItem(uint32_t number, REGITEM* item) {
    if (item == nullptr) return 0;
    return FillRegisterDisplayItem(number, item, SnapshotOf(m_pState->snapshot),
                                   [this](uint32_t reg, uint32_t* value) { return ReadRegisterId(DriverIdOf(reg), value); });
}

int CJDIAgent::SetRegister(uint32_t number, const uint32_t* value) {
    // Refreshed before the write, and also when the write is refused below, so the snapshot holds
    // the old value until the next update.
    UpdateRegisters(0);
    // Session numbers up to PC equal the driver's ids and need no translation; higher ones, the
    // special registers, cannot be written here.
    if (number > Reg::PC || value == nullptr || !m_pState->tableBound) return 0;
    uint32_t ids[1] = {number};
    uint32_t values[1] = {*value};
    HandleResult(m_Funcs.writeRegisters(ids, values, 1));
    return IsResultGood();
}

// Wraps the caller's buffer in a single block without a successor, so the driver fills it in
// place. A fatal result from any earlier call makes this return 0 without asking the driver.
int CJDIAgent::ReadMemory(void* buffer, uint32_t address, uint32_t length) {
    if (!IsResultGood() || !m_pState->tableBound || buffer == nullptr || !FitsAddressSpace(address, length)) return 0;
    JDIMEMBLOCK block{MemoryKind(address), address, buffer, length, nullptr};
    HandleResult(m_Funcs.readMemory(&block));
    return IsResultGood();
}

#if TAVRIK_EDITION == 2
int CJDIAgent::ReadCodeMemory(void* buffer, uint32_t address, uint32_t length) {
    return ReadMemory(buffer, address, length);
}
#endif

int CJDIAgent::WriteMemory(const void* buffer, uint32_t address, uint32_t length) {
    if (!IsResultGood() || !m_pState->tableBound || buffer == nullptr || !FitsAddressSpace(address, length)) return 0;
    // The same block type serves reads and writes, so its buffer pointer is not const and the cast
    // is needed.
    JDIMEMBLOCK block{MemoryKind(address), address, const_cast<void*>(buffer), length, nullptr};
    HandleResult(m_Funcs.writeMemory(&block));
    return IsResultGood();
}

#if TAVRIK_EDITION == 1
int CJDIAgent::WriteMemoryBlock(const void* buffer, uint32_t address, uint32_t length) {
    return WriteMemory(buffer, address, length);
}
#endif

// Returns the host's own record and not a copy, so the host must keep it alive while the
// breakpoint is set.
HOSTBREAKPOINT* CJDIAgent::FindBreakpoint(uint32_t address) {
    auto it = m_pState->breakpoints.find(address);
    return it == m_pState->breakpoints.end() ? nullptr : it->second.record;
}

// Allows one breakpoint per address; a second request at the same address answers 1 and leaves the
// first in place. The driver's handle is stored with the kind, because clearing needs both.
int CJDIAgent::SetBreakpoint(HOSTBREAKPOINT* bp) {
    if (bp == nullptr || !m_pState->tableBound) return 0;
    const uint32_t address = bp->address;
    if (FindBreakpoint(address) != nullptr) {
        if constexpr (kEdition == 1) PrintToOutputWindow("Address 0x%X already has breakpoint.\r\n", address);
        return 1;
    }
#if TAVRIK_EDITION == 2
    if (!(bp->flags & kBreakActive)) return ClearBreakpoint(bp);
#endif
    const uint32_t kind = bp->flags & kBreakKindMask;
    uint32_t handle = 0;
    uint32_t result;
    if (kind == 0) {
        INSTRSPAN span{0xFFFFFFFFu, 0xFFFFFFFFu};
        GetInstructionSize(address, &span);
        // The last argument is the address behind the instruction: a 2-byte instruction at
        // 0x08000200 gives 0x08000202.
        result = m_Funcs.setBreakpoint(address, 0, &handle, span.start + span.size);
    } else if (kind == 2) {
        // A range past the end of the address space cannot be watched.
        const uint64_t end = uint64_t(address) + uint64_t(bp->word7) * bp->word6;
        if (end > 0xFFFFFFFFull) return 0;
        result = m_Funcs.setWatchpoint(address, 0, (bp->word8 & 0xFFFFu) + 4, static_cast<uint32_t>(end), &handle);
    } else {
        // Other kinds are not sent to the driver; they take the path of a driver that has no
        // breakpoint left.
        result = Jdi::NoMoreBreakpoints;
    }
    // Stricter than IsGoodCode: any code but 0 means the breakpoint was not set, even one that is
    // harmless elsewhere.
    if (result != 0) {
        HandleResult(result);
        return 0;
    }
    m_pState->breakpoints[address] = JDIBREAKPOINT{handle, kind, bp};
    return 1;
}

// Uses the kind stored when the breakpoint was set, since the handle belongs to that driver call
// whatever the host's flags say now. The entry is erased whatever the driver answers, and an
// address without an entry counts as cleared.
int CJDIAgent::ClearEntry(uint32_t address) {
    auto it = m_pState->breakpoints.find(address);
    if (it == m_pState->breakpoints.end() || !m_pState->tableBound) return 1;
    if (it->second.kind == 0) HandleResult(m_Funcs.clearBreakpoint(it->second.handle));
    else HandleResult(m_Funcs.clearWatchpoint(it->second.handle));
    m_pState->breakpoints.erase(it);
    return 1;
}

#if TAVRIK_EDITION == 2
int CJDIAgent::ClearBreakpoint(HOSTBREAKPOINT* bp) { return bp != nullptr ? ClearEntry(bp->address) : 0; }
#else
int CJDIAgent::ClearBreakpoint(uint32_t address) { return ClearEntry(address); }
#endif

// Writes a further file without changing the session's handle, program path or start address. A
// file that opens but has no segment to load returns 1 without a driver call.
int CJDIAgent::DownloadFile(const char* path) {
    if (!IsResultGood() || !m_pState->tableBound || path == nullptr) return 0;
    SectionCounts counts;
    ProgramInfo info;
    JDIMEMBLOCK* list = nullptr;
    if (!ReadSegments(path, nullptr, false, &counts, &info, &list)) {
        FreeJdiBlocks(list);
        return 0;
    }
    int result = 1;
    if (list != nullptr) {
        HandleResult(m_Funcs.writeMemory(list));
        result = IsResultGood();
    }
    if constexpr (kEdition == 2) ReportProgressPercent(100);
    FreeJdiBlocks(list);
    return result;
}

#if TAVRIK_EDITION == 2
// Writes blocks that stay the caller's property and are not freed here. An empty list returns 0,
// because result is raised only by a successful write.
int CJDIAgent::DownloadBlocks(DOWNLOADBLOCK* list) {
    uint64_t total = 0;
    for (const DOWNLOADBLOCK* b = list; b != nullptr; b = b->next) total += b->length;
    const int totalForRatio = total > INT32_MAX ? INT32_MAX : static_cast<int>(total);
    ReportProgressText("Download...");
    uint64_t done = 0;
    int result = 0;
    for (const DOWNLOADBLOCK* b = list; b != nullptr; b = b->next) {
        // Reported before the block is written, so the ratio shows what has already reached the
        // target. The 64-bit count is capped to what the call can take.
        ReportProgressRatio(static_cast<uint32_t>(done > UINT32_MAX ? UINT32_MAX : done), totalForRatio);
        result = WriteMemory(b->data, b->address, b->length);
        // One block that did not reach the target fails the download.
        if (!result) break;
        done += b->length;
    }
    return result;
}
#endif
