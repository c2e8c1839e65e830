// The RDI agent: breakpoints, run control, the program load and downloads.
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "backends/AgentHelpers.h"
#include "backends/CRDIAgent.h"
#include "backends/SourceLineStep.h"
#include "session/CQuorbelApp.h"
#include "session/HostInterface.h"
#include "session/SessionSteps.h"

namespace {
constexpr uint32_t kDefaultBlock = 4096;

#if TAVRIK_EDITION == 2
// Records whose access word is nonzero are watchpoints.
uint32_t AccessWord(const HOSTBREAKPOINT& bp) { return bp.word8 & 0xFFFFu; }
#endif
}  // namespace

// The preset size matches neither case, so a span left unfilled gives the 4-byte type.
uint32_t CRDIAgent::BreakTypeAt(uint32_t address) {
    INSTRSPAN span{0xFFFFFFFFu, 0xFFFFFFFFu};
    GetInstructionSize(address, &span);
    return span.size == 2 ? Rdi::BreakType2Byte : Rdi::BreakType4Byte;
}

HOSTBREAKPOINT* CRDIAgent::FindBreakpoint(uint32_t address) {
    auto it = m_breakpoints.find(address);
    return it == m_breakpoints.end() ? nullptr : it->second.record;
}

// Answers 1 when the address has a breakpoint afterwards or already had one, and 0 when the driver
// or the checks refuse. The host's pointer is stored as it is, without a copy.
int CRDIAgent::SetBreakpoint(HOSTBREAKPOINT* bp) {
    if (bp == nullptr) return 0;
    const uint32_t address = bp->address;
    if (FindBreakpoint(address) != nullptr) {
        if constexpr (kEdition == 1) PrintToOutputWindow("Address 0x%X already has breakpoint.\r\n", address);
        return 1;
    }
#if TAVRIK_EDITION == 2
    // No entry exists for the address at this point, so clearing finds nothing and answers 1: an
    // inactive record is accepted without reaching the driver.
    if (!(bp->flags & kBreakActive)) return ClearBreakpoint(bp);
    const bool watch = AccessWord(*bp) != 0;
#else
    const bool watch = false;
#endif
    if (!IsResultGood() || !VectorReady() || !m_vector.setBreak || !m_vector.setWatch) return 0;
    uint32_t point = 0;
    if (!watch) {
        HandleResult(m_vector.setBreak(m_processor, address, BreakTypeAt(address), 0, Rdi::AnyThread, &point));
    } else {
        // A watched range must lie inside the address space and hold at least one byte.
        const uint64_t bound = uint64_t(address) + bp->word6 - 1;
        // The bound is the last watched byte: 4 bytes at 0x20000000 give 0x20000003. The 64-bit
        // sum exposes a wrap, as 4 bytes at 0xFFFFFFFE give 0x100000001 and are refused. Zero
        // length needs its own test, because its bound would be address - 1 and could pass.
        if (bp->word6 == 0 || bound > 0xFFFFFFFFull) return 0;
        HandleResult(m_vector.setWatch(m_processor, address, 0, bp->word6, static_cast<uint32_t>(bound),
                                       Rdi::AnyThread, &point));
    }
    // The entry is stored only after the driver accepted the point, so the map holds no handle
    // from a refused call.
    if (!IsResultGood()) return 0;
    m_breakpoints[address] = RDIBREAKPOINT{point, bp, watch};
    return 1;
}

// Answers 1 on every path, also for an address without an entry. A driver's refusal shows only
// through HandleResult, and the entry is erased whatever the driver answered.
int CRDIAgent::ClearEntry(uint32_t address) {
    auto it = m_breakpoints.find(address);
    if (it == m_breakpoints.end()) return 1;
    if (!IsResultGood() || !VectorReady() || !m_vector.clearBreak || !m_vector.clearWatch) return 1;
    if (!it->second.watch) HandleResult(m_vector.clearBreak(m_processor, it->second.point));
    else HandleResult(m_vector.clearWatch(m_processor, it->second.point));
    m_breakpoints.erase(it);
    return 1;
}

#if TAVRIK_EDITION == 2
// Only the record's address is used, so the host may pass a different record from the one it set.
int CRDIAgent::ClearBreakpoint(HOSTBREAKPOINT* bp) { return bp != nullptr ? ClearEntry(bp->address) : 0; }
#else
int CRDIAgent::ClearBreakpoint(uint32_t address) { return ClearEntry(address); }
#endif

