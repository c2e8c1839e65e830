/*
 * Drives a Cortex-M3 target through the functions exported by an AGDI driver DLL. The constructor
 * loads the DLL, binds its entries and fills the process-wide start-up record; Initialize must
 * then succeed before the session is usable, because it checks the entries, hands the driver its
 * start-up values, loads the program and sets the start registers. Memory traffic goes through
 * MemAcc, where 0 means success, while the methods the host calls turn that into 1 for success.
 * Edition 2 gathers a program into a block list before writing it and caches reads; edition 1
 * writes segments while reading the file and keeps its own breakpoint copies.
 */
#include "backends/CAGDIAgent.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "backends/AgentHelpers.h"
#include "backends/InstructionSpan.h"
#include "backends/SourceLineStep.h"
#include "platform/Presenter.h"
#include "session/CQuorbelApp.h"
#include "session/HostInterface.h"
#include "session/SessionSteps.h"

// Shared by the whole process and handed to the driver by address in Initialize. Its folder and
// block pointers refer to memory owned by the current agent, so the destructor takes them out
// again before freeing it.
AGDISTARTUPINFO g_AgdiStartupInfo;
AGDITARGETINFO g_AgdiTargetInfo;

namespace {
constexpr uint32_t kDownloadChunk = 4096;

// Does nothing on purpose: Initialize passes its address to the driver with code 0x310, so the
// driver holds a pointer it can call.
void EmptyStartupFunction() {}

// A name the driver does not export gives null here without an error; EntriesBound finds it later,
// when Initialize runs.
template <typename F>
F Bind(HMODULE driver, const char* name) {
    return reinterpret_cast<F>(GetProcAddress(driver, name));
}

// Uses calloc because the destructor releases these blocks with std::free; the two must be changed
// together.
uint8_t* NewZeroedBlock(size_t size) { return static_cast<uint8_t*>(std::calloc(1, size)); }
}  // namespace

// A driver that does not load does not end construction. The record is still filled, the entry
// pointers stay null, and Initialize is the place that refuses to go on.
CAGDIAgent::CAGDIAgent() : m_pState(new AGDIAGENTSTATE) {
    const DBGPROJOPTIONS* options = HostProjectOptions();
    m_pState->driver = options != nullptr ? LoadLibraryA(options->driverPath) : nullptr;
    if (m_pState->driver == nullptr) {
        ReportError("Loading AGDI Agent DLL Failed!");
    } else {
        HMODULE d = m_pState->driver;
        m_pEnumUvARM7 = Bind<PFN_EnumUvARM7>(d, "EnumUvARM7");
        m_pInit = Bind<PFN_AG_Init>(d, "AG_Init");
        m_pMemAtt = Bind<PFN_AG_Unused>(d, "AG_MemAtt");
        m_pBpInfo = Bind<PFN_AG_BpInfo>(d, "AG_BpInfo");
        m_pBreakFunc = Bind<PFN_AG_BreakFunc>(d, "AG_BreakFunc");
        m_pGoStep = Bind<PFN_AG_GoStep>(d, "AG_GoStep");
        m_pSerial = Bind<PFN_AG_Unused>(d, "AG_Serial");
        m_pMemAcc = Bind<PFN_AG_MemAcc>(d, "AG_MemAcc");
        m_pRegAcc = Bind<PFN_AG_RegAcc>(d, "AG_RegAcc");
        m_pAllReg = Bind<PFN_AG_Unused>(d, "AG_AllReg");
        m_pHistFunc = Bind<PFN_AG_Unused>(d, "AG_HistFunc");
    }

    AGDISTARTUPINFO& s = g_AgdiStartupInfo;
    // Cleared first so that a text or pointer left by an earlier agent does not survive where a
    // host option is missing now.
    std::memset(&s, 0, sizeof s);
    if (options != nullptr) {
        CopyTextField(s.driverPath, options->driverPath);
        CopyTextField(s.programPath, options->debugFile);
    }
    if (const DBGTARGETOPTIONS* t = HostTargetOptions()) CopyTextField(s.optionText, t->driverOptions);
    CopyTextField(s.adapterName, "Kestrel");
    // The record gets a copy of the folder, so it does not depend on how long the host keeps its
    // string. snprintf cuts a longer path to the buffer and still ends it with a zero.
    m_pState->projectFolderCopy = static_cast<char*>(std::calloc(1, kAgdiFolderCopySize));
    if (m_pState->projectFolderCopy != nullptr && g_HostInfo.projectFolder != nullptr)
        std::snprintf(m_pState->projectFolderCopy, kAgdiFolderCopySize, "%s", g_HostInfo.projectFolder);
    s.projectFolder = m_pState->projectFolderCopy;
    for (uint8_t*& block : m_pState->blocks) block = NewZeroedBlock(kAgdiBlockSize);
    // The destructor's slot table pairs the same four fields with the same indexes; a changed
    // order here must be changed there too.
    s.block3380 = m_pState->blocks[0];
    s.block3384 = m_pState->blocks[1];
    s.block3404 = m_pState->blocks[2];
    s.block3408 = m_pState->blocks[3];
    s.clockHz = ClockHzWholeMHz(g_HostInfo.clockMHz);
    if (const DEVICERECORD* device = HostDevice()) {
        CopyTextField(s.deviceText, device->agdiText);
        CopyTextField(s.deviceName, device->name);
    }

    // The descriptor of an earlier session points into a driver that may be unloaded by now: the
    // host gets only what this session's driver hands back.
    std::memset(&g_AgdiRegWindow, 0, sizeof g_AgdiRegWindow);
    std::memset(&g_AgdiTargetInfo, 0, sizeof g_AgdiTargetInfo);
    g_AgdiTargetInfo.size = sizeof g_AgdiTargetInfo;
    g_AgdiTargetInfo.word6 = 3;
    g_AgdiTargetInfo.word8 = 3;
}

