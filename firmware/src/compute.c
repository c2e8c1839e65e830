/* The compute program: table-driven CRC-32, two sorts, 64-bit arithmetic through the run-time
   helpers, a bytecode interpreter and a large switch (byte and halfword branch tables),
   recursion, bit and saturation instructions and bit-field operations. Every input lives in
   a writable global so that no optimisation level folds the work away. */
#include "types.h"
#include "compute_ops.h"

/* ---- CRC-32 (reflected, polynomial 0xEDB88320) ---- */

uint32_t crc_table[256];
const char crc_check_text[] = "123456789";
char crc_fox_text[] = "The quick brown fox jumps over the lazy dog";
uint32_t crc_check;
uint32_t crc_fox;
uint32_t crc_table_probe[3];

static void crc_init(void)
{
    /* Each entry is the CRC register after one byte value has been shifted out, low bit first. For
       128, seven plain shifts leave 1 and the eighth step gives 0xEDB88320. */
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++)
            c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crc_table[i] = c;
    }
}

/* crc_init must have filled the table first. The register starts as all ones and is inverted at
   the end, so the nine characters 123456789 give 0xCBF43926 and n = 0 gives 0. */
uint32_t crc32(const uint8_t *p, uint32_t n)
{
    uint32_t c = 0xFFFFFFFFu;
    while (n--)
        c = crc_table[(c ^ *p++) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

/* ---- sorting ---- */

int32_t small_array[16] = { 42, -7, 19, 0, 3, 3, -100, 88, 15, -7, 64, 1, 2000, -1, 5, 9 };
int32_t big_array[64];
uint32_t lcg_state = 2463534242u;
uint32_t big_sorted_ok;
uint32_t big_checksum;
int32_t big_min;
int32_t big_max;

static uint32_t lcg_next(void)
{
    lcg_state = lcg_state * 1664525u + 1013904223u;
    return lcg_state;
}

/* Shifts larger elements right until v fits. The strict comparison keeps equal values in their
   order, and an n of 0 or 1 changes nothing. */
void insertion_sort(int32_t *a, uint32_t n)
{
    for (uint32_t i = 1; i < n; i++) {
        int32_t v = a[i];
        uint32_t j = i;
        while (j > 0 && a[j - 1] > v) {
            a[j] = a[j - 1];
            j--;
        }
        a[j] = v;
    }
}

/* Sorts the inclusive range lo to hi in place by partitioning around the middle value and
   recursing into both parts. Indices are signed because j can end at lo - 1, which is -1 when lo
   is 0. */
void quick_sort(int32_t *a, int32_t lo, int32_t hi)
{
    if (lo >= hi)
        return;
    /* The pivot is copied, since the swaps may move its element. */
    int32_t pivot = a[(lo + hi) / 2];
    int32_t i = lo, j = hi;
    while (i <= j) {
        /* Strict comparisons stop both scans at values equal to the pivot, which keeps i and j
           from running out of the range. */
        while (a[i] < pivot)
            i++;
        while (a[j] > pivot)
            j--;
        if (i <= j) {
            int32_t t = a[i];
            a[i] = a[j];
            a[j] = t;
            i++;
            j--;
        }
    }
    /* Here j < i; an element left between them equals the pivot and is already in place. */
    quick_sort(a, lo, j);
    quick_sort(a, i, hi);
}

static void sort_tests(void)
{
    insertion_sort(small_array, COUNT_OF(small_array));
    /* Takes the upper 16 bits, because the low bits of such a generator repeat quickly, and moves
       0..65535 to -32768..32767. */
    for (uint32_t i = 0; i < COUNT_OF(big_array); i++)
        big_array[i] = (int32_t)(lcg_next() >> 16) - 32768;
    quick_sort(big_array, 0, (int32_t)COUNT_OF(big_array) - 1);
    big_sorted_ok = 1;
    big_checksum = 0;
    for (uint32_t i = 0; i < COUNT_OF(big_array); i++) {
        if (i > 0 && big_array[i - 1] > big_array[i])
            big_sorted_ok = 0;
        /* Multiplying by 31 makes the checksum depend on the order as well as on the values. */
        big_checksum = big_checksum * 31u + (uint32_t)big_array[i];
    }
    big_min = big_array[0];
    big_max = big_array[COUNT_OF(big_array) - 1];
}

/* ---- 64-bit arithmetic ---- */

uint64_t __aeabi_llsl(uint64_t v, int s);
uint64_t __aeabi_llsr(uint64_t v, int s);
int64_t __aeabi_lasr(int64_t v, int s);
uint64_t __aeabi_lmul(uint64_t a, uint64_t b);

uint64_t wide_a = 0x0123456789ABCDEFull;
uint64_t wide_b = 0x000000123456789Aull;
uint64_t wide_c = 1000u;
int64_t swide_a = -0x0FEDCBA987654321ll;
int64_t swide_b = 0x0000000123456789ll;
uint32_t narrow_a = 0xFFFFFFF0u;
uint32_t narrow_b = 0x12345678u;
int32_t snarrow_a = -7;
int32_t snarrow_b = 2;
int32_t shift_count = 37;

uint64_t mul64;
uint64_t umull64;
int64_t smull64;
int64_t smlal64;
uint64_t udiv64_q;
uint64_t udiv64_r;
uint64_t udiv64_small_q;
uint64_t udiv64_small_r;
int64_t sdiv64_q;
int64_t sdiv64_r;
uint64_t shl64;
uint64_t shr64;
int64_t asr64;
uint64_t helper_llsl;
uint64_t helper_llsr;
int64_t helper_lasr;
uint64_t helper_lmul;
uint32_t udiv32;
int32_t sdiv32;
int32_t smod32;
uint32_t mls32;

static void wide_tests(void)
{
    mul64 = wide_a * wide_b;
    /* Widening one operand before the multiplication keeps the upper word: 0x12345676DCBA9880. */
    umull64 = (uint64_t)narrow_a * narrow_b;
    smull64 = (int64_t)snarrow_a * (int64_t)(int32_t)narrow_b;
    smlal64 = swide_b + (int64_t)snarrow_a * (int64_t)(int32_t)narrow_b;
    udiv64_q = wide_a / wide_b;
    udiv64_r = wide_a % wide_b;
    udiv64_small_q = (uint64_t)narrow_b / wide_c;
    udiv64_small_r = (uint64_t)narrow_b % wide_c;
    sdiv64_q = swide_a / swide_b;
    sdiv64_r = swide_a % swide_b;
    /* A count of 37 moves the low word into the high one and 5 bits further: 0x3579BDE000000000. */
    shl64 = wide_a << shift_count;
    shr64 = wide_a >> shift_count;
    asr64 = swide_a >> shift_count;
    /* Names the ARM run-time helpers directly, so they are called whatever code the compiler picks
       for the operators above. The arithmetic shift by 60 leaves just the sign, -1. */
    helper_llsl = __aeabi_llsl(wide_a, shift_count - 32);
    helper_llsr = __aeabi_llsr(wide_a, 4);
    helper_lasr = __aeabi_lasr(swide_a, 60);
    helper_lmul = __aeabi_lmul(wide_a, wide_c);
    udiv32 = narrow_a / (uint32_t)snarrow_b + narrow_b / 7u;
    /* Division truncates toward zero, so -7 / 2 is -3 and the remainder is -1. */
    sdiv32 = snarrow_a / snarrow_b;
    smod32 = snarrow_a % snarrow_b;
    /* narrow_a is -16 modulo 2^32, so this adds 48 and gives 0x123456A8. */
    mls32 = narrow_b - narrow_a * 3u;
}

/* ---- a bytecode interpreter: a dense switch on the opcode ---- */

enum vm_op { VM_LOADI, VM_ADD, VM_SUB, VM_MUL, VM_DEC, VM_JNZ, VM_MOV, VM_XOR, VM_SHL, VM_AND,
             VM_HALT };

/* Three bytes per instruction: opcode, register, operand. */
uint8_t vm_code[] = {
    VM_LOADI, 0, 1,   /* r0 = 1 */
    VM_LOADI, 1, 10,  /* r1 = 10 */
    VM_MUL, 0, 1,     /* loop: r0 *= r1 */
    VM_DEC, 1, 0,     /* r1-- */
    VM_JNZ, 1, 6,     /* until r1 = 0 */
    VM_LOADI, 2, 0,
    VM_LOADI, 3, 100,
    VM_ADD, 2, 3,     /* loop: r2 += r3 */
    VM_DEC, 3, 0,
    VM_JNZ, 3, 21,
    VM_MOV, 3, 0,     /* r3 = r0 */
    VM_SHL, 3, 4,
    VM_XOR, 3, 2,
    VM_LOADI, 1, 0xF0,
    VM_AND, 1, 3,
    VM_SUB, 1, 2,
    VM_HALT, 0, 0,
};
/* After vm_code, r0 = 10! = 3628800, r2 = 5050, r3 = 0x0375E3BA, and r1 = 0xB0 - 5050 wraps to
   0xFFFFECF6. */
uint32_t vm_regs[4];
/* The halt counts too: vm_code takes 341 steps. */
uint32_t vm_steps;

/* Runs until VM_HALT or an unknown opcode and knows no length, so the code must contain a stop.
   Registers are not cleared on entry; a program has to load them itself. */
void vm_run(const uint8_t *code)
{
    uint32_t pc = 0;
    for (;;) {
        const uint8_t *ins = &code[pc];
        uint32_t *r = &vm_regs[ins[1] & 3u];
        uint32_t b = ins[2];
        vm_steps++;
        /* Advanced before the switch so that a taken VM_JNZ can overwrite it. Its targets are byte
           offsets: 6 is the third instruction. */
        pc += 3;
        switch (ins[0]) {
        case VM_LOADI: *r = b; break;
        case VM_ADD: *r += vm_regs[b & 3u]; break;
        case VM_SUB: *r -= vm_regs[b & 3u]; break;
        case VM_MUL: *r *= vm_regs[b & 3u]; break;
        case VM_DEC: *r -= 1u; break;
        case VM_JNZ: if (*r != 0) pc = b; break;
        case VM_MOV: *r = vm_regs[b & 3u]; break;
        case VM_XOR: *r ^= vm_regs[b & 3u]; break;
        /* The mask keeps the count below 32, the range in which C defines the shift. */
        case VM_SHL: *r <<= (b & 31u); break;
        case VM_AND: *r &= vm_regs[b & 3u]; break;
        case VM_HALT:
        default: return;
        }
    }
}

/* ---- a switch whose cases are long enough for a halfword branch table ---- */

volatile uint32_t mix_state[4] = { 1u, 2u, 3u, 4u };
uint32_t mix_result;

/* Each statement uses what earlier ones stored, so their order matters. The argument is
   parenthesised because MIX_CASE passes sums such as c + 7u. */
#define MIX(c) \
    mix_state[0] = mix_state[1] * (c) + mix_state[2]; \
    mix_state[3] ^= mix_state[0] >> ((c) & 15u); \
    mix_state[1] += mix_state[3] * ((c) | 1u); \
    mix_state[2] = mix_state[2] * 31u + (c);
#define MIX_CASE(n, c) case n: MIX(c) MIX(c + 7u) MIX(c + 13u) MIX(c * 3u) break;

/* The state carries over between calls, so results depend on the order of k. Above 11 the function
   returns 0 and leaves the state alone; main's last call, with 12, takes that path. */
uint32_t mix_step(uint32_t k)
{
    switch (k) {
    MIX_CASE(0, 0x1001u) MIX_CASE(1, 0x2003u) MIX_CASE(2, 0x3005u) MIX_CASE(3, 0x4007u)
    MIX_CASE(4, 0x5009u) MIX_CASE(5, 0x600Bu) MIX_CASE(6, 0x700Du) MIX_CASE(7, 0x800Fu)
    MIX_CASE(8, 0x9011u) MIX_CASE(9, 0xA013u) MIX_CASE(10, 0xB015u) MIX_CASE(11, 0xC017u)
    default: return 0;
    }
    return mix_state[0] ^ mix_state[1] ^ mix_state[2] ^ mix_state[3];
}

/* ---- recursion ---- */

uint32_t fib_n = 15;
uint32_t fib_result;
uint32_t fib_calls;
uint32_t ack_m = 2;
uint32_t ack_n = 3;
uint32_t ack_result;
uint32_t ack_calls;

/* With no result remembered, fib(15) = 610 takes 1973 calls. */
uint32_t fib(uint32_t n)
{
    fib_calls++;
    return n < 2 ? n : fib(n - 1) + fib(n - 2);
}

/* ackermann(2, 3) is 9, after 44 calls. The inner call must finish first, because its value is the
   outer call's n. */
uint32_t ackermann(uint32_t m, uint32_t n)
{
    ack_calls++;
    if (m == 0)
        return n + 1;
    if (n == 0)
        return ackermann(m - 1, 1);
    return ackermann(m - 1, ackermann(m, n - 1));
}

/* ---- bits, saturation and bit fields ---- */

uint32_t bit_input = 0x00F0A5C3u;
int32_t sat_inputs[5] = { 40000, -40000, 300, -5, 100 };
uint32_t clz_results[4];
uint32_t rbit_result;
uint32_t rev_result;
uint32_t rev16_result;
int32_t revsh_result;
int32_t ssat_results[2];
int32_t usat_results[3];
uint32_t q_before;
uint32_t q_after;
uint32_t ubfx_result;
int32_t sbfx_result;
uint32_t bfi_result;
uint32_t bfc_result;

struct control_word {
    uint32_t enable : 1;
    uint32_t mode : 3;
    int32_t offset : 6;
    uint32_t : 6;
    uint32_t count : 16;
};
struct control_word control = { 1, 2, -3, 500 };
uint32_t control_word_value;
int32_t control_offset;

static uint32_t count_leading_zeros(uint32_t v)
{
    /* __builtin_clz is undefined for 0, so that input is answered with 32 here. */
    return v ? (uint32_t)__builtin_clz(v) : 32u;
}

static void bit_tests(void)
{
    uint32_t v = bit_input;
    clz_results[0] = count_leading_zeros(v);
    clz_results[1] = count_leading_zeros(1u);
    clz_results[2] = count_leading_zeros(0x80000000u | v);
    clz_results[3] = count_leading_zeros(v & 0u);
    rbit_result = op_rbit(v);
    rev_result = __builtin_bswap32(v);
    rev16_result = ((v & 0xFF00FF00u) >> 8) | ((v & 0x00FF00FFu) << 8);
    /* The low halfword 0xA5C3 swaps to 0xC3A5, which the cast turns into -15451. */
    revsh_result = (int16_t)__builtin_bswap16((uint16_t)v);

    op_clear_q();
    /* 100 fits in 8 unsigned bits, so q_before is read before any out-of-range input is used;
       40000, -40000, 300 and -5 follow. */
    usat_results[2] = op_usat8(sat_inputs[4]);
    q_before = op_read_q();
    ssat_results[0] = op_ssat16(sat_inputs[0]);
    ssat_results[1] = op_ssat16(sat_inputs[1]);
    usat_results[0] = op_usat8(sat_inputs[2]);
    usat_results[1] = op_usat8(sat_inputs[3]);
    q_after = op_read_q();

    ubfx_result = (v >> 7) & 0x1Fu;
    /* The left shift brings bit 15 to the top so that the right shift extends its sign: bits 15 to
       11 are 10100, which is -12. */
    sbfx_result = (int32_t)(v << 16) >> 27;
    bfi_result = (v & ~(0xFu << 12)) | ((narrow_b & 0xFu) << 12);
    bfc_result = v & ~(0xFFu << 4);

    control.count += 12;
    /* -3 - 20 = -23 still fits the signed six-bit field, whose range is -32..31. */
    control.offset = control.offset - 20;
    control.mode = 7;
    control_offset = control.offset;
    union {
        struct control_word fields;
        uint32_t word;
    } view;
    /* The union shows the bit fields as one word. Laid out from bit 0 up with zero padding, enable
       1, mode 7, offset -23 and count 512 read as 0x0200029F. */
    view.fields = control;
    control_word_value = view.word;
}

int main(void)
{
    crc_init();
    crc_table_probe[0] = crc_table[1];
    crc_table_probe[1] = crc_table[128];
    crc_table_probe[2] = crc_table[255];
    /* The - 1 leaves the terminating NUL out of the CRC. */
    crc_check = crc32((const uint8_t *)crc_check_text, sizeof crc_check_text - 1);
    crc_fox = crc32((const uint8_t *)crc_fox_text, sizeof crc_fox_text - 1);
    sort_tests();
    wide_tests();
    vm_run(vm_code);
    for (uint32_t k = 0; k <= 12; k++)
        mix_result ^= mix_step(k);
    fib_result = fib(fib_n);
    ack_result = ackermann(ack_m, ack_n);
    bit_tests();
    return 0;
}
