// Simulated memory and the interrupt controller's poll: the accesses every simulated instruction
// makes (a halfword fetch, a data word, the end-of-step poll).
#include <benchmark/benchmark.h>

#include "core/CNVIC.h"
#include "core/SystemRegisters.h"
#include "simulator/CMembankMap.h"

namespace {
// Measures the simulated memory map and interrupt controller on their own, with no processor state
// around them. Each benchmark builds its own Target, whose constructor lays out the banks and then
// connects the controller to the map, so no request or memory content passes from one benchmark to
// another.
struct Target {
    CMembankMap map;
    // Takes the address of map, which must therefore be declared, and so constructed, first.
    CNVIC nvic{&map, kNvicIser, kNvicIspr, kNvicIpr, kNvicIabr};
    Target() {
        map.AddBank(0x08000000, 0x80000, kBankReadOnly);
        map.AddBank(0x20000000, 0x20000, kBankRam);
        map.AddBank(0x60000000, 0x1000, kBankRam);
        map.AddBank(kScsBase, kScsSize, kBankSystem);
        map.SetInterruptController(&nvic);
    }
};

void FetchHalfwords(benchmark::State& state) {
    Target t;
    uint32_t pc = 0x08000000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.map.ReadHalfword(pc));
        pc = 0x08000000 + ((pc + 2) & 0xFFFF);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FetchHalfwords);

void RamWords(benchmark::State& state) {
    Target t;
    uint32_t a = 0x20000000;
    for (auto _ : state) {
        t.map.WriteWord(a, a);
        // Flipping bit 8 reads a word 256 bytes away from the one just written, still inside the
        // bank.
        benchmark::DoNotOptimize(t.map.ReadWord(a ^ 0x100));
        // 0x2001FFFC + 4 wraps to 0x20000000, the start of the bank.
        a = 0x20000000 + ((a + 4) & 0x1FFFC);
    }
    state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(RamWords);

void PollWithNothingPending(benchmark::State& state) {
    Target t;
    for (auto _ : state) benchmark::DoNotOptimize(t.nvic.PeekNextException());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PollWithNothingPending);

void PollWithAMaskedRequest(benchmark::State& state) {
    Target t;
    // Exception 16 is external interrupt 0, so bit 0 enables it.
    t.map.WriteWord(kNvicIser, 1);
    t.nvic.RequestException(16);
    int32_t priority = 0;
    for (auto _ : state) benchmark::DoNotOptimize(t.nvic.PeekNextException(&priority));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PollWithAMaskedRequest);
}  // namespace

BENCHMARK_MAIN();