// The order matters: the driver is told to disconnect while its code is still loaded, then the
// memory it was lent is freed, and FreeLibrary comes after the last call through a bound entry.
// The disconnect is sent only when Initialize ran to its end, since that is where connected is
// set.
CAGDIAgent::~CAGDIAgent() {
    if (m_pState->connected && m_pInit) m_pInit(Agdi::InitDisconnect, nullptr);
    // Only what this agent allocated is freed: a configuration may have put another pointer into
    // the process-wide record since.
    if (g_AgdiStartupInfo.projectFolder == m_pState->projectFolderCopy) g_AgdiStartupInfo.projectFolder = nullptr;
    std::free(m_pState->projectFolderCopy);
    uint8_t** slots[] = {&g_AgdiStartupInfo.block3380, &g_AgdiStartupInfo.block3384,
                         &g_AgdiStartupInfo.block3404, &g_AgdiStartupInfo.block3408};
    for (size_t i = 0; i < 4; ++i) {
        if (*slots[i] == m_pState->blocks[i]) *slots[i] = nullptr;
        std::free(m_pState->blocks[i]);
    }
    if (m_pState->driver) FreeLibrary(m_pState->driver);
    if (!IsLoaderFailure(m_pState->loader) && g_FileLoader.close) g_FileLoader.close(m_pState->loader);
}

void CAGDIAgent::ReportError(const char* text) {
    if (text != nullptr) {
        PrintToOutputWindow("AGDI fatal error: ");
        // The text is passed as an argument and not as the format, so a percent sign in it is
        // printed as it stands.
        PrintToOutputWindow("%s", text);
    } else {
        MessageBoxA(nullptr, "Unkown error caused by AGDI agent!", nullptr, MB_OK);
    }
}

// Also demands entries this class binds but does not call, such as AG_Serial and AG_HistFunc, so a
// library with a partial set of exports is refused as a whole.
bool CAGDIAgent::EntriesBound() const {
    return m_pEnumUvARM7 && m_pInit && m_pMemAtt && m_pBpInfo && m_pBreakFunc && m_pGoStep && m_pSerial &&
           m_pMemAcc && m_pRegAcc && m_pAllReg && m_pHistFunc;
}

// The one way to the driver's memory entry. It keeps the driver's convention, 0 for success, and
// answers 1 without calling the driver when the entry is missing or the range does not fit the
// address space. The length goes out twice, in the address record and as the last argument.
uint32_t CAGDIAgent::MemAcc(uint32_t code, void* buffer, uint32_t address, uint32_t length) {
    if (!m_pMemAcc || !FitsAddressSpace(address, length)) return 1;
    AGDIADDRESS record{address, 0, length};
    return m_pMemAcc(code, buffer, &record, length);
}