// Executes one instruction, first lifting a breakpoint at the program counter so that the core
// does not stop on it again. The step's own code is kept aside and returned after the breakpoint
// is back, so that the caller handles it last.
uint32_t CRDIAgent::StepInstruction() {
    if (!VectorReady() || !m_vector.step) return Rdi::AgentFatal;
    const uint32_t pc = GetProgramCounter();
    auto it = m_breakpoints.find(pc);
    bool lifted = false;
    // Only a breakpoint is lifted; a watchpoint entry stays set. Both driver entries must exist
    // beforehand, since a breakpoint taken out without setBreak could not be put back.
    if (it != m_breakpoints.end() && IsResultGood() && !it->second.watch && m_vector.clearBreak && m_vector.setBreak) {
        HandleResult(m_vector.clearBreak(m_processor, it->second.point));
        lifted = true;
    }
    // The driver receives a pointer to the handle, so it gets a local copy and cannot alter
    // m_processor.
    uint32_t processor = m_processor;
    uint32_t point = 0;
    const uint32_t r = m_vector.step(m_agent, &processor, 1, 1, &point);
    if (lifted) {
        uint32_t fresh = 0;
        // Setting again yields a new handle. The map must take it over, because the old one ended
        // with clearBreak and a later ClearEntry would pass a dead handle.
        HandleResult(m_vector.setBreak(m_processor, pc, BreakTypeAt(pc), 0, Rdi::AnyThread, &fresh));
        // A breakpoint that could not be set again is no longer kept as set.
        if (IsResultGood()) m_breakpoints[pc].point = fresh;
        else m_breakpoints.erase(pc);
    }
    return r;
}

void CRDIAgent::SingleStep() { HandleResult(StepInstruction()); }

// Runs until the given address by way of a temporary breakpoint: stop request, set, execute,
// clear. The temporary point never enters m_breakpoints, so FindBreakpoint does not report it to
// the host.
void CRDIAgent::RunToAddress(uint32_t address) {
    if (m_pProcessors == nullptr || !VectorReady() || !m_vector.info || !m_vector.execute || !m_vector.setBreak)
        return;
    uint32_t request = Rdi::StopRequestWord;
    HandleResult(m_vector.info(m_processor, Rdi::InfoStopRequest, &request, &request));
    if (!IsResultGood()) return;
    const uint32_t type = BreakTypeAt(address);
    // A breakpoint the host already has at the address serves as the stop and must survive the
    // run, so it is neither set twice nor cleared afterwards.
    const bool existing = FindBreakpoint(address) != nullptr;
    uint32_t temporary = 0;
    // Without a breakpoint at the address the target is not started, since nothing would stop it
    // there.
    if (!existing && m_vector.setBreak(m_processor, address, type, 0, Rdi::AnyThread, &temporary) != 0) return;
    uint32_t processor = m_processor;
    uint32_t stopPoint = 0;
    HandleResult(m_vector.execute(m_agent, &processor, 1, &stopPoint));
    if (!existing && m_vector.clearBreak) {
        // A temporary breakpoint left behind is reported, without hiding a failed run.
        const uint32_t cleared = m_vector.clearBreak(m_processor, temporary);
        if (cleared != 0 && IsResultGood()) HandleResult(cleared);
    }
}

// In edition 2 a nonzero mode steps one instruction and zero steps over a call. In edition 1
// nonzero means an instruction step, with m_bStepInto choosing whether calls are entered, and zero
// means a source line.
int CRDIAgent::Step(uint32_t mode) {
    if (!VectorReady()) return 0;
#if TAVRIK_EDITION == 2
    if (mode != 0) {
        SingleStep();
    } else {
        const uint32_t pc = GetProgramCounter();
        const uint32_t n = GetCallInstructionSize(pc);
        // A call is stepped over by running to the instruction behind it: a 4-byte call at 0x100
        // runs to 0x104. Any other instruction has size 0 here and is stepped singly.
        if (n != 0) RunToAddress(pc + n);
        else SingleStep();
    }
    FlushReadCache();
#else
    UpdateRegisters(1);
    if (mode != 0) {
        const uint32_t pc = GetProgramCounter();
        // Stepping into forces n to 0, so that the call itself is single-stepped and the target
        // ends up inside the function.
        const uint32_t n = m_bStepInto ? 0 : GetCallInstructionSize(pc);
        if (n != 0) RunToAddress(pc + n);
        else SingleStep();
    } else {
        LineStepOps ops;
        // The line stepper moves the target only through these three callbacks, so each movement
        // uses this agent's breakpoint handling. Two of them report whether the last result was
        // good.
        ops.stepInstruction = [this] {
            SingleStep();
            return IsResultGood() != 0;
        };
        ops.runTo = [this](uint32_t address) { RunToAddress(address); };
        // Into a call: run to the call's target, wherever the driver's own step would stop.
        ops.intoCall = [this](uint32_t pc, uint32_t n) {
            RunToAddress(FindCallTarget(pc, pc + n));
            return IsResultGood() != 0;
        };
        if (!StepSourceLineInTarget(*this, m_bStepInto != 0, ops)) return 0;
    }
#endif
    return IsResultGood();
}

