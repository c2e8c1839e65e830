#pragma once
// The abstract debug target the session drives: the simulator and the hardware agents implement it.
#include <cstdint>

#include "platform/Edition.h"
#include "session/HostRecords.h"
#include "session/TargetRecords.h"

class CDbgTarget {
public:
    // Slot order is part of the design; keep it.
    virtual ~CDbgTarget();                                                        // 0
    virtual int Initialize(DBGHOSTINFO* info) = 0;                                // 1
    virtual void Run(uint32_t stopAtBreakpoints) = 0;                             // 2
    virtual int Step(uint32_t mode) = 0;                                          // 3
    virtual void Stop() = 0;                                                      // 4
    virtual void Reset() = 0;                                                     // 5
    virtual uint32_t GetProgramCounter() = 0;                                     // 6
    virtual void SetProgramCounter(uint32_t pc) = 0;                              // 7
    virtual void Reserved8(uint32_t) = 0;                                         // 8
    virtual void GetInstructionSize(uint32_t address, INSTRSPAN* out) = 0;        // 9
    virtual void UpdateRegisters(uint32_t argument) = 0;                          // 10
    virtual int GetRegisterItem(uint32_t number, REGITEM* item);                  // 11
    virtual int SetRegister(uint32_t number, const uint32_t* value) = 0;          // 12
    virtual uint64_t GetCycleCount() = 0;                                         // 13
    virtual double GetElapsedTime() = 0;                                          // 14
    virtual int ReadMemory(void* buffer, uint32_t address, uint32_t length);      // 15
#if TAVRIK_EDITION == 2
    virtual int ReadCodeMemory(void* buffer, uint32_t address, uint32_t length) = 0;       // 16
    virtual int WriteMemory(const void* buffer, uint32_t address, uint32_t length) = 0;    // 17
#else
    virtual int WriteMemory(const void* buffer, uint32_t address, uint32_t length) = 0;    // 16
    virtual int WriteMemoryBlock(const void* buffer, uint32_t address, uint32_t length) = 0;  // 17
#endif
    virtual int IsLittleEndian() = 0;                                             // 18
    virtual HOSTBREAKPOINT* FindBreakpoint(uint32_t address) = 0;                 // 19
    virtual int SetBreakpoint(HOSTBREAKPOINT* bp) = 0;                            // 20
#if TAVRIK_EDITION == 2
    virtual int ClearBreakpoint(HOSTBREAKPOINT* bp) = 0;                          // 21
#else
    virtual int ClearBreakpoint(uint32_t address) = 0;                            // 21
#endif
    virtual void LoadBreakpoints(HOSTBREAKPOINT* head) = 0;                       // 22
    virtual int Reserved23(uint32_t) = 0;                                         // 23
    virtual int DownloadFile(const char* path) = 0;                               // 24
#if TAVRIK_EDITION == 2
    virtual int DownloadBlocks(DOWNLOADBLOCK* list) = 0;                          // 25
#endif

    // 0 when the instruction at address is not a call, else the call's size (2 or 4).
    uint32_t GetCallInstructionSize(uint32_t address);

#if TAVRIK_EDITION == 1
    // The source-line step inside Step(0) steps into calls when set, over them when clear.
    uint32_t m_bStepInto = 0;
#endif
};

// The call classifier on the instruction word as fetched (first halfword in bits 15:0).
uint32_t ClassifyCallInstruction(uint32_t word);
