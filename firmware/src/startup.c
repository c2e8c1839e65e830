/* Vector table, reset handler and default exception handlers shared by every program.
   The linker script supplies the section bounds; a program linked into RAM has its .data load
   address equal to its run address, so the copy is skipped there. */
#include "cm3.h"

extern uint32_t _estack;
extern uint32_t _sidata, _sdata, _edata, _sbss, _ebss;

int main(void);
void Reset_Handler(void) __attribute__((naked, noreturn));
void reset_c(void) __attribute__((noreturn, used));
void done(void) __attribute__((naked, noreturn));

/* Each fault has its own loop so that a stopped program shows which one it took. */
#define FAULT_LOOP(name) \
    void name(void) __attribute__((weak, noreturn)); \
    void name(void) { for (;;) { } }

FAULT_LOOP(NMI_Handler)
FAULT_LOOP(HardFault_Handler)
FAULT_LOOP(MemManage_Handler)
FAULT_LOOP(BusFault_Handler)
FAULT_LOOP(UsageFault_Handler)

void Default_Handler(void) __attribute__((noreturn));
void Default_Handler(void) { for (;;) { } }

#define DEFAULT(name) void name(void) __attribute__((weak, alias("Default_Handler")));
DEFAULT(SVC_Handler)
DEFAULT(DebugMon_Handler)
DEFAULT(PendSV_Handler)
DEFAULT(SysTick_Handler)
DEFAULT(IRQ0_Handler)
DEFAULT(IRQ1_Handler)
DEFAULT(IRQ2_Handler)
DEFAULT(IRQ3_Handler)
DEFAULT(IRQ4_Handler)
DEFAULT(IRQ5_Handler)
DEFAULT(IRQ6_Handler)
DEFAULT(IRQ7_Handler)

/* Word 0 is the initial stack pointer, word 1 the reset handler (Thumb bit set by the linker). */
__attribute__((section(".vectors"), used))
const vector_t vectors[] = {
    (vector_t)&_estack,
    Reset_Handler,
    NMI_Handler,
    HardFault_Handler,
    MemManage_Handler,
    BusFault_Handler,
    UsageFault_Handler,
    0, 0, 0, 0,
    SVC_Handler,
    DebugMon_Handler,
    0,
    PendSV_Handler,
    SysTick_Handler,
    IRQ0_Handler, IRQ1_Handler, IRQ2_Handler, IRQ3_Handler,
    IRQ4_Handler, IRQ5_Handler, IRQ6_Handler, IRQ7_Handler,
};

/* Sets SP itself, so that a loader which only jumps to the entry point still runs the program. */
void Reset_Handler(void)
{
    __asm__ volatile(
        "ldr r0, =_estack\n\t"
        "msr msp, r0\n\t"
        "mov sp, r0\n\t"
        "b reset_c\n\t"
        ".ltorg");
}

void reset_c(void)
{
    uint32_t *src = &_sidata;
    uint32_t *dst = &_sdata;
    /* In a RAM program source and destination coincide and the copy changes nothing. */
    while (dst < &_edata)
        *dst++ = *src++;
    for (dst = &_sbss; dst < &_ebss;)
        *dst++ = 0;
    SCB_VTOR = (uint32_t)(uintptr_t)vectors;
    main();
    done();
}

/* Naked, so that the symbol is the address of the loop itself. */
void done(void)
{
    __asm__ volatile("1: b 1b");
}
