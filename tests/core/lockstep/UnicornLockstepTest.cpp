// Instruction-level lockstep of the core against Unicorn on exception-free code: seeded random
// sequences of data-processing instructions (16- and 32-bit, with IT blocks), of branches of every
// kind among them, and of loads, stores and multiple transfers in RAM, compared after every
// instruction on R0-R15 and N Z C V Q, and on the RAM at the end of each sequence.
//
// TAVRIK_LOCKSTEP_INSTRUCTIONS sets how many instructions run (default 20000);
// TAVRIK_LOCKSTEP_SEED the first seed (default 1).
//
// Unicorn emulates a Cortex-M33 whatever model is asked for, and its per-instruction stop skips
// IT-block instructions whose condition fails (and, in code with branches and hints, sometimes
// runs on further): after each of its steps the core is stepped until it reaches the same PC
// before the states are compared.
#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/DecodeCache.h"
#include "core/StepInstruction.h"
#include "support/SimulatedCore.h"

namespace {

constexpr uint32_t kCode = 0x200;
constexpr uint32_t kCodeMapSize = 0x10000;
constexpr uint32_t kRam = 0x20000000;
constexpr uint32_t kRamSize = 0x10000;
constexpr uint32_t kSequenceLength = 64;

uint32_t EnvNumber(const char* name, uint32_t fallback) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return fallback;
    return static_cast<uint32_t>(std::strtoul(v, nullptr, 0));
}

// ---- The generator: one encoding per call, registers R0-R12 (R0-R7 for 16-bit forms). ----

struct Instruction {
    uint16_t hw[2];
    uint32_t length;  // 2 or 4
};

class Generator {
public:
    explicit Generator(uint32_t seed) : rng_(seed) {}

    uint32_t Bits(uint32_t n) { return n >= 32 ? rng_() : rng_() & ((1u << n) - 1); }
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }
    uint32_t Low() { return Below(8); }
    uint32_t Reg() { return Below(13); }

    // One data-processing instruction (inBlock: it will stand inside an IT block).
    Instruction DataProcessing(bool inBlock) {
        inBlock_ = inBlock;
        Instruction in = Any();
        inBlock_ = false;
        return in;
    }

    // A sequence of about count halfwords' worth of instructions, IT blocks complete.
    std::vector<Instruction> Sequence(uint32_t count) {
        std::vector<Instruction> out;
        while (out.size() < count) {
            if (Below(8) == 0 && out.size() + 5 < count) {
                uint32_t firstcond = Below(14), mask = 1 + Below(15);
                out.push_back(Narrow(0xBF00 | firstcond << 4 | mask));
                uint32_t n = (mask & 1) ? 4 : (mask & 2) ? 3 : (mask & 4) ? 2 : 1;
                inBlock_ = true;
                for (uint32_t i = 0; i < n; ++i) out.push_back(Any());
                inBlock_ = false;
            } else {
                out.push_back(Any());
            }
        }
        return out;
    }

