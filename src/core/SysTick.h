#pragma once
// SysTick, modelled on its CTRL, LOAD and VAL registers in target memory: every executed
// instruction (and, while the core sleeps, every pass of the sleep thread) counts VAL down.
#include <cstdint>
#include <cstring>

#include "core/CpuState.h"
#include "core/DirectSpan.h"
#include "core/RegisterMemory.h"
#include "core/SystemRegisters.h"

constexpr bool IsSysTickRegister(uint32_t address) { return address - kSysTickCtrl < kSysTickEnd - kSysTickCtrl; }

// Advances SysTick by the cycles of one instruction: VAL counts down; where it would reach or
// pass zero it reloads from LOAD (the cycles beyond zero are not carried), COUNTFLAG is set and,
// with TICKINT, the SysTick exception is requested.  A VAL of 0 only reloads.
void AdvanceSysTick(CPUSTATE& state, uint32_t cycles);

// The same, called after every instruction: a disabled SysTick costs one load of CTRL.
// generation: the direct-span generation read by the caller since it last called out.
inline void TickSysTick(CPUSTATE& state, uint32_t cycles, uint32_t generation) {
    const uint8_t* words = state.pSysTickWords;
    if (words != nullptr && state.sysTickGeneration == generation) {
        uint32_t ctrl;
        std::memcpy(&ctrl, words, 4);
        if ((ctrl & kSysTickEnable) == 0) return;
    }
    AdvanceSysTick(state, cycles);
}
inline void TickSysTick(CPUSTATE& state, uint32_t cycles) { TickSysTick(state, cycles, DirectSpanGeneration()); }

// The program's side effects on the SysTick registers (the debugger's accesses have none): a
// read of CTRL and a write to VAL clear COUNTFLAG; LOAD keeps 24 bits; COUNTFLAG cannot be
// written.  The memory map calls these around the program's own access, of
// any width, at an address inside the registers.
void AfterSysTickProgramRead(RegisterMemory& registers, uint32_t address);
// What AfterSysTickProgramWrite needs from before the store.
uint32_t BeforeSysTickProgramWrite(RegisterMemory& registers, uint32_t address);
void AfterSysTickProgramWrite(RegisterMemory& registers, uint32_t address, uint32_t before);