bool CAGDIAgent::ReadWord(uint32_t address, uint32_t* word) {
    *word = 0;
    // The driver writes straight into the caller's word, so a failed read may leave part of a
    // value there; it is set back to 0 before returning false.
    if (MemAcc(Agdi::MemRead, word, address, 4) != 0) {
        *word = 0;
        return false;
    }
    return true;
}

// Returns 1 when the session is ready and 0 after any failed stage. The stages depend on each
// other: entries, core check, start-up values, program load, reset and stop, start registers. A
// null info means the process-wide host record is used.
int CAGDIAgent::Initialize(DBGHOSTINFO* info) {
    // Passing this check is what lets the rest of the method call the entries without testing them
    // for null.
    if (!EntriesBound()) {
        ReportError("The Kestrel Cortex-M3 DLL is invalid, please recheck it!\n");
        return 0;
    }
    AGDISTARTUPINFO& s = g_AgdiStartupInfo;
    m_pEnumUvARM7(nullptr, 0);
    // The driver receives the start-up record here and answers with the core it serves; any answer
    // but CortexM3 ends the start-up before AG_Init is called.
    if (m_pEnumUvARM7(&s, 2) != Agdi::CortexM3) {
        ReportError("This driver is not for Cortex-M3...\n");
        return 0;
    }
#if TAVRIK_EDITION == 2
    // Runs after the driver has been given the record, so the host sees the option text as it
    // stands after that call.
    if (const DBGTARGETOPTIONS* t = HostTargetOptions(); t && t->agdiOptionText) t->agdiOptionText(s.optionText);
#endif
    uint32_t one = 1;
    m_pEnumUvARM7(&one, 0x80000000u);
    m_pInit(Agdi::InitResetCore, nullptr);

    const DBGHOSTINFO& host = info != nullptr ? *info : g_HostInfo;
    uint32_t failed = 0;
    // The results are gathered with OR, so every call in this group is made and one nonzero answer
    // is enough to fail the start-up below. The addresses passed lie in the heap-allocated state,
    // so they stay valid after this method returns, which a local variable would not.
    failed |= m_pInit(0x307, &m_pState->startupWords[0]);
    failed |= m_pInit(0x308, &m_pState->startupWords[1]);
    failed |= m_pInit(0x309, &m_pState->startupWords[2]);
    failed |= m_pInit(0x30A, host.window);
    failed |= m_pInit(0x30B, m_pState->driver);
    failed |= m_pInit(0x30E, host.breakpoints);
    failed |= m_pInit(0x310, reinterpret_cast<void*>(&EmptyStartupFunction));
    const uint32_t message = kEdition == 2 ? host.message : 17;
    // The number itself travels in the pointer argument; it is not the address of a variable.
    failed |= m_pInit(0x311, reinterpret_cast<void*>(static_cast<uintptr_t>(message)));
    failed |= m_pInit(0x30F, &m_pState->driverWord);
    failed |= m_pInit(0x312, reinterpret_cast<void*>(&HandleAGDICallback));
    failed |= m_pInit(0x320, &TheApp());
    failed |= m_pInit(0x100, nullptr);
    // The answers to these codes are not added to failed, so a driver that refuses one of them can
    // still start.
    for (uint32_t code : {0x201u, 0x202u, 0x203u, 0x204u, 0x205u, 0x206u, 0x207u, 0x20Cu, 0x20Eu})
        m_pInit(code, nullptr);
    if (failed != 0) {
        ReportError("Initialize Fail...\n");
        return 0;
    }

    // LoadProgram leaves this untouched when no download is requested, so the start registers then
    // come from the vector table at address 0.
    m_pState->startAddress = 0;
    if (!LoadProgram(info)) return 0;
    // Reset and stop come after the load and before SetStartRegisters: a core reset reloads SP and
    // PC, and would undo values written earlier.
    m_pInit(Agdi::InitResetCore, nullptr);
    m_pGoStep(Agdi::GoStop, 0, nullptr);
    m_pInit(Agdi::InitAfterLoad, nullptr);
    // A vector table in the peripheral or external areas cannot be where the core starts.
    if (HostTargetOptions() != nullptr) {
        const uint32_t a = m_pState->startAddress;
        // For example 0x08004000 and 0x60000000 are kept, while 0x40010000 and 0xA0000000 become
        // 0.
        if (a >= 0xA0000000u || (a >= 0x40000000u && a < 0x60000000u)) m_pState->startAddress = 0;
    }
    SetStartRegisters(m_pState->startAddress);
    if (host.service) host.service(kServiceRegisterWindow, &g_AgdiRegWindow);
#if TAVRIK_EDITION == 1
    // The limit is 0 until this point, so SetBreakpoint refuses with its "Too many" message before
    // a completed Initialize; from here on the count is in effect unbounded.
    m_pState->breakpointLimit = 0xFFFFFFFFu;
#endif
    m_pState->connected = 1;
    return 1;
}