private:
    static Instruction Narrow(uint32_t hw) { return {{static_cast<uint16_t>(hw), 0}, 2}; }
    static Instruction Wide(uint32_t hw1, uint32_t hw2) {
        return {{static_cast<uint16_t>(hw1), static_cast<uint16_t>(hw2)}, 4};
    }

    Instruction Any() { return Below(2) ? Any16() : Any32(); }

    Instruction Any16() {
        switch (Below(9)) {
        case 0: {                                                                            // LSL/LSR/ASR #imm
            uint32_t op = Below(3), imm5 = Bits(5);
            if (inBlock_ && op == 0 && imm5 == 0) imm5 = 1;  // MOVS Rd, Rm is unpredictable in a block
            return Narrow(op << 11 | imm5 << 6 | Low() << 3 | Low());
        }
        case 1: return Narrow(0x1800 | Below(4) << 9 | Low() << 6 | Low() << 3 | Low());     // ADD/SUB reg, #imm3
        case 2: return Narrow(0x2000 | Below(4) << 11 | Low() << 8 | Bits(8));               // MOV/CMP/ADD/SUB #imm8
        case 3:
        case 4: return Narrow(0x4000 | Below(16) << 6 | Low() << 3 | Low());                 // data processing
        case 5: {                                                                            // ADD/CMP/MOV high
            uint32_t op = Below(3), d = Reg(), m = Reg();
            if (op == 1 && d < 8 && m < 8) d += 8;  // CMP of two low registers is unpredictable here
            if (d > 12) d = 12;
            return Narrow(0x4400 | op << 8 | (d >> 3) << 7 | m << 3 | (d & 7));
        }
        case 6: return Narrow(0xB200 | Below(4) << 6 | Low() << 3 | Low());                  // SXTH..UXTB
        case 7: {                                                                            // REV, REV16, REVSH
            const uint32_t ops[] = {0, 1, 3};
            return Narrow(0xBA00 | ops[Below(3)] << 6 | Low() << 3 | Low());
        }
        default: return Narrow(0x4000 | Below(16) << 6 | Low() << 3 | Low());
        }
    }

    // Rd for a data-processing result: R0-R12, or PC (with S) where the op has a compare form.
    Instruction ModifiedImmediate() {
        const uint32_t ops[] = {0, 1, 2, 3, 4, 8, 10, 11, 13, 14};
        uint32_t op = ops[Below(10)], s = Bits(1), rn = Reg(), rd = Reg();
        if ((op == 2 || op == 3) && Below(3) == 0) rn = 15;                        // MOV, MVN
        if ((op == 0 || op == 4 || op == 8 || op == 13) && Below(3) == 0) rd = 15, s = 1;  // TST TEQ CMN CMP
        return Wide(0xF000 | Bits(1) << 10 | op << 5 | s << 4 | rn, Bits(3) << 12 | rd << 8 | Bits(8));
    }
    Instruction ShiftedRegister() {
        const uint32_t ops[] = {0, 1, 2, 3, 4, 8, 10, 11, 13, 14};
        uint32_t op = ops[Below(10)], s = Bits(1), rn = Reg(), rd = Reg();
        if ((op == 2 || op == 3) && Below(2) == 0) rn = 15;                        // MOV/shifts, MVN
        if ((op == 0 || op == 4 || op == 8 || op == 13) && Below(3) == 0) rd = 15, s = 1;
        return Wide(0xEA00 | op << 5 | s << 4 | rn, Bits(3) << 12 | rd << 8 | Bits(2) << 6 | Bits(2) << 4 | Reg());
    }

    Instruction Any32() {
        switch (Below(15)) {
        case 0:
        case 1: return ModifiedImmediate();
        case 2:
        case 3: return ShiftedRegister();
        case 4: return Wide(0xFA00 | Bits(2) << 5 | Bits(1) << 4 | Reg(), 0xF000 | Reg() << 8 | Reg());  // shift by register
        case 5: {                                                                                           // ADDW/SUBW
            uint32_t base = Below(2) ? 0xF200 : 0xF2A0;
            return Wide(base | Bits(1) << 10 | Reg(), Bits(3) << 12 | Reg() << 8 | Bits(8));
        }
        case 6: return Wide((Below(2) ? 0xF240 : 0xF2C0) | Bits(1) << 10 | Bits(4), Bits(3) << 12 | Reg() << 8 | Bits(8));  // MOVW/MOVT
        case 7: {                                                                                           // SSAT/USAT
            uint32_t sh = Bits(1), imm5 = Bits(5);
            if (sh && imm5 == 0) imm5 = 1;  // ASR #0 would be the halfword form
            return Wide((Below(2) ? 0xF300 : 0xF380) | sh << 5 | Reg(),
                        (imm5 >> 2) << 12 | Reg() << 8 | (imm5 & 3) << 6 | Bits(5));
        }
        case 8: {                                                                                           // SBFX/UBFX
            uint32_t lsb = Bits(5), width = 1 + Below(32 - lsb);
            return Wide((Below(2) ? 0xF340 : 0xF3C0) | Reg(),
                        (lsb >> 2) << 12 | Reg() << 8 | (lsb & 3) << 6 | (width - 1));
        }
        case 9: {                                                                                           // BFI/BFC
            uint32_t lsb = Bits(5), msb = lsb + Below(32 - lsb);
            uint32_t rn = Below(4) == 0 ? 15 : Reg();
            return Wide(0xF360 | rn, (lsb >> 2) << 12 | Reg() << 8 | (lsb & 3) << 6 | msb);
        }
        case 10: {                                                                                          // extends
            const uint32_t ops[] = {0, 1, 4, 5};
            return Wide(0xFA0F | ops[Below(4)] << 4, 0xF080 | Reg() << 8 | Bits(2) << 4 | Reg());
        }
        case 11: {                                                                                          // REV..CLZ
            const uint32_t hw1[] = {0xFA90, 0xFA90, 0xFA90, 0xFA90, 0xFAB0};
            const uint32_t hw2[] = {0xF080, 0xF090, 0xF0A0, 0xF0B0, 0xF080};
            uint32_t k = Below(5), m = Reg();
            return Wide(hw1[k] | m, hw2[k] | Reg() << 8 | m);
        }
        case 12: {                                                                                          // MUL, MLA, MLS
            uint32_t k = Below(3);
            uint32_t ra = k == 0 ? 15 : Reg();
            return Wide(0xFB00 | Reg(), ra << 12 | Reg() << 8 | (k == 2 ? 0x10 : 0) | Reg());
        }
        case 13: {                                                                                          // long multiplies
            const uint32_t hw1[] = {0xFB80, 0xFBA0, 0xFBC0, 0xFBE0};
            uint32_t lo = Reg(), hi = Reg();
            if (hi == lo) hi = (lo + 1) % 13;
            return Wide(hw1[Below(4)] | Reg(), lo << 12 | hi << 8 | Reg());
        }
        default:                                                                                            // SDIV/UDIV
            return Wide((Below(2) ? 0xFB90 : 0xFBB0) | Reg(), 0xF0F0 | Reg() << 8 | Reg());
        }
    }

    std::mt19937 rng_;
    bool inBlock_ = false;
};

// ---- The two machines. ----

struct Snapshot {
    uint32_t r[16];
    uint32_t nzcvq;  // xPSR bits 31-27
};

std::string Describe(const Snapshot& s) {
    std::ostringstream os;
    os << std::hex;
    for (int i = 0; i < 16; ++i) os << " r" << std::dec << i << std::hex << "=" << s.r[i];
    os << " nzcvq=" << (s.nzcvq >> 27);
    return os.str();
}

