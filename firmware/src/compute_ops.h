/* Instructions of the compute program that C has no operator for. The host build (used to work
   out the expected results) models each one in plain C. */
#ifndef FIRMWARE_COMPUTE_OPS_H
#define FIRMWARE_COMPUTE_OPS_H

#include "types.h"

#ifdef FIRMWARE_HOST

static uint32_t host_q;

static inline uint32_t op_rbit(uint32_t v)
{
    uint32_t r = 0;
    for (int i = 0; i < 32; i++)
        r |= ((v >> i) & 1u) << (31 - i);
    return r;
}

static inline int32_t op_ssat16(int32_t v)
{
    if (v > 32767) { host_q = 1; return 32767; }
    if (v < -32768) { host_q = 1; return -32768; }
    return v;
}

static inline int32_t op_usat8(int32_t v)
{
    if (v > 255) { host_q = 1; return 255; }
    if (v < 0) { host_q = 1; return 0; }
    return v;
}

static inline void op_clear_q(void) { host_q = 0; }
static inline uint32_t op_read_q(void) { return host_q; }

#else

static inline uint32_t op_rbit(uint32_t v)
{
#ifdef __clang__
    return __builtin_bitreverse32(v);
#else
    uint32_t r;
    __asm__("rbit %0, %1" : "=r"(r) : "r"(v));
    return r;
#endif
}

/* Volatile so that the reads of the Q flag stay ordered with the saturations. */
static inline int32_t op_ssat16(int32_t v)
{
    int32_t r;
    __asm__ volatile("ssat %0, #16, %1" : "=r"(r) : "r"(v) : "cc");
    return r;
}

static inline int32_t op_usat8(int32_t v)
{
    int32_t r;
    __asm__ volatile("usat %0, #8, %1" : "=r"(r) : "r"(v) : "cc");
    return r;
}

static inline void op_clear_q(void)
{
    uint32_t zero = 0;
    __asm__ volatile("msr apsr_nzcvq, %0" : : "r"(zero) : "cc");
}

static inline uint32_t op_read_q(void)
{
    uint32_t v;
    __asm__ volatile("mrs %0, apsr" : "=r"(v));
    return (v >> 27) & 1u;
}

#endif

#endif
