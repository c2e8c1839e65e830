#pragma once
// Encodings of the Thumb instructions the core tests run, and a core that runs them from its
// ROM through the instruction step.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "core/StepInstruction.h"
#include "support/SimulatedCore.h"

namespace thumb {

using Code = std::vector<uint16_t>;

enum Cond : uint32_t { EQ = 0, NE, CS, CC, MI, PL, VS, VC, HI, LS, GE, LT, GT, LE, AL };

inline Code Nop() { return {0xBF00}; }
inline Code Yield() { return {0xBF10}; }
inline Code Wfe() { return {0xBF20}; }
inline Code Wfi() { return {0xBF30}; }
inline Code Sev() { return {0xBF40}; }
inline Code It(uint32_t firstcond, uint32_t mask) { return {static_cast<uint16_t>(0xBF00 | firstcond << 4 | mask)}; }
inline Code MovsImm(uint32_t rd, uint32_t imm8) { return {static_cast<uint16_t>(0x2000 | rd << 8 | imm8)}; }
inline Code CmpImm(uint32_t rn, uint32_t imm8) { return {static_cast<uint16_t>(0x2800 | rn << 8 | imm8)}; }
// ADDS Rdn, #imm8 (inside an IT block: ADD without flags).
inline Code AddImm(uint32_t rdn, uint32_t imm8) { return {static_cast<uint16_t>(0x3000 | rdn << 8 | imm8)}; }
// ADD.W Rd, Rn, #imm8 (no flags) and ADDS.W.
inline Code AddW(uint32_t rd, uint32_t rn, uint32_t imm8, bool s = false) {
    return {static_cast<uint16_t>(0xF100 | (s ? 0x10 : 0) | rn), static_cast<uint16_t>(rd << 8 | imm8)};
}
inline Code Bx(uint32_t rm) { return {static_cast<uint16_t>(0x4700 | rm << 3)}; }
inline Code Blx(uint32_t rm) { return {static_cast<uint16_t>(0x4780 | rm << 3)}; }
// offset: target - (address + 4).
inline Code B(int32_t offset) { return {static_cast<uint16_t>(0xE000 | (static_cast<uint32_t>(offset) >> 1 & 0x7FF))}; }
inline Code Bcond(uint32_t cond, int32_t offset) {
    return {static_cast<uint16_t>(0xD000 | cond << 8 | (static_cast<uint32_t>(offset) >> 1 & 0xFF))};
}
inline Code BranchT4(int32_t offset, uint16_t kind) {
    uint32_t imm = static_cast<uint32_t>(offset);
    uint32_t s = imm >> 24 & 1, i1 = imm >> 23 & 1, i2 = imm >> 22 & 1;
    uint32_t j1 = ~(i1 ^ s) & 1, j2 = ~(i2 ^ s) & 1;
    return {static_cast<uint16_t>(0xF000 | s << 10 | (imm >> 12 & 0x3FF)),
            static_cast<uint16_t>(kind | j1 << 13 | j2 << 11 | (imm >> 1 & 0x7FF))};
}
inline Code Bl(int32_t offset) { return BranchT4(offset, 0xD000); }
inline Code Bw(int32_t offset) { return BranchT4(offset, 0x9000); }
inline Code BcondW(uint32_t cond, int32_t offset) {
    uint32_t imm = static_cast<uint32_t>(offset);
    return {static_cast<uint16_t>(0xF000 | (imm >> 20 & 1) << 10 | cond << 6 | (imm >> 12 & 0x3F)),
            static_cast<uint16_t>(0x8000 | (imm >> 18 & 1) << 13 | (imm >> 19 & 1) << 11 | (imm >> 1 & 0x7FF))};
}
// offset: target - (address + 4), 0-126.
inline Code Cbz(uint32_t rn, uint32_t offset, bool nonzero = false) {
    return {static_cast<uint16_t>((nonzero ? 0xB900 : 0xB100) | (offset >> 6 & 1) << 9 | (offset >> 1 & 31) << 3 | rn)};
}
inline Code Tbb(uint32_t rn, uint32_t rm) { return {static_cast<uint16_t>(0xE8D0 | rn), static_cast<uint16_t>(0xF000 | rm)}; }
inline Code Tbh(uint32_t rn, uint32_t rm) { return {static_cast<uint16_t>(0xE8D0 | rn), static_cast<uint16_t>(0xF010 | rm)}; }
inline Code Msr(uint32_t sysm, uint32_t rn) { return {static_cast<uint16_t>(0xF380 | rn), static_cast<uint16_t>(0x8800 | sysm)}; }
inline Code Mrs(uint32_t rd, uint32_t sysm) { return {0xF3EF, static_cast<uint16_t>(0x8000 | rd << 8 | sysm)}; }
// CPSID (disable) or CPSIE with the I and F masks.
inline Code Cps(bool disable, bool i, bool f) {
    return {static_cast<uint16_t>(0xB660 | (disable ? 0x10 : 0) | (i ? 2 : 0) | (f ? 1 : 0))};
}
inline Code Svc(uint32_t imm8) { return {static_cast<uint16_t>(0xDF00 | imm8)}; }
inline Code Bkpt(uint32_t imm8) { return {static_cast<uint16_t>(0xBE00 | imm8)}; }
inline Code Udf(uint32_t imm8) { return {static_cast<uint16_t>(0xDE00 | imm8)}; }

inline Code Join(std::initializer_list<Code> parts) {
    Code all;
    for (const Code& c : parts) all.insert(all.end(), c.begin(), c.end());
    return all;
}

}  // namespace thumb

// A simulated core that runs code placed in its memory.
struct ProgramCore : SimulatedCore {
    void Put(uint32_t address, const thumb::Code& code) {
        map.WriteBlock(address, code.data(), static_cast<uint32_t>(2 * code.size()));
    }
    // Places code at pc and starts there in thread mode, on the main stack at the top of RAM.
    void Start(uint32_t pc, const thumb::Code& code) {
        Put(pc, code);
        StartThread(pc, kRam + kRamSize);
    }
    int Step() { return StepInstruction(s); }
    void Steps(unsigned n) {
        for (unsigned i = 0; i < n; ++i) StepInstruction(s);
    }
    uint32_t Word(uint32_t address) { return map.ReadRegister(address); }
    void SetWord(uint32_t address, uint32_t value) { map.WriteBlock(address, &value, 4); }
    // The return address of the frame the last exception entry stacked.
    uint32_t StackedPc() { return Word(s.MSP + 24); }
    uint32_t StackedXpsr() { return Word(s.MSP + 28); }
};