class UnicornMachine {
public:
    UnicornMachine() {
        ok_ = uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_THUMB | UC_MODE_MCLASS), &uc_) == UC_ERR_OK;
        if (!ok_) return;
        uc_ctl_set_cpu_model(uc_, UC_CPU_ARM_CORTEX_M3);
        ok_ = uc_mem_map(uc_, 0, kCodeMapSize, UC_PROT_ALL) == UC_ERR_OK &&
              uc_mem_map(uc_, kRam, kRamSize, UC_PROT_ALL) == UC_ERR_OK;
    }
    ~UnicornMachine() {
        if (uc_ != nullptr) uc_close(uc_);
    }
    UnicornMachine(const UnicornMachine&) = delete;
    UnicornMachine& operator=(const UnicornMachine&) = delete;

    bool Ok() const { return ok_; }
    void Load(const std::vector<uint16_t>& code) { uc_mem_write(uc_, kCode, code.data(), code.size() * 2); }
    void WriteRam(const std::vector<uint8_t>& bytes) { uc_mem_write(uc_, kRam, bytes.data(), bytes.size()); }
    // Translations of the code that was there before are dropped with it.
    void WriteRom(const std::vector<uint8_t>& bytes) {
        uc_mem_write(uc_, 0, bytes.data(), bytes.size());
        uc_ctl_remove_cache(uc_, 0, static_cast<uint32_t>(bytes.size()));
    }
    std::vector<uint8_t> ReadRam() {
        std::vector<uint8_t> bytes(kRamSize);
        uc_mem_read(uc_, kRam, bytes.data(), bytes.size());
        return bytes;
    }
    void Set(const Snapshot& s) {
        for (int i = 0; i < 13; ++i) uc_reg_write(uc_, UC_ARM_REG_R0 + i, &s.r[i]);
        uc_reg_write(uc_, UC_ARM_REG_SP, &s.r[13]);
        uc_reg_write(uc_, UC_ARM_REG_LR, &s.r[14]);
        uint32_t apsr = s.nzcvq;
        uc_reg_write(uc_, UC_ARM_REG_APSR, &apsr);
    }
    Snapshot Get() {
        Snapshot s{};
        for (int i = 0; i < 13; ++i) uc_reg_read(uc_, UC_ARM_REG_R0 + i, &s.r[i]);
        uc_reg_read(uc_, UC_ARM_REG_SP, &s.r[13]);
        uc_reg_read(uc_, UC_ARM_REG_LR, &s.r[14]);
        uc_reg_read(uc_, UC_ARM_REG_PC, &s.r[15]);
        uint32_t apsr = 0;
        uc_reg_read(uc_, UC_ARM_REG_APSR, &apsr);
        s.nzcvq = apsr & 0xF8000000u;
        return s;
    }
    // One instruction (Unicorn's stop passes over skipped IT-block instructions).
    uc_err Step(uint32_t pc, uint32_t end) { return uc_emu_start(uc_, pc | 1, end, 0, 1); }

private:
    uc_engine* uc_ = nullptr;
    bool ok_ = false;
};

class CoreMachine {
public:
    CoreMachine() { core_.s.pDecodeCache = cache_.get(); }
    void Load(const std::vector<uint16_t>& code) { core_.map.WriteBlock(kCode, code.data(), code.size() * 2); }
    void WriteRam(const std::vector<uint8_t>& bytes) { core_.map.WriteBlock(kRam, bytes.data(), kRamSize); }
    // The code area with the vector table the simulated core holds around it.
    std::vector<uint8_t> ReadRom() {
        std::vector<uint8_t> bytes(kCodeMapSize);
        uint32_t n = kCodeMapSize;
        core_.map.ReadBlock(0, bytes.data(), &n);
        return bytes;
    }
    std::vector<uint8_t> ReadRam() {
        std::vector<uint8_t> bytes(kRamSize);
        uint32_t n = kRamSize;
        core_.map.ReadBlock(kRam, bytes.data(), &n);
        return bytes;
    }
    void Set(const Snapshot& s) {
        for (int i = 0; i < 15; ++i) core_.s.WriteCoreRegister(i, s.r[i]);
        core_.s.MSP = s.r[13];
        core_.s.WriteCoreRegister(15, kCode);
        core_.s.ITSTATE = 0;
        core_.s.N = s.nzcvq >> 31 & 1;
        core_.s.Z = s.nzcvq >> 30 & 1;
        core_.s.C = s.nzcvq >> 29 & 1;
        core_.s.V = s.nzcvq >> 28 & 1;
        core_.s.Q = s.nzcvq >> 27 & 1;
        core_.s.FetchInstructionWindow();
    }
    Snapshot Get() const {
        Snapshot s{};
        for (int i = 0; i < 16; ++i) s.r[i] = core_.s.R[i];
        s.nzcvq = core_.s.N << 31 | core_.s.Z << 30 | core_.s.C << 29 | core_.s.V << 28 | core_.s.Q << 27;
        return s;
    }
    void Step() { StepInstruction(core_.s); }
    uint32_t Pc() const { return core_.s.R[15]; }
    uint32_t PendingException() { return core_.nvic.PeekNextException(); }

private:
    SimulatedCore core_;
    std::unique_ptr<DecodeCache> cache_ = std::make_unique<DecodeCache>();
};

std::string Disassembly(const std::vector<Instruction>& seq, size_t upTo) {
    std::ostringstream os;
    uint32_t a = kCode;
    for (size_t i = 0; i < seq.size() && i <= upTo; ++i) {
        os << std::hex << "\n  " << a << ": " << seq[i].hw[0];
        if (seq[i].length == 4) os << " " << seq[i].hw[1];
        a += seq[i].length;
    }
    return os.str();
}

