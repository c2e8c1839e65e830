/*
 * Turns the host's run, breakpoint and download calls into calls on a driver library's procedure
 * vector. Execution goes through the agent handle, while breakpoints and memory writes go through
 * the processor handle. Driver results pass to HandleResult, and IsResultGood then gates what
 * follows, so a failed result holds back later breakpoint, run and download work. The breakpoint
 * map ties the parts together: setting and clearing maintain it, and stepping and running consult
 * it to get off a breakpoint at the current program counter. Edition 2 collects a program into a
 * block list before writing it, while edition 1 writes each segment as it is read.
 */
#pragma once
// The debug target for RDI driver libraries: the procedure vector's entries, each result through
// one result handler.
#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "backends/CHardwareEmu.h"
#include "backends/ProgramSections.h"
#include "backends/RdiRecords.h"
#include "backends/RegisterDisplay.h"
#include "backends/ToolConfig.h"
#include "session/FileLoader.h"

// One entry of m_breakpoints, made only after the driver accepted the point. The watch flag
// decides which clear entry gets the handle back.
struct RDIBREAKPOINT {
    uint32_t point;            // the driver's point handle
    HOSTBREAKPOINT* record;    // the host's record; never read here, it may be a temporary one
    bool watch;                // set as a watchpoint
};

class CRDIAgent : public CHardwareBase {
public:
    CRDIAgent();
    ~CRDIAgent() override;

    int Initialize(DBGHOSTINFO* info) override;
    void Run(uint32_t stopAtBreakpoints) override;
    int Step(uint32_t mode) override;
    void Stop() override;
    void Reset() override;
    uint32_t GetProgramCounter() override;
    void SetProgramCounter(uint32_t pc) override;
    void Reserved8(uint32_t) override {}
    void GetInstructionSize(uint32_t address, INSTRSPAN* out) override;
    void UpdateRegisters(uint32_t argument) override;
    int GetRegisterItem(uint32_t number, REGITEM* item) override;
    int SetRegister(uint32_t number, const uint32_t* value) override;
    uint64_t GetCycleCount() override { return 0; }
    double GetElapsedTime() override { return 0.0; }
    int ReadMemory(void* buffer, uint32_t address, uint32_t length) override;
#if TAVRIK_EDITION == 2
    int ReadCodeMemory(void* buffer, uint32_t address, uint32_t length) override;
    int WriteMemory(const void* buffer, uint32_t address, uint32_t length) override;
#else
    int WriteMemory(const void* buffer, uint32_t address, uint32_t length) override;
    int WriteMemoryBlock(const void* buffer, uint32_t address, uint32_t length) override;
#endif
    int IsLittleEndian() override { return static_cast<int>(m_littleEndian); }
    HOSTBREAKPOINT* FindBreakpoint(uint32_t address) override;
    int SetBreakpoint(HOSTBREAKPOINT* bp) override;
#if TAVRIK_EDITION == 2
    int ClearBreakpoint(HOSTBREAKPOINT* bp) override;
#else
    int ClearBreakpoint(uint32_t address) override;
#endif
    void LoadBreakpoints(HOSTBREAKPOINT*) override {}
    int Reserved23(uint32_t) override { return 0; }
    int DownloadFile(const char* path) override;
#if TAVRIK_EDITION == 2
    int DownloadBlocks(DOWNLOADBLOCK* list) override;
#endif

    int IsResultGood() const;
    void HandleResult(uint32_t code);
    void ReportError(const char* text);
    int SetStartRegisters(uint32_t start);
    // Hands back the driver's step code unhandled; the caller must pass it to HandleResult, or a
    // failed step goes unnoticed.
    uint32_t StepInstruction();
    void RunToAddress(uint32_t address);
    int ResetTarget();
#if TAVRIK_EDITION == 1
    // The target of the first call instruction in [start, end), or end.
    uint32_t FindCallTarget(uint32_t start, uint32_t end);
#endif

    // For tests.
    uint32_t LastResult() const { return m_lastResult.load(); }
    uint32_t ProcessorCount() const { return m_processorCount; }
    uint32_t Processor() const { return m_processor; }
    uint32_t MaximumBlock() const { return m_maxBlock; }
    uint32_t StartAddress() const { return m_startAddress; }
    TOOLCONFIG* ToolConfiguration() const { return m_pToolConfig; }
    const RDIHOSTCALLBACKS& HostCallbacks() const { return m_hostCallbacks; }

private:
    // Says only that the vector was copied. Single entries may still be null, so a method also
    // tests the ones it calls.
    bool VectorReady() const { return m_driver != nullptr && m_vectorCopied; }
    uint32_t CpuRead(uint32_t mode, uint32_t mask, uint32_t* values);
    bool ReadRegister(uint32_t reg, uint32_t* value);
    uint32_t BreakTypeAt(uint32_t address);
    void SingleStep();
    bool ReadSegments(const char* path, LOADERHANDLE* keepOpen, SectionCounts* counts, ProgramInfo* info,
                      DOWNLOADBLOCK** list);
    int ClearEntry(uint32_t address);
    // A transfer split into maximum-block chunks; false when a chunk moved fewer bytes.
    bool Transfer(bool write, uint8_t* buffer, uint32_t address, uint32_t length);

    HMODULE m_driver = nullptr;
    // Passed by address when the agent is reopened, so its value may change in ResetTarget.
    uint32_t m_agent = 0;
    bool m_agentOpened = false;
    bool m_vectorCopied = false;
    RDIPROCVEC m_vector{};
    TOOLCONFIG* m_pToolConfig = nullptr;
    RDIHOSTCALLBACKS m_hostCallbacks{};
    uint32_t m_debuggerState[4] = {};
    RDIPROCESSOR* m_pProcessors = nullptr;
    uint32_t m_processorCount = 0;
    uint32_t m_processor = 0;
    // Written by Stop from another host thread while a run waits in the driver.
    std::atomic<uint32_t> m_lastResult{0};
    // The loader handle of the session's program, left open by Initialize. DownloadFile uses a
    // handle of its own and closes it.
    LOADERHANDLE m_loader = kLoaderFailure;
    std::string m_programPath;
    // Taken from the program file, not from the target; 1 until a file has been opened.
    uint32_t m_littleEndian = 1;
    // Keyed by the exact address, so an address holds one breakpoint or one watchpoint, not both.
    std::unordered_map<uint32_t, RDIBREAKPOINT> m_breakpoints;
    CoreRegisterSnapshot m_snapshot;
    // Chosen when Initialize downloads a program, and used again by each Reset.
    uint32_t m_startAddress = 0;
    // The largest single transfer in bytes. Zero means not known yet; DownloadBlocks then puts its
    // default here.
    uint32_t m_maxBlock = 0;
    uint32_t m_iramStart = kDefaultIramStart;
};
