#pragma once
// The committed firmware as tests that run it see it: paths, the symbol table of an ELF file (a
// small bounds-checked ELF32 reader, independent of the driver's loader) and the values
// firmware/expected.txt gives for each program once it has reached done.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace firmware {

inline std::string Path(const std::string& config, const std::string& program) {
    return std::string(TAVRIK_SOURCE_DIR) + "/firmware/out/" + config + "/" + program + ".elf";
}

// Symbol name -> value (functions keep their Thumb bit); empty when the file is no ELF32 file.
inline std::map<std::string, uint32_t> Symbols(const std::string& path) {
    std::map<std::string, uint32_t> symbols;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u16 = [&](uint64_t at) -> uint32_t { return at + 2 <= b.size() ? b[at] | b[at + 1] << 8 : 0; };
    auto u32 = [&](uint64_t at) -> uint32_t {
        return at + 4 <= b.size() ? b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24 : 0;
    };
    if (b.size() < 52 || b[0] != 0x7F || b[1] != 'E' || b[2] != 'L' || b[3] != 'F' || b[4] != 1 || b[5] != 1)
        return symbols;
    const uint32_t shoff = u32(32), shentsize = u16(46), shnum = u16(48);
    if (shentsize != 40) return symbols;
    for (uint32_t i = 0; i < shnum; ++i) {
        const uint64_t sh = uint64_t(shoff) + 40ull * i;
        if (u32(sh + 4) != 2) continue;  // SHT_SYMTAB
        const uint64_t offset = u32(sh + 16), size = u32(sh + 20), link = u32(sh + 24);
        if (link >= shnum) continue;
        const uint64_t strtab = u32(uint64_t(shoff) + 40ull * link + 16);
        const uint64_t strsize = u32(uint64_t(shoff) + 40ull * link + 20);
        for (uint64_t p = offset; p + 16 <= offset + size && p + 16 <= b.size(); p += 16) {
            std::string name;
            for (uint64_t c = strtab + u32(p); c < strtab + strsize && c < b.size() && b[c] != 0; ++c)
                name += static_cast<char>(b[c]);
            if (!name.empty()) symbols.emplace(name, u32(p + 4));
        }
    }
    return symbols;
}

// A section of an ELF32 file: where it lies in target memory and, unless it is NOBITS, its bytes.
struct Section {
    uint32_t address = 0;
    uint32_t size = 0;
    bool nobits = false;
    std::vector<uint8_t> bytes;
};

// Section name -> section; empty when the file is no ELF32 file.
inline std::map<std::string, Section> Sections(const std::string& path) {
    std::map<std::string, Section> sections;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u16 = [&](uint64_t at) -> uint32_t { return at + 2 <= b.size() ? b[at] | b[at + 1] << 8 : 0; };
    auto u32 = [&](uint64_t at) -> uint32_t {
        return at + 4 <= b.size() ? b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24 : 0;
    };
    if (b.size() < 52 || b[0] != 0x7F || b[1] != 'E' || b[2] != 'L' || b[3] != 'F' || b[4] != 1 || b[5] != 1)
        return sections;
    const uint64_t shoff = u32(32);
    const uint32_t shentsize = u16(46), shnum = u16(48), shstrndx = u16(50);
    if (shentsize != 40 || shstrndx >= shnum) return sections;
    const uint64_t names = u32(shoff + 40ull * shstrndx + 16), namesSize = u32(shoff + 40ull * shstrndx + 20);
    for (uint32_t i = 0; i < shnum; ++i) {
        const uint64_t sh = shoff + 40ull * i;
        std::string name;
        for (uint64_t c = names + u32(sh); c < names + namesSize && c < b.size() && b[c] != 0; ++c)
            name += static_cast<char>(b[c]);
        Section s;
        s.address = u32(sh + 12);
        s.size = u32(sh + 20);
        s.nobits = u32(sh + 4) == 8;
        const uint64_t offset = u32(sh + 16);
        if (!s.nobits && offset + s.size <= b.size()) s.bytes.assign(b.begin() + offset, b.begin() + offset + s.size);
        if (!name.empty()) sections.emplace(name, std::move(s));
    }
    return sections;
}

// One line of firmware/expected.txt: the word at symbol + 4 * index.
struct ExpectedWord {
    std::string symbol;
    uint32_t index;
    uint32_t value;
};

// program -> its expected words, in file order.
inline std::map<std::string, std::vector<ExpectedWord>> Expected() {
    std::map<std::string, std::vector<ExpectedWord>> out;
    std::ifstream in(std::string(TAVRIK_SOURCE_DIR) + "/firmware/expected.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t dot = line.find('.'), eq = line.find('=');
        if (dot == std::string::npos || eq == std::string::npos || dot > eq) continue;
        std::string symbol = line.substr(dot + 1, eq - dot - 1);
        uint32_t index = 0;
        const size_t bracket = symbol.find('[');
        if (bracket != std::string::npos) {
            index = static_cast<uint32_t>(std::strtoul(symbol.c_str() + bracket + 1, nullptr, 10));
            symbol.resize(bracket);
        }
        const uint32_t value = static_cast<uint32_t>(std::strtoll(line.c_str() + eq + 1, nullptr, 0));
        out[line.substr(0, dot)].push_back({symbol, index, value});
    }
    return out;
}

}  // namespace firmware