// ---- Loads, stores and multiple transfers in RAM (no IT blocks). ----
//
// Each access is preceded by MOVW/MOVT setting its base (and MOVW its index) inside RAM, so the
// rest of the registers may hold anything.  Word, halfword and byte forms may be misaligned (the
// architecture allows it); dual, multiple and exclusive forms are word aligned.  Register choices
// avoid the unpredictable cases (a written-back base that is also transferred, PC, SP).
class MemoryGenerator {
public:
    explicit MemoryGenerator(uint32_t seed) : rng_(seed) {}

    uint32_t Bits(uint32_t n) { return n >= 32 ? rng_() : rng_() & ((1u << n) - 1); }
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }

    std::vector<Instruction> Sequence(uint32_t count) {
        out_.clear();
        while (out_.size() < count) Any();
        return out_;
    }

private:
    void Narrow(uint32_t hw) { out_.push_back({{static_cast<uint16_t>(hw), 0}, 2}); }
    void Wide(uint32_t hw1, uint32_t hw2) {
        out_.push_back({{static_cast<uint16_t>(hw1), static_cast<uint16_t>(hw2)}, 4});
    }
    void Movw(uint32_t rd, uint32_t imm16, bool top = false) {
        Wide((top ? 0xF2C0 : 0xF240) | (imm16 >> 11 & 1) << 10 | imm16 >> 12,
             (imm16 >> 8 & 7) << 12 | rd << 8 | (imm16 & 0xFF));
    }
    // rd := an address in RAM between 0x1000 and 0x8FFF, word aligned when asked.
    void Base(uint32_t rd, bool aligned) {
        uint32_t offset = 0x1000 + Below(0x8000);
        if (aligned) offset &= ~3u;
        Movw(rd, offset);
        Movw(rd, kRam >> 16, true);
    }
    uint32_t Low() { return Below(8); }
    uint32_t Reg() { return Below(13); }
    uint32_t OtherThan(uint32_t a, uint32_t b = 99, uint32_t c = 99, bool low = false) {
        for (;;) {
            uint32_t r = low ? Low() : Reg();
            if (r != a && r != b && r != c) return r;
        }
    }
    // A register list of at least two registers from mask, without the excluded one (if any).
    uint32_t List(uint32_t mask, uint32_t excluded) {
        for (;;) {
            uint32_t list = Bits(16) & mask & (excluded < 16 ? ~(1u << excluded) : ~0u);
            if ((list & (list - 1)) != 0) return list;
        }
    }

    void Any() {
        switch (Below(14)) {
        case 0: {  // 16-bit STR/LDR, STRB/LDRB, STRH/LDRH with imm5
            const uint32_t ops[] = {0x6000, 0x7000, 0x8000};
            uint32_t n = Low(), t = OtherThan(99, 99, 99, true);
            Base(n, false);
            Narrow(ops[Below(3)] | Bits(1) << 11 | Bits(5) << 6 | n << 3 | t);
            break;
        }
        case 1: {  // 16-bit register offset, all eight
            uint32_t n = Low(), m = OtherThan(n, 99, 99, true);
            Base(n, false);
            Movw(m, Bits(10));
            Narrow(0x5000 | Below(8) << 9 | m << 6 | n << 3 | Low());
            break;
        }
        case 2:  // SP-relative and literal
            if (Below(2))
                Narrow(0x9000 | Bits(1) << 11 | Low() << 8 | Bits(8));
            else
                Narrow(0x4800 | Low() << 8 | Bits(8));
            break;
        case 3:  // PUSH and POP, 16- and 32-bit
            switch (Below(4)) {
            case 0: Narrow(0xB400 | Bits(1) << 8 | (Bits(8) | 1)); break;
            case 1: Narrow(0xBC00 | (Bits(8) | 1)); break;
            case 2: Wide(0xE92D, List(0x5FFF, 13)); break;
            default: Wide(0xE8BD, List(0x1FFF, 13)); break;
            }
            break;
        case 4: {  // 16-bit STMIA/LDMIA; a stored base is the lowest register or not in the list
            uint32_t n = Low();
            Base(n, true);
            uint32_t list = Bits(8) | 1u << OtherThan(n, 99, 99, true);
            bool load = Bits(1);
            if (!load && (list & (1u << n)) && (list & ((1u << n) - 1))) list &= ~(1u << n);
            Narrow((load ? 0xC800 : 0xC000) | n << 8 | list);
            break;
        }
        case 5:
        case 6: {  // 32-bit imm12 and imm8 forms, all sizes
            const uint32_t stores[] = {0xF800, 0xF820, 0xF840};
            const uint32_t loads[] = {0xF810, 0xF830, 0xF850, 0xF910, 0xF930};
            bool load = Bits(1);
            uint32_t hw1 = load ? loads[Below(5)] : stores[Below(3)];
            uint32_t n = Reg(), t = OtherThan(n);
            Base(n, false);
            if (Below(2)) {
                Wide(hw1 | 0x80 | n, t << 12 | Bits(12));
            } else {
                // P U W: [n, #-i], [n, #-i]!, [n, #+i]!, [n], #-i, [n], #+i
                const uint32_t puw[] = {4, 5, 7, 1, 3};
                Wide(hw1 | n, t << 12 | 1u << 11 | puw[Below(5)] << 8 | Bits(8));
            }
            break;
        }
        case 7: {  // register offset with LSL #0-3, and the unprivileged forms
            const uint32_t ops[] = {0xF800, 0xF820, 0xF840, 0xF810, 0xF830, 0xF850, 0xF910, 0xF930};
            uint32_t n = Reg(), m = OtherThan(n), t = OtherThan(n, m);
            Base(n, false);
            if (Below(2)) {
                Movw(m, Bits(10));
                Wide(ops[Below(8)] | n, t << 12 | Bits(2) << 4 | m);
            } else {
                Wide(ops[Below(8)] | n, t << 12 | 0xE00 | Bits(8));
            }
            break;
        }
        case 8:
        case 9: {  // LDRD/STRD with P U W
            uint32_t n = Reg(), t = OtherThan(n), t2 = OtherThan(n, t);
            Base(n, true);
            const uint32_t puw[] = {4, 5, 6, 7, 1, 3};
            uint32_t p = puw[Below(6)];
            Wide(0xE840 | (p >> 2) << 8 | (p >> 1 & 1) << 7 | (p & 1) << 5 | Bits(1) << 4 | n,
                 t << 12 | t2 << 8 | Bits(8));
            break;
        }
        case 10:
        case 11: {  // LDM/STM IA/DB with or without writeback
            uint32_t n = Reg();
            Base(n, true);
            bool load = Bits(1), writeback = Bits(1);
            uint32_t list = List(load ? 0x5FFF : 0x5FFF, writeback || !load ? n : 99);
            Wide((Below(2) ? 0xE880 : 0xE900) | writeback << 5 | load << 4 | n, list);
            break;
        }
        case 12: {  // LDREX/STREX, word, and halfword or byte, as adjacent pairs
            uint32_t n = Reg(), t = OtherThan(n), d = OtherThan(n, t);
            Base(n, true);
            switch (Below(3)) {
            case 0: {
                uint32_t imm = Bits(6);
                Wide(0xE850 | n, t << 12 | 0xF00 | imm);
                Wide(0xE840 | n, OtherThan(n, d) << 12 | d << 8 | imm);
                break;
            }
            case 1:
                Wide(0xE8D0 | n, t << 12 | 0xF5F);
                Wide(0xE8C0 | n, OtherThan(n, d) << 12 | 0xF50 | d);
                break;
            default:
                Wide(0xE8D0 | n, t << 12 | 0xF4F);
                Wide(0xE8C0 | n, OtherThan(n, d) << 12 | 0xF40 | d);
                break;
            }
            break;
        }
        default: {  // a store-exclusive with the monitor closed, and CLREX
            uint32_t n = Reg(), t = OtherThan(n), d = OtherThan(n, t);
            Base(n, true);
            if (Below(2)) Wide(0xF3BF, 0x8F2F);
            Wide(0xE840 | n, t << 12 | d << 8 | Bits(4));
            break;
        }
        }
    }

    std::mt19937 rng_;
    std::vector<Instruction> out_;
};