// The host's stopAtBreakpoints argument is not used; points already set in the driver stay set for
// the run.
void CRDIAgent::Run(uint32_t) {
    if (!VectorReady()) return;
    if constexpr (kEdition == 1) UpdateRegisters(1);
    const uint32_t pc = GetProgramCounter();
    // Off the breakpoint the target stands on first; a step that failed does not run.
    if (m_breakpoints.count(pc) != 0 && IsResultGood()) HandleResult(StepInstruction());
    if (IsResultGood() && m_vector.execute) {
        uint32_t processor = m_processor;
        uint32_t point = Rdi::RunPointPreset;
        // The call waits in the driver while the target runs, so the code handled here describes
        // how the run ended. Cached memory is dropped only afterwards, when the target may have
        // changed it.
        HandleResult(m_vector.execute(m_agent, &processor, 1, &point));
    }
#if TAVRIK_EDITION == 2
    FlushReadCache();
#endif
}

// Can arrive on another host thread while Run still waits in execute, so it touches little more
// than the handles and the result. The request goes through the info entry.
void CRDIAgent::Stop() {
    if (m_pProcessors == nullptr || !VectorReady() || !m_vector.info) return;
    uint32_t request = Rdi::StopRequestWord;
    HandleResult(m_vector.info(m_processor, Rdi::InfoStopRequest, &request, &request));
}

void CRDIAgent::Reset() {
    if (m_pProcessors != nullptr && VectorReady() && m_vector.info) {
        uint32_t request = Rdi::StopRequestWord;
        HandleResult(m_vector.info(m_processor, Rdi::InfoStopRequest, &request, &request));
    }
    // The stop request comes first, so that the registers are written to a target that was asked
    // to halt.
    SetStartRegisters(m_startAddress);
    UpdateRegisters(0);
#if TAVRIK_EDITION == 2
    FlushReadCache();
#else
    // The init script runs last, so that SetStartRegisters does not overwrite registers the script
    // sets.
    if (!RunTargetInitScript(this)) ReportError("cann't analyze the init script file...\n");
#endif
}

// Reopens the agent and then the processor with the cold-start flag. The processor is opened only
// if the agent's result was good, and the answer covers both.
int CRDIAgent::ResetTarget() {
    if (IsResultGood() && VectorReady() && m_vector.openAgent)
        HandleResult(m_vector.openAgent(&m_agent, Rdi::OpenColdStart, nullptr, nullptr, nullptr));
    if (IsResultGood() && VectorReady() && m_vector.open)
        HandleResult(m_vector.open(m_processor, Rdi::OpenColdStart, nullptr, nullptr, nullptr));
    return IsResultGood();
}

