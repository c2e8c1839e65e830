// The debug-information library: loading a program's DWARF and indexing it, and line lookups.
#include <benchmark/benchmark.h>

#include <string>

#include "DwarfProgram.h"

namespace {
// Times opening a firmware ELF file as a DwarfProgram and, separately, asking an opened one for
// lines. Load reopens its file on each pass, so the whole open is measured, for two build
// configurations. NearestLine opens its file once before the timed loop and then measures the
// lookups alone.
std::string Elf(const char* config, const char* program) {
    return std::string(TAVRIK_SOURCE_DIR) + "/firmware/out/" + config + "/" + program + ".elf";
}

void Load(benchmark::State& state, const char* config, const char* program) {
    std::string path = Elf(config, program);
    for (auto _ : state) {
        uint32_t reason = 0;
        std::string text;
        auto p = DwarfProgram::OpenFile(path.c_str(), &reason, &text);
        if (!p) state.SkipWithError(text.c_str());
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK_CAPTURE(Load, compute_dwarf5, "clang-O0", "compute");
BENCHMARK_CAPTURE(Load, sample_dwarf2, "clang-O0-dwarf2", "sample");

void NearestLine(benchmark::State& state) {
    uint32_t reason = 0;
    std::string text;
    auto p = DwarfProgram::OpenFile(Elf("clang-O0", "compute").c_str(), &reason, &text);
    if (!p) {
        state.SkipWithError(text.c_str());
        return;
    }
    uint32_t a = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(p->NearestLine(a));
        // Steps through the even addresses and wraps: 0x1FFE + 2 masks to 0, so the same 4096
        // addresses repeat.
        a = (a + 2) & 0x1FFF;
    }
}
BENCHMARK(NearestLine);
}  // namespace

BENCHMARK_MAIN();
