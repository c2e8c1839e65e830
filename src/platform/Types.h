#pragma once
// The few Win32 scalar types and result codes the callers are written against.
#include <cstdint>

using BOOL = int;
using DWORD = uint32_t;
using UINT = uint32_t;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

constexpr DWORD MAX_PATH = 260;

// Wait results and the endless timeout.
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 0x102;
constexpr DWORD INFINITE = 0xFFFFFFFFu;
