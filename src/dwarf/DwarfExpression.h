#pragma once
// The location-expression machine: runs one block of DW_OP opcodes and computes where a value
// lives, a memory address or a register number.  It never reads target memory (DW_OP_deref keeps
// the address it finds); it reads registers for DW_OP_bregN and asks its caller for the frame
// base of DW_OP_fbreg, at most once per expression.
#include <cstdint>

#include "dwarf/DwarfKindRules.h"
#include "dwarf/DwarfLocationRecords.h"

class CDbgTarget;
class DwarfCursor;

// One LEB128 operand from the cursor, read within its range; false when it does not fit there
// (its last byte in the range still asks for more).
bool ReadLebOperand(DwarfCursor& cursor, bool isSigned, uint64_t* value);

// The base DW_OP_fbreg adds its offset to.
struct DwarfFrameBase {
    bool present;    // false: the offset stands alone, 64-bit
    uint32_t value;  // else: base + offset, low 32 bits kept
};

class DwarfExpression {
public:
    using FrameBaseFn = DwarfFrameBase (*)(void* context);

    DwarfExpression(const DwarfKindRules& rules, CDbgTarget* target, FrameBaseFn frameBase, void* context)
        : m_rules(rules), m_target(target), m_frameBase(frameBase), m_context(context) {}

    // Runs the expression: values go onto stack, and result.address becomes its top when the
    // stack is not empty at the end (result.isRegister is set by the register opcodes).  An
    // operand that does not fit in the expression ends it there: what was pushed stays, the
    // address is left as it was and result.valid becomes 0; the answer is then false.
    bool Evaluate(const uint8_t* bytes, uint32_t length, DWLOCSTACK& stack, DWVARLOCATION& result);

    // The 32-bit value of a target register (what GetRegisterItem leaves in a zeroed item; 0
    // without a target).
    static uint32_t ReadRegister(CDbgTarget* target, uint32_t number);

private:
    const DwarfKindRules& m_rules;
    CDbgTarget* m_target;
    FrameBaseFn m_frameBase;
    void* m_context;
};
