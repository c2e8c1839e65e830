/* Geometry helpers of the sample program, in a unit of their own. */
#include "sample.h"

__attribute__((noinline)) void move_point(point_t *p, int32_t dx, int32_t dy)
{
    calls++;
    p->x += dx;
    p->y += dy;
}

/* Takes the point by value, so the caller passes a structure. */
__attribute__((noinline)) int32_t manhattan(point_t p)
{
    int32_t ax = p.x < 0 ? -p.x : p.x;
    int32_t ay = p.y < 0 ? -p.y : p.y;
    calls++;
    return ax + ay;
}

__attribute__((noinline)) uint32_t perimeter(const struct shape *s, uint32_t side)
{
    calls++;
    return s->sides * side;
}
