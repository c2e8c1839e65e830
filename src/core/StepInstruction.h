#pragma once
// The instruction step: decode the instruction in the window, test its condition, run its
// handler, charge its cycles, move PC on, return from and enter exceptions.  The simulator
// target's run and step loops call it; nothing else executes instructions.
#include <atomic>
#include <cstdint>

#include "core/CpuState.h"
#include "core/DecodedInstr.h"

// Executes one instruction.  Result: the handler's, replaced by 1 when PC was written and by 2
// after an executed BL or BLX.
int StepInstruction(CPUSTATE& state);

// When a run of instructions hands back to its caller: tested after every instruction.
struct RunExits {
    const std::atomic<uint32_t>* stop;  // nonzero: stop
    // One byte per halfword address slot, byte (PC >> 1) mod filterSize: a breakpoint may be
    // set at a PC whose byte is nonzero.  Null: no breakpoint test.
    const uint8_t* breakFilter;
    uint32_t filterSize;  // a power of two
};

// Executes instructions as StepInstruction does, at least one, until after one of them the stop
// word is nonzero, the PC reached passes the breakpoint filter, or the core sleeps.  The cycles
// of the executed instructions are added to cycles.
void RunInstructions(CPUSTATE& state, const RunExits& exits, uint64_t* cycles);

// Dispatches one decoded instruction through the execution table, writes the flags of an
// S instruction and charges the peripheral timers.
int ExecuteInstruction(CPUSTATE& state, const DECODEDINSTR& d);

// A flag word read on its own: the flags are stored one by one, and a wider load merging two of
// them would wait for both stores to retire.
inline uint32_t LoadWord(const uint32_t& word) {
    uint32_t v = word;
    asm("" : "+r"(v));
    return v;
}

// For each condition, bit NZCV (N in bit 3) set where it holds.
constexpr uint16_t ConditionTableEntry(uint32_t cond) {
    uint16_t bits = 0;
    for (uint32_t f = 0; f < 16; ++f) {
        bool n = f & 8, z = f & 4, c = f & 2, v = f & 1, pass = true;
        switch (cond) {
        case 0: pass = z; break;
        case 1: pass = !z; break;
        case 2: pass = c; break;
        case 3: pass = !c; break;
        case 4: pass = n; break;
        case 5: pass = !n; break;
        case 6: pass = v; break;
        case 7: pass = !v; break;
        case 8: pass = c && !z; break;
        case 9: pass = !c || z; break;
        case 10: pass = n == v; break;
        case 11: pass = n != v; break;
        case 12: pass = !z && n == v; break;
        case 13: pass = z || n != v; break;
        default: break;
        }
        if (pass) bits |= static_cast<uint16_t>(1u << f);
    }
    return bits;
}

// Whether condition 0-15 holds for the state's flags (14 and 15 always).
inline bool ConditionPassed(const CPUSTATE& state, uint32_t condition) {
    if (condition >= 14) return true;  // most instructions: no flag loads at all
    static constexpr uint16_t kTable[16] = {
        ConditionTableEntry(0),  ConditionTableEntry(1),  ConditionTableEntry(2),  ConditionTableEntry(3),
        ConditionTableEntry(4),  ConditionTableEntry(5),  ConditionTableEntry(6),  ConditionTableEntry(7),
        ConditionTableEntry(8),  ConditionTableEntry(9),  ConditionTableEntry(10), ConditionTableEntry(11),
        ConditionTableEntry(12), ConditionTableEntry(13), ConditionTableEntry(14), ConditionTableEntry(15)};
    uint32_t flags = LoadWord(state.N) << 3 | LoadWord(state.Z) << 2 | LoadWord(state.C) << 1 | LoadWord(state.V);
    return (kTable[condition & 15u] >> (flags & 15u) & 1u) != 0;
}

// The IT state byte after one instruction of its block.
constexpr uint32_t AdvanceItStateByte(uint32_t it) {
    return (it & 7u) == 0 ? 0 : (it & 0xE0u) | ((it << 1) & 0x1Fu);
}

// Loads the decoder record's block tracking from the IT state byte, so that the instruction at
// address is decoded as the next one of that block (with its condition and without S).
void LoadItBlock(DECODEDINSTR& d, uint32_t itstate, uint32_t address);
