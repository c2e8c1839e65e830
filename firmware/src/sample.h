/* Types and helpers of the sample program. */
#ifndef FIRMWARE_SAMPLE_H
#define FIRMWARE_SAMPLE_H

#include "types.h"

/* Declares the data layouts and geometry helpers the sample program works on, with calls as the
   counter its functions share. */
typedef struct point {
    int32_t x;
    int32_t y;
} point_t;

typedef point_t position_t; /* a typedef of a typedef */

enum colour { COLOUR_RED, COLOUR_GREEN, COLOUR_BLUE };

struct shape {
    const char *name;
    point_t origin;
    uint32_t sides;
    enum colour colour;
};

struct flags {
    uint32_t ready : 1;
    uint32_t mode : 3;
    /* Signed, so four bits hold -8 to 7. */
    int32_t level : 4;
    uint32_t spare : 24;
};

/* Members overlay the same four bytes, so writing bytes[0] also alters u. */
union word {
    uint32_t u;
    uint8_t bytes[4];
    int16_t halves[2];
};

extern uint32_t calls;

void move_point(point_t *p, int32_t dx, int32_t dy);
int32_t manhattan(point_t p);
uint32_t perimeter(const struct shape *s, uint32_t side);

#endif
