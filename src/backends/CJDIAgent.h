#pragma once
// The debug target for JDI driver libraries: every operation is one call of the table the
// driver's GetJDI filled, and every result goes through one result handler.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "backends/CHardwareEmu.h"
#include "backends/JdiRecords.h"
#include "backends/ProgramSections.h"
#include "backends/RegisterDisplay.h"
#include "session/FileLoader.h"

struct JDIBREAKPOINT {
    uint32_t handle;
    uint32_t kind;             // 0 execution, 2 access
    HOSTBREAKPOINT* record;
};

struct JDIAGENTSTATE {
    HMODULE driver = nullptr;
    // Written by Stop from another host thread while a run waits in the driver.
    std::atomic<uint32_t> lastResult{0};
    LOADERHANDLE loader = kLoaderFailure;
    std::string programPath;
    uint32_t littleEndian = 1;
    uint32_t startAddress = 0;
    uint32_t snapshot[Jdi::IdCount] = {};
    uint32_t opened = 0;
    std::map<uint32_t, JDIBREAKPOINT> breakpoints;
    uint32_t iramStart = kDefaultIramStart;
    bool tableBound = false;
};

class CJDIAgent : public CHardwareBase {
public:
    CJDIAgent();
    ~CJDIAgent() override;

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
    int IsLittleEndian() override { return static_cast<int>(m_pState->littleEndian); }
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
    // The transfer kind the driver expects for an address.
    uint32_t MemoryKind(uint32_t address) const;

    const JDIAGENTSTATE& State() const { return *m_pState; }
    const JDIFUNCS& Table() const { return m_Funcs; }

private:
    bool ReadRegisterId(uint32_t id, uint32_t* value);
    void StepOverCall();
    void StepOneInstruction();
    // The program's segments as a transfer list, with the progress of Initialize (a text per
    // segment, 5 % per segment read) or of DownloadFile (20 % over the file); false when the file
    // did not open or memory ran out.
    bool ReadSegments(const char* path, LOADERHANDLE* keepOpen, bool initializing, SectionCounts* counts,
                      ProgramInfo* info, JDIMEMBLOCK** list);
    int ClearEntry(uint32_t address);

    std::unique_ptr<JDIAGENTSTATE> m_pState;
    JDIFUNCS m_Funcs;
};

// The JDI init record (process-wide, as the driver may keep its address).
extern JDIINITINFO g_JdiInitInfo;
// Frees a transfer list and the buffers it owns.
void FreeJdiBlocks(JDIMEMBLOCK* list);
