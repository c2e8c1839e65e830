/* Fixed-width types of the firmware, defined here so that the debug information names no header
   of the toolchain (its path differs between machines). */
#ifndef FIRMWARE_TYPES_H
#define FIRMWARE_TYPES_H

#ifdef FIRMWARE_HOST
#include <stdint.h>
#else
typedef signed char int8_t;
typedef unsigned char uint8_t;
typedef short int16_t;
typedef unsigned short uint16_t;
typedef int int32_t;
typedef unsigned int uint32_t;
typedef long long int64_t;
typedef unsigned long long uint64_t;
typedef unsigned int uintptr_t;
#endif

#define NULL_PTR ((void *)0)
#define COUNT_OF(a) (sizeof(a) / sizeof((a)[0]))

#endif