// Runs one sequence on both machines from the same registers and RAM.  False after a difference,
// which has been reported.
bool RunSequence(UnicornMachine& oracle, const std::vector<Instruction>& seq, const Snapshot& start,
                 const std::vector<uint8_t>& ram, uint32_t seed, uint32_t* executed, uint32_t* compared) {
    std::vector<uint16_t> code;
    std::vector<uint32_t> addresses;
    for (const Instruction& in : seq) {
        addresses.push_back(kCode + static_cast<uint32_t>(code.size()) * 2);
        code.push_back(in.hw[0]);
        if (in.length == 4) code.push_back(in.hw[1]);
    }
    const uint32_t end = kCode + static_cast<uint32_t>(code.size()) * 2;
    CoreMachine core;
    core.Load(code);
    oracle.WriteRom(core.ReadRom());  // literal loads past the code read the same words
    if (!ram.empty()) {
        core.WriteRam(ram);
        oracle.WriteRam(ram);
    }
    core.Set(start);
    oracle.Set(start);
    uint32_t pc = kCode;
    while (pc < end) {
        uc_err err = oracle.Step(pc, end);
        if (err != UC_ERR_OK) {
            ADD_FAILURE() << uc_strerror(err) << " seed " << seed << " at 0x" << std::hex << pc
                          << Disassembly(seq, seq.size());
            return false;
        }
        Snapshot want = oracle.Get();
        // The core steps over the instructions the oracle's stop passed without executing
        // (and over those it ran past its count, which it does after some hints and blocks).
        // Every program runs forward only, so the core meets that PC or fails.
        for (size_t i = 0; i <= seq.size() && core.Pc() != want.r[15]; ++i) {
            core.Step();
            ++*executed;
        }
        Snapshot got = core.Get();
        ++*compared;
        size_t at = 0;
        while (at + 1 < addresses.size() && addresses[at + 1] <= pc) ++at;
        bool same = std::equal(std::begin(got.r), std::end(got.r), std::begin(want.r)) && got.nzcvq == want.nzcvq;
        if (!same) {
            ADD_FAILURE() << "seed " << seed << " after the instruction at 0x" << std::hex << pc << ":\n core  "
                          << Describe(got) << "\n oracle" << Describe(want) << Disassembly(seq, at + 4);
            return false;
        }
        if (core.PendingException() != kNoException) {
            ADD_FAILURE() << "seed " << seed << " exception " << core.PendingException() << " after 0x" << std::hex
                          << pc << Disassembly(seq, at + 1);
            return false;
        }
        pc = want.r[15];
    }
    if (!ram.empty()) {
        std::vector<uint8_t> mine = core.ReadRam(), theirs = oracle.ReadRam();
        auto diff = std::mismatch(mine.begin(), mine.end(), theirs.begin());
        if (diff.first != mine.end()) {
            uint32_t address = kRam + static_cast<uint32_t>(diff.first - mine.begin());
            ADD_FAILURE() << "seed " << seed << " RAM differs at 0x" << std::hex << address << ": core "
                          << uint32_t(*diff.first) << " oracle " << uint32_t(*diff.second) << Disassembly(seq, seq.size());
            return false;
        }
    }
    return true;
}

