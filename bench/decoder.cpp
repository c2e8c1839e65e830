// Decoder throughput: the code of the committed firmware decoded in address order by one record,
// as the core's step loop and the disassembler walk it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/Decoder.h"

namespace {

struct Insn {
    uint32_t address;
    uint32_t window;
};

// The .text section of an ELF32 little-endian file, every bound checked; empty on any problem.
std::vector<uint8_t> TextSection(const std::string& path, uint32_t& address) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u16 = [&](size_t o) { return o + 2 <= f.size() ? uint32_t(f[o] | f[o + 1] << 8) : 0u; };
    auto u32 = [&](size_t o) { return o + 4 <= f.size() ? u16(o) | u16(o + 2) << 16 : 0u; };
    if (f.size() < 52 || std::memcmp(f.data(), "\x7f" "ELF\x01\x01", 6) != 0) return {};
    uint32_t shoff = u32(32), shentsize = u16(46), shnum = u16(48), shstrndx = u16(50);
    if (shentsize < 40 || shstrndx >= shnum || uint64_t(shoff) + uint64_t(shnum) * shentsize > f.size()) return {};
    uint32_t strtab = u32(shoff + shstrndx * shentsize + 16);
    for (uint32_t i = 0; i < shnum; ++i) {
        size_t sh = shoff + size_t(i) * shentsize;
        uint32_t name = u32(sh), offset = u32(sh + 16), size = u32(sh + 20);
        if (uint64_t(strtab) + name + 6 > f.size() || std::memcmp(&f[strtab + name], ".text", 6) != 0) continue;
        if (uint64_t(offset) + size > f.size()) return {};
        address = u32(sh + 12);
        return std::vector<uint8_t>(f.begin() + offset, f.begin() + offset + size);
    }
    return {};
}

// The instructions of the firmware's compute program at three optimisation levels.
const std::vector<Insn>& Workload() {
    static const std::vector<Insn> insns = [] {
        std::vector<Insn> out;
        for (const char* config : {"clang-O0", "clang-O2", "clang-Os"}) {
            uint32_t base = 0;
            std::vector<uint8_t> text =
                TextSection(std::string(TAVRIK_SOURCE_DIR) + "/firmware/out/" + config + "/compute.elf", base);
            for (size_t i = 0; i + 4 <= text.size();) {
                uint32_t window = text[i] | text[i + 1] << 8 | text[i + 2] << 16 | uint32_t(text[i + 3]) << 24;
                out.push_back({base + uint32_t(i), window});
                i += (window & 0xFFFF) >= kFirst32BitHalfword ? 4 : 2;
            }
        }
        return out;
    }();
    return insns;
}

void DecodeFirmware(benchmark::State& state) {
    const std::vector<Insn>& insns = Workload();
    if (insns.empty()) {
        state.SkipWithError("firmware/out/*/compute.elf not found or unreadable");
        return;
    }
    DECODEDINSTR d;
    InitDecodedInstr(d);
    for (auto _ : state) {
        for (const Insn& i : insns) {
            DecodeInstruction(d, i.address, i.window, 0x01000000);
            benchmark::DoNotOptimize(d.opcode);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(insns.size()));
}
BENCHMARK(DecodeFirmware);

// Every 16-bit halfword once: the 16-bit decoder alone over an even mix of its encodings.
void DecodeAllHalfwords(benchmark::State& state) {
    DECODEDINSTR d;
    InitDecodedInstr(d);
    for (auto _ : state) {
        for (uint32_t hw = 0; hw < kFirst32BitHalfword; ++hw) {
            DecodeThumb16(d, hw * 2, hw, 0);
            benchmark::DoNotOptimize(d.opcode);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFirst32BitHalfword);
}
BENCHMARK(DecodeAllHalfwords);

}  // namespace

BENCHMARK_MAIN();
