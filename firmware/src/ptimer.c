/* The ptimer program: the peripheral timer interrupts every 500 cycles; the program sleeps in
   WFI until ten interrupts have come. */
#include "periph.h"

#define TIMER_PERIOD 500u
#define TIMER_TARGET 10u

volatile uint32_t timer_ticks;
uint32_t timer_hw_count;
uint32_t timer_period = TIMER_PERIOD; /* initialised data, so the image has a .data segment */

void IRQ6_Handler(void) { timer_ticks++; }

int main(void)
{
    TMR_PERIOD = timer_period;
    NVIC_ISER0 = 1u << TMR_IRQ;
    TMR_CTRL = TMR_CTRL_ENABLE;
    while (timer_ticks < TIMER_TARGET)
        cpu_wfi();
    TMR_CTRL = 0;
    timer_hw_count = TMR_COUNT;
    return 0;
}
