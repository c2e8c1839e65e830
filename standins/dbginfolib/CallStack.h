#pragma once
// The call stack: frames unwound with the program's call-frame information from the registers
// read through the driver, their texts for the host, the selected frame and return addresses.
#include <string>
#include <vector>

#include "DwarfProgram.h"
#include "LocationExpr.h"

struct CallFrame {
    FrameState state;
    Dwarf_Off function = 0;   // 0: the PC lies in no known function
    std::string text;
};

// Call-stack text options: the unit's name, parameter types, parameter names, the line, the PC.
enum : uint32_t {
    kStackUnitName = 1, kStackParamTypes = 2, kStackParamNames = 4, kStackLine = 16, kStackNextPc = 32,
};
constexpr uint32_t kMaxFrames = 256;  // a limit of 0 stops here

class CallStack {
public:
    // Reads R0-R15 and unwinds up to limit frames.
    void Build(DwarfProgram& program, const TargetAccess& target, uint32_t options, uint32_t limit);
    void Clear();

    const std::vector<CallFrame>& frames() const { return m_frames; }
    // The selected frame (0 innermost); null without frames.
    const CallFrame* Selected() const;
    // n counts from 1; false when n is outside the stack.
    bool Select(uint32_t n);
    // The address whose source the host shows for frame n (from 1): the PC of the innermost
    // frame, inside the call for the others.
    uint32_t ShowAddress(const DwarfProgram& program, uint32_t n) const;
    // The PC the innermost function returns to, 0 without a caller.
    uint32_t ReturnAddress() const { return m_frames.size() >= 2 ? m_frames[1].state.pc : 0; }
    int FunctionChanged() const { return m_functionChanged; }

    // The frame state of the innermost frame read live (for questions asked before any build).
    static bool ReadRegisters(const TargetAccess& target, FrameState* state);

private:
    bool Unwind(const DwarfProgram& program, const TargetAccess& target, const FrameState& callee,
                FrameState* caller) const;
    std::string FrameText(DwarfProgram& program, const CallFrame& frame, uint32_t options) const;

    std::vector<CallFrame> m_frames;
    uint32_t m_selected = 0;
    int m_functionChanged = 1;
    Dwarf_Off m_lastScope = 0;
    uint32_t m_lastStackPointer = 0;
};

// The innermost lexical scope inside the function that holds the PC (the function itself when
// no block does).
Dwarf_Off InnermostScope(const DwarfProgram& program, Dwarf_Off function, uint32_t pc);
