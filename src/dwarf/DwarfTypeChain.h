#pragma once
// Walks along DW_AT_type chains stop after this many steps: C types nest far less deeply, and a
// chain that loops back on itself in a malformed file must not hang the reader.
#include <cstdint>

constexpr uint32_t kMaxTypeChainSteps = 64;
