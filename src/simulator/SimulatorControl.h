#pragma once
// What the AGSI host needs of the simulator target besides its debug-target interface: the
// simulator target implements this next to CDbgTarget, a hardware target does not, so the host
// treats a hardware target as no target at all.  Every operation may be called from any thread.
#include <cstdint>

class CDbgTarget;

// Sleep states.
constexpr uint32_t kSleepRunning = 0;
constexpr uint32_t kSleepRequested = 1;  // by a peripheral library; only ExitSleep or reset end it
constexpr uint32_t kSleepWfi = 2;
constexpr uint32_t kSleepWfe = 3;

class SimulatorControl {
public:
    // Requests exception n from the target's interrupt controller (RequestException(n, 0)).
    virtual void PendException(uint32_t n) = 0;
    // CPUSTATE's sleep state: 0 running, 1 peripheral request, 2 WFI, 3 WFE.
    virtual uint32_t GetSleepState() = 0;
    virtual void SetSleepState(uint32_t state) = 0;

protected:
    ~SimulatorControl() = default;
};

// The simulator behind a session target, or null (no target, or a hardware one).
SimulatorControl* AsSimulatorControl(CDbgTarget* target);
