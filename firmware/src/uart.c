/* The uart program: sends "Hello\n", then waits in WFI for one received character, which the
   receive interrupt echoes back. */
#include "periph.h"

volatile uint32_t uart_sent;
volatile uint32_t uart_received;
volatile uint32_t uart_last_char = 0xFFFFFFFFu;

static void uart_put(char c)
{
    while (!(UART_STATUS & UART_STATUS_TXE)) {
    }
    UART_DATA = (uint32_t)(unsigned char)c;
    uart_sent++;
}

void IRQ5_Handler(void)
{
    while (UART_STATUS & UART_STATUS_RXNE) {
        uint32_t c = UART_RXDATA & 0xFFu;
        uart_last_char = c;
        uart_received++;
        uart_put((char)c);
    }
}

/* Reached once "Hello\n" is out: the host gives the input here. */
void __attribute__((noinline)) uart_waiting(void) { __asm__ volatile("" ::: "memory"); }

int main(void)
{
    UART_CTRL = UART_CTRL_ENABLE | UART_CTRL_RXIE;
    NVIC_ISER0 = 1u << UART_IRQ;
    for (const char *s = "Hello\n"; *s; ++s)
        uart_put(*s);
    while (!(UART_STATUS & UART_STATUS_TXE)) {
    }
    uart_waiting();
    while (uart_received == 0)
        cpu_wfi();
    while (!(UART_STATUS & UART_STATUS_TXE)) {
    }
    return 0;
}
