// The RDI agent: connection, result handling, registers, memory and the start registers.
#include "backends/CRDIAgent.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <strings.h>

#include "backends/AgentHelpers.h"
#include "backends/InstructionSpan.h"
#include "platform/Presenter.h"
#include "session/HostInterface.h"

namespace {
// Size passed to the driver for its error text. The buffer in HandleResult is one byte larger, so
// the text stays terminated even when the driver fills all 256.
constexpr size_t kErrorTextSize = 256;

// The codes that count as success, zero and seven others. Every other code makes IsResultGood
// return 0, and most operations here check that before calling the driver, so adding or removing a
// code changes when the agent stops working.
bool IsGoodCode(uint32_t code) {
    switch (code) {
        case 0: case 143: case 147: case 158: case 240: case 241: case 242: case 600: return true;
        default: return false;
    }
}

// Fixed answers for callback slots that need no work by the host, so the driver finds a callable
// function there.
void RdiHostNop() {}
uint32_t RdiHostAllOnes() { return 0xFFFFFFFFu; }
uint32_t RdiHostZero() { return 0; }

// Turns a function pointer into the word type of the callback table. The cast drops the signature,
// so the compiler can't check that a function fits the slot it is put into.
template <typename F>
RDIWORD AsWord(F f) {
    return reinterpret_cast<RDIWORD>(f);
}

// The CPU-read mode and mask of a register the display and the snapshot read.
struct CpuRegister {
    uint32_t mode;
    uint32_t mask;
};
// Registers below PC use their number as the bit position, so register 3 gives mask 8. MSP and PSP
// share one mask and differ only in the mode. A number with no case of its own reads XPSR.
CpuRegister CpuRegisterOf(uint32_t reg) {
    if (reg < Reg::PC) return {Rdi::ModeCurrent, 1u << reg};
    switch (reg) {
        case Reg::PC: return {Rdi::ModeCurrent, Rdi::MaskPC};
        case Reg::MSP: return {Rdi::ModeMain, Rdi::MaskSP};
        case Reg::PSP: return {Rdi::ModeProcess, Rdi::MaskSP};
        case Reg::FAULTMASK: return {Rdi::ModeCurrent, Rdi::MaskFAULTMASK};
        case Reg::PRIMASK: return {Rdi::ModeCurrent, Rdi::MaskPRIMASK};
        case Reg::CONTROL: return {Rdi::ModeCurrent, Rdi::MaskCONTROL};
        case Reg::BASEPRI: return {Rdi::ModeCurrent, Rdi::MaskBASEPRI};
        default: return {Rdi::ModeCurrent, Rdi::MaskXPSR};
    }
}

// A processor's type text is at most 8 characters and need not be terminated.
bool IsArmProcessor(const RDIPROCESSOR& p) {
    // The extra zero byte ends the text even when the driver used all the characters, which
    // strcasecmp needs.
    char type[sizeof p.type + 1] = {};
    std::memcpy(type, p.type, sizeof p.type);
    return strcasecmp(type, "ARM") == 0;
}
}  // namespace