// Walks the program's segments and notes the file's byte order. In edition 2 they are copied into
// the list, which the caller must free even after false, because blocks read before a failure
// remain in it. In edition 1 they go straight to the target and the list is untouched.
bool CRDIAgent::ReadSegments(const char* path, LOADERHANDLE* keepOpen, SectionCounts* counts, ProgramInfo* info,
                             DOWNLOADBLOCK** list) {
    SectionWalk walk;
    walk.iramStart = m_iramStart;
    walk.countFailedReads = true;
    LOADERHANDLE local = kLoaderFailure;
    // A caller that passes keepOpen takes over the open handle. Otherwise the local one is used
    // and closed below, also when the walk failed.
    walk.keepOpen = keepOpen != nullptr ? keepOpen : &local;
    bool writeFailed = false;
    const bool walked = WalkProgramSections(path, walk, info, counts, [&](const ProgramSegment& segment) {
#if TAVRIK_EDITION == 2
        auto* data = new (std::nothrow) uint8_t[segment.size == 0 ? 1 : segment.size];
        if (data == nullptr) return false;
        std::memcpy(data, segment.data, segment.size);
        PushDownloadBlock(list, data, segment.size, segment.address, 1);
        return true;
#else
        (void)list;
        if (!WriteMemory(segment.data, segment.address, segment.size)) {
            // Remembered separately from the walk's result, so that the message appears for a
            // refused write but not for an unreadable file.
            writeFailed = true;
            return false;
        }
        return true;
#endif
    });
    const bool opened = !IsLoaderFailure(*walk.keepOpen);
    if (opened && info != nullptr) m_littleEndian = info->littleEndian ? 1 : 0;
    if (walk.keepOpen == &local && opened && g_FileLoader.close) g_FileLoader.close(local);
    if (writeFailed) PrintToOutputWindow("Write Memory fail...");
    return opened && walked;
}

// Prepares a session once the driver's vector is in place. With a download requested it loads the
// program and picks the start address; otherwise it only opens the file. Both paths then set the
// start registers, and 0 means the session cannot begin.
int CRDIAgent::Initialize(DBGHOSTINFO* info) {
    if (!IsResultGood() || !VectorReady()) return 0;
    const DBGHOSTINFO& host = info != nullptr ? *info : g_HostInfo;
    const DBGPROJOPTIONS* options = host.projOptions;
    if (options == nullptr) return 0;
    m_programPath = options->debugFile;
    const DBGTARGETOPTIONS* target = TargetOptions(options);
    if (DownloadRequested(target)) {
        SectionCounts counts;
        ProgramInfo programInfo;
        DOWNLOADBLOCK* list = nullptr;
        const bool read = ReadSegments(options->debugFile, &m_loader, &counts, &programInfo, &list);
        if (!read) {
            FreeDownloadBlocks(list);
            return 0;
        }
#if TAVRIK_EDITION == 2
        // An empty list counts as written: a program with nothing to load does not fail the
        // session here, whereas DownloadFile answers 0 for it.
        const int written = list != nullptr ? DownloadBlocks(list) : 1;
        FreeDownloadBlocks(list);
        if (!written) {
            PrintToOutputWindow("Write Memory fail...");
            return 0;
        }
#endif
        if (!ChooseStartAddress(counts, programInfo.entry, m_iramStart, 0xFFFFFFFFu, target, &m_startAddress)) {
            ReportError(kNoEntryPointMessage);
            return 0;
        }
    } else {
        SegmentWalkOptions none;
        ProgramInfo programInfo;
        none.keepOpen = &m_loader;
        none.info = &programInfo;
        // The callback refuses the first segment, because only the open handle and the byte order
        // are wanted; nothing is written to the target.
        WalkProgramSegments(g_FileLoader, options->debugFile, none, [](const ProgramSegment&) { return false; });
        if (IsLoaderFailure(m_loader)) return 0;
        m_littleEndian = programInfo.littleEndian ? 1 : 0;
    }
    if (!SetStartRegisters(m_startAddress)) return 0;
    UpdateRegisters(1);
    return 1;
}

int CRDIAgent::DownloadFile(const char* path) {
    if (!IsResultGood() || !VectorReady() || path == nullptr) return 0;
    SectionCounts counts;
    ProgramInfo info;
    DOWNLOADBLOCK* list = nullptr;
    // The null handle argument leaves m_loader with the session's program, but m_littleEndian now
    // follows this file.
    const bool read = ReadSegments(path, nullptr, &counts, &info, &list);
#if TAVRIK_EDITION == 2
    if (!read || list == nullptr) {
        FreeDownloadBlocks(list);
        return 0;
    }
    const int written = DownloadBlocks(list);
    FreeDownloadBlocks(list);
    return written;
#else
    return read && counts.loaded > 0 ? 1 : 0;
#endif
}

