#pragma once
// One unwind step: the call-frame instructions of the CIE and FDE that cover a frame's PC are run
// up to the PC, and the registers the rules mark as saved are read back from target memory.
#include <cstdint>

#include "dwarf/CallStackFrame.h"
#include "dwarf/CDwarfFrameTable.h"
#include "dwarf/DwarfKindRules.h"

class CDbgTarget;

class DwarfUnwinder {
public:
    DwarfUnwinder(const DwarfKindRules& rules, CDwarfFrameTable& frames) : m_rules(rules), m_frames(frames) {}

    // Unwinds frame in place from its registers (PC in registers[15]): fills cfaRegister and cfa,
    // reads back every saved register, and (when an FDE covered the PC) sets R13 to the CFA, the
    // caller's stack pointer.  The frame's PC stays in registers[15].
    void UnwindFrame(CALLSTACKFRAME& frame, CDbgTarget* target);

    // The interpreter alone: the state after the instructions for the PC (clear without an FDE).
    // Returns false when no FDE covers the PC.
    bool ComputeState(uint32_t pc, DWUNWINDSTATE* state);

private:
    void Run(const uint8_t* instructions, uint32_t length, bool cie, const DWCIE& info, uint32_t pc,
             DWUNWINDSTATE& state);

    const DwarfKindRules& m_rules;
    CDwarfFrameTable& m_frames;
};