// Walks the program file once and treats the segments by edition. In edition 2 the caller owns the
// list and must free it even after a failure, since blocks pushed before the failure are still in
// it. A result of 0 also covers a walk that stopped early for a reason other than a refused write.
int CAGDIAgent::LoadSegments(const char* path, LOADERHANDLE* keepOpen, uint32_t iramStart,
                             SectionCounts* counts, ProgramInfo* info, DOWNLOADBLOCK** list) {
    SectionWalk walk;
    walk.iramStart = iramStart;
    walk.keepOpen = keepOpen;
    LOADERHANDLE local = kLoaderFailure;
    // Without a handle from the caller the file is opened into a local one, which is closed before
    // returning. A handle the caller supplied stays open and is the caller's to close.
    if (walk.keepOpen == nullptr) walk.keepOpen = &local;
    bool writeFailed = false;
#if TAVRIK_EDITION == 1
    (void)list;
    m_pInit(Agdi::InitDownloadBegin, nullptr);
#endif
    bool walked = WalkProgramSections(path, walk, info, counts, [&](const ProgramSegment& segment) {
#if TAVRIK_EDITION == 2
        // An empty segment still gets a one-byte buffer, so null means just one thing here: no
        // memory.
        uint8_t* data = new (std::nothrow) uint8_t[segment.size == 0 ? 1 : segment.size];
        if (data == nullptr) return false;
        std::memcpy(data, segment.data, segment.size);
        PushDownloadBlock(list, data, segment.size, segment.address, 1);
        return true;
#else
        if (MemAcc(Agdi::MemWrite, const_cast<uint8_t*>(segment.data), segment.address, segment.size) != 0) {
            // The walk's own result does not tell why it stopped; this flag separates a refused
            // write, returned as -1, from the other failures.
            writeFailed = true;
            return false;
        }
        return true;
#endif
    });
#if TAVRIK_EDITION == 1
    // Sent whether or not the walk succeeded, so the driver's download phase opened above is
    // closed in either case.
    m_pInit(Agdi::InitDownloadEnd, nullptr);
#endif
    const bool opened = !IsLoaderFailure(*walk.keepOpen);
    // The byte order is kept even if a later write failed; GetInstructionSize depends on it to put
    // the two bytes of an instruction together.
    if (opened && info != nullptr) m_pState->littleEndian = info->littleEndian ? 1 : 0;
    if (walk.keepOpen == &local && opened && g_FileLoader.close) g_FileLoader.close(local);
    if (!opened) return 0;
    if (writeFailed) return -1;
    // A walk cut short by memory leaves nothing half-loaded behind.
    return walked ? 1 : 0;
}

