/* The irq program: SVC calls that take an argument from the stacked frame, PendSV pended from
   a handler and from thread mode, a change to the process stack, priorities through the SHPR
   registers, and SysTick interrupts counted while the idle loop waits with WFI. */
#include "cm3.h"

#define TICK_TARGET 10u
#define TICK_RELOAD 999u /* a tick every 1000 core cycles */

/* Event codes of event_log. */
#define EVENT_SVC_ENTER 0x10u /* | SVC number */
#define EVENT_SVC_EXIT 0x20u  /* | SVC number */
#define EVENT_PENDSV 0x30u
#define EVENT_LAST_TICK 0x40u

volatile uint32_t tick_count;
volatile uint32_t pendsv_count;
uint32_t svc_calls;
uint32_t svc_results[3];
uint32_t svc_exc_returns[3];
uint32_t pendsv_seen_in_svc = 0xFFFFFFFFu;
uint32_t pendsv_after_svc;
uint32_t pendsv_while_masked;
uint32_t pendsv_after_thread_pend;
uint32_t shpr2_value;
uint32_t shpr3_value;
uint32_t control_on_psp;
uint32_t control_after_psp = 0xFFFFFFFFu;
uint32_t ticks_seen;
uint32_t systick_enabled_after;
uint32_t event_log[12];
uint32_t event_count;
uint32_t process_stack[64] __attribute__((aligned(8)));

void SVC_Handler(void) __attribute__((naked));
void run_on_process_stack(void (*fn)(void), uint32_t *top) __attribute__((naked));
void svc_dispatch(uint32_t *frame, uint32_t exc_return) __attribute__((used));

static void log_event(uint32_t e)
{
    if (event_count < COUNT_OF(event_log))
        event_log[event_count++] = e;
}

/* Hands the stacked frame (of whichever stack the caller used) and EXC_RETURN to C. */
void SVC_Handler(void)
{
    __asm__ volatile(
        "tst lr, #4\n\t"
        "ite eq\n\t"
        "mrseq r0, msp\n\t"
        "mrsne r0, psp\n\t"
        "mov r1, lr\n\t"
        "b svc_dispatch");
}

/* frame: r0, r1, r2, r3, r12, lr, return address, xPSR. The result goes back in stacked r0. */
void svc_dispatch(uint32_t *frame, uint32_t exc_return)
{
    const uint8_t *ret = (const uint8_t *)(uintptr_t)frame[6];
    uint32_t number = ret[-2]; /* the immediate of the SVC instruction */
    uint32_t arg = frame[0];

    log_event(EVENT_SVC_ENTER | number);
    if (number >= 1 && number <= COUNT_OF(svc_exc_returns))
        svc_exc_returns[number - 1] = exc_return;
    svc_calls++;
    switch (number) {
    case 1:
        frame[0] = arg * 3u + 1u;
        break;
    case 2:
        /* PendSV has the lower priority: it waits until this handler returns. */
        SCB_ICSR = SCB_ICSR_PENDSVSET;
        cpu_dsb();
        cpu_isb();
        pendsv_seen_in_svc = pendsv_count;
        frame[0] = arg + 100u;
        break;
    default:
        frame[0] = exc_return;
        break;
    }
    log_event(EVENT_SVC_EXIT | number);
}

void PendSV_Handler(void)
{
    pendsv_count++;
    log_event(EVENT_PENDSV);
}

void SysTick_Handler(void)
{
    /* A tick pended just before the timer was stopped may still arrive: it is not counted. */
    if (tick_count >= TICK_TARGET)
        return;
    tick_count++;
    if (tick_count == TICK_TARGET) {
        SYST_CSR = 0;
        SCB_ICSR = SCB_ICSR_PENDSTCLR;
        log_event(EVENT_LAST_TICK);
    }
}

/* Runs fn in thread mode on the process stack, then returns to the main stack. A naked function,
   so that no compiled code addresses its frame through SP while SP changes. */
void run_on_process_stack(void (*fn)(void) __attribute__((unused)),
                          uint32_t *top __attribute__((unused)))
{
    __asm__ volatile(
        "push {r4, lr}\n\t"
        "msr psp, r1\n\t"
        "movs r2, #2\n\t"
        "msr control, r2\n\t"
        "isb\n\t"
        "blx r0\n\t"
        "movs r2, #0\n\t"
        "msr control, r2\n\t"
        "isb\n\t"
        "pop {r4, pc}");
}

static inline uint32_t svc1(uint32_t arg)
{
    register uint32_t r0 __asm__("r0") = arg;
    __asm__ volatile("svc #1" : "+r"(r0) : : "memory");
    return r0;
}

static inline uint32_t svc2(uint32_t arg)
{
    register uint32_t r0 __asm__("r0") = arg;
    __asm__ volatile("svc #2" : "+r"(r0) : : "memory");
    return r0;
}

static inline uint32_t svc3(uint32_t arg)
{
    register uint32_t r0 __asm__("r0") = arg;
    __asm__ volatile("svc #3" : "+r"(r0) : : "memory");
    return r0;
}

static void on_process_stack(void)
{
    control_on_psp = cpu_get_control();
    svc_results[2] = svc3(0);
}

int main(void)
{
    SCB_SHPR2 = 0x40u << 24;                 /* SVCall */
    SCB_SHPR3 = (0x80u << 24) | (0xE0u << 16); /* SysTick above PendSV */
    shpr2_value = SCB_SHPR2;
    shpr3_value = SCB_SHPR3;

    svc_results[0] = svc1(5);
    svc_results[1] = svc2(7);
    pendsv_after_svc = pendsv_count;

    /* Pended with PRIMASK set, PendSV runs only once interrupts are enabled again. */
    cpu_disable_irq();
    SCB_ICSR = SCB_ICSR_PENDSVSET;
    cpu_dsb();
    cpu_isb();
    pendsv_while_masked = pendsv_count;
    cpu_enable_irq();
    cpu_isb();
    pendsv_after_thread_pend = pendsv_count;

    run_on_process_stack(on_process_stack, &process_stack[COUNT_OF(process_stack)]);
    control_after_psp = cpu_get_control();

    SYST_RVR = TICK_RELOAD;
    SYST_CVR = 0;
    SYST_CSR = SYST_CSR_ENABLE | SYST_CSR_TICKINT | SYST_CSR_CLKSOURCE;
    while (tick_count < TICK_TARGET)
        cpu_wfi();
    ticks_seen = tick_count;
    systick_enabled_after = SYST_CSR & SYST_CSR_ENABLE;
    return 0;
}