// Connects in a fixed order: load the library, settle the version, fill the configuration and
// callbacks, copy the procedure vector, open the agent, list its processors, open each of them,
// then ask for the block size. A failed step returns early, and m_lastResult, together with the
// members set so far, tells the later methods and the destructor how far it got.
CRDIAgent::CRDIAgent() {
    const DBGPROJOPTIONS* options = HostProjectOptions();
    m_driver = options != nullptr ? LoadLibraryA(options->driverPath) : nullptr;
    if (m_driver == nullptr) {
        ReportError("Load RDI Agent DLL Failed!");
        return;
    }
    auto getVersion = reinterpret_cast<PFN_WinRDI_GetVersion>(GetProcAddress(m_driver, "WinRDI_GetVersion"));
    auto setVersion = reinterpret_cast<PFN_WinRDI_SetVersion>(GetProcAddress(m_driver, "WinRDI_SetVersion"));
    // The newer version is requested only from a driver that reports version 1 and exports both
    // functions. It is the same 151 that the configuration carries.
    if (getVersion && getVersion() == 1 && setVersion) setVersion(151);

    m_pToolConfig = CreateToolConfig(kToolConfigGrow);
    AddToolConfigString(m_pToolConfig, "CONTROLLER_RDIVERSION", "151");
    AddToolConfigString(m_pToolConfig, "TARGET_DIR", "");
    AddToolConfigString(m_pToolConfig, "CONTROLLER_TRYNONSTOP", "TRUE");
    AddToolConfigString(m_pToolConfig, "CONTROLLER_FORCENONSTOP", "TRUE");
    AddToolConfigString(m_pToolConfig, "CONTROLLER_STARTEDNONSTOP", "TRUE");
    AddToolConfigString(m_pToolConfig, "BYTESEX", "L");

    // The table is a member, not a local, because its address goes to the driver with each open
    // call below.
    m_hostCallbacks.word[RdiHost::Print] = AsWord(&PrintRDIDebugText);
    m_hostCallbacks.word[RdiHost::Nop1] = AsWord(&RdiHostNop);
    m_hostCallbacks.word[RdiHost::Nop3] = AsWord(&RdiHostNop);
    m_hostCallbacks.word[RdiHost::Nop8] = AsWord(&RdiHostNop);
    m_hostCallbacks.word[RdiHost::AllOnes4] = AsWord(&RdiHostAllOnes);
    m_hostCallbacks.word[RdiHost::AllOnes5] = AsWord(&RdiHostAllOnes);
    m_hostCallbacks.word[RdiHost::Zero6] = AsWord(&RdiHostZero);

    auto valid = reinterpret_cast<PFN_WinRDI_Valid_RDI_DLL>(GetProcAddress(m_driver, "WinRDI_Valid_RDI_DLL"));
    auto getVector = reinterpret_cast<PFN_WinRDI_GetRDIProcVec>(GetProcAddress(m_driver, "WinRDI_GetRDIProcVec"));
    const RDIPROCVEC* vector = valid && valid() != 0 && getVector ? getVector() : nullptr;
    // A driver without a procedure vector is no RDI driver either.
    if (vector == nullptr) {
        ReportError("It is not a valid RDI driver!");
        return;
    }
    // Every later call goes through this copy. A single entry may still be null, so each use tests
    // its entry first.
    std::memcpy(&m_vector, vector, sizeof m_vector);
    m_debuggerState[0] = 16;
    m_vectorCopied = true;

    if (IsResultGood()) {
        if (m_vector.openAgent == nullptr) {
            ReportError("RDI initialization failed!\r\n");
            return;
        }
        HandleResult(m_vector.openAgent(&m_agent, Rdi::OpenWithConfig, m_pToolConfig, &m_hostCallbacks,
                                        m_debuggerState));
        m_agentOpened = IsResultGood() != 0;
    }
    if (!IsResultGood() || m_vector.info == nullptr) return;
    // The list is fetched in two calls: with no buffer the driver only reports the number of
    // processors, then the second call fills a list of that size.
    uint32_t n = 0;
    HandleResult(m_vector.info(m_agent, Rdi::InfoProcessors, &n, nullptr));
    if (!IsResultGood()) return;
    if (n == 0) {
        PrintToOutputWindow("Found no processors for agent!\r\n");
        return;
    }
    const uint32_t allocated = n;
    // Zeroed memory leaves a null vector in any entry the driver doesn't fill, which the loop
    // below takes as "use the agent's own entries".
    m_pProcessors = static_cast<RDIPROCESSOR*>(std::calloc(allocated, sizeof(RDIPROCESSOR)));
    if (m_pProcessors == nullptr) {
        ReportError("no more memory for the RDI agent!\r\n");
        return;
    }
    HandleResult(m_vector.info(m_agent, Rdi::InfoProcessors, &n, m_pProcessors));
    if (IsResultGood()) {
        // A second answer larger than the list it filled cannot be believed past the list.
        m_processorCount = n < allocated ? n : allocated;
        // The first processor is the default target. The loop below replaces it with one whose
        // type is ARM; if several match, the last one wins.
        if (m_processorCount > 0) m_processor = m_pProcessors[0].handle;
    }
    if (IsResultGood() && m_processorCount > 0) {
        for (uint32_t i = 0; i < m_processorCount; ++i) {
            RDIPROCESSOR& p = m_pProcessors[i];
            // A processor's own vector goes before the agent's; the agent's entry is used when the
            // processor has no vector or no open function in it.
            RDIFN_Open open = p.vector && p.vector->open ? p.vector->open : m_vector.open;
            if (open == nullptr) {
                ReportError("RDI initialization failed!\r\n");
            } else {
                HandleResult(open(p.handle, Rdi::OpenWithConfig, m_pToolConfig, &m_hostCallbacks, m_debuggerState));
            }
            if (!IsResultGood()) {
                // Saved first, because closing the earlier processors goes through HandleResult,
                // which overwrites m_lastResult. Only those before i are closed, as i itself did
                // not open: a failure at i = 2 closes 0 and 1.
                const uint32_t failure = m_lastResult.load();
                for (uint32_t k = 0; k < i; ++k) {
                    RDIPROCESSOR& q = m_pProcessors[k];
                    RDIFN_Close close = q.vector && q.vector->close ? q.vector->close : m_vector.close;
                    if (close) HandleResult(close(q.handle));
                }
                // The processors are closed again: the agent stays failed and keeps no list.
                m_lastResult = failure;
                std::free(m_pProcessors);
                // A null list also makes the destructor skip the processor close, while the agent,
                // which did open, is still closed there.
                m_pProcessors = nullptr;
                m_processorCount = 0;
                m_processor = 0;
                return;
            }
            if (IsArmProcessor(p)) m_processor = p.handle;
        }
    }
    if (IsResultGood()) {
        uint32_t count = 0;
        HandleResult(m_vector.info(m_agent, Rdi::InfoProcessorCount, &count, nullptr));
    }
    if (IsResultGood()) {
        uint32_t block = 0;
        HandleResult(m_vector.info(m_agent, Rdi::InfoMaxBlock, &block, nullptr));
        // If the driver refuses the query, m_maxBlock keeps its earlier value. Transfer reads 0 as
        // "no limit".
        if (IsResultGood()) m_maxBlock = block;
    }
    m_iramStart = IramStartOf(HostDevice());
}