// Leaves three things in the state for later: the open file handle, the byte order and, after a
// download, the start address. The handle stays open until the destructor closes it.
int CAGDIAgent::LoadProgram(DBGHOSTINFO* info) {
    const DBGHOSTINFO& host = info != nullptr ? *info : g_HostInfo;
    const DBGPROJOPTIONS* options = host.projOptions;
    if (options == nullptr) return 0;
    m_pState->programPath = options->debugFile;
    uint32_t iramStart = 0, iramEnd = 0xFFFFFFFFu;
    // A device without an IRAM entry, or with one that starts at 0, falls back to the default
    // start, so the boundary between code and RAM is not placed at 0.
    if (!ReadCpuLineRange(host.device, "IRAM", &iramStart, &iramEnd) || iramStart == 0) iramStart = kDefaultIramStart;
    const DBGTARGETOPTIONS* target = TargetOptions(options);

    if (!DownloadRequested(target)) {
        // Nothing is loaded; the file is still opened for its byte order.
        SegmentWalkOptions none;
        ProgramInfo programInfo;
        none.keepOpen = &m_pState->loader;
        none.info = &programInfo;
        // The callback's false ends the walk at the first segment; opening the file and filling
        // programInfo is what is wanted here.
        WalkProgramSegments(g_FileLoader, options->debugFile, none, [](const ProgramSegment&) { return false; });
        if (IsLoaderFailure(m_pState->loader)) return 0;
        m_pState->littleEndian = programInfo.littleEndian ? 1 : 0;
        return 1;
    }

    SectionCounts counts;
    ProgramInfo programInfo;
    DOWNLOADBLOCK* list = nullptr;
    const int loaded = LoadSegments(options->debugFile, &m_pState->loader, iramStart, &counts, &programInfo, &list);
    if (loaded <= 0) {
        FreeDownloadBlocks(list);
        if (loaded < 0) ReportError("Write Memory fail...\n");
        return 0;
    }
#if TAVRIK_EDITION == 2
    // The write starts only after the whole file has been read into the list, so a file that fails
    // halfway is refused before any of its bytes reach the target.
    const int written = DownloadBlocks(list);
    FreeDownloadBlocks(list);
    if (!written) {
        ReportError("Write Memory fail...\n");
        return 0;
    }
#endif
    if (!ChooseStartAddress(counts, programInfo.entry, iramStart, iramEnd, target, &m_pState->startAddress)) {
        ReportError(kNoEntryPointMessage);
        return 0;
    }
    return 1;
}

// Starts the core as a Cortex-M reset would, from the vector table at start: word 0 is the stack
// pointer, word 1 the reset handler. With start 0x08000000, SP comes from 0x08000000 and PC from
// 0x08000004, and the vector table offset register is set to 0x08000000 so that exceptions use the
// same table. Returns 1 when that last write succeeded.
int CAGDIAgent::SetStartRegisters(uint32_t start) {
    if (!m_pMemAcc || !m_pRegAcc || !FitsAddressSpace(start, 8)) {
        ReportError("Set Start PC value fail...\n");
        return 0;
    }
    uint32_t pc = 0;
    // PC is read before anything is written, so an unreadable table leaves the registers as they
    // were.
    if (!ReadWord(start + 4, &pc)) {
        ReportError("Set Start PC value fail...\n");
        return 0;
    }
    SetProgramCounter(pc & ~1u);
    // A stack pointer that could not be read is not written as 0; the start goes on without it.
    uint32_t sp = 0;
    if (ReadWord(start, &sp)) {
        AGDIREGVALUE value{sp, 0};
        m_pRegAcc(Agdi::RegWrite, Reg::SP, &value);
    }
    uint32_t vtor = start;
    return MemAcc(Agdi::MemWriteVector, &vtor, kVectorTableOffsetRegister, 4) == 0 ? 1 : 0;
}

void CAGDIAgent::Run(uint32_t) {
    if (m_pGoStep) {
        uint32_t until = 0xFFFFFFFFu;
        m_pGoStep(Agdi::GoRun, 0, &until);
    }
#if TAVRIK_EDITION == 2
    // The running program can change any RAM, so blocks read before the start no longer count.
    FlushReadCache();
#endif
}

// A call is passed by running to the address behind it: a 4-byte BL at 0x08000100 runs to
// 0x08000104. Any other instruction has size 0 here and is stepped singly. The caller must have
// checked m_pGoStep, as Step does.
void CAGDIAgent::StepOverCall() {
    const uint32_t pc = GetProgramCounter();
    const uint32_t n = GetCallInstructionSize(pc);
    if (n != 0) {
        uint32_t to = pc + n;
        m_pGoStep(Agdi::GoToAddress, 0, &to);
    } else {
        m_pGoStep(Agdi::GoStepInstruction, 1, nullptr);
    }
}

// In edition 2 a nonzero mode steps one instruction and 0 steps over a call. In edition 1 a
// nonzero mode is an instruction step and 0 a source line step, and m_bStepInto decides for both
// whether calls are entered.
int CAGDIAgent::Step(uint32_t mode) {
    if (!m_pGoStep) return 0;
#if TAVRIK_EDITION == 2
    if (mode != 0) m_pGoStep(Agdi::GoStepInstruction, 1, nullptr);
    else StepOverCall();
    FlushReadCache();
#else
    if (mode != 0) {
        if (m_bStepInto) m_pGoStep(Agdi::GoStepInstruction, 1, nullptr);
        else StepOverCall();
    } else {
        // The line stepper decides when the line is finished; these two callbacks are its way to
        // move the target through this driver.
        LineStepOps ops;
        ops.stepInstruction = [this] {
            m_pGoStep(Agdi::GoStepInstruction, 1, nullptr);
            return true;
        };
        ops.runTo = [this](uint32_t address) { m_pGoStep(Agdi::GoToAddress, 0, &address); };
        ops.backwardEndsStep = true;
        StepSourceLineInTarget(*this, m_bStepInto != 0, ops);
    }
#endif
    return 1;
}

