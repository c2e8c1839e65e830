// Edition 1's DWARF readers: loading a program file (sections, abbreviations, entries, lines,
// call frames), parsing a large .debug_info and .debug_line made of many copies of the sample's
// units, and the line queries the steps and the call stack use.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "dwarf/CDwarfSuppKind1.h"
#include "dwarf/CDwarfSuppKind3.h"
#include "dwarf/CDwarfSuppKind4.h"
#include "session/FileLoader.h"

namespace {

// Times DWARF loading, parsing and line lookup through the CDwarfReader interface. Every benchmark
// calls Bound before it needs a file, and gives up if the loader library did not bind. The parse
// benchmarks take their input from Copies, which loads the sample once per size and keeps the
// enlarged sections, so their loops parse from memory. NewReader supplies a fresh reader wherever
// earlier parse results must not carry over.
std::string Sample() { return std::string(TAVRIK_SOURCE_DIR) + "/firmware/out/clang-O0-dwarf2/sample.elf"; }

bool Bound() {
    // The static makes the first call do the binding; later calls return the remembered result, a
    // failure included.
    static const bool bound = BindFileLoader((std::string(TAVRIK_BINARY_DIR) + "/lib/").c_str());
    return bound;
}

std::unique_ptr<CDwarfReader> NewReader(uint32_t kind) {
    if (kind == 3) return std::make_unique<CDwarfSuppKind3>(nullptr);
    if (kind == 4) return std::make_unique<CDwarfSuppKind4>(nullptr);
    // Any kind other than 3 or 4 ends up here, not just 1.
    return std::make_unique<CDwarfSuppKind1>(nullptr);
}

void LoadSample(benchmark::State& state) {
    if (!Bound()) return state.SkipWithError("VyxBFL.dll not found");
    const std::string path = Sample();
    for (auto _ : state) {
        auto reader = NewReader(uint32_t(state.range(0)));
        reader->LoadFile(path.c_str());
        benchmark::DoNotOptimize(reader->IsLoaded());
    }
}
BENCHMARK(LoadSample)->Arg(1)->Arg(3)->Arg(4);

// The sample's sections, with .debug_info and .debug_line repeated copies times (each unit and
// each line program is self-contained, so the copies are valid units).
struct Replicated {
    std::vector<uint8_t> abbrev, info, line, str;
};
const Replicated& Copies(size_t copies) {
    // Slots are indexed by the copy count without a check, so it must stay below 1024. The vector
    // is never resized, and returned references stay valid.
    static std::vector<std::unique_ptr<Replicated>> made(1024);
    std::unique_ptr<Replicated>& r = made[copies];
    if (r) return *r;
    r = std::make_unique<Replicated>();
    auto reader = NewReader(1);
    reader->LoadFile(Sample().c_str());
    auto bytes = [&](uint32_t slot) {
        // The bytes are copied because the local reader goes away on return; a section with no
        // data becomes an empty vector.
        const uint8_t* d = reader->SectionData(slot);
        return d ? std::vector<uint8_t>(d, d + reader->SectionSize(slot)) : std::vector<uint8_t>();
    };
    // Abbreviations and strings stay single, since the repeated units carry the same offsets into
    // them.
    r->abbrev = bytes(kSlotAbbrev);
    r->str = bytes(kSlotStr);
    const std::vector<uint8_t> info = bytes(kSlotInfo), line = bytes(kSlotLine);
    for (size_t i = 0; i < copies; ++i) {
        r->info.insert(r->info.end(), info.begin(), info.end());
        r->line.insert(r->line.end(), line.begin(), line.end());
    }
    return *r;
}

void ParseInfo(benchmark::State& state) {
    if (!Bound()) return state.SkipWithError("VyxBFL.dll not found");
    const Replicated& r = Copies(size_t(state.range(0)));
    for (auto _ : state) {
        auto reader = NewReader(1);
        // Entries are decoded through their abbreviations, so these must be parsed first.
        reader->ParseAbbrevSection(r.abbrev.data(), uint32_t(r.abbrev.size()));
        reader->Model().ParseInfoSection(r.info.data(), uint32_t(r.info.size()),
                                         {r.str.data(), uint32_t(r.str.size())}, false);
        benchmark::DoNotOptimize(reader->Model().UnitCount());
    }
    // Counts the .debug_info bytes alone, though the loop also parses the abbreviations.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(r.info.size()));
}
BENCHMARK(ParseInfo)->Arg(16)->Arg(256);

void ParseLines(benchmark::State& state) {
    if (!Bound()) return state.SkipWithError("VyxBFL.dll not found");
    const Replicated& r = Copies(size_t(state.range(0)));
    for (auto _ : state) {
        auto reader = NewReader(1);
        reader->ParseLineSection(r.line.data(), uint32_t(r.line.size()));
        benchmark::DoNotOptimize(reader->Lines().Rows().size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(r.line.size()));
}
BENCHMARK(ParseLines)->Arg(16)->Arg(256);

void NearestLine(benchmark::State& state) {
    if (!Bound()) return state.SkipWithError("VyxBFL.dll not found");
    auto reader = NewReader(1);
    reader->LoadFile(Sample().c_str());
    uint32_t a = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(reader->GetNearestLine(a));
        a = (a + 2) & 0x1FFF;
    }
}
BENCHMARK(NearestLine);

}  // namespace

BENCHMARK_MAIN();