// Order matters: the processor is closed before its agent, and the library is unloaded last,
// because the close functions and the error text lookup of HandleResult are code inside it.
CRDIAgent::~CRDIAgent() {
    if (!IsLoaderFailure(m_loader) && g_FileLoader.close) g_FileLoader.close(m_loader);
    if (m_pProcessors != nullptr && m_vector.close) HandleResult(m_vector.close(m_processor));
    if (m_agentOpened && m_vector.closeAgent) HandleResult(m_vector.closeAgent(m_agent));
    // The driver may read its configuration until it is closed.
    DestroyToolConfig(m_pToolConfig);
    std::free(m_pProcessors);
    if (m_driver != nullptr) FreeLibrary(m_driver);
}

int CRDIAgent::IsResultGood() const { return IsGoodCode(m_lastResult.load()) ? 1 : 0; }

// Records the code of a driver call and reports failures. A failure that stays in m_lastResult
// blocks the methods that test IsResultGood first, until a later call stores a good code.
void CRDIAgent::HandleResult(uint32_t code) {
    m_lastResult = code;
    if (IsGoodCode(code)) return;
    if (m_vector.errorMessage == nullptr) {
        ReportError("RDI initialization failed!\r\n");
        return;
    }
    switch (code) {
        case Rdi::DataAbort:
            PrintToOutputWindow("RDI Data abort!\r\n");
            // Back to 0, so one aborted access doesn't block the operations that follow. The
            // missing breakpoint below is treated the same way.
            m_lastResult = 0;
            return;
        case Rdi::NoSuchBreakpoint:
            PrintToOutputWindow("RDI can not find this breakpoint!\r\n");
            m_lastResult = 0;
            return;
        case Rdi::CannotSetBreakpoint: ReportError("RDI can not set breakpoint!\r\n"); return;
        default: {
            // One byte beyond the driver's 256 stays 0, whatever the driver wrote.
            char text[kErrorTextSize + 1] = {};
            // Drivers differ in what the entry answers (0 or the text's length): only the text counts.
            m_vector.errorMessage(m_agent, text, kErrorTextSize, code);
            text[kErrorTextSize] = '\0';
            // No text gives the message box instead of an empty report.
            ReportError(text[0] != '\0' ? text : nullptr);
            return;
        }
    }
}

// With a text, the agent becomes fatal whatever code came before. With null, only the message box
// appears and m_lastResult keeps the code HandleResult stored.
void CRDIAgent::ReportError(const char* text) {
    if (text == nullptr) {
        MessageBoxA(nullptr, "Unkown error caused by RDI agent!", nullptr, MB_OK);
        return;
    }
    PrintToOutputWindow("RDI fatal error: \r\n");
    // Printed through "%s" because the text can come from the driver, and a percent sign in it
    // must not be read as a format.
    PrintToOutputWindow("%s", text);
    PrintToOutputWindow("\r\n");
    m_lastResult = Rdi::AgentFatal;
}

// Returns the raw code without recording it; callers pass it to HandleResult. The values array
// needs room for one word per register in the mask.
uint32_t CRDIAgent::CpuRead(uint32_t mode, uint32_t mask, uint32_t* values) {
    if (!VectorReady() || m_vector.cpuRead == nullptr) return Rdi::AgentFatal;
    return m_vector.cpuRead(m_processor, mode, mask, values);
}

