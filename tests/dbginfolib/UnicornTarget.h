#pragma once
// A debug target that runs a firmware file in Unicorn, for the debug-information tests: the
// program's loadable segments at their load addresses, run from the reset handler to a breakpoint,
// registers and memory read and written as the session's target does.
#include <fcntl.h>
#include <gelf.h>
#include <unicorn/unicorn.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "session/CDbgTarget.h"

class UnicornTarget : public CDbgTarget {
public:
    UnicornTarget() {
        if (uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_THUMB | UC_MODE_MCLASS), &m_uc) != UC_ERR_OK) {
            m_uc = nullptr;
            return;
        }
        uc_mem_map(m_uc, 0x00000000, 0x40000, UC_PROT_ALL);   // IROM
        uc_mem_map(m_uc, 0x20000000, 0x10000, UC_PROT_ALL);   // IRAM
        uc_mem_map(m_uc, 0x40000000, 0x100000, UC_PROT_ALL);  // peripherals
        uc_mem_map(m_uc, 0xE0000000, 0x100000, UC_PROT_ALL);  // system control space
    }
    ~UnicornTarget() override {
        if (m_uc) uc_close(m_uc);
    }

    // Loads the segments at their physical addresses; false when the file does not load.
    bool Load(const std::string& path) {
        if (!m_uc) return false;
        elf_version(EV_CURRENT);
        int fd = open(path.c_str(), O_RDONLY);
        if (fd < 0) return false;
        Elf* elf = elf_begin(fd, ELF_C_READ, nullptr);
        size_t n = 0;
        bool ok = elf && elf_getphdrnum(elf, &n) == 0;
        for (size_t i = 0; ok && i < n; ++i) {
            GElf_Phdr ph;
            if (!gelf_getphdr(elf, int(i), &ph) || ph.p_type != PT_LOAD || ph.p_filesz == 0) continue;
            std::vector<uint8_t> bytes(ph.p_filesz);
            ok = pread(fd, bytes.data(), bytes.size(), off_t(ph.p_offset)) == ssize_t(bytes.size()) &&
                 uc_mem_write(m_uc, ph.p_paddr, bytes.data(), bytes.size()) == UC_ERR_OK;
        }
        if (elf) elf_end(elf);
        close(fd);
        return ok;
    }

    // Runs from the address (Thumb) until the PC reaches stop; false when the run failed.
    bool RunFromTo(uint32_t start, uint32_t stop, uint32_t sp = 0x20010000) {
        uint32_t zero = 0;
        uc_reg_write(m_uc, UC_ARM_REG_SP, &sp);
        uc_reg_write(m_uc, UC_ARM_REG_LR, &zero);
        return Continue(start, stop);
    }
    // Leaves the current instruction first, so that a stop where the PC is reaches its next visit.
    bool ContinueTo(uint32_t stop) {
        if (uc_emu_start(m_uc, GetProgramCounter() | 1u, 0xFFFFFFFF, 0, 1) != UC_ERR_OK) return false;
        return Continue(GetProgramCounter(), stop);
    }

    int Initialize(DBGHOSTINFO*) override { return 1; }
    void Run(uint32_t) override {}
    int Step(uint32_t) override { return 1; }
    void Stop() override {}
    void Reset() override {}
    uint32_t GetProgramCounter() override { return Reg(15); }
    void SetProgramCounter(uint32_t pc) override { SetReg(15, pc); }
    void Reserved8(uint32_t) override {}
    void GetInstructionSize(uint32_t address, INSTRSPAN* out) override {
        out->start = address;
        out->size = 2;
    }
    void UpdateRegisters(uint32_t) override {}
    int GetRegisterItem(uint32_t number, REGITEM* item) override {
        if (number > 15) return 0;
        uint32_t v = Reg(number);
        std::memcpy(reinterpret_cast<char*>(item) + offsetof(REGITEM, value), &v, 4);
        return 1;
    }
    int SetRegister(uint32_t number, const uint32_t* value) override {
        if (number > 15) return 0;
        SetReg(number, *value);
        return 1;
    }
    uint64_t GetCycleCount() override { return 0; }
    double GetElapsedTime() override { return 0; }
    int ReadMemory(void* buffer, uint32_t address, uint32_t length) override {
        return uc_mem_read(m_uc, address, buffer, length) == UC_ERR_OK ? 1 : 0;
    }
    int ReadCodeMemory(void* buffer, uint32_t address, uint32_t length) override {
        return ReadMemory(buffer, address, length);
    }
    int WriteMemory(const void* buffer, uint32_t address, uint32_t length) override {
        return uc_mem_write(m_uc, address, buffer, length) == UC_ERR_OK ? 1 : 0;
    }
    int IsLittleEndian() override { return 1; }
    HOSTBREAKPOINT* FindBreakpoint(uint32_t) override { return nullptr; }
    int SetBreakpoint(HOSTBREAKPOINT*) override { return 1; }
    int ClearBreakpoint(HOSTBREAKPOINT*) override { return 1; }
    void LoadBreakpoints(HOSTBREAKPOINT*) override {}
    int Reserved23(uint32_t) override { return 0; }
    int DownloadFile(const char*) override { return 1; }
    int DownloadBlocks(DOWNLOADBLOCK*) override { return 1; }

    uint32_t Word(uint32_t address) {
        uint32_t v = 0;
        ReadMemory(&v, address, 4);
        return v;
    }

private:
    static int RegId(uint32_t n) {
        static const int ids[16] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2,  UC_ARM_REG_R3,
                                    UC_ARM_REG_R4, UC_ARM_REG_R5, UC_ARM_REG_R6,  UC_ARM_REG_R7,
                                    UC_ARM_REG_R8, UC_ARM_REG_R9, UC_ARM_REG_R10, UC_ARM_REG_R11,
                                    UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_LR, UC_ARM_REG_PC};
        return ids[n];
    }
    uint32_t Reg(uint32_t n) {
        uint32_t v = 0;
        uc_reg_read(m_uc, RegId(n), &v);
        return n == 15 ? v & ~1u : v;
    }
    void SetReg(uint32_t n, uint32_t v) { uc_reg_write(m_uc, RegId(n), &v); }
    bool Continue(uint32_t start, uint32_t stop) {
        // Translated blocks keep the stop address they were made for: drop them.
        uc_ctl_flush_tlb(m_uc);
        return uc_emu_start(m_uc, start | 1u, stop, 0, 2000000) == UC_ERR_OK && GetProgramCounter() == stop;
    }

    uc_engine* m_uc = nullptr;
};
