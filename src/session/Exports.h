#pragma once
// The library's exports (with the Agsi* functions, the only symbols it makes visible).
#include <cstdint>

#include "session/HostRecords.h"

#define TAVRIK_EXPORT extern "C" __attribute__((visibility("default")))

TAVRIK_EXPORT DBGDRVFUNCS* GetInterface(DBGHOSTINFO* info);
TAVRIK_EXPORT intptr_t ConfigXDI(uint32_t kind, uint32_t argument, XDICONFIGINFO* info);
