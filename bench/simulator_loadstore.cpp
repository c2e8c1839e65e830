// Simulated instructions per second through StepInstruction on a loop of loads and stores in
// RAM (single, dual, multiple, PUSH/POP, writeback), alone and with a peripheral timer pending,
// which charges the AGSI host after every instruction.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "core/CNVIC.h"
#include "core/CpuState.h"
#include "core/DecodeCache.h"
#include "core/StepInstruction.h"
#include "core/SystemRegisters.h"
#include "simulator/CMembankMap.h"
#include "simulator/CSimCM3Device.h"

namespace {
constexpr uint32_t kCode = 0x200;
constexpr uint32_t kData = 0x20000100;

const uint16_t kLoop[] = {
    0x6860,          // loop: ldr r0, [r4, #4]
    0x60A0,          // str r0, [r4, #8]
    0x5DA1,          // ldrb r1, [r4, r6]
    0x8061,          // strh r1, [r4, #2]
    0xE9D4, 0x2304,  // ldrd r2, r3, [r4, #16]
    0xE9C4, 0x2306,  // strd r2, r3, [r4, #24]
    0xB40F,          // push {r0-r3}
    0xBC0F,          // pop {r0-r3}
    0xE894, 0x0007,  // ldm.w r4, {r0-r2}
    0xF854, 0x5D04,  // ldr r5, [r4, #-4]!
    0x3404,          // adds r4, #4
    0x3F01,          // subs r7, #1
    0xD1EE,          // bne loop
    0xE7ED,          // b loop
};

void Ignore() {}

struct Target {
    CMembankMap map;
    CNVIC nvic{&map, kNvicIser, kNvicIspr, kNvicIpr, kNvicIabr};
    DecodeCache cache;
    CSimCM3Device host;
    CPUSTATE s;

    explicit Target(bool timerPending) {
        map.AddBank(0, 0x40000, kBankReadOnly);
        map.AddBank(0x20000000, 0x10000, kBankRam);
        map.AddBank(kScsBase, kScsSize, kBankSystem);
        map.SetInterruptController(&nvic);
        ResetCpuState(s, &nvic, &map, &host, &cache);
        nvic.pState = &s;
        map.WriteBlock(kCode, kLoop, sizeof kLoop);
        if (timerPending) host.SetTimer(host.CreateTimer(Ignore), 0xFFFFFFF0u);
        s.R[4] = kData;
        s.R[6] = 3;
        s.R[7] = 0xFFFFFFFF;
        s.R[13] = s.MSP = 0x20008000;
        s.R[15] = kCode;
        s.FetchInstructionWindow();
    }
};

void Run(benchmark::State& state, bool timerPending) {
    auto target = std::make_unique<Target>(timerPending);
    Target& t = *target;
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i) StepInstruction(t.s);
    }
    benchmark::DoNotOptimize(t.s.R[0]);
    state.SetItemsProcessed(static_cast<int64_t>(t.s.instructionCount));
    state.counters["MIPS"] =
        benchmark::Counter(static_cast<double>(t.s.instructionCount) / 1e6, benchmark::Counter::kIsRate);
}

void StepLoadStoreLoop(benchmark::State& state) { Run(state, false); }
void StepLoadStoreLoopTimerPending(benchmark::State& state) { Run(state, true); }
BENCHMARK(StepLoadStoreLoop);
BENCHMARK(StepLoadStoreLoopTimerPending);
}  // namespace

BENCHMARK_MAIN();
