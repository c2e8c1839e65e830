/*
 * Stands in for a target without executing anything: a test sets memory, the program counter and
 * the clocks as public fields, and the overrides read them back. Run, step, stop and reset only
 * add text to calls. Downloads are copied into their own lists and answer downloadResult, so a
 * test can script a failure. The edition macro decides which download and breakpoint overrides
 * exist, to match the base class.
 */
#pragma once
// A scripted debug target for session tests: flat little-endian memory, a call log and a
// breakpoint list.  Header-only so it takes the form of the edition being tested.
#include <cstring>
#include <string>
#include <vector>

#include "session/CDbgTarget.h"

class FakeTarget : public CDbgTarget {
public:
    std::vector<uint8_t> memory = std::vector<uint8_t>(0x10000, 0);
    uint32_t pc = 0;
    uint64_t cycles = 0;
    double elapsed = 0.0;
    bool littleEndian = true;
    std::vector<std::string> calls;
    // Holds the caller's pointers and does not own them; each record must live as long as it is
    // listed.
    std::vector<HOSTBREAKPOINT*> breakpoints;
    // Downloads: each DownloadBlocks list as it was handed over (in list order), the program files
    // given to DownloadFile, edition 1's block writes; every one of them answers downloadResult.
    struct Block {
        uint32_t address;
        std::vector<uint8_t> bytes;
        bool operator==(const Block& other) const { return address == other.address && bytes == other.bytes; }
    };
    std::vector<std::vector<Block>> blockLists;
    std::vector<std::string> downloadedFiles;
    std::vector<Block> blockWrites;
    int downloadResult = 1;

    int Initialize(DBGHOSTINFO*) override { return Log("Initialize"), 1; }
    void Run(uint32_t stop) override { Log("Run(" + std::to_string(stop) + ")"); }
    int Step(uint32_t mode) override { return Log("Step(" + std::to_string(mode) + ")"), 1; }
    void Stop() override { Log("Stop"); }
    void Reset() override { Log("Reset"); }
    uint32_t GetProgramCounter() override { return pc; }
    void SetProgramCounter(uint32_t value) override { pc = value; }
    void Reserved8(uint32_t) override {}
    // Bit 0 is dropped first, so a Thumb address works too. The first halfword decides: 0x4770 is
    // below 0xE800 and takes 2 bytes, 0xF000 takes 4. Outside memory h stays 0 and the size is 2.
    void GetInstructionSize(uint32_t address, INSTRSPAN* out) override {
        uint16_t h = 0;
        ReadMemory(&h, address & ~1u, 2);
        out->start = address & ~1u;
        out->size = h < 0xE800 ? 2 : 4;
    }
    void UpdateRegisters(uint32_t a) override { Log("UpdateRegisters(" + std::to_string(a) + ")"); }
    int SetRegister(uint32_t, const uint32_t*) override { return 1; }
    uint64_t GetCycleCount() override { return cycles; }
    double GetElapsedTime() override { return elapsed; }
    int ReadMemory(void* buffer, uint32_t address, uint32_t length) override {
        // The sum is made in 64 bits; in 32 bits, 0xFFFFFFFC + 8 would wrap to 4 and pass. A range
        // that does not fit is refused whole, with the buffer untouched.
        if (uint64_t(address) + length > memory.size()) return 0;
        std::memcpy(buffer, memory.data() + address, length);
        return 1;
    }
#if TAVRIK_EDITION == 2
    int ReadCodeMemory(void* b, uint32_t a, uint32_t l) override { return ReadMemory(b, a, l); }
#else
    int WriteMemoryBlock(const void* b, uint32_t a, uint32_t l) override {
        const auto* bytes = static_cast<const uint8_t*>(b);
        blockWrites.push_back({a, std::vector<uint8_t>(bytes, bytes + l)});
        // The block is recorded even when it lies outside memory, and the answer is downloadResult
        // whether or not the bytes were stored.
        if (uint64_t(a) + l <= memory.size()) WriteMemory(b, a, l);
        return downloadResult;
    }
#endif
    int WriteMemory(const void* buffer, uint32_t address, uint32_t length) override {
        if (uint64_t(address) + length > memory.size()) return 0;
        std::memcpy(memory.data() + address, buffer, length);
        return 1;
    }
    // Changes the answer only; the bytes in memory are not swapped.
    int IsLittleEndian() override { return littleEndian ? 1 : 0; }
    HOSTBREAKPOINT* FindBreakpoint(uint32_t address) override {
        for (auto* bp : breakpoints)
            if (bp->address == address) return bp;
        return nullptr;
    }
    int SetBreakpoint(HOSTBREAKPOINT* bp) override {
        Log("SetBreakpoint(" + Hex(bp->address) + ")");
        // Duplicates are not checked, so setting one address twice lists it twice and each clear
        // removes one entry.
        breakpoints.push_back(bp);
        return 1;
    }
#if TAVRIK_EDITION == 2
    // Matches by address, so a different record with the same address clears the breakpoint as
    // well.
    int ClearBreakpoint(HOSTBREAKPOINT* bp) override { return ClearAt(bp->address); }
#else
    int ClearBreakpoint(uint32_t address) override { return ClearAt(address); }
#endif
    void LoadBreakpoints(HOSTBREAKPOINT*) override {}
    int Reserved23(uint32_t) override { return 0; }
    int DownloadFile(const char* path) override {
        downloadedFiles.emplace_back(path);
        return downloadResult;
    }
#if TAVRIK_EDITION == 2
    int DownloadBlocks(DOWNLOADBLOCK* list) override {
        std::vector<Block> blocks;
        // The bytes are copied because the list belongs to the caller. A null list is still
        // recorded, as an empty one, and memory is not changed.
        for (DOWNLOADBLOCK* b = list; b != nullptr; b = b->next) {
            const auto* bytes = static_cast<const uint8_t*>(b->data);
            blocks.push_back({b->address, std::vector<uint8_t>(bytes, bytes + b->length)});
        }
        blockLists.push_back(std::move(blocks));
        return downloadResult;
    }
#endif

    // Has no range check: address + 2 must not exceed memory.size().
    void Put16(uint32_t address, uint16_t v) { std::memcpy(memory.data() + address, &v, 2); }

private:
    void Log(const std::string& s) { calls.push_back(s); }
    static std::string Hex(uint32_t v) {
        char b[16];
        snprintf(b, sizeof b, "0x%X", v);
        return b;
    }
    int ClearAt(uint32_t address) {
        // Logged before the search, so a clear that finds nothing and returns 0 also shows up in
        // calls.
        Log("ClearBreakpoint(" + Hex(address) + ")");
        for (size_t i = 0; i < breakpoints.size(); ++i)
            if (breakpoints[i]->address == address) {
                breakpoints.erase(breakpoints.begin() + static_cast<long>(i));
                return 1;
            }
        return 0;
    }
};
