#pragma once
// A simulated core (ROM at 0, RAM at 0x20000000, the system control space) with code written
// at kCode and stepped through StepInstruction, the decode cache attached.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "core/CoreAgsiHost.h"
#include "core/DecodeCache.h"
#include "core/StepInstruction.h"
#include "support/SimulatedCore.h"

// Counts the timer charges the step makes.
class TimerHostDouble final : public CoreAgsiHost {
public:
    uint32_t ReadSFRMemory(uint32_t, uint32_t, uint32_t) override { return 0; }
    int WriteSFRMemory(uint32_t, uint32_t, uint32_t) override { return 1; }
    bool HasPendingTimers() const override { return pending; }
    void AdvanceTimers(uint32_t cycles) override { charges.push_back(cycles); }
    void SetPending(bool value) { pending = value; }
    bool pending = false;
    std::vector<uint32_t> charges;
};

struct Flags {
    uint32_t n, z, c, v;
};

class StepFixture : public ::testing::Test {
protected:
    static constexpr uint32_t kCode = 0x200;
    static constexpr uint32_t kStack = SimulatedCore::kRam + 0x1000;

    StepFixture() {
        s.pDecodeCache = &cache;
        s.pAgsiHost = &timers;
        core.StartThread(kCode, kStack);
    }

    // Halfwords in program order (a 32-bit instruction as its first, then its second halfword).
    void Code(std::initializer_list<uint16_t> halfwords, uint32_t at = kCode) {
        uint32_t a = at;
        for (uint16_t h : halfwords) {
            core.map.WriteBlock(a, &h, 2);
            a += 2;
        }
        if (at <= s.R[15] && s.R[15] < a) s.FetchInstructionWindow();
    }
    int Step() { return StepInstruction(s); }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) StepInstruction(s);
    }
    void SetFlags(Flags f) {
        s.N = f.n;
        s.Z = f.z;
        s.C = f.c;
        s.V = f.v;
    }
    Flags GetFlags() const { return {s.N, s.Z, s.C, s.V}; }
    uint32_t ReadWord(uint32_t address) {
        uint32_t v = 0, n = 4;
        core.map.ReadBlock(address, &v, &n);
        return v;
    }
    // Every handler of the simulated core: BX LR.
    void HandlersReturn() {
        for (uint32_t n = 2; n < 64; ++n) Code({0x4770}, SimulatedCore::Handler(n));
    }

    SimulatedCore core;
    CPUSTATE& s = core.s;
    DecodeCache cache;
    TimerHostDouble timers;
};

inline bool operator==(Flags a, Flags b) { return a.n == b.n && a.z == b.z && a.c == b.c && a.v == b.v; }
inline std::ostream& operator<<(std::ostream& os, Flags f) {
    return os << "NZCV=" << f.n << f.z << f.c << f.v;
}
