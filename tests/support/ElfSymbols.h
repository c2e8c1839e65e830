/*
 * Walks the section headers for symbol tables and maps each named entry to its value; a file that
 * is absent, too short or lacks the ELF mark gives an empty map.
 */
#pragma once
// The symbols of a little-endian ELF32 file (name -> value), for tests that need an address.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

inline std::map<std::string, uint32_t> ReadElfSymbols(const std::string& path) {
    std::map<std::string, uint32_t> symbols;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reads past the end yield 0, so a truncated file cannot cause an access outside the buffer.
    // memcpy copes with unaligned offsets.
    auto u32 = [&](size_t at) -> uint32_t {
        uint32_t v = 0;
        if (at + 4 <= f.size()) std::memcpy(&v, f.data() + at, 4);
        return v;
    };
    auto u16 = [&](size_t at) -> uint32_t {
        uint16_t v = 0;
        if (at + 2 <= f.size()) std::memcpy(&v, f.data() + at, 2);
        return v;
    };
    if (f.size() < 52 || std::memcmp(f.data(), "\x7f" "ELF", 4) != 0) return symbols;
    uint32_t shoff = u32(32), shentsize = u16(46), shnum = u16(48);
    for (uint32_t i = 0; i < shnum; ++i) {
        size_t sh = shoff + static_cast<size_t>(i) * shentsize;
        if (u32(sh + 4) != 2) continue;  // SHT_SYMTAB
        uint32_t off = u32(sh + 16), size = u32(sh + 20), link = u32(sh + 24);
        // The link field is the index of the section that holds this table's names.
        size_t strsh = shoff + static_cast<size_t>(link) * shentsize;
        uint32_t stroff = u32(strsh + 16), strsize = u32(strsh + 20);
        for (uint32_t s = 0; s + 16 <= size; s += 16) {
            uint32_t name = u32(off + s);
            if (name >= strsize || stroff + name >= f.size()) continue;
            const char* text = reinterpret_cast<const char*>(f.data() + stroff + name);
            size_t n = strnlen(text, f.size() - stroff - name);
            // emplace keeps the first value when a name occurs twice, as local symbols may.
            if (n) symbols.emplace(std::string(text, n), u32(off + s + 4));
        }
    }
    return symbols;
}