// The two entries are tested separately, so an incompletely bound driver still receives the half
// of the stop it supports.
void CAGDIAgent::Stop() {
    if (m_pGoStep) m_pGoStep(Agdi::GoStop, 0, nullptr);
    if (m_pInit) m_pInit(Agdi::InitStop, nullptr);
}

// The start registers are written after the reset, which would otherwise replace them, and use the
// start address chosen by Initialize.
void CAGDIAgent::Reset() {
    if (m_pInit) m_pInit(Agdi::InitResetCore, nullptr);
    SetStartRegisters(m_pState->startAddress);
#if TAVRIK_EDITION == 2
    FlushReadCache();
#else
    // The script runs after the start registers are set, so a register it changes is not
    // overwritten by them.
    if (!RunTargetInitScript(this)) ReportError("cann't analyze the init script file...\n");
#endif
}

// The driver's answer is not looked at: if it writes nothing, the result is the initial 0, the
// same as with a missing entry.
uint32_t CAGDIAgent::GetProgramCounter() {
    if (!m_pRegAcc) return 0;
    AGDIREGVALUE value{0, 0};
    m_pRegAcc(Agdi::RegRead, Reg::PC, &value);
    return value.low;
}

void CAGDIAgent::SetProgramCounter(uint32_t pc) {
    if (!m_pRegAcc) return;
    // Bit 0 of a code address marks Thumb state and is not part of the location: 0x08000131 is
    // written as 0x08000130.
    AGDIREGVALUE value{pc & ~1u, 0};
    m_pRegAcc(Agdi::RegWrite, Reg::PC, &value);
}

// Reads the first halfword at the even address and derives the size from it. The byte order
// matters: bytes 00 F0 on a little-endian target make 0xF000, the start of a 4-byte instruction,
// while the swapped 0x00F0 would be taken for a 2-byte one. A failed read is treated as halfword
// 0, a 2-byte instruction.
void CAGDIAgent::GetInstructionSize(uint32_t address, INSTRSPAN* out) {
    const uint32_t start = address & ~1u;
    uint8_t bytes[2] = {0, 0};
    if (MemAcc(Agdi::MemReadCode, bytes, start, 2) != 0) bytes[0] = bytes[1] = 0;
    if (out == nullptr) return;
    out->start = start;
    out->size = ThumbInstructionSize(HalfwordInTargetOrder(bytes, IsLittleEndian() != 0));
}

// Fills only the value of the item. It answers 1 even without a register entry, with the value 0.
int CAGDIAgent::GetRegisterItem(uint32_t number, REGITEM* item) {
    if (item == nullptr) return 0;
    AGDIREGVALUE value{0, 0};
    if (m_pRegAcc) m_pRegAcc(Agdi::RegRead, number, &value);
    item->value = value.low;
    return 1;
}

int CAGDIAgent::SetRegister(uint32_t number, const uint32_t* value) {
    if (!m_pRegAcc || value == nullptr) return 0;
    AGDIREGVALUE v{*value, 0};
    m_pRegAcc(Agdi::RegWrite, number, &v);
    return 1;
}

// Edition 2 asks the cache first and goes to the driver on a miss; only a read that succeeded is
// stored, so a failure is tried again next time.
int CAGDIAgent::ReadMemory(void* buffer, uint32_t address, uint32_t length) {
    if (buffer == nullptr) return 0;
#if TAVRIK_EDITION == 2
    if (ReadFromCache(buffer, address, length)) return 1;
#endif
    if (!m_pMemAcc || MemAcc(Agdi::MemRead, buffer, address, length) != 0) return 0;
#if TAVRIK_EDITION == 2
    AddToReadCache(buffer, address, length);
#endif
    return 1;
}

