// The AGSI host wired to a stepping core as the simulator wires it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "AgsiTestSupport.h"
#include "core/StepInstruction.h"
#include "platform/Edition.h"
#include "support/SimulatedCore.h"

using namespace agsitest;

namespace {

constexpr uint32_t kCode = 0x200;
constexpr uint32_t kSfr = 0x40010000;

std::atomic<uint32_t> g_expired{0};
std::atomic<uint32_t> g_acks{0};
uint32_t g_timer = 0, g_other = 0;
CDbgTarget* g_target = nullptr;  // the interrupting timer's target, when it interrupts

void Watch(uint32_t address, uint32_t end, uint32_t access, uint32_t value) {
    Log().push_back(Hex(address) + " " + Hex(end) + " " + std::to_string(access) + " " + Hex(value));
}
void Periodic() {
    g_expired.fetch_add(1);
    Device()->SetTimer(g_timer, 7);
}
// A timer callback (the host's lock held) that requests an interrupt (the controller's lock),
// and an acknowledge callback that sets a timer: the two locks in one order only.
void Interrupting() {
    Periodic();
#if TAVRIK_EDITION == 2
    Device()->TriggerInterrupt(g_target, 17, nullptr);
#else
    Device()->TriggerInterrupt(g_target, 17);
#endif
}
[[maybe_unused]] void Acknowledged(uint32_t) {
    g_acks.fetch_add(1);
    Device()->SetTimer(g_other, 2);
}

class ControllerTarget : public FakeTarget, public SimulatorControl {
public:
    explicit ControllerTarget(SimulatedCore& core) : core_(core) {}
    void PendException(uint32_t n) override { core_.nvic.RequestException(n, 0); }
    uint32_t GetSleepState() override { return core_.s.sleepState; }
    void SetSleepState(uint32_t state) override { core_.s.sleepState = state; }

private:
    SimulatedCore& core_;
};

class AgsiCore : public AgsiFixture {
protected:
    AgsiCore() {
        s.pAgsiHost = &device;
#if TAVRIK_EDITION == 2
        core.nvic.SetAcknowledgeHook(&CSimCM3Device::AcknowledgeHook, &device);
#endif
        g_expired = 0;
        g_acks = 0;
    }
    void Code(std::initializer_list<uint16_t> halfwords, uint32_t at = kCode) {
        uint32_t a = at;
        for (uint16_t h : halfwords) {
            core.map.WriteBlock(a, &h, 2);
            a += 2;
        }
        core.StartThread(kCode, SimulatedCore::kRam + 0x1000);
    }
    SimulatedCore core;
    CPUSTATE& s = core.s;
};

TEST_F(AgsiCore, ProgramLoadsAndStoresReachTheSfrs) {
    device.DefineSFR(kSfr, 4, 0);
    device.WriteSFR(kSfr, 4, 0x11223344);
    device.SetWatchOnMemory(kSfr, 0, Watch, 2);
    Code({0x7041, 0x7881});  // strb r1, [r0, #1]; ldrb r1, [r0, #2]
    s.R[0] = kSfr;
    s.R[1] = 0xAB;
    StepInstruction(s);
    StepInstruction(s);
    uint32_t v = 0;
    device.ReadSFR(kSfr, 4, &v);
    if (kEdition == 2) {
        EXPECT_EQ(v, 0x1122AB44u);
        EXPECT_EQ(s.R[1], 0x22u);
        EXPECT_EQ(Log(), (std::vector<std::string>{"40010000 40010004 1 11223344", "40010000 40010004 0 1122AB44"}));
    } else {
        EXPECT_EQ(v, 0x1122AB44u);  // found near the address; the bytes land at their lane
        EXPECT_EQ(s.R[1], 0x22u);
    }
}

TEST_F(AgsiCore, TimersCountTheCyclesOfExecutedInstructions) {
    g_timer = device.CreateTimer(Periodic);
    device.SetTimer(g_timer, 7);
    Code({0xE7FE});  // b . (one cycle each)
    for (int i = 0; i < 70; ++i) StepInstruction(s);
    EXPECT_EQ(g_expired.load(), 10u);
}

// Another thread sets timers and raises interrupts while the core runs.
TEST_F(AgsiCore, PeripheralThreadWhileTheCoreRuns) {
    ControllerTarget target(core);
    core.Enable(16);
    core.SetPriority(16, 0x40);
    core.Enable(17);
    core.SetPriority(17, 0x40);
    Code({0x4770}, SimulatedCore::Handler(16));  // bx lr
    Code({0x4770}, SimulatedCore::Handler(17));
    Code({0xE7FE});                              // b .
    g_target = &target;
    g_timer = device.CreateTimer(Interrupting);
    g_other = device.CreateTimer(nullptr);
    uint32_t other = g_other;
    device.SetTimer(g_timer, 7);

    std::atomic<bool> done{false};
    std::thread peripheral([&] {
        for (int i = 0; i < 20000 && !done.load(); ++i) {
            device.SetTimer(other, 3);
#if TAVRIK_EDITION == 2
            device.TriggerInterrupt(&target, 16, Acknowledged);
            if (i % 2) device.StopTimer(other);
#else
            device.TriggerInterrupt(&target, 16);
#endif
            device.WriteVTR(device.DefineVTR("SIN", 0, 2), static_cast<uint32_t>(i));
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 200000; ++i) StepInstruction(s);
    done = true;
    peripheral.join();

    // One more request, now with the other thread gone: it is taken and acknowledged.
#if TAVRIK_EDITION == 2
    uint32_t acks = g_acks.load();
    device.TriggerInterrupt(&target, 16, Acknowledged);
    for (int i = 0; i < 10; ++i) StepInstruction(s);
    EXPECT_GT(g_acks.load(), acks);
#else
    device.TriggerInterrupt(&target, 16);
    for (int i = 0; i < 10; ++i) StepInstruction(s);
#endif
    EXPECT_GT(g_expired.load(), 0u);
    EXPECT_EQ(s.IPSR, 0u);
}

}  // namespace