TEST(UnicornLockstep, RandomDataProcessingSequences) {
    UnicornMachine oracle;
    ASSERT_TRUE(oracle.Ok()) << "Unicorn could not be opened";
    const uint32_t budget = EnvNumber("TAVRIK_LOCKSTEP_INSTRUCTIONS", 20000);
    const uint32_t firstSeed = EnvNumber("TAVRIK_LOCKSTEP_SEED", 1);
    uint32_t executed = 0, compared = 0, failures = 0;
    for (uint32_t seed = firstSeed; executed < budget && failures < 5; ++seed) {
        Generator gen(seed);
        std::vector<Instruction> seq = gen.Sequence(kSequenceLength);
        Snapshot start{};
        for (int i = 0; i < 13; ++i) start.r[i] = gen.Below(4) == 0 ? gen.Bits(4) : gen.Bits(32);
        start.r[13] = kRam + kRamSize - 0x100;
        start.r[14] = 0x1235;
        start.nzcvq = gen.Bits(5) << 27;
        if (!RunSequence(oracle, seq, start, {}, seed, &executed, &compared)) ++failures;
    }
    RecordProperty("instructions", static_cast<int>(executed));
    RecordProperty("comparisons", static_cast<int>(compared));
    std::printf("%u instructions stepped, states compared %u times\n", executed, compared);
}

TEST(UnicornLockstep, RandomLoadStoreSequences) {
    UnicornMachine oracle;
    ASSERT_TRUE(oracle.Ok()) << "Unicorn could not be opened";
    const uint32_t budget = EnvNumber("TAVRIK_LOCKSTEP_INSTRUCTIONS", 20000);
    const uint32_t firstSeed = EnvNumber("TAVRIK_LOCKSTEP_SEED", 1);
    uint32_t executed = 0, compared = 0, failures = 0;
    std::vector<uint8_t> ram(kRamSize);
    for (uint32_t seed = firstSeed; executed < budget && failures < 5; ++seed) {
        MemoryGenerator gen(seed);
        std::vector<Instruction> seq = gen.Sequence(kSequenceLength);
        for (uint8_t& b : ram) b = static_cast<uint8_t>(gen.Bits(8));
        Snapshot start{};
        for (int i = 0; i < 13; ++i) start.r[i] = gen.Bits(32);
        start.r[13] = kRam + 0x8000;
        start.r[14] = 0x1235;
        start.nzcvq = gen.Bits(5) << 27;
        if (!RunSequence(oracle, seq, start, ram, seed, &executed, &compared)) ++failures;
    }
    RecordProperty("instructions", static_cast<int>(executed));
    std::printf("%u load/store sequence instructions stepped, states compared %u times\n", executed, compared);
}

// ---- Control flow: forward branches of every kind (B, B<c>, their wide forms, BL, CBZ, CBNZ,
// BX and BLX through a register, TBB and TBH over inline tables), IT blocks that end in a branch,
// APSR moves and hints, between data-processing instructions.  Every branch goes forward to the
// start of an instruction outside any block, or to the end, so every run ends. ----

class FlowBuilder {
public:
    explicit FlowBuilder(Generator& gen) : gen_(gen) {}

    std::vector<Instruction> Build(uint32_t count) {
        while (items_.size() < count) {
            switch (gen_.Below(16)) {
            case 0: Branch(kB16, 14); break;
            case 1: Branch(kBcond16, gen_.Below(14)); break;
            case 2: Branch(kBw, 14); break;
            case 3: Branch(kBcondW, gen_.Below(14)); break;
            case 4: Branch(kBl, 14); break;
            case 5: Branch(gen_.Below(2) ? kCbz : kCbnz, 14, gen_.Low()); break;
            case 6: ThroughRegister(gen_.Below(2) ? kBx : kBlx); break;
            case 7: Table(gen_.Below(2) ? kTbb : kTbh); break;
            case 8:
            case 9: BlockEndingInABranch(); break;
            case 10: Add(Narrow(0xBF00), kPlain, true); break;
            default: Add(gen_.DataProcessing(false), kPlain, true); break;
            }
        }
        return Resolve();
    }

private:
    enum Kind { kPlain, kB16, kBcond16, kBw, kBcondW, kBl, kCbz, kCbnz, kMovw, kBx, kBlx, kTbb, kTbh, kEntry };
    struct Item {
        Instruction in;
        Kind kind;
        bool targetable;  // an instruction start outside any block
        uint32_t cond = 14, reg = 0;
        size_t owner = 0;  // kEntry: the table branch; kMovw: the BX or BLX it loads
        uint32_t address = 0;
    };