#if TAVRIK_EDITION == 2
// Writes the blocks in list order and leaves the list to its caller to free. The read cache is
// flushed on each exit after writing may have begun, since cached bytes may no longer match the
// target.
int CRDIAgent::DownloadBlocks(DOWNLOADBLOCK* list) {
    if (!IsResultGood() || !VectorReady() || !m_vector.write) {
        ResetTarget();
        return 0;
    }
    uint64_t total = 0;
    for (const DOWNLOADBLOCK* b = list; b != nullptr; b = b->next) total += b->length;
    // The ratio takes an int total, so totals above INT_MAX are capped; the text below shows the
    // full 64-bit counts.
    const int totalForRatio = total > INT_MAX ? INT_MAX : static_cast<int>(total);
    ReportProgressText("Download...");
    uint64_t done = 0;
    if (m_maxBlock == 0) m_maxBlock = kDefaultBlock;
    for (const DOWNLOADBLOCK* b = list; b != nullptr; b = b->next) {
        const auto* data = static_cast<const uint8_t*>(b->data);
        uint32_t address = b->address;
        // A block without data or running past the address space gets length 0 and is skipped.
        // Others are split by m_maxBlock: with 4096, a block of 10000 bytes goes out as 4096, 4096
        // and 1808.
        uint32_t remaining = data != nullptr && FitsAddressSpace(b->address, b->length) ? b->length : 0;
        while (remaining > 0) {
            // Leaves only the chunk loop; the same test after it ends the whole download with 0.
            if (IsCancelRequested()) break;
            const uint32_t chunk = remaining < m_maxBlock ? remaining : m_maxBlock;
            uint32_t count = chunk;
            HandleResult(m_vector.write(m_processor, data, address, &count, 0));
            // A chunk cut short or refused ends the download: later chunks would hide it.
            if (count != chunk || !IsResultGood()) {
                FlushReadCache();
                return 0;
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
        if (IsCancelRequested()) {
            FlushReadCache();
            return 0;
        }
    }
    FlushReadCache();
    ResetTarget();
    return IsResultGood();
}
#endif

#if TAVRIK_EDITION == 1
// Scans by instruction size, since stepping by a fixed 2 could take the second half of a 4-byte
// instruction for a call. The 64-bit cursor cannot wrap when the end lies near the top of the
// address space. A failed read also gives end.
uint32_t CRDIAgent::FindCallTarget(uint32_t start, uint32_t end) {
    uint64_t a = start;
    while (a < end) {
        const uint32_t at = static_cast<uint32_t>(a);
        INSTRSPAN span{0xFFFFFFFFu, 2};
        GetInstructionSize(at, &span);
        const uint32_t kind = GetCallInstructionSize(at);
        if (kind == 4) {
            uint8_t b[4] = {};
            if (!ReadMemory(b, at, 4)) return end;
            // Puts the first halfword in the low 16 bits and the second in the high 16, for either
            // byte order. Bit 13 of the second halfword is therefore bit 29 here.
            const uint32_t w = IsLittleEndian() ? (b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t(b[3]) << 24))
                                                : (b[1] | (b[0] << 8) | (b[3] << 16) | (uint32_t(b[2]) << 24));
            const uint32_t s = (w >> 10) & 1, imm10 = w & 0x3FF, j1 = (w >> 29) & 1, j2 = (w >> 27) & 1;
            const uint32_t imm11 = (w >> 16) & 0x7FF;
            const uint32_t i1 = (~(j1 ^ s)) & 1, i2 = (~(j2 ^ s)) & 1;
            // Halfwords 0xF000 and 0xF802 give s = 0, i1 = i2 = 0 and imm11 = 2, so the offset is
            // 4 and a call at 0x1000 leads to 0x1008.
            uint32_t offset = (s << 24) | (i1 << 23) | (i2 << 22) | (imm10 << 12) | (imm11 << 1);
            // Extends the sign from bit 24. Halfwords 0xF7FF and 0xFFFE become 0xFFFFFFFC, or -4,
            // and the unsigned addition below wraps back to the call itself.
            if (s) offset |= 0xFE000000u;
            return at + 4 + offset;
        }
        if (kind == 2) {
            uint8_t b[2] = {};
            if (!ReadMemory(b, at, 2)) return end;
            const uint32_t h = IsLittleEndian() ? (b[0] | (b[1] << 8)) : (b[1] | (b[0] << 8));
            // Rm through the register-read entry: the current mode, only Rm's bit in the mask.
            const uint32_t rm = (h >> 3) & 0xF;
            uint32_t value = 0;
            HandleResult(CpuRead(Rdi::ModeCurrent, 1u << rm, &value));
            return value;
        }
        a += span.size == 4 ? 4 : 2;
    }
    return end;
}
#endif