#if TAVRIK_EDITION == 2
// Goes past the cache in both directions: it neither looks there nor stores the result.
int CAGDIAgent::ReadCodeMemory(void* buffer, uint32_t address, uint32_t length) {
    if (buffer == nullptr || !m_pMemAcc) return 0;
    return MemAcc(Agdi::MemReadCode, buffer, address, length) == 0 ? 1 : 0;
}
#endif

int CAGDIAgent::WriteMemory(const void* buffer, uint32_t address, uint32_t length) {
    const uint32_t result =
        buffer != nullptr && m_pMemAcc ? MemAcc(Agdi::MemWrite, const_cast<void*>(buffer), address, length) : 1;
#if TAVRIK_EDITION == 2
    // The whole cache goes, since a block cached under another start address may overlap the
    // written range. This happens after a failed write too, because part of it may have reached
    // the target.
    FlushReadCache();
#endif
    return result == 0 ? 1 : 0;
}

#if TAVRIK_EDITION == 1
int CAGDIAgent::WriteMemoryBlock(const void* buffer, uint32_t address, uint32_t length) {
    return WriteMemory(buffer, address, length);
}
#endif

#if TAVRIK_EDITION == 2
HOSTBREAKPOINT* CAGDIAgent::FindBreakpoint(uint32_t address) {
    // The host record holds the address of the list head, so each search starts from the host's
    // current first breakpoint.
    if (g_HostInfo.breakpoints == nullptr) return nullptr;
    for (HOSTBREAKPOINT* bp = *g_HostInfo.breakpoints; bp != nullptr; bp = bp->next)
        if (bp->address == address) return bp;
    return nullptr;
}

// The two driver entries report success in opposite ways: AG_BpInfo, for kind 0, returns 0, and
// AG_BreakFunc, for the other kinds, returns nonzero. Both receive a local copy of the address and
// not a pointer into the record.
int CAGDIAgent::SetBreakpoint(HOSTBREAKPOINT* bp) {
    if (bp == nullptr || !m_pBpInfo || !m_pBreakFunc) return 0;
    uint32_t address = bp->address;
    if ((bp->flags & kBreakKindMask) == 0) return m_pBpInfo(Agdi::BpSet, &address) == 0 ? 1 : 0;
    return m_pBreakFunc(Agdi::BpSet, 0, &address, bp) != 0 ? 1 : 0;
}

// Chooses the entry by the same kind bits as SetBreakpoint, so the kind in the record must not
// change between the two calls.
int CAGDIAgent::ClearBreakpoint(HOSTBREAKPOINT* bp) {
    if (bp == nullptr || !m_pBpInfo || !m_pBreakFunc) return 0;
    uint32_t address = bp->address;
    if ((bp->flags & kBreakKindMask) == 0) return m_pBpInfo(Agdi::BpClear, &address) == 0 ? 1 : 0;
    return m_pBreakFunc(Agdi::BpClear, 0, &address, bp) != 0 ? 1 : 0;
}
#else
HOSTBREAKPOINT* CAGDIAgent::FindBreakpoint(uint32_t address) {
    for (auto& bp : m_pState->breakpoints)
        if (bp->address == address) return bp.get();
    return nullptr;
}

// Edition 1 stores a copy of the host's record, and only after the driver accepted the breakpoint,
// so the list does not name one that was refused.
int CAGDIAgent::SetBreakpoint(HOSTBREAKPOINT* bp) {
    if (bp == nullptr) return 0;
    if (m_pState->breakpoints.size() >= m_pState->breakpointLimit) {
        PrintToOutputWindow("Too many Breakpoint...\n");
        return 0;
    }
    uint32_t word = 0;
    uint32_t address = bp->address;
    // The word is read just to prove that the address is readable; its value is not used.
    if (!m_pBpInfo || !ReadWord(bp->address, &word) || m_pBpInfo(Agdi::BpSet, &address) != 0) {
        PrintToOutputWindow("Set Breakpoint fail...\n");
        return 0;
    }
    auto copy = std::make_unique<HOSTBREAKPOINT>(*bp);
    // The copied next still points into the host's list and must be replaced. New entries go to
    // the front, so next leads from the newest to the oldest copy.
    copy->next = m_pState->breakpoints.empty() ? nullptr : m_pState->breakpoints.front().get();
    m_pState->breakpoints.insert(m_pState->breakpoints.begin(), std::move(copy));
    return 1;
}

