/*
 * Reads a little-endian ELF32 file whole into memory, walks its section headers and collects the
 * named symbols into two maps: one from name to address for Find, one from address to name for
 * Describe. Load clears both first, so a failed load leaves no symbols from an earlier file.
 */
#include "ElfSymbols.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace hoststandin {

namespace {
constexpr uint32_t kSymtab = 2;
constexpr uint32_t kSttObject = 1, kSttFunc = 2;
// How far past a symbol an address is still described by it.
constexpr uint32_t kNearby = 0x1000;
}  // namespace

bool ElfSymbols::Load(const std::string& path) {
    byName_.clear();
    byAddress_.clear();
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reads past the end give 0, so a truncated file yields zero fields instead of a bad access.
    auto u16 = [&](uint64_t at) -> uint32_t { return at + 2 <= b.size() ? b[at] | b[at + 1] << 8 : 0; };
    auto u32 = [&](uint64_t at) -> uint32_t {
        return at + 4 <= b.size() ? b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24 : 0;
    };
    // 52 bytes is the ELF32 header size; bytes 4 and 5 must say 32-bit and little-endian, as the
    // readers above assume.
    if (b.size() < 52 || b[0] != 0x7F || b[1] != 'E' || b[2] != 'L' || b[3] != 'F' || b[4] != 1 || b[5] != 1)
        return false;
    const uint64_t shoff = u32(32);
    const uint32_t shentsize = u16(46), shnum = u16(48);
    // The loop steps by 40 bytes, so any other section header size would misread the table.
    if (shentsize != 40) return false;
    for (uint32_t i = 0; i < shnum; ++i) {
        const uint64_t sh = shoff + 40ull * i;
        if (u32(sh + 4) != kSymtab) continue;
        const uint64_t offset = u32(sh + 16), size = u32(sh + 20), link = u32(sh + 24);
        if (link >= shnum) continue;
        // A symbol table's link field is the index of the section that holds its names.
        const uint64_t strtab = u32(shoff + 40ull * link + 16), strsize = u32(shoff + 40ull * link + 20);
        for (uint64_t p = offset; p + 16 <= offset + size && p + 16 <= b.size(); p += 16) {
            std::string name;
            for (uint64_t c = strtab + u32(p); c < strtab + strsize && c < b.size() && b[c] != 0; ++c)
                name += static_cast<char>(b[c]);
            if (name.empty() || name[0] == '$') continue;  // mapping symbols
            // For example, a function stored as 0x101 is kept as 0x100, the address its code is
            // at.
            const uint32_t value = u32(p + 4) & ~1u;
            const uint32_t type = b[p + 12] & 0xF;
            // emplace keeps the first symbol when a name repeats, so later ones with that name are
            // ignored.
            byName_.emplace(name, value);
            if (type == kSttFunc || type == kSttObject) byAddress_.emplace(value, name);
        }
    }
    return !byName_.empty();
}

bool ElfSymbols::Find(const std::string& name, uint32_t* address) const {
    auto it = byName_.find(name);
    if (it == byName_.end()) return false;
    *address = it->second;
    return true;
}

std::string ElfSymbols::Describe(uint32_t address) const {
    // upper_bound finds the first symbol above the address, so the one before it is the nearest at
    // or below. With symbols at 0x100 and 0x200, address 0x112 steps back to 0x100 and gives
    // offset 0x12.
    auto it = byAddress_.upper_bound(address);
    if (it == byAddress_.begin()) return {};
    --it;
    const uint32_t offset = address - it->first;
    if (offset >= kNearby) return {};
    if (offset == 0) return it->second;
    char text[16];
    std::snprintf(text, sizeof text, "+0x%X", offset);
    return it->second + text;
}

}  // namespace hoststandin