    static Instruction Narrow(uint32_t hw) { return {{static_cast<uint16_t>(hw), 0}, 2}; }
    static Instruction Wide(uint32_t hw1, uint32_t hw2) {
        return {{static_cast<uint16_t>(hw1), static_cast<uint16_t>(hw2)}, 4};
    }
    size_t Add(Instruction in, Kind kind, bool targetable, uint32_t cond = 14, uint32_t reg = 0) {
        Item item{in, kind, targetable};
        item.cond = cond;
        item.reg = reg;
        items_.push_back(item);
        return items_.size() - 1;
    }
    // Lengths are fixed here; offsets are filled in by Resolve.
    void Branch(Kind kind, uint32_t cond, uint32_t reg = 0, bool targetable = true) {
        bool wide = kind == kBw || kind == kBcondW || kind == kBl;
        Add(wide ? Wide(0, 0) : Narrow(0), kind, targetable, cond, reg);
    }
    // MOVW LR, #target | 1; MOVT LR, #0; then BX LR or BLX LR (with movw: the caller places the
    // branch, the last of an IT block).  The data-processing instructions never write LR.
    void ThroughRegister(Kind kind, size_t* movw = nullptr) {
        // Only the MOVW is a target: entering after it would branch through a stale LR.
        size_t m = Add(Wide(0, 0), kMovw, true);
        Add(Wide(0xF2C0, 0x0E00), kPlain, false);
        if (movw != nullptr) {
            *movw = m;
            return;
        }
        items_[m].owner = Add(Narrow(kind == kBx ? 0x4770 : 0x47F0), kind, false);
    }
    // MOVS R7, #k; TBB [PC, R7] or TBH [PC, R7, LSL #1]; the table; every entry forward.
    void Table(Kind kind) {
        uint32_t n = 1 + gen_.Below(6);
        Add(Narrow(0x2700 | gen_.Below(n)), kPlain, true);
        size_t branch = Add(Wide(0xE8DF, kind == kTbb ? 0xF007 : 0xF017), kind, false);
        uint32_t halfwords = kind == kTbb ? (n + 1) / 2 : n;
        for (uint32_t i = 0; i < halfwords; ++i) {
            size_t e = Add(Narrow(0), kEntry, false);
            items_[e].owner = branch;
            items_[e].reg = kind == kTbb ? (2 * i + 1 < n ? 2u : 1u) : 1u;  // entries in this halfword
        }
    }
    // IT with one to four positions; the last is a branch (its condition that of the position).
    void BlockEndingInABranch() {
        uint32_t firstcond = gen_.Below(14), mask = 1 + gen_.Below(15);
        uint32_t n = (mask & 1) ? 4 : (mask & 2) ? 3 : (mask & 4) ? 2 : 1;
        uint32_t kind = gen_.Below(4);
        size_t movw = 0;
        if (kind == 3) ThroughRegister(kBx, &movw);
        Add(Narrow(0xBF00 | firstcond << 4 | mask), kPlain, kind != 3);
        for (uint32_t i = 0; i + 1 < n; ++i) Add(gen_.DataProcessing(true), kPlain, false);
        switch (kind) {
        case 0: Branch(kB16, 14, 0, false); break;
        case 1: Branch(kBw, 14, 0, false); break;
        case 2: Branch(kBl, 14, 0, false); break;
        default: items_[movw].owner = Add(Narrow(gen_.Below(2) ? 0x4770 : 0x47F0), kBx, false); break;
        }
    }
    // MRS Rd, APSR; MSR APSR_nzcvq, Rn; NOP; NOP.W; DMB; DSB; ISB.
    Instruction Misc(bool inBlock) {
        switch (gen_.Below(inBlock ? 4 : 7)) {
        case 0: return Wide(0xF3EF, 0x8000 | gen_.Reg() << 8);
        case 1: return Wide(0xF380 | gen_.Reg(), 0x8800);
        case 2: return Narrow(0xBF00);
        case 3: return Wide(0xF3AF, 0x8000);
        case 4: return Wide(0xF3BF, 0x8F5F);
        case 5: return Wide(0xF3BF, 0x8F4F);
        default: return Wide(0xF3BF, 0x8F6F);
        }
    }

    // A forward target for the branch at item i reached from base: an instruction start after
    // the item at least minOffset and at most maxOffset bytes past base (the end counts).
    bool PickTarget(size_t i, uint32_t base, uint32_t minOffset, uint32_t maxOffset, uint32_t* target) {
        std::vector<uint32_t> choices;
        for (size_t k = i + 1; k <= items_.size(); ++k) {
            uint32_t a = k < items_.size() ? items_[k].address : end_;
            if (k < items_.size() && !items_[k].targetable) continue;
            if (a - base >= minOffset && a - base <= maxOffset && a >= base + minOffset) choices.push_back(a);
        }
        if (choices.empty()) return false;
        // Near targets more often: runs then pass through more of the sequence.
        *target = choices[std::min<uint32_t>(gen_.Below(static_cast<uint32_t>(choices.size())),
                                             gen_.Below(static_cast<uint32_t>(choices.size())))];
        return true;
    }

    static Instruction T4(int32_t offset, uint16_t kind) {
        uint32_t imm = static_cast<uint32_t>(offset);
        uint32_t s = imm >> 24 & 1, i1 = imm >> 23 & 1, i2 = imm >> 22 & 1;
        uint32_t j1 = ~(i1 ^ s) & 1, j2 = ~(i2 ^ s) & 1;
        return Wide(0xF000 | s << 10 | (imm >> 12 & 0x3FF), kind | j1 << 13 | j2 << 11 | (imm >> 1 & 0x7FF));
    }