// Returns 1 also when nothing matches or the driver refuses. In the latter case the entry stays in
// the list, so the breakpoint is still known and can be cleared again.
int CAGDIAgent::ClearBreakpoint(uint32_t address) {
    auto& list = m_pState->breakpoints;
    if (list.empty()) {
        PrintToOutputWindow("No Breakpoint to be delete...\n");
        return 1;
    }
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i]->address != address) continue;
        uint32_t a = address;
        if (m_pBpInfo && m_pBpInfo(Agdi::BpClear, &a) == 0) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            // Erasing frees the copy, so the entry before it would point to freed memory; the
            // whole chain is linked again from the vector order.
            for (size_t k = 0; k < list.size(); ++k) list[k]->next = k + 1 < list.size() ? list[k + 1].get() : nullptr;
        }
        break;
    }
    return 1;
}
#endif

// Sends nothing to the driver; it just starts the hit counts of kind 0 breakpoints from zero.
void CAGDIAgent::LoadBreakpoints(HOSTBREAKPOINT* head) {
    for (HOSTBREAKPOINT* bp = head; bp != nullptr; bp = bp->next)
        if ((bp->flags & kBreakKindMask) == 0) bp->hitCount = 0;
}

// Loads a further file without touching the session's own handle or start address. A file that
// yields nothing to load gives 0 in both editions.
int CAGDIAgent::DownloadFile(const char* path) {
    if (path == nullptr) return 0;
    SectionCounts counts;
    ProgramInfo info;
    DOWNLOADBLOCK* list = nullptr;
    const int loaded = LoadSegments(path, nullptr, IramStartOf(g_HostInfo.device), &counts, &info, &list);
#if TAVRIK_EDITION == 2
    if (loaded <= 0 || list == nullptr) {
        FreeDownloadBlocks(list);
        return 0;
    }
    const int written = DownloadBlocks(list);
    FreeDownloadBlocks(list);
    return written;
#else
    if (loaded < 0) ReportError("Write Memory fail...\n");
    return loaded > 0 && counts.loaded > 0 ? 1 : 0;
#endif
}

#if TAVRIK_EDITION == 2
int CAGDIAgent::DownloadBlocks(DOWNLOADBLOCK* list) {
    if (!m_pInit || !m_pMemAcc) return 0;
    // Summed in 64 bits so that large blocks do not wrap; the progress call takes an int, so its
    // total is capped at INT_MAX.
    uint64_t total = 0;
    for (const DOWNLOADBLOCK* b = list; b != nullptr; b = b->next) total += b->length;
    const int totalForRatio = total > INT_MAX ? INT_MAX : static_cast<int>(total);
    ReportProgressText("Download...");
    m_pInit(Agdi::InitDownloadBegin, nullptr);
    uint64_t done = 0;
    int result = 1;
    for (const DOWNLOADBLOCK* b = list; b != nullptr && result; b = b->next) {
        const auto* data = static_cast<const uint8_t*>(b->data);
        uint32_t address = b->address;
        // A block without data counts as empty and is passed over, though its length is still part
        // of the total.
        uint32_t remaining = data != nullptr ? b->length : 0;
        while (remaining > 0) {
            if (IsCancelRequested()) break;
            // A block of 10000 bytes goes out as 4096, 4096 and 1808, with progress reported after
            // each piece.
            const uint32_t chunk = remaining < kDownloadChunk ? remaining : kDownloadChunk;
            if (MemAcc(Agdi::MemWrite, const_cast<uint8_t*>(data), address, chunk) != 0) {
                result = 0;
                break;
            }
            data += chunk;
            address += chunk;
            remaining -= chunk;
            done += chunk;
            ReportProgressRatio(static_cast<uint32_t>(done > UINT32_MAX ? UINT32_MAX : done), totalForRatio);
            char text[96];
            std::snprintf(text, sizeof text, "Download ...\t\t\t\t%llu / %llu Bytes",
                          static_cast<unsigned long long>(done), static_cast<unsigned long long>(total));
            ReportProgressText(text);
        }
        if (IsCancelRequested()) break;
    }
    // Reached after a failed write as well, since the breaks leave only the loops; the driver's
    // download phase is closed in every case.
    m_pInit(Agdi::InitDownloadEnd, nullptr);
    // The pieces were written through MemAcc and not WriteMemory, so the cache has to be dropped
    // here.
    FlushReadCache();
    return result;
}
#endif