bool CRDIAgent::ReadRegister(uint32_t reg, uint32_t* value) {
    *value = 0;
    // Tested here although CpuRead tests it too: a missing entry then gives false without an error
    // report and leaves m_lastResult alone.
    if (!VectorReady() || m_vector.cpuRead == nullptr) return false;
    const CpuRegister r = CpuRegisterOf(reg);
    uint32_t word = 0;
    HandleResult(CpuRead(r.mode, r.mask, &word));
    if (!IsResultGood()) return false;
    *value = word;
    return true;
}

// Returns 0 when the agent has failed or the read is refused, so a caller can't tell that from a
// real program counter of 0.
uint32_t CRDIAgent::GetProgramCounter() {
    if (!IsResultGood()) return 0;
    uint32_t pc = 0;
    return ReadRegister(Reg::PC, &pc) ? pc : 0;
}

void CRDIAgent::SetProgramCounter(uint32_t pc) {
    if (!IsResultGood() || !VectorReady() || m_vector.cpuWrite == nullptr) return;
    uint32_t value = pc;
    HandleResult(m_vector.cpuWrite(m_processor, Rdi::ModeCurrent, Rdi::MaskPC, &value));
}

void CRDIAgent::GetInstructionSize(uint32_t address, INSTRSPAN* out) { FillInstructionSpan(*this, address, out); }

// Refreshes the snapshot with one call for the 15 low registers and one for each of the others. It
// doesn't stop at a failure, so afterwards m_lastResult reflects the last read, CONTROL.
void CRDIAgent::UpdateRegisters(uint32_t) {
    if (!VectorReady() || m_vector.cpuRead == nullptr) return;
    uint32_t low[15] = {};
    // Read into a local array first, so a refused call leaves the old snapshot values whole.
    HandleResult(CpuRead(Rdi::ModeCurrent, Rdi::MaskLowRegisters, low));
    if (IsResultGood()) std::memcpy(m_snapshot.r, low, sizeof low);
    struct Single {
        uint32_t reg;
        uint32_t* into;
    } singles[] = {{Reg::PC, &m_snapshot.r[Reg::PC]}, {Reg::XPSR, &m_snapshot.xpsr},
                   {Reg::MSP, &m_snapshot.msp},       {Reg::PSP, &m_snapshot.psp},
                   {Reg::PRIMASK, &m_snapshot.primask}, {Reg::FAULTMASK, &m_snapshot.faultmask},
                   {Reg::BASEPRI, &m_snapshot.basepri}, {Reg::CONTROL, &m_snapshot.control}};
    for (const Single& s : singles) {
        const CpuRegister r = CpuRegisterOf(s.reg);
        uint32_t word = 0;
        HandleResult(CpuRead(r.mode, r.mask, &word));
        // A refused read keeps the value of the last snapshot.
        if (IsResultGood()) *s.into = word;
    }
}

int CRDIAgent::GetRegisterItem(uint32_t number, REGITEM* item) {
    if (item == nullptr) return 0;
    // The display code gets both the snapshot and a way to read the target. Such a read goes
    // through HandleResult, so filling an item can change m_lastResult.
    return FillRegisterDisplayItem(number, item, m_snapshot,
                                   [this](uint32_t reg, uint32_t* value) { return ReadRegister(reg, value); });
}

int CRDIAgent::SetRegister(uint32_t number, const uint32_t* value) {
    // Refreshed before the write, so the snapshot holds the register's old value until the next
    // UpdateRegisters.
    UpdateRegisters(1);
    if (value == nullptr || !VectorReady() || m_vector.cpuWrite == nullptr) return 0;
    uint32_t copy = *value;
    // Only the registers up to PC are written; a higher number reaches no write call.
    if (number < Reg::PC) HandleResult(m_vector.cpuWrite(m_processor, Rdi::ModeCurrent, 1u << number, &copy));
    else if (number == Reg::PC) HandleResult(m_vector.cpuWrite(m_processor, Rdi::ModeCurrent, Rdi::MaskPC, &copy));
    return IsResultGood();
}

