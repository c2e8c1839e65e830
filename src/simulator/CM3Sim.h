#pragma once
// CM3Sim: the debug target of a simulator session.  It owns the simulated core (CPUSTATE), the
// bank map with its banks and the interrupt controller, builds the memory map from the device's
// "CPU" line and the user regions, loads the program through the file loader and starts it from
// its vector table.  Every entry runs on the host's thread; only Stop (and the sleep state, which
// the AGSI host and the core's sleep thread write) may come from another thread.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <thread>

#include "core/CNVIC.h"
#include "core/CpuState.h"
#include "core/DecodeCache.h"
#include "core/SleepThread.h"
#include "platform/Edition.h"
#include "session/FileLoader.h"
#include "simulator/CArmulator.h"
#include "simulator/CMembankMap.h"
#include "simulator/SimulatorControl.h"
#if TAVRIK_EDITION == 1
#include "platform/Event.h"
#endif

class CSimCM3Device;

class CM3Sim final : public CArmulator, public SimulatorControl {
public:
    CM3Sim();
    ~CM3Sim() override;
    CM3Sim(const CM3Sim&) = delete;
    CM3Sim& operator=(const CM3Sim&) = delete;

    int Initialize(DBGHOSTINFO* info) override;
    void Run(uint32_t stopAtBreakpoints) override;
    int Step(uint32_t into) override;
    void Stop() override;
    void Reset() override;
    uint32_t GetProgramCounter() override;
    void SetProgramCounter(uint32_t pc) override;
    void Reserved8(uint32_t) override {}
    void GetInstructionSize(uint32_t address, INSTRSPAN* out) override;
    void UpdateRegisters(uint32_t argument) override;
    int GetRegisterItem(uint32_t number, REGITEM* item) override;
    int SetRegister(uint32_t number, const uint32_t* value) override;
    uint64_t GetCycleCount() override;
    double GetElapsedTime() override;
    int ReadMemory(void* buffer, uint32_t address, uint32_t length) override;
#if TAVRIK_EDITION == 2
    int ReadCodeMemory(void* buffer, uint32_t address, uint32_t length) override;
    int WriteMemory(const void* buffer, uint32_t address, uint32_t length) override;
#else
    int WriteMemory(const void* buffer, uint32_t address, uint32_t length) override;
    int WriteMemoryBlock(const void* buffer, uint32_t address, uint32_t length) override;
#endif
    int IsLittleEndian() override;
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

    // 1 when an active breakpoint is stored for the PC.
    int CheckBreakpoint();
    // Requests exception n from the own interrupt controller.
    void PendException(uint32_t n) override;
    // CPUSTATE's sleep state (0 running, 1 peripheral request, 2 WFI, 3 WFE); any thread.
    void SetSleepState(uint32_t state) override;
    uint32_t GetSleepState() override;

    // The vector-table base found by Initialize.
    uint32_t GetVectorTableBase() const { return vectorBase_; }
    // The parts, for tests and benchmarks.
    CPUSTATE& State() { return *state_; }
    CMembankMap& MemoryMap() { return map_; }
    CNVIC& InterruptController() { return nvic_; }

    // The value of register 263 as the register window shows it ("Disable", "ITTE NE", ...).
    static void FormatItState(uint32_t it, char* text, size_t size);

private:
    struct RegisterSnapshot {
        uint32_t R[16];
        uint32_t MSP, PSP, xPSR, N, Z, C, V, Q, exception, T, IT, spare;
        uint32_t PRIMASK, FAULTMASK, BASEPRI, CONTROL;
    };
    RegisterSnapshot TakeSnapshot() const;
    enum class Shown { Hex32, Decimal, Hex8 };
    struct Field {
        uint32_t value;
        Shown shown;
    };
    // The snapshot's value of a register and the way it is shown; false for the registers the
    // snapshot does not hold.
    static bool FieldOf(const RegisterSnapshot& r, uint32_t number, Field* out);

    // One instruction; its cycles go to the elapsed time at the end of the command.
    int ExecuteOne();
    void ChargeElapsed(uint64_t cycles);
    // The core woke from a sleep Run or Step saw: the exception that woke it is entered before
    // the instruction after WFI or WFE executes (true when one was).
    bool TakeWakeException();
    uint32_t SleepStateNow() const { return state_->sleepState.Load(); }
    bool StopRequested() const { return stop_.load(std::memory_order_relaxed) != 0; }
    // The next step fetches its window afresh (a debugger write or a moved PC).
    void InvalidateFetch() { state_->windowAddress = state_->R[15] + 1; }
    // The core's state as created: zeroed, then LR, T and the attachments.
    void ResetCore();
    // PC and SP from the vector table at base, VTOR := base.
    void StartFromVectors(uint32_t base);
    // A word of target memory read as the debugger reads (no fault); 0 when unmapped.
    uint32_t ReadDebugWord(uint32_t address);

    // Loading.
    void CloseProgramFile();
    void AddDeviceBanks(uint32_t* iromStart, uint32_t* iramStart);
    void AddUserRegions();
    bool LoadSegments(uint32_t iramStart, uint32_t* loadable, uint32_t* ramSegments, bool* atIram);
    bool WriteSegment(uint32_t address, const uint8_t* data, uint32_t size);

    // A cheap test before the breakpoint map is searched: one byte per halfword address slot.
    static constexpr uint32_t kFilterSize = 4096;
    static uint32_t FilterSlot(uint32_t address) { return (address >> 1) & (kFilterSize - 1); }
    bool MayBreakAt(uint32_t address) const { return breakFilter_[FilterSlot(address)] != 0; }
    void RebuildBreakFilter();

    std::unique_ptr<CPUSTATE> state_;
    CMembankMap map_;
    CNVIC nvic_;
    std::atomic<uint32_t> stop_{0};
    LOADERHANDLE programFile_ = kLoaderFailure;
    std::map<uint32_t, HOSTBREAKPOINT*> breakpoints_;
    RegisterSnapshot snapshot_{};
    double elapsedSeconds_ = 0.0;
    uint32_t vectorBase_ = 0;

    DBGHOSTINFO* hostInfo_ = nullptr;  // the session's copy, read for the clock
    CSimCM3Device* agsiHost_;  // the driver's one AGSI host
    std::unique_ptr<DecodeCache> decodeCache_;
    uint64_t pendingCycles_ = 0;
    bool sawSleep_ = false;  // Run or Step found the core asleep and has not run since
    uint8_t breakFilter_[kFilterSize] = {};
    // Keeps SysTick and the timers going while Run finds the core asleep after WFI or WFE;
    // attached to the state, and declared after everything it works on.
    CSleepThread sleep_;

#if TAVRIK_EDITION == 1
    // The source-line step inside Step(0) and the source-mode Run: 0 on a breakpoint or a stop.
    int StepSourceLineHere(uint32_t into);
    void WaitForCommandEnd();
    class BusyScope;
    Event event_{false, false};
    std::atomic<uint32_t> busy_{0};  // a Run or Step is executing
    std::atomic<std::thread::id> runner_{};  // the thread executing it
    uint32_t running_ = 0;           // set by Run, cleared by Step
#endif
};
