// Simulated instructions per second through the simulator target's Run, on the committed compute
// program made to run forever (its done loop branches back to the reset handler, so every pass
// copies .data, clears .bss and runs main again).  Three ways: without breakpoint tests, with an
// active breakpoint that is never reached, and from one breakpoint hit to the next (one pass of
// the program per Run).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "session/FileLoader.h"
#include "session/TargetRecords.h"
#include "simulator/CM3Sim.h"
#include "support/FirmwareFiles.h"

namespace {

constexpr char kConfig[] = "clang-O2";
constexpr char kProgram[] = "compute";

struct Workload {
    DBGPROJOPTIONS project{};
    std::unique_ptr<DBGTARGETOPTIONS> target = std::make_unique<DBGTARGETOPTIONS>();
    std::string cpuLine = "CPU IROM(0x00000000-0x0003FFFF) IRAM(0x20000000-0x2000FFFF)";
    char* lines[2] = {cpuLine.data(), nullptr};
    DEVICERECORD device{};
    DBGHOSTINFO info{};
    CM3Sim sim;
    std::map<std::string, uint32_t> symbols;
    bool ready = false;

    Workload() {
        if (!BindFileLoader(TAVRIK_BINARY_DIR "/lib")) return;
        const std::string elf = firmware::Path(kConfig, kProgram);
        symbols = firmware::Symbols(elf);
        std::memset(target.get(), 0, sizeof *target);
        project.simulator = 1;
        project.targetOptions = target.get();
        std::snprintf(project.debugFile, sizeof project.debugFile, "%s", elf.c_str());
        device.lines = lines;
        info.clockMHz = 100.0;
        info.device = &device;
        info.projOptions = &project;
        if (!sim.Initialize(&info) || !symbols.count("done") || !symbols.count("Reset_Handler")) return;
        // done: b Reset_Handler (a 32-bit B.W), so the program never ends.
        const uint32_t from = Symbol("done"), to = Symbol("Reset_Handler");
        const int32_t offset = static_cast<int32_t>(to - (from + 4));
        const uint32_t imm = static_cast<uint32_t>(offset) >> 1, s = offset < 0 ? 1 : 0;
        const uint32_t j1 = ((imm >> 22 & 1) ^ 1) ^ s, j2 = ((imm >> 21 & 1) ^ 1) ^ s;
        const uint16_t bw[2] = {static_cast<uint16_t>(0xF000 | s << 10 | (imm >> 11 & 0x3FF)),
                                static_cast<uint16_t>(0x9000 | j1 << 13 | j2 << 11 | (imm & 0x7FF))};
        ready = sim.WriteMemory(bw, from, 4) == 1;
    }
    ~Workload() { UnbindFileLoader(); }
    uint32_t Symbol(const char* name) { return symbols[name] & ~1u; }
};

Workload& TheWorkload() {
    static Workload w;
    return w;
}

// One Run of about the given time, ended by Stop from another thread; the instructions it executed.
uint64_t TimedRun(CM3Sim& sim, uint32_t stopAtBreakpoints, std::chrono::milliseconds length) {
    std::atomic<bool> ended{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(length);
        // A stop that comes before Run has cleared the flag is lost: ask until it has ended.
        while (!ended.load()) {
            sim.Stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const uint64_t before = sim.GetCycleCount();
    sim.Run(stopAtBreakpoints);
    ended = true;
    stopper.join();
    return sim.GetCycleCount() - before;
}

void RunTimed(benchmark::State& state, bool withBreakpoint) {
    Workload& w = TheWorkload();
    if (!w.ready) return state.SkipWithError("the compute program did not load");
    HOSTBREAKPOINT bp;
    std::memset(&bp, 0, sizeof bp);
    bp.flags = kBreakActive;
    bp.address = w.Symbol("NMI_Handler");  // never executed
    if (withBreakpoint) w.sim.SetBreakpoint(&bp);
    w.sim.Reset();
    uint64_t instructions = 0;
    for (auto _ : state) instructions += TimedRun(w.sim, withBreakpoint ? 1 : 0, std::chrono::milliseconds(100));
    if (withBreakpoint) w.sim.ClearBreakpoint(&bp);
    state.SetItemsProcessed(static_cast<int64_t>(instructions));
    state.counters["MIPS"] = benchmark::Counter(static_cast<double>(instructions) / 1e6, benchmark::Counter::kIsRate);
}

void RunWithoutBreakpoints(benchmark::State& state) { RunTimed(state, false); }
void RunWithAnUnreachedBreakpoint(benchmark::State& state) { RunTimed(state, true); }

// One pass of the program per Run: from the breakpoint at main to the same breakpoint.  A watchdog
// stops a Run that does not come back (a core that never reaches main again).
void RunFromBreakpointToBreakpoint(benchmark::State& state) {
    Workload& w = TheWorkload();
    if (!w.ready || !w.symbols.count("main")) return state.SkipWithError("the compute program did not load");
    HOSTBREAKPOINT bp;
    std::memset(&bp, 0, sizeof bp);
    bp.flags = kBreakActive;
    bp.address = w.Symbol("main");
    w.sim.SetBreakpoint(&bp);
    std::atomic<uint64_t> runs{0};
    std::atomic<bool> finished{false}, stuck{false};
    std::thread watchdog([&] {
        uint64_t last = ~uint64_t{0};
        while (!finished.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const uint64_t now = runs.load();
            if (now == last) {
                stuck = true;
                w.sim.Stop();
            }
            last = now;
        }
    });
    w.sim.Reset();
    w.sim.Run(1);
    uint64_t instructions = 0;
    for (auto _ : state) {
        if (stuck.load()) break;
        const uint64_t before = w.sim.GetCycleCount();
        w.sim.Run(1);
        instructions += w.sim.GetCycleCount() - before;
        runs.fetch_add(1);
    }
    finished = true;
    watchdog.join();
    w.sim.ClearBreakpoint(&bp);
    if (stuck.load()) return state.SkipWithError("the program did not come back to main");
    state.SetItemsProcessed(static_cast<int64_t>(instructions));
    state.counters["MIPS"] = benchmark::Counter(static_cast<double>(instructions) / 1e6, benchmark::Counter::kIsRate);
}

BENCHMARK(RunWithoutBreakpoints)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(RunWithAnUnreachedBreakpoint)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(RunFromBreakpointToBreakpoint)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
