/* Cortex-M3 system registers and the few instructions C cannot express. */
#ifndef FIRMWARE_CM3_H
#define FIRMWARE_CM3_H

#include "types.h"

#define REG32(addr) (*(volatile uint32_t *)(addr))

#define SYST_CSR   REG32(0xE000E010u) /* SysTick control and status */
#define SYST_RVR   REG32(0xE000E014u) /* reload value */
#define SYST_CVR   REG32(0xE000E018u) /* current value */
#define SCB_ICSR   REG32(0xE000ED04u)
#define SCB_VTOR   REG32(0xE000ED08u)
#define SCB_SCR    REG32(0xE000ED10u)
#define SCB_SHPR2  REG32(0xE000ED1Cu) /* SVCall priority in bits 31:24 */
#define SCB_SHPR3  REG32(0xE000ED20u) /* SysTick 31:24, PendSV 23:16 */

#define SYST_CSR_ENABLE    (1u << 0)
#define SYST_CSR_TICKINT   (1u << 1)
#define SYST_CSR_CLKSOURCE (1u << 2)
#define SCB_ICSR_PENDSVSET (1u << 28)
#define SCB_ICSR_PENDSTCLR (1u << 25)

typedef void (*vector_t)(void);
extern const vector_t vectors[];

/* The end of every program: tests stop on this symbol. */
void done(void) __attribute__((noreturn));

static inline void cpu_wfi(void) { __asm__ volatile("wfi" ::: "memory"); }
static inline void cpu_dsb(void) { __asm__ volatile("dsb" ::: "memory"); }
static inline void cpu_isb(void) { __asm__ volatile("isb" ::: "memory"); }
static inline void cpu_enable_irq(void) { __asm__ volatile("cpsie i" ::: "memory"); }
static inline void cpu_disable_irq(void) { __asm__ volatile("cpsid i" ::: "memory"); }

static inline uint32_t cpu_get_control(void)
{
    uint32_t v;
    __asm__ volatile("mrs %0, control" : "=r"(v));
    return v;
}

#endif