    std::vector<Instruction> Resolve() {
        uint32_t a = kCode;
        for (Item& item : items_) {
            item.address = a;
            a += item.in.length;
        }
        end_ = a;
        std::vector<uint8_t> entryBytes;  // the table being filled, and its branch
        for (size_t i = 0; i < items_.size(); ++i) {
            Item& item = items_[i];
            uint32_t pc4 = item.address + 4, target = end_;
            switch (item.kind) {
            case kB16:
                PickTarget(i, pc4, 0, 2046, &target);
                item.in = Narrow(0xE000 | ((target - pc4) >> 1 & 0x7FF));
                break;
            case kBcond16:
                if (PickTarget(i, pc4, 0, 254, &target)) {
                    item.in = Narrow(0xD000 | item.cond << 8 | ((target - pc4) >> 1 & 0xFF));
                    break;
                }
                item.in = Narrow(0xBF00);  // nowhere in reach: a NOP
                break;
            case kBw:
            case kBl:
                PickTarget(i, pc4, 0, 0xFFFFF, &target);
                item.in = T4(static_cast<int32_t>(target - pc4), item.kind == kBl ? 0xD000 : 0x9000);
                break;
            case kBcondW: {
                PickTarget(i, pc4, 0, 0xFFFFF, &target);
                uint32_t imm = target - pc4;
                item.in = Wide(0xF000 | item.cond << 6 | (imm >> 12 & 0x3F),
                               0x8000 | (imm >> 18 & 1) << 13 | (imm >> 19 & 1) << 11 | (imm >> 1 & 0x7FF));
                break;
            }
            case kCbz:
            case kCbnz:
                if (PickTarget(i, pc4, 0, 126, &target)) {
                    uint32_t off = target - pc4;
                    item.in = Narrow((item.kind == kCbz ? 0xB100 : 0xB900) | (off >> 6 & 1) << 9 | (off >> 1 & 31) << 3 |
                                     item.reg);
                } else {
                    item.in = Narrow(0xBF00);
                }
                break;
            case kMovw: {
                size_t branch = item.owner;
                PickTarget(branch, items_[branch].address, 2, 0xFFFF, &target);
                uint32_t v = target | 1;
                item.in = Wide(0xF240 | (v >> 11 & 1) << 10 | (v >> 12 & 15), (v >> 8 & 7) << 12 | 14 << 8 | (v & 0xFF));
                break;
            }
            case kTbb:
            case kTbh: {
                // The entries of the table after this branch, each forward of the table.
                bool bytes = item.kind == kTbb;
                size_t k = i + 1;
                entryBytes.clear();
                uint32_t count = 0;
                for (size_t e = k; e < items_.size() && items_[e].kind == kEntry && items_[e].owner == i; ++e)
                    count += items_[e].reg, k = e + 1;
                uint32_t tableEnd = k < items_.size() ? items_[k].address : end_;
                for (uint32_t n = 0; n < count; ++n) {
                    uint32_t t = end_;
                    PickTarget(k - 1, pc4, tableEnd - pc4, bytes ? 510 : 0x1FFFE, &t);
                    uint32_t entry = (t - pc4) / 2;
                    if (bytes) {
                        entryBytes.push_back(static_cast<uint8_t>(entry));
                    } else {
                        entryBytes.push_back(static_cast<uint8_t>(entry));
                        entryBytes.push_back(static_cast<uint8_t>(entry >> 8));
                    }
                }
                entryBytes.resize((entryBytes.size() + 1) & ~size_t{1});
                for (size_t e = i + 1, b = 0; e < k; ++e, b += 2)
                    items_[e].in = Narrow(entryBytes[b] | entryBytes[b + 1] << 8);
                break;
            }
            default: break;
            }
        }
        std::vector<Instruction> seq;
        for (const Item& item : items_) seq.push_back(item.in);
        return seq;
    }

    Generator& gen_;
    std::vector<Item> items_;
    uint32_t end_ = 0;
};

TEST(UnicornLockstep, RandomControlFlowSequences) {
    UnicornMachine oracle;
    ASSERT_TRUE(oracle.Ok()) << "Unicorn could not be opened";
    const uint32_t budget = EnvNumber("TAVRIK_LOCKSTEP_INSTRUCTIONS", 20000);
    const uint32_t firstSeed = EnvNumber("TAVRIK_LOCKSTEP_SEED", 1);
    uint32_t executed = 0, compared = 0, failures = 0;
    for (uint32_t seed = firstSeed; executed < budget && failures < 5; ++seed) {
        Generator gen(seed);
        std::vector<Instruction> seq = FlowBuilder(gen).Build(kSequenceLength);
        Snapshot start{};
        for (int i = 0; i < 13; ++i) start.r[i] = gen.Below(4) == 0 ? gen.Bits(4) : gen.Bits(32);
        start.r[13] = kRam + kRamSize - 0x100;
        start.r[14] = 0x1235;
        start.nzcvq = gen.Bits(5) << 27;
        if (!RunSequence(oracle, seq, start, {}, seed, &executed, &compared)) ++failures;
    }
    RecordProperty("instructions", static_cast<int>(executed));
    std::printf("%u control-flow sequence instructions stepped, states compared %u times\n", executed, compared);
}

}  // namespace
