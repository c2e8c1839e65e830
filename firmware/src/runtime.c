/* The few run-time helpers the compilers call on Cortex-M3: block moves and 64-bit division and
   shifts of the ARM run-time ABI. No ARM builtins library is installed with the compilers here,
   and owning them keeps every build of the firmware self-contained. */
#include "types.h"

typedef unsigned int size_t_fw;

#ifndef FIRMWARE_HOST
void *memcpy(void *dst, const void *src, size_t_fw n)
{
    uint8_t *d = dst;
    const uint8_t *s = src;
    while (n--)
        *d++ = *s++;
    return dst;
}

void *memmove(void *dst, const void *src, size_t_fw n)
{
    uint8_t *d = dst;
    const uint8_t *s = src;
    if (d < s) {
        while (n--)
            *d++ = *s++;
    } else {
        while (n--)
            d[n] = s[n];
    }
    return dst;
}

void *memset(void *dst, int c, size_t_fw n)
{
    uint8_t *d = dst;
    while (n--)
        *d++ = (uint8_t)c;
    return dst;
}

/* Run-time ABI forms: the memset variants take the length before the value. */
void __aeabi_memcpy(void *d, const void *s, size_t_fw n) { memcpy(d, s, n); }
void __aeabi_memcpy4(void *d, const void *s, size_t_fw n) { memcpy(d, s, n); }
void __aeabi_memcpy8(void *d, const void *s, size_t_fw n) { memcpy(d, s, n); }
void __aeabi_memmove(void *d, const void *s, size_t_fw n) { memmove(d, s, n); }
void __aeabi_memmove4(void *d, const void *s, size_t_fw n) { memmove(d, s, n); }
void __aeabi_memmove8(void *d, const void *s, size_t_fw n) { memmove(d, s, n); }
void __aeabi_memset(void *d, size_t_fw n, int c) { memset(d, c, n); }
void __aeabi_memset4(void *d, size_t_fw n, int c) { memset(d, c, n); }
void __aeabi_memset8(void *d, size_t_fw n, int c) { memset(d, c, n); }
void __aeabi_memclr(void *d, size_t_fw n) { memset(d, 0, n); }
void __aeabi_memclr4(void *d, size_t_fw n) { memset(d, 0, n); }
void __aeabi_memclr8(void *d, size_t_fw n) { memset(d, 0, n); }
#endif

/* Unsigned 64-bit division by shift and subtract; a zero divisor gives quotient and remainder 0. */
uint64_t fw_udivmod64(uint64_t n, uint64_t d, uint64_t *rem)
{
    uint64_t q = 0, r = 0;
    if (d == 0) {
        *rem = 0;
        return 0;
    }
    if ((n >> 32) == 0 && (d >> 32) == 0) {
        uint32_t n32 = (uint32_t)n, d32 = (uint32_t)d;
        *rem = n32 % d32;
        return n32 / d32;
    }
    for (int i = 63; i >= 0; i--) {
        r = (r << 1) | ((n >> i) & 1u);
        if (r >= d) {
            r -= d;
            q |= (uint64_t)1 << i;
        }
    }
    *rem = r;
    return q;
}

int64_t fw_divmod64(int64_t n, int64_t d, int64_t *rem)
{
    uint64_t un = n < 0 ? 0 - (uint64_t)n : (uint64_t)n;
    uint64_t ud = d < 0 ? 0 - (uint64_t)d : (uint64_t)d;
    uint64_t ur;
    uint64_t uq = fw_udivmod64(un, ud, &ur);
    /* C semantics: the quotient truncates toward zero, the remainder takes the dividend's sign. */
    *rem = n < 0 ? (int64_t)(0 - ur) : (int64_t)ur;
    return (n < 0) != (d < 0) ? (int64_t)(0 - uq) : (int64_t)uq;
}

#ifndef FIRMWARE_HOST
/* The ABI returns the quotient in r0:r1 and the remainder in r2:r3, which C cannot express. */
__attribute__((naked)) void __aeabi_uldivmod(void)
{
    __asm__ volatile(
        "push {r4, lr}\n\t"
        "sub sp, sp, #16\n\t"
        "add r4, sp, #8\n\t"
        "str r4, [sp]\n\t"
        "bl fw_udivmod64\n\t"
        "ldrd r2, r3, [sp, #8]\n\t"
        "add sp, sp, #16\n\t"
        "pop {r4, pc}");
}

__attribute__((naked)) void __aeabi_ldivmod(void)
{
    __asm__ volatile(
        "push {r4, lr}\n\t"
        "sub sp, sp, #16\n\t"
        "add r4, sp, #8\n\t"
        "str r4, [sp]\n\t"
        "bl fw_divmod64\n\t"
        "ldrd r2, r3, [sp, #8]\n\t"
        "add sp, sp, #16\n\t"
        "pop {r4, pc}");
}
#endif

/* Shifts and multiply of the ABI; the compilers inline these on Cortex-M3, but a program may call
   them by name. A shift count of 64 or more gives 0 (or the sign for the arithmetic shift). */
uint64_t __aeabi_llsl(uint64_t v, int s) { return s >= 64 ? 0 : v << s; }
uint64_t __aeabi_llsr(uint64_t v, int s) { return s >= 64 ? 0 : v >> s; }
int64_t __aeabi_lasr(int64_t v, int s) { return s >= 64 ? (v < 0 ? -1 : 0) : v >> s; }
uint64_t __aeabi_lmul(uint64_t a, uint64_t b) { return a * b; }
