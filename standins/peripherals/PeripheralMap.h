#pragma once
// Register maps of the sample device's peripherals (the firmware's periph.h has the same).
#include <cstdint>

namespace uart {
constexpr uint32_t kBase = 0x40004000u;
constexpr uint32_t kStatus = kBase + 0x0;  // bit 0 transmitter empty, bit 1 a character received
constexpr uint32_t kData = kBase + 0x4;
constexpr uint32_t kCtrl = kBase + 0x8;    // bit 0 enable, bit 1 receive interrupt, bit 2 transmit interrupt
constexpr uint32_t kRxData = kBase + 0xC;  // the character received
constexpr uint32_t kTxEmpty = 1u << 0;
constexpr uint32_t kRxFull = 1u << 1;
constexpr uint32_t kEnable = 1u << 0;
constexpr uint32_t kRxInterrupt = 1u << 1;
constexpr uint32_t kTxInterrupt = 1u << 2;
constexpr uint32_t kException = 16 + 5;    // IRQ 5
constexpr uint32_t kTransmitCycles = 20;   // one character on the line
}  // namespace uart

namespace ptimer {
constexpr uint32_t kBase = 0x40005000u;
constexpr uint32_t kCtrl = kBase + 0x0;    // bit 0 enable
constexpr uint32_t kPeriod = kBase + 0x4;  // cycles between interrupts
constexpr uint32_t kCount = kBase + 0x8;   // interrupts raised
constexpr uint32_t kEnable = 1u << 0;
constexpr uint32_t kException = 16 + 6;    // IRQ 6
}  // namespace ptimer
