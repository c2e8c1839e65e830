#pragma once
// The host's own table of the program's symbols, read from the debug file's ELF32 symbol table,
// so that commands can name addresses ("break main") whatever debug information the driver has.
#include <cstdint>
#include <map>
#include <string>

namespace hoststandin {

class ElfSymbols {
public:
    // Empty when the file is missing or is no ELF32 file; every read is bounds-checked.
    bool Load(const std::string& path);
    // The symbol's value with bit 0 (the Thumb bit of functions) cleared.
    bool Find(const std::string& name, uint32_t* address) const;
    // The symbol at or below the address, as "name" or "name+0x12"; empty when none is near.
    std::string Describe(uint32_t address) const;
    size_t size() const { return byName_.size(); }

private:
    std::map<std::string, uint32_t> byName_;
    std::map<uint32_t, std::string> byAddress_;  // functions and objects, first name kept
};

}  // namespace hoststandin
