#pragma once
// The memory window handed to the host by entry 22, and its callbacks.
#include <cstdint>

#include "session/WindowRecords.h"

// The process-wide descriptor entry 22 fills.
MEMWINDOWDESC* MemoryWindowDescriptor();

// Nothing while the target runs; without a target, or when the read fails, length zero bytes.
void ReadMemoryWindow(void* buffer, uint32_t ignored, uint32_t address, uint32_t length);
// Nothing while either running word is set or without a target.
void WriteMemoryWindow(const void* buffer, uint32_t address, uint32_t length);
