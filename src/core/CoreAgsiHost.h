#pragma once
// The core's view of the AGSI host (the peripheral-simulation host of the simulator): its
// special-function registers for the peripheral and system areas, and its cycle timers, which
// every executed instruction charges.  The simulator's device implements it.
#include <atomic>
#include <cstdint>

class CoreAgsiHost {
public:
    // The value of the special-function register at address (0 when none is defined there);
    // with fromDebugger 0 the register's read watch runs first.
    virtual uint32_t ReadSFRMemory(uint32_t address, uint32_t size, uint32_t fromDebugger) = 0;
    // Stores into the register and runs its write watch: 1, or 0 when none is defined there.
    virtual int WriteSFRMemory(uint32_t address, uint32_t size, uint32_t value) = 0;
    // Whether the pending-timer list is non-empty: asked after every executed instruction, so
    // it must be cheap (an atomic flag, no lock).
    virtual bool HasPendingTimers() const = 0;
    // Lets cycles pass for the pending timers and calls those that expire.
    virtual void AdvanceTimers(uint32_t cycles) = 0;

    // The flag HasPendingTimers reads, when the host keeps one: the step then reads it without a
    // call.  Null: the step calls HasPendingTimers.
    const std::atomic<bool>* PendingTimersFlag() const { return pendingFlag_; }

protected:
    ~CoreAgsiHost() = default;
    void PublishPendingTimersFlag(const std::atomic<bool>* flag) { pendingFlag_ = flag; }

private:
    const std::atomic<bool>* pendingFlag_ = nullptr;
};
