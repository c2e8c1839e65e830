#pragma once
// A core with the simulator's memory and interrupt controller wired as the target wires them:
// ROM at 0 (vector table at 0), RAM at 0x20000000, the system control space.
#include <cstdint>

#include "core/CNVIC.h"
#include "core/CpuState.h"
#include "core/SystemRegisters.h"
#include "simulator/CMembankMap.h"

struct SimulatedCore {
    static constexpr uint32_t kRomSize = 0x10000;
    static constexpr uint32_t kRam = 0x20000000;
    static constexpr uint32_t kRamSize = 0x10000;

    CMembankMap map;
    CNVIC nvic{&map, kNvicIser, kNvicIspr, kNvicIpr, kNvicIabr};
    CPUSTATE s;

    SimulatedCore() {
        map.AddBank(0, kRomSize, kBankReadOnly);
        map.AddBank(kRam, kRamSize, kBankRam);
        map.AddBank(kScsBase, kScsSize, kBankSystem);
        map.SetInterruptController(&nvic);
        ResetCpuState(s, &nvic, &map);
        nvic.pState = &s;
        // Every vector points at a handler of its own: 0x1000 + 0x10 x n (Thumb bit set).
        for (uint32_t n = 1; n < kExceptionCount; ++n) SetVector(n, Handler(n) | 1);
    }
    SimulatedCore(const SimulatedCore&) = delete;
    SimulatedCore& operator=(const SimulatedCore&) = delete;

    static uint32_t Handler(uint32_t n) { return 0x1000 + 0x10 * n; }
    void SetVector(uint32_t n, uint32_t value) { map.WriteBlock(4 * n, &value, 4); }
    void Enable(uint32_t n) { map.WriteWord(kNvicIser + 4 * ((n - 16) / 32), 1u << ((n - 16) % 32)); }
    void Disable(uint32_t n) { map.WriteWord(kNvicIcer + 4 * ((n - 16) / 32), 1u << ((n - 16) % 32)); }
    void SetPriority(uint32_t n, uint8_t priority) {
        map.WriteByte(n < 16 ? kScbShprBase + n : kNvicIpr + (n - 16), priority);
    }
    void EnableFaults() {
        map.WriteWord(kScbShcsr, kShcsrMemFaultEna | kShcsrBusFaultEna | kShcsrUsgFaultEna);
    }
    // Thread mode on the main stack at the given address, PC at pc.
    void StartThread(uint32_t pc, uint32_t sp) {
        s.R[15] = pc;
        s.MSP = sp;
        s.R[13] = sp;
        s.FetchInstructionWindow();
    }
};
