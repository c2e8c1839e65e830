#pragma once
// SysTick, modelled on its CTRL, LOAD and VAL registers in target memory.
#include <cstdint>

#include "core/CpuState.h"

constexpr uint32_t kSysTickCtrl = 0xE000E010;
constexpr uint32_t kSysTickLoad = 0xE000E014;
constexpr uint32_t kSysTickVal = 0xE000E018;

// Advances SysTick by the cycles of one instruction (or one cycle of sleep).
void TickSysTick(CPUSTATE& state, uint32_t cycles);
