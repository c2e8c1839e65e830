#pragma once
// DWARF location expressions evaluated against one call-stack frame.
#include <elfutils/libdw.h>

#include <cstdint>

#include "TargetAccess.h"

// The registers of one frame (R0-R15), its canonical frame address and its PC.
struct FrameState {
    uint32_t regs[16] = {};
    uint16_t known = 0;     // bit n: regs[n] holds the frame's value
    uint32_t cfa = 0;
    bool hasCfa = false;
    uint32_t pc = 0;        // without the Thumb bit
    uint32_t number = 0;    // 0 is the innermost frame
};

enum class LocationKind : uint8_t { None = 0, Memory = 1, Register = 2, Value = 3 };

struct Location {
    LocationKind kind = LocationKind::None;
    uint32_t address = 0;   // Memory
    uint32_t reg = 0;       // Register
    uint64_t value = 0;     // Value
};

struct EvalContext {
    const FrameState* frame = nullptr;
    const TargetAccess* target = nullptr;
    Dwarf_Attribute* attr = nullptr;    // the attribute the ops came from (for indexed operands)
    bool hasFrameBase = false;
    uint32_t frameBase = 0;
    bool hasInitial = false;            // a value pushed before the first op (member offsets)
    uint64_t initial = 0;
};

// The location the ops describe; false when they use what is not known here (or are malformed).
bool EvaluateOps(const Dwarf_Op* ops, size_t count, const EvalContext& context, Location* out);

// The attribute (an expression or a location list) at the frame's PC; for frames above the
// innermost the PC before the return address is used, which lies inside the call.
bool EvaluateAttribute(Dwarf_Attribute* attr, const EvalContext& context, Location* out);

// The function's DW_AT_frame_base in the frame, into context.frameBase.
void ComputeFrameBase(Dwarf_Die* function, EvalContext* context);
