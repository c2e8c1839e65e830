// The callback an AGDI driver receives at start-up, and the register window it hands back.
#include <cstring>

#include "backends/AgdiRecords.h"

REGWINDOWDESC g_AgdiRegWindow;

namespace {
// The six words of the driver's descriptor (edition 1's record has a seventh word of its own).
constexpr size_t kDriverDescriptorBytes = offsetof(REGWINDOWDESC, set) + sizeof(PFN_SETREGWINDOWITEM);
}  // namespace

void* HandleAGDICallback(uint32_t code, void* argument) {
    switch (code) {
        case Agdi::CallbackRegisterWindow: {
            if (argument == nullptr) return argument;
            std::memcpy(&g_AgdiRegWindow, argument, kDriverDescriptorBytes);
            // The first group is the core group, which the host shows like the session's own.
            if (g_AgdiRegWindow.groups != nullptr && g_AgdiRegWindow.groupCount != 0) {
                REGWINDOWGROUP* first = g_AgdiRegWindow.groups;
                uint16_t flags;
                std::memcpy(&flags, &first->flags, sizeof flags);
                flags = static_cast<uint16_t>((flags & 0x00FFu) | 0x0100u);
                std::memcpy(&first->flags, &flags, sizeof flags);
            }
            return argument;
        }
        case Agdi::CallbackMemoryRange:
            // No memory ranges are ever registered: there is no next one.
            return nullptr;
        case Agdi::CallbackTargetInfo:
            return &g_AgdiTargetInfo;
        default:
            return argument;
    }
}
