// Simulated instructions per second through StepInstruction on a data-processing loop (16- and
// 32-bit instructions, an IT block, a taken branch per pass), with the simulator's memory map and
// interrupt controller, with and without the decode cache.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "core/CNVIC.h"
#include "core/CpuState.h"
#include "core/DecodeCache.h"
#include "core/StepInstruction.h"
#include "core/SysTick.h"
#include "core/SystemRegisters.h"
#include "simulator/CMembankMap.h"

namespace {
constexpr uint32_t kCode = 0x200;

const uint16_t kLoop[] = {
    0x1840,          // loop: adds r0, r0, r1
    0x4042,          // eors r2, r0
    0x00D3,          // lsls r3, r2, #3
    0xEB04, 0x14F3,  // add.w r4, r4, r3, ror #7
    0x4365,          // muls r5, r4, r5
    0xF3C4, 0x06C6,  // ubfx r6, r4, #3, #7
    0xF045, 0x0501,  // orr r5, r5, #1
    0x18B6,          // adds r6, r6, r2
    0xBF18,          // it ne
    0x3103,          // addne r1, #3
    0x3F01,          // subs r7, #1
    0xD1F0,          // bne loop
    0xE7EF,          // b loop
};

struct Target {
    CMembankMap map;
    CNVIC nvic{&map, kNvicIser, kNvicIspr, kNvicIpr, kNvicIabr};
    DecodeCache cache;
    CPUSTATE s;

    explicit Target(bool withCache, bool sysTick) {
        map.AddBank(0, 0x40000, kBankReadOnly);
        map.AddBank(0x20000000, 0x10000, kBankRam);
        map.AddBank(kScsBase, kScsSize, kBankSystem);
        map.SetInterruptController(&nvic);
        ResetCpuState(s, &nvic, &map, nullptr, withCache ? &cache : nullptr);
        nvic.pState = &s;
        map.WriteBlock(kCode, kLoop, sizeof kLoop);
        if (sysTick) {
            map.WriteWord(kSysTickLoad, 0xFFFFFF);
            map.WriteWord(kSysTickCtrl, 1);  // counting, no interrupt
        }
        s.R[1] = 7;
        s.R[5] = 3;
        s.R[7] = 0xFFFFFFFF;
        s.R[15] = kCode;
        s.FetchInstructionWindow();
    }
};

void Run(benchmark::State& state, bool withCache, bool sysTick) {
    auto target = std::make_unique<Target>(withCache, sysTick);
    Target& t = *target;
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i) StepInstruction(t.s);
    }
    benchmark::DoNotOptimize(t.s.R[0]);
    state.SetItemsProcessed(static_cast<int64_t>(t.s.instructionCount));
    state.counters["MIPS"] =
        benchmark::Counter(static_cast<double>(t.s.instructionCount) / 1e6, benchmark::Counter::kIsRate);
}

void StepDataProcessingLoop(benchmark::State& state) { Run(state, true, false); }
void StepDataProcessingLoopSysTickCounting(benchmark::State& state) { Run(state, true, true); }
void StepDataProcessingLoopNoDecodeCache(benchmark::State& state) { Run(state, false, false); }
BENCHMARK(StepDataProcessingLoop);
BENCHMARK(StepDataProcessingLoopSysTickCounting);
BENCHMARK(StepDataProcessingLoopNoDecodeCache);
}  // namespace

BENCHMARK_MAIN();
