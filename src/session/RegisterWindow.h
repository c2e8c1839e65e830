#pragma once
// The register window handed to the host (host service 1): four groups, 37 items and the callbacks
// that read and write them through the session's target.
#include <cstdint>

#include "platform/Edition.h"
#include "session/WindowRecords.h"

constexpr uint32_t kRegWindowGroups = 4;
constexpr uint32_t kRegWindowItems = 37;

// The process-wide descriptor (items start with their initial texts).
REGWINDOWDESC* RegisterWindowDescriptor();
// Hands the descriptor to the host with service 1; nothing when the host gave no service function.
void SendRegisterWindow();

// With a target and an item: the target's GetRegisterItem for the item's register number; else 0.
intptr_t GetRegWindowItem(REGITEM* item);
// 0 without a target, else 1; with an item (and a value) the target's SetRegister.
intptr_t SetRegWindowItem(REGITEM* item, const uint32_t* value);
