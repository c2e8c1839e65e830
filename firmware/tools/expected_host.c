/* Works out firmware/expected.txt on the build machine: the sample and compute programs are
   compiled for the host from the same sources and run; irq and ramprog depend on exceptions and
   their results are stated below from what the programs do. Every line names one 32-bit word
   of target memory: "program.symbol=value" for the word at the symbol, "program.symbol[i]=value"
   for the word at symbol + 4*i (64-bit values: [0] low word, [1] high word). */
#define FIRMWARE_HOST 1
#include <stdio.h>
#include <string.h>

/* The host build never reaches done(): main returns. */
void done(void) { }

#define main sample_main
#include "../src/sample.c"
#include "../src/sample_shapes.c"
#undef main

#define main compute_main
#include "../src/runtime.c"
#include "../src/compute.c"
#undef main

enum fmt { U, D, X };

static void put(const char *prog, const char *name, const void *p, size_t size, enum fmt f)
{
    size_t words = size / 4;
    for (size_t i = 0; i < words; i++) {
        uint32_t w;
        memcpy(&w, (const char *)p + 4 * i, 4);
        char key[128];
        if (words == 1)
            snprintf(key, sizeof key, "%s.%s", prog, name);
        else
            snprintf(key, sizeof key, "%s.%s[%zu]", prog, name, i);
        if (f == D)
            printf("%s=%d\n", key, (int32_t)w);
        else if (f == U)
            printf("%s=%u\n", key, w);
        else
            printf("%s=0x%08X\n", key, w);
    }
}

#define PUT(prog, sym, f) put(prog, #sym, &(sym), sizeof(sym), f)

static void put_const(const char *prog, const char *name, uint32_t value, enum fmt f)
{
    put(prog, name, &value, sizeof value, f);
}

int main(void)
{
    printf("# Written by firmware/build.sh. One 32-bit word of target memory per line, read when the\n"
           "# program has reached the symbol done: program.symbol=value is the word at the symbol,\n"
           "# program.symbol[i]=value the word at symbol + 4*i. Values parse with strtoll base 0.\n");
    sample_main();
    {
        uint32_t counter_value = counter;
        put("sample", "counter", &counter_value, 4, U);
    }
    PUT("sample", calls, U);
    PUT("sample", squares, D);
    PUT("sample", total, D);
    PUT("sample", distance, D);
    PUT("sample", box_perimeter, U);
    PUT("sample", grid, X);
    PUT("sample", status, X);
    PUT("sample", origin, D);
    PUT("sample", target, D);
    PUT("sample", word, X);
    PUT("sample", favourite, U);

    compute_main();
    PUT("compute", crc_check, X);
    PUT("compute", crc_fox, X);
    PUT("compute", crc_table_probe, X);
    PUT("compute", small_array, D);
    PUT("compute", big_sorted_ok, U);
    PUT("compute", big_checksum, X);
    PUT("compute", big_min, D);
    PUT("compute", big_max, D);
    PUT("compute", mul64, X);
    PUT("compute", umull64, X);
    PUT("compute", smull64, X);
    PUT("compute", smlal64, X);
    PUT("compute", udiv64_q, X);
    PUT("compute", udiv64_r, X);
    PUT("compute", udiv64_small_q, X);
    PUT("compute", udiv64_small_r, X);
    PUT("compute", sdiv64_q, X);
    PUT("compute", sdiv64_r, X);
    PUT("compute", shl64, X);
    PUT("compute", shr64, X);
    PUT("compute", asr64, X);
    PUT("compute", helper_llsl, X);
    PUT("compute", helper_llsr, X);
    PUT("compute", helper_lasr, X);
    PUT("compute", helper_lmul, X);
    PUT("compute", udiv32, U);
    PUT("compute", sdiv32, D);
    PUT("compute", smod32, D);
    PUT("compute", mls32, X);
    PUT("compute", vm_regs, U);
    PUT("compute", vm_steps, U);
    {
        uint32_t mix[4];
        for (int i = 0; i < 4; i++)
            mix[i] = mix_state[i];
        put("compute", "mix_state", mix, sizeof mix, X);
    }
    PUT("compute", mix_result, X);
    PUT("compute", fib_result, U);
    PUT("compute", fib_calls, U);
    PUT("compute", ack_result, U);
    PUT("compute", ack_calls, U);
    PUT("compute", clz_results, U);
    PUT("compute", rbit_result, X);
    PUT("compute", rev_result, X);
    PUT("compute", rev16_result, X);
    PUT("compute", revsh_result, D);
    PUT("compute", ssat_results, D);
    PUT("compute", usat_results, D);
    PUT("compute", q_before, U);
    PUT("compute", q_after, U);
    PUT("compute", ubfx_result, X);
    PUT("compute", sbfx_result, D);
    PUT("compute", bfi_result, X);
    PUT("compute", bfc_result, X);
    PUT("compute", control_word_value, X);
    PUT("compute", control_offset, D);

    /* irq: event codes 0x10|n SVC n entered, 0x20|n SVC n left, 0x30 PendSV, 0x40 last tick. */
    static const uint32_t irq_events[12] = { 0x11, 0x21, 0x12, 0x22, 0x30, 0x30, 0x13, 0x23, 0x40 };
    put_const("irq", "tick_count", 10, U);
    put_const("irq", "ticks_seen", 10, U);
    put_const("irq", "systick_enabled_after", 0, U);
    put_const("irq", "pendsv_count", 2, U);
    put_const("irq", "svc_calls", 3, U);
    put("irq", "svc_results", (const uint32_t[]){ 16, 107, 0xFFFFFFFDu }, 12, X);
    put("irq", "svc_exc_returns", (const uint32_t[]){ 0xFFFFFFF9u, 0xFFFFFFF9u, 0xFFFFFFFDu }, 12, X);
    put_const("irq", "pendsv_seen_in_svc", 0, U);
    put_const("irq", "pendsv_after_svc", 1, U);
    put_const("irq", "pendsv_while_masked", 1, U);
    put_const("irq", "pendsv_after_thread_pend", 2, U);
    put_const("irq", "shpr2_value", 0x40000000u, X);
    put_const("irq", "shpr3_value", 0x80E00000u, X);
    put_const("irq", "control_on_psp", 2, U);
    put_const("irq", "control_after_psp", 0, U);
    put("irq", "event_log", irq_events, sizeof irq_events, X);
    put_const("irq", "event_count", 9, U);

    /* ramprog: the values 3 1 4 1 5 9, VTOR at the start of RAM, two SVCs. */
    put_const("ramprog", "ram_sum", 23, U);
    put_const("ramprog", "ram_squares", 133, U);
    put_const("ramprog", "ram_vtor", 0x20000000u, X);
    put_const("ramprog", "ram_vectors_at_vtor", 1, U);
    put_const("ramprog", "ram_code_in_ram", 1, U);
    put_const("ramprog", "ram_svc_calls", 2, U);

    /* periph/uart with the UART library and "x" written to SIN at uart_waiting; periph/ptimer with
       the timer library. */
    put_const("uart", "uart_sent", 7, U);
    put_const("uart", "uart_received", 1, U);
    put_const("uart", "uart_last_char", 0x78, X);
    put_const("ptimer", "timer_ticks", 10, U);
    put_const("ptimer", "timer_hw_count", 10, U);
    put_const("ptimer", "timer_period", 500, U);
    return 0;
}
