/* The sample program: small functions, a loop, globals of several kinds, made for stepping
   through source lines and looking at variables. */
#include "sample.h"

/* Runs a fixed sequence of small calculations and leaves the results in globals. main passes
   sum_squares its count, moves origin before measuring distance, then fills the grid, bit-fields
   and union. */
volatile uint32_t counter;
uint32_t calls;
int32_t squares[8];
int32_t total;
int32_t distance;
uint32_t box_perimeter;
uint8_t grid[3][4];
struct flags status;

point_t origin = { 3, -4 };
position_t target = { -1, 2 };
struct shape box = { "box", { 10, 20 }, 4, COLOUR_GREEN };
struct shape *current = &box;
union word word = { 0x11223344u };
const char greeting[] = "hello";
enum colour favourite = COLOUR_BLUE;

static __attribute__((noinline)) int32_t square(int32_t v)
{
    calls++;
    return v * v;
}

/* n must not exceed 8, the length of squares; zero or less returns 0. For 8 the sum is 204. */
int32_t sum_squares(int32_t n)
{
    int32_t sum = 0;
    for (int32_t i = 0; i < n; i++) {
        squares[i] = square(i + 1);
        sum += squares[i];
        counter++;
    }
    return sum;
}

static void fill_grid(void)
{
    for (uint32_t r = 0; r < 3; r++)
        for (uint32_t c = 0; c < 4; c++)
            grid[r][c] = (uint8_t)(r * 4 + c + 1);
}

int main(void)
{
    int32_t n = 8;
    int32_t local_total;

    local_total = sum_squares(n);
    total = local_total;
    move_point(&origin, 2, 5);
    /* origin is already (5, 1) here, so this gives 6 + 3 = 9. */
    distance = manhattan(origin) + manhattan(target);
    box_perimeter = perimeter(current, 7);
    fill_grid();
    status.ready = 1;
    status.mode = 5;
    status.level = -3;
    /* Replaces the low byte on a little-endian core: 0x11223344 becomes 0x112233AA. */
    word.bytes[0] = 0xAA;
    {
        int32_t n = 3; /* shadows the outer n */
        /* Uses the inner 3, taking counter from 8 to 11. */
        counter += (uint32_t)n;
    }
    return 0;
}
