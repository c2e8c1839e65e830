/* Registers of the sample device's peripherals (the simulator's peripheral libraries). */
#ifndef FIRMWARE_PERIPH_H
#define FIRMWARE_PERIPH_H

#include "cm3.h"

/* Maps the UART, the timer and the interrupt enable register to fixed addresses, with their bit
   masks and IRQ numbers. */
#define UART_STATUS REG32(0x40004000u)
#define UART_DATA   REG32(0x40004004u)
#define UART_CTRL   REG32(0x40004008u)
#define UART_RXDATA REG32(0x4000400Cu)
#define UART_STATUS_TXE  (1u << 0)
#define UART_STATUS_RXNE (1u << 1)
#define UART_CTRL_ENABLE (1u << 0)
#define UART_CTRL_RXIE   (1u << 1)
#define UART_IRQ 5u

#define TMR_CTRL   REG32(0x40005000u)
#define TMR_PERIOD REG32(0x40005004u)
#define TMR_COUNT  REG32(0x40005008u)
#define TMR_CTRL_ENABLE (1u << 0)
#define TMR_IRQ 6u

/* Bit n enables IRQ n, and zero bits written change nothing, so a plain assignment keeps other
   enables. */
#define NVIC_ISER0 REG32(0xE000E100u)

#endif
