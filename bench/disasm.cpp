// Disassembler throughput: the code of the committed firmware shown line by line in address
// order, as the host's disassembly view asks for it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/Decoder.h"
#include "disasm/CM3Disasm.h"

namespace {

// Measures how many instructions per second CM3Disasm turns into text. TextSection cuts the code
// out of each of three builds of the compute program, Workload splits it once into records of
// address, code and size, and the timed loop passes over that shared list. Reading files and
// finding instruction boundaries therefore stay outside the measurement.
struct Insn {
    uint32_t address;
    uint32_t code;  // the bytes as the session reads them into a zeroed word
    uint32_t size;
};

// The .text section of an ELF32 little-endian file, every bound checked; empty on any problem.
std::vector<uint8_t> TextSection(const std::string& path, uint32_t& address) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A read past the end gives 0 instead of failing, so values fetched through these helpers
    // still need the range checks below.
    auto u16 = [&](size_t o) { return o + 2 <= f.size() ? uint32_t(f[o] | f[o + 1] << 8) : 0u; };
    auto u32 = [&](size_t o) { return o + 4 <= f.size() ? u16(o) | u16(o + 2) << 16 : 0u; };
    if (f.size() < 52 || std::memcmp(f.data(), "\x7f" "ELF\x01\x01", 6) != 0) return {};
    uint32_t shoff = u32(32), shentsize = u16(46), shnum = u16(48), shstrndx = u16(50);
    // The 64-bit sum cannot wrap, and it proves that every section header, the string table's
    // included, lies inside the file.
    if (shentsize < 40 || shstrndx >= shnum || uint64_t(shoff) + uint64_t(shnum) * shentsize > f.size()) return {};
    uint32_t strtab = u32(shoff + shstrndx * shentsize + 16);
    for (uint32_t i = 0; i < shnum; ++i) {
        size_t sh = shoff + size_t(i) * shentsize;
        uint32_t name = u32(sh), offset = u32(sh + 16), size = u32(sh + 20);
        // Six bytes take in the terminating NUL, so .text.init does not match .text.
        if (uint64_t(strtab) + name + 6 > f.size() || std::memcmp(&f[strtab + name], ".text", 6) != 0) continue;
        if (uint64_t(offset) + size > f.size()) return {};
        address = u32(sh + 12);
        return std::vector<uint8_t>(f.begin() + offset, f.begin() + offset + size);
    }
    return {};
}

const std::vector<Insn>& Workload() {
    static const std::vector<Insn> insns = [] {
        std::vector<Insn> out;
        for (const char* config : {"clang-O0", "clang-O2", "clang-Os"}) {
            uint32_t base = 0;
            std::vector<uint8_t> text =
                TextSection(std::string(TAVRIK_SOURCE_DIR) + "/firmware/out/" + config + "/compute.elf", base);
            // Adding 4 to i, rather than subtracting it from the size, keeps an empty section from
            // wrapping around; a last lone halfword is not listed.
            for (size_t i = 0; i + 4 <= text.size();) {
                uint32_t first = text[i] | text[i + 1] << 8;
                uint32_t size = first >= kFirst32BitHalfword ? 4 : 2;
                uint32_t code = 0;
                // On a little-endian host a 16-bit instruction fills just the low half: bytes 00
                // BF give 0x0000BF00.
                std::memcpy(&code, &text[i], size);
                out.push_back({base + uint32_t(i), code, size});
                i += size;
            }
        }
        return out;
    }();
    return insns;
}

void DisassembleFirmware(benchmark::State& state) {
    const std::vector<Insn>& insns = Workload();
    if (insns.empty()) {
        state.SkipWithError("firmware/out/*/compute.elf not found or unreadable");
        return;
    }
    CM3Disasm d;
    char text[kDisasmTextSize];
    for (auto _ : state) {
        for (const Insn& i : insns) {
            d.Disassemble(i.address, &i.code, i.size, text, 0, 1);
            benchmark::DoNotOptimize(text[0]);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(insns.size()));
}
BENCHMARK(DisassembleFirmware);

}  // namespace

BENCHMARK_MAIN();
