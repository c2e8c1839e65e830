#pragma once
// The debug target for AGDI target-driver libraries.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "backends/AgdiRecords.h"
#include "backends/CHardwareEmu.h"
#include "backends/ProgramSections.h"
#include "session/FileLoader.h"

struct AGDIAGENTSTATE {
    HMODULE driver = nullptr;
    LOADERHANDLE loader = kLoaderFailure;
    std::string programPath;
    uint32_t littleEndian = 1;
    uint32_t driverWord = 0;        // its address goes to the driver with 0x30F; never read here
    uint32_t connected = 0;
    uint32_t startAddress = 0;
    uint32_t startupWords[3] = {};  // for 0x307-0x309
    // What this agent allocated into the process-wide start-up record.
    char* projectFolderCopy = nullptr;
    uint8_t* blocks[4] = {};
#if TAVRIK_EDITION == 1
    // Edition 1 keeps its own breakpoints (copies of the host's records).
    std::vector<std::unique_ptr<HOSTBREAKPOINT>> breakpoints;
    uint32_t breakpointLimit = 0;
#endif
};

class CAGDIAgent : public CHardwareBase {
public:
    CAGDIAgent();
    ~CAGDIAgent() override;

    int Initialize(DBGHOSTINFO* info) override;
    void Run(uint32_t stopAtBreakpoints) override;
    int Step(uint32_t mode) override;
    void Stop() override;
    void Reset() override;
    uint32_t GetProgramCounter() override;
    void SetProgramCounter(uint32_t pc) override;
    void Reserved8(uint32_t) override {}
    void GetInstructionSize(uint32_t address, INSTRSPAN* out) override;
    void UpdateRegisters(uint32_t) override {}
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
    void LoadBreakpoints(HOSTBREAKPOINT* head) override;
    int Reserved23(uint32_t) override { return 0; }
    int DownloadFile(const char* path) override;
#if TAVRIK_EDITION == 2
    int DownloadBlocks(DOWNLOADBLOCK* list) override;
#endif

    // Fatal errors: the text on the output window, or a message box when there is none.
    void ReportError(const char* text);
    int SetStartRegisters(uint32_t start);

    const AGDIAGENTSTATE& State() const { return *m_pState; }

private:
    bool EntriesBound() const;
    int LoadProgram(DBGHOSTINFO* info);
    // Reads the program's segments: edition 2 into a block list, edition 1 straight to the target.
    // Returns 0 when the file did not open, 1 when loaded, -1 after a failed write.
    int LoadSegments(const char* path, LOADERHANDLE* keepOpen, uint32_t iramStart, SectionCounts* counts,
                     ProgramInfo* info, DOWNLOADBLOCK** list);
    uint32_t MemAcc(uint32_t code, void* buffer, uint32_t address, uint32_t length);
    bool ReadWord(uint32_t address, uint32_t* word);
    void StepOverCall();

    std::unique_ptr<AGDIAGENTSTATE> m_pState;
    PFN_EnumUvARM7 m_pEnumUvARM7 = nullptr;
    PFN_AG_Init m_pInit = nullptr;
    PFN_AG_Unused m_pMemAtt = nullptr;
    PFN_AG_BpInfo m_pBpInfo = nullptr;
    PFN_AG_BreakFunc m_pBreakFunc = nullptr;
    PFN_AG_GoStep m_pGoStep = nullptr;
    PFN_AG_Unused m_pSerial = nullptr;
    PFN_AG_MemAcc m_pMemAcc = nullptr;
    PFN_AG_RegAcc m_pRegAcc = nullptr;
    PFN_AG_Unused m_pAllReg = nullptr;
    PFN_AG_Unused m_pHistFunc = nullptr;
};
