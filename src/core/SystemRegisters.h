#pragma once
// Architectural addresses of the NVIC and system control block registers in the system control
// space, and the ICSR and SHCSR bits the interrupt controller keeps.
#include <cstdint>

constexpr uint32_t kScsBase = 0xE000E000;
constexpr uint32_t kScsSize = 0x1000;

constexpr uint32_t kSysTickCtrl = 0xE000E010;
constexpr uint32_t kSysTickLoad = 0xE000E014;
constexpr uint32_t kSysTickVal = 0xE000E018;
constexpr uint32_t kSysTickCalib = 0xE000E01C;
constexpr uint32_t kSysTickEnd = 0xE000E020;  // exclusive
constexpr uint32_t kNvicIser = 0xE000E100;  // set-enable, 8 words
constexpr uint32_t kNvicIcer = 0xE000E180;  // clear-enable
constexpr uint32_t kNvicIspr = 0xE000E200;  // set-pending
constexpr uint32_t kNvicIcpr = 0xE000E280;  // clear-pending
constexpr uint32_t kNvicIabr = 0xE000E300;  // active bits
constexpr uint32_t kNvicIpr = 0xE000E400;   // priority bytes of interrupts 16-255
constexpr uint32_t kNvicWords = 8;
constexpr uint32_t kScbIcsr = 0xE000ED04;
constexpr uint32_t kScbVtor = 0xE000ED08;
constexpr uint32_t kScbCcr = 0xE000ED14;
constexpr uint32_t kScbShprBase = 0xE000ED14;  // priority byte of exception n < 16 at base + n
constexpr uint32_t kScbScr = 0xE000ED10;
constexpr uint32_t kScbShcsr = 0xE000ED24;
constexpr uint32_t kNvicStir = 0xE000EF00;

// Registers whose accesses the interrupt controller orders under its lock: everything in the
// system control space from the NVIC up (SysTick, below it, stays off the lock).
constexpr uint32_t kControllerRegionStart = 0xE000E100;
constexpr uint32_t kControllerRegionEnd = kScsBase + kScsSize;  // exclusive

// ICSR
constexpr uint32_t kIcsrNmiPendSet = 1u << 31;
constexpr uint32_t kIcsrPendSvSet = 1u << 28;
constexpr uint32_t kIcsrPendSvClr = 1u << 27;
constexpr uint32_t kIcsrPendStSet = 1u << 26;
constexpr uint32_t kIcsrPendStClr = 1u << 25;

// SHCSR enables of the configurable faults.
constexpr uint32_t kShcsrMemFaultEna = 1u << 16;
constexpr uint32_t kShcsrBusFaultEna = 1u << 17;
constexpr uint32_t kShcsrUsgFaultEna = 1u << 18;

// SysTick CTRL (CLKSOURCE is not consulted: SysTick counts the core's cycles); LOAD and VAL hold
// 24 bits.
constexpr uint32_t kSysTickEnable = 1u << 0;
constexpr uint32_t kSysTickTickInt = 1u << 1;
constexpr uint32_t kSysTickCountFlag = 1u << 16;
constexpr uint32_t kSysTickCounterMask = 0xFFFFFF;

// SCR: SLEEPDEEP stops SysTick and the peripheral timers during a sleep.
constexpr uint32_t kScrSleepDeep = 1u << 2;

// CCR: 8-byte stack alignment on exception entry.
constexpr uint32_t kCcrStkAlign = 1u << 9;