// Moves memory in pieces of at most m_maxBlock bytes: with a block of 256, a length of 600 goes as
// 256, 256 and 88. Callers must have checked the vector entry and the address range. After false,
// part of the buffer or of the target may already have changed.
bool CRDIAgent::Transfer(bool write, uint8_t* buffer, uint32_t address, uint32_t length) {
    const uint32_t m = m_maxBlock;
    // A length of 0 also ends up here, as one call with a count of 0. This path compares only the
    // count, so callers test IsResultGood as well.
    if (m == 0 || m >= length) {
        uint32_t count = length;
        HandleResult(write ? m_vector.write(m_processor, buffer, address, &count, 0)
                           : m_vector.read(m_processor, address, buffer, &count, 0));
        return count == length;
    }
    // Reads go through one buffer of the driver's block size, so a driver never writes past it.
    std::unique_ptr<uint8_t[]> temporary;
    if (!write) {
        temporary.reset(new (std::nothrow) uint8_t[m]);
        if (!temporary) return false;
    }
    for (uint32_t offset = 0; offset < length; offset += m) {
        const uint32_t chunk = length - offset < m ? length - offset : m;
        // The count goes in as the wanted size and comes back as the size done, so it is set again
        // for each chunk.
        uint32_t count = chunk;
        if (write) {
            HandleResult(m_vector.write(m_processor, buffer + offset, address + offset, &count, 0));
        } else {
            HandleResult(m_vector.read(m_processor, address + offset, temporary.get(), &count, 0));
            // Limited to the smaller of the two, so a driver reporting more than was asked can't
            // make the copy overrun the caller's buffer.
            std::memcpy(buffer + offset, temporary.get(), count < chunk ? count : chunk);
        }
        // A chunk cut short, or refused, ends the transfer: the rest would not be where it belongs.
        if (count != chunk || !IsResultGood()) return false;
    }
    return true;
}

int CRDIAgent::ReadMemory(void* buffer, uint32_t address, uint32_t length) {
    if (buffer == nullptr) return 0;
#if TAVRIK_EDITION == 2
    // Asked before the state checks, so cached bytes are still returned after the agent has
    // failed.
    if (ReadFromCache(buffer, address, length)) return 1;
#endif
    if (!IsResultGood() || !VectorReady() || m_vector.read == nullptr || !FitsAddressSpace(address, length)) return 0;
    if (!Transfer(false, static_cast<uint8_t*>(buffer), address, length) || !IsResultGood()) return 0;
#if TAVRIK_EDITION == 2
    // Reached only after a complete read, so a partial one never enters the cache.
    AddToReadCache(buffer, address, length);
#endif
    return 1;
}

#if TAVRIK_EDITION == 2
int CRDIAgent::ReadCodeMemory(void* buffer, uint32_t address, uint32_t length) {
    return ReadMemory(buffer, address, length);
}
#endif

int CRDIAgent::WriteMemory(const void* buffer, uint32_t address, uint32_t length) {
    int result = 0;
    if (IsResultGood() && VectorReady() && m_vector.write != nullptr && buffer != nullptr &&
        FitsAddressSpace(address, length)) {
        // The cast only serves the signature Transfer shares with reads; when writing, it just
        // hands the buffer to the driver's write.
        const bool whole = Transfer(true, static_cast<uint8_t*>(const_cast<void*>(buffer)), address, length);
        result = whole ? IsResultGood() : 0;
    }
#if TAVRIK_EDITION == 2
    // Flushed after a failed write too, because earlier chunks may already have changed the
    // target's memory.
    FlushReadCache();
#endif
    return result;
}

#if TAVRIK_EDITION == 1
int CRDIAgent::WriteMemoryBlock(const void* buffer, uint32_t address, uint32_t length) {
    return WriteMemory(buffer, address, length);
}
#endif

// Loads SP and PC from the first two words of the vector table at start, then points the target's
// vector table register to it. With start 0x08000000, SP comes from that address and PC from
// 0x08000004; a word of 0x08000101 there sets PC to 0x08000100, as bit 0 only marks Thumb code.
int CRDIAgent::SetStartRegisters(uint32_t start) {
    if (!FitsAddressSpace(start, 8)) return 0;
    uint32_t sp = 0;
    // The result is tested besides the read, because a cache hit succeeds even when the agent has
    // already failed.
    if (ReadMemory(&sp, start, 4) && IsResultGood() && m_vector.cpuWrite != nullptr)
        HandleResult(m_vector.cpuWrite(m_processor, Rdi::ModeCurrent, Rdi::MaskSP, &sp));
    uint32_t pc = 0;
    // A PC word that could not be read is not written as 0.
    if (ReadMemory(&pc, start + 4, 4)) SetProgramCounter(pc & ~1u);
    // Skipped after a failure above. Otherwise the return value reflects this last write.
    if (IsResultGood()) {
        uint32_t vtor = start;
        WriteMemory(&vtor, kVectorTableOffsetRegister, 4);
    }
    return IsResultGood();
}
