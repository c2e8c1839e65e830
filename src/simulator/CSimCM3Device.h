#pragma once
// The AGSI host: what a peripheral-simulation library declares (SFRs, virtual registers, cycle
// timers, execution callbacks, interrupt-acknowledge callbacks) and the paths by which the core,
// the debugger and the library reach it.  One process-wide object that lives as long as the
// driver library: nothing is cleared between debug sessions.
//
// SFRs are reached two ways: the core path (ReadSFRMemory/WriteSFRMemory: looked up by word
// address, byte and halfword accesses select a lane, watches fire) and the AGSI path
// (ReadSFR/WriteSFR: exact address and size, no watch).
//
// Locking.  The critical section (GetLock) guards the pending timers and the execution callbacks;
// timer and execution callbacks run while it is held, so a library that takes it sees neither
// half-done.  The containers (SFR map, VTR table, timer callbacks, acknowledge callbacks) have a
// lock of their own that is never held while a callback runs and under which no other lock is
// taken: a callback may define or watch anything, on any thread, and no lock order can invert.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "core/CoreAgsiHost.h"
#include "platform/CriticalSection.h"
#include "platform/Edition.h"
#include "simulator/AgsiRecords.h"

class CDbgTarget;

class CSimCM3Device final : public CoreAgsiHost {
public:
    // The driver's one host (constructed on first use, destroyed when the library unloads).
    static CSimCM3Device& Instance();

    CSimCM3Device();
    CSimCM3Device(const CSimCM3Device&) = delete;
    CSimCM3Device& operator=(const CSimCM3Device&) = delete;
    virtual ~CSimCM3Device();

    // --- SFRs ---
    // 1 defined; 0 when an SFR exists at exactly that address (it is left as it is).
    int DefineSFR(uint32_t address, uint32_t size, uint32_t value);
    // Watches without arguments (SetWatchOnSFR) or with them (SetWatchOnMemory) on the SFRs at
    // start, start + 4, ... up to end, stopping at the first word with no SFR; end 0 watches the
    // one SFR at start.  Kind 0 reads, 1 writes, 2 both.  1 when at least one SFR got it.
    int SetWatchOnSFR(uint32_t start, uint32_t end, AgsiCallback callback, uint32_t kind);
    int SetWatchOnMemory(uint32_t start, uint32_t end, AgsiMemoryWatch callback, uint32_t kind);
    // The AGSI path: exact address and exact size, no watch; 0 (nothing changed) otherwise.
    int ReadSFR(uint32_t address, uint32_t size, uint32_t* out);
    int WriteSFR(uint32_t address, uint32_t size, uint32_t value);
    // The core path.  A read returns 0 where no SFR is defined; fromDebugger 1 calls no watch.
    // A write returns 1 stored (and calls the write watch), 0 where no SFR is defined.
    uint32_t ReadSFRMemory(uint32_t address, uint32_t size, uint32_t fromDebugger) override;
    int WriteSFRMemory(uint32_t address, uint32_t size, uint32_t value) override;

    // --- Virtual registers (a VTR's handle is its index) ---
    // The index of the VTR of that name (nothing changes), else of a new one; a null name always
    // appends a nameless VTR.
    uint32_t DefineVTR(const char* name, uint32_t value, uint32_t type);
    // -1 when there is none (nameless VTRs never match).
    int32_t FindVTR(const char* name);
    // 0 for a bad index.  A read calls the read watches first, a write stores first and then
    // calls the write watches, each in the order added.
    int ReadVTR(uint32_t index, uint32_t* out);
    int WriteVTR(uint32_t index, uint32_t value);
    int SetWatchOnVTR(uint32_t index, AgsiCallback callback, uint32_t kind);
    uint32_t GetVTRCount();

    // --- Cycle timers ---
    // The new timer's handle (0, 1, 2 ... in creation order); a null callback expires silently.
    uint32_t CreateTimer(AgsiCallback callback);
    // 0 for a handle never created; else the timer expires cycles from now (again, when it is
    // already pending).
    int SetTimer(uint32_t handle, uint32_t cycles);
#if TAVRIK_EDITION == 2
    // Removes the timer's first pending expiry, if any.
    void StopTimer(uint32_t handle);
#endif
    // cycles simulated cycles pass; the timers that expire are called in expiry order.
    void AdvanceTimers(uint32_t cycles) override;
    // Whether any timer is pending, without a lock.
    bool HasPendingTimers() const override { return hasPending_.load(std::memory_order_acquire); }

    // --- Execution callbacks ---
    // 0 for a null callback, else appended: 1.
    int RegisterExecCallBack(AgsiExecCallback callback);
    bool HasExecCallBacks();
    // Each callback registered when the call begins, in order, with (PC, PC) read for each.
    void CallExecCallBacks(CDbgTarget* target);

    // --- Interrupts and sleep (the target is the session's; a hardware target counts as none) ---
#if TAVRIK_EDITION == 2
    // 0 without a target; else exception n is requested and, when ack is not null, ack(n) is
    // called at every later return from n (replacing an earlier callback for n): 1.
    int TriggerInterrupt(CDbgTarget* target, uint32_t n, AgsiAckCallback ack);
    // The interrupt controller's hook on exception return.
    void AcknowledgeInterrupt(uint32_t n);
    // In the shape of CNVIC::AcknowledgeHook; the context is the host.
    static void AcknowledgeHook(void* context, uint32_t n);
#else
    int TriggerInterrupt(CDbgTarget* target, uint32_t n);
#endif
    static int IsSleeping(CDbgTarget* target);
    static int EnterSleep(CDbgTarget* target);
    static int ExitSleep(CDbgTarget* target);
#if TAVRIK_EDITION == 2
    // Wakes WFE sleep always, WFI sleep only with flag 0.
    static void TriggerEvent(CDbgTarget* target, uint32_t flag);
#endif

    // The critical section: held while timer and execution callbacks run.
    CriticalSection& GetLock() { return lock_; }

private:
    void SetSfrWatch(uint32_t start, uint32_t end, AgsiCallback callback, uint32_t kind,
                     uint32_t style, int* set);
    SFRRECORD* FindSfr(uint32_t address);
    AgsiCallback TimerCallback(uint32_t handle);
    void PublishPending() { hasPending_.store(!pending_.empty(), std::memory_order_release); }
#if TAVRIK_EDITION == 2
    void CallVtrWatches(uint32_t index, bool writes);
#else
    SFRRECORD* FindNearbySfr(uint32_t address, uint32_t size, uint32_t* found);
    uint32_t ReadNearbySfr(uint32_t address, uint32_t size, uint32_t fromDebugger);
    int WriteNearbySfr(uint32_t address, uint32_t size, uint32_t value);
#endif

    CriticalSection lock_;
    std::mutex containers_;  // a leaf lock: see the header comment
    std::map<uint32_t, SFRRECORD> sfrs_;
    std::vector<VTRRECORD> vtrs_;
    std::vector<AgsiCallback> timerCallbacks_;
    std::vector<PENDINGTIMER> pending_;        // by lock_; the difference list, soonest first
    std::vector<AgsiExecCallback> execCallbacks_;  // by lock_
#if TAVRIK_EDITION == 2
    std::map<uint32_t, AgsiAckCallback> ackCallbacks_;
#endif
    std::atomic<bool> hasPending_{false};
    uint32_t dispatching_ = 0;  // by lock_: timer callbacks running on the lock's holder
};
