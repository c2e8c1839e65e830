#pragma once
// Records the session and every back-end share: register numbers, REGITEM, INSTRSPAN,
// HOSTBREAKPOINT and DOWNLOADBLOCK.  Edition-independent.
#include <cstdint>

#include "session/HostRecords.h"

// One register numbering for every target.
namespace Reg {
enum : uint32_t {
    R0 = 0, R12 = 12, SP = 13, LR = 14, PC = 15, MSP = 16, PSP = 17, FAULTMASK = 18, PRIMASK = 19,
    CONTROL = 20, BASEPRI = 21, ElapsedTime = 22, CycleCount = 23, ActiveStack = 24,
    Privilege = 25, Mode = 26,
    XPSR = 256, FlagN = 257, FlagZ = 258, FlagC = 259, FlagV = 260, FlagQ = 261, FlagT = 262,
    ITState = 263, ExceptionNumber = 264, EmptyRow = 265,
};
}  // namespace Reg

// REGITEM: a register display item, 65 bytes packed in every build.
#pragma pack(push, 1)
struct REGITEM {
    uint8_t one;            // 0: 1
    uint8_t group;          // 1: group index in the register window
    uint8_t zero;           // 2: 0
    uint16_t number;        // 3: register number
    char name[18];          // 5: display name
    uint8_t changed;        // 23: 1 when the value differs from the last snapshot
    uint8_t one2;           // 24: 1
    char text[32];          // 25: value text
    uint32_t value;         // 57
    uint8_t reserved[4];    // 61
};
#pragma pack(pop)
static_assert(sizeof(REGITEM) == 65, "REGITEM is 65 bytes");
static_assert(offsetof(REGITEM, number) == 3 && offsetof(REGITEM, changed) == 23 &&
                  offsetof(REGITEM, text) == 25 && offsetof(REGITEM, value) == 57,
              "REGITEM layout");

// INSTRSPAN: start and size of the instruction at an address; callers preset 0xFFFFFFFF.
struct INSTRSPAN {
    uint32_t start;
    uint32_t size;
};
static_assert(sizeof(INSTRSPAN) == 8, "INSTRSPAN is two words");

// HOSTBREAKPOINT: the host's breakpoint record (76 bytes on i386).
constexpr uint32_t kBreakKindMask = 0x0F;
constexpr uint32_t kBreakActive = 0x10;
struct HOSTBREAKPOINT {
    HOSTBREAKPOINT* next;   // 0
    uint32_t word1;         // 1
    uint32_t flags;         // 2: bits 0-3 kind (0 execution), bit 4 active
    uint32_t address;       // 3
    uint32_t word4;         // 4
    uint32_t word5;         // 5
    uint32_t word6;         // 6: access breakpoints: range and access
    uint32_t word7;         // 7
    uint32_t word8;         // 8
    uint32_t word9;         // 9
    uint32_t word10;        // 10
    uint32_t word11;        // 11
    uint32_t word12;        // 12
    uint32_t hitCount;      // 13
    uint32_t word14;        // 14
    uint32_t word15;        // 15
    uint32_t word16;        // 16
    uint32_t word17;        // 17
    uint32_t word18;        // 18
};
TAVRIK_CHECK_OFFSET(HOSTBREAKPOINT, flags, 8);
TAVRIK_CHECK_OFFSET(HOSTBREAKPOINT, address, 12);
TAVRIK_CHECK_OFFSET(HOSTBREAKPOINT, word6, 24);
TAVRIK_CHECK_OFFSET(HOSTBREAKPOINT, word8, 32);
TAVRIK_CHECK_OFFSET(HOSTBREAKPOINT, hitCount, 52);
TAVRIK_CHECK_SIZE(HOSTBREAKPOINT, 76);

inline bool IsActiveExecutionBreakpoint(const HOSTBREAKPOINT& bp) {
    return (bp.flags & kBreakActive) != 0 && (bp.flags & kBreakKindMask) == 0;
}

// DOWNLOADBLOCK: a node of the image list (20 bytes on i386).
struct DOWNLOADBLOCK {
    void* data;
    uint32_t length;
    uint32_t address;
    uint32_t owns;          // nonzero: the list owns data (allocated as an array)
    DOWNLOADBLOCK* next;
};
TAVRIK_CHECK_OFFSET(DOWNLOADBLOCK, next, 16);
TAVRIK_CHECK_SIZE(DOWNLOADBLOCK, 20);

// Links a new node in front of *head; the list grows at its head.
DOWNLOADBLOCK* PushDownloadBlock(DOWNLOADBLOCK** head, void* data, uint32_t length,
                                 uint32_t address, uint32_t owns);
// Frees every node, and its data when owned.
void FreeDownloadBlocks(DOWNLOADBLOCK* head);
