#pragma once
// One frame of edition 1's call stack, and the call-frame interpreter's state.
#include <cstdint>

struct CALLSTACKFRAME {
    uint32_t sourceAddress;  // where the frame's source position is looked up
    uint32_t registers[16];  // R0-R15 after the frame's unwind step; R15 is the frame's PC
    uint32_t cfaRegister;    // register of the frame's CFA rule
    uint32_t cfa;            // the frame's canonical frame address
};
static_assert(sizeof(CALLSTACKFRAME) == 19 * 4, "CALLSTACKFRAME is 19 words");

struct DWREGRULE {
    int32_t offset;  // from the CFA
    uint32_t saved;  // nonzero: the caller's value lies in memory at CFA + offset
};

struct DWUNWINDSTATE {
    uint32_t cfaRegister;
    int32_t cfaOffset;
    DWREGRULE rules[16];
    uint32_t location;
    int32_t initialOffsets[16];  // the offsets the CIE's initial instructions gave
    DWREGRULE initialRules[16];  // the rules after the CIE's instructions (restore goes back to them)
};

inline void ClearUnwindState(DWUNWINDSTATE* state) { *state = DWUNWINDSTATE{}; }
