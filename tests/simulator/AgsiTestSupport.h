#pragma once
// Helpers for the AGSI host tests.  Peripheral-library callbacks are plain functions without a
// context, so they record into one process-wide log and reach the device under test through a
// global pointer that each fixture sets.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "simulator/CSimCM3Device.h"
#include "simulator/SimulatorControl.h"
#include "support/FakeTarget.h"

namespace agsitest {

inline std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}
inline CSimCM3Device*& Device() {
    static CSimCM3Device* device = nullptr;
    return device;
}
inline std::string Hex(uint32_t v) {
    char b[16];
    snprintf(b, sizeof b, "%X", v);
    return b;
}

// A fresh device per test, reachable from the callbacks.
class AgsiFixture : public ::testing::Test {
protected:
    AgsiFixture() {
        Log().clear();
        Device() = &device;
    }
    ~AgsiFixture() override { Device() = nullptr; }
    CSimCM3Device device;
};

// A session target that is a simulator: requests and sleep state recorded.
class SimTarget : public FakeTarget, public SimulatorControl {
public:
    void PendException(uint32_t n) override { requested.push_back(n); }
    uint32_t GetSleepState() override { return sleep.load(); }
    void SetSleepState(uint32_t state) override { sleep.store(state); }

    std::vector<uint32_t> requested;
    std::atomic<uint32_t> sleep{0};
};

}  // namespace agsitest
