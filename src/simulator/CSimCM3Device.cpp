/*
 * Constructs the shared host, publishing its pending-timer flag's address, and finds a target's
 * simulator interface.
 */
#include "simulator/CSimCM3Device.h"

#include "session/CDbgTarget.h"
#include "simulator/SimulatorControl.h"

CSimCM3Device& CSimCM3Device::Instance() {
    static CSimCM3Device device;
    return device;
}

CSimCM3Device::CSimCM3Device() {
    pending_.reserve(16);
    PublishPendingTimersFlag(&hasPending_);
}

CSimCM3Device::~CSimCM3Device() = default;

SimulatorControl* AsSimulatorControl(CDbgTarget* target) {
    // Null for a null target or one without that interface.
    return dynamic_cast<SimulatorControl*>(target);
}
