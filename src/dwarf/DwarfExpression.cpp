/*
 * Runs a DWARF location expression as a small stack machine and leaves the address or register
 * number it arrives at in a DWVARLOCATION. Evaluate takes one opcode at a time through
 * OperandReader, works out a current value and usually pushes it; at the end the stack's top
 * becomes the address. The stack belongs to the caller and may already hold a base for the
 * expression to build on. An operand that does not fit ends the run with result.valid at 0.
 */
#include "dwarf/DwarfExpression.h"

#include "dwarf/DwarfCursor.h"
#include "dwarf/DwarfOpcodes.h"
#include "session/CDbgTarget.h"

namespace {

// The operand readers of one expression: each answers false when its operand does not fit,
// including a LEB128 number whose last byte in the expression still asks for more.
class OperandReader {
public:
    OperandReader(const uint8_t* bytes, uint32_t length) : m_cursor(bytes, length) {}
    bool AtEnd() const { return m_cursor.AtEnd(); }
    uint8_t Opcode() { return m_cursor.U8(); }
    bool Fixed(uint32_t size, uint64_t* value) {
        *value = m_cursor.Unsigned(size);
        return m_cursor.Ok();
    }
    // Widens a negative number to 64 bits: the single byte 0xFE has bit 7 set, so the bits from 8
    // up are filled and the value becomes -2. Eight-byte numbers skip the fill, since a shift by
    // 64 is undefined.
    bool Signed(uint32_t size, uint64_t* value) {
        if (!Fixed(size, value)) return false;
        const uint32_t bits = 8 * size;
        if (bits < 64 && ((*value >> (bits - 1)) & 1) != 0) *value |= ~uint64_t(0) << bits;
        return true;
    }
    bool Uleb(uint64_t* value) { return ReadLebOperand(m_cursor, false, value); }
    bool Sleb(uint64_t* value) { return ReadLebOperand(m_cursor, true, value); }
    bool Skip(uint32_t count) { return m_cursor.Skip(count); }

private:
    DwarfCursor m_cursor;
};

// Operand bytes of the opcodes the machine does not obey, skipped so that they are not taken for
// opcodes; false when they do not fit.
bool SkipUnsupportedOperands(uint8_t op, OperandReader& in) {
    uint64_t ignored;
    switch (op) {
        case dw::OP_pick:
        case dw::OP_xderef_size: return in.Skip(1);
        case dw::OP_bra:
        case dw::OP_skip: return in.Skip(2);
        case dw::OP_bregx: return in.Uleb(&ignored) && in.Sleb(&ignored);
        case dw::OP_piece: return in.Uleb(&ignored);
        default: return true;
    }
}

}  // namespace

bool ReadLebOperand(DwarfCursor& cursor, bool isSigned, uint64_t* value) {
    const uint64_t start = cursor.Offset();
    *value = isSigned ? static_cast<uint64_t>(cursor.Sleb(cursor.Remaining())) : cursor.Uleb(cursor.Remaining());
    // A set top bit in the last byte used means the number was cut off: 0x85 0x01 reads as 133,
    // while 0x80 alone is refused. The offset test keeps the index from falling before the start.
    return cursor.Ok() && cursor.Offset() > start && (cursor.Data()[cursor.Offset() - 1] & 0x80) == 0;
}

uint32_t DwarfExpression::ReadRegister(CDbgTarget* target, uint32_t number) {
    // The item starts zeroed, so without a target the register reads as 0.
    REGITEM item{};
    if (target != nullptr) target->GetRegisterItem(number, &item);
    return item.value;
}

bool DwarfExpression::Evaluate(const uint8_t* bytes, uint32_t length, DWLOCSTACK& stack, DWVARLOCATION& result) {
    OperandReader in(bytes, length);
    // Kept across opcodes, because some of them reuse the last value when the stack is empty.
    uint64_t current = 0;
    bool haveFrameBase = false;
    DwarfFrameBase frameBase{false, 0};
    // The top of the stack taken off, or the current value when the stack is empty.
    auto popOrCurrent = [&]() {
        if (stack.Empty()) return current;
        const uint64_t top = stack.Top();
        stack.Pop();
        return top;
    };

    while (!in.AtEnd()) {
        const uint8_t op = in.Opcode();
        uint64_t operand = 0;
        bool ok = true;
        bool push = true;
        if (op >= dw::OP_lit0 && op <= dw::OP_lit31) {
            current = op - dw::OP_lit0;
        } else if (op >= dw::OP_reg0 && op <= dw::OP_reg31) {
            current = op - dw::OP_reg0;
            // The pushed value is now a register number, not an address. The flag is never cleared
            // here, so the caller must hand in a fresh result.
            result.isRegister = 1;
        } else if (op >= dw::OP_breg0 && op <= dw::OP_breg31) {
            // The sum wraps in 64 bits, which makes negative offsets work: a register of
            // 0x20001000 with operand -4 gives 0x20000FFC.
            if ((ok = in.Sleb(&operand))) current = uint64_t(ReadRegister(m_target, op - dw::OP_breg0)) + operand;
        } else {
            switch (op) {
                case dw::OP_addr:
                case dw::OP_const4u: ok = in.Fixed(4, &current); break;
                case dw::OP_const1u: ok = in.Fixed(1, &current); break;
                case dw::OP_const1s: ok = in.Signed(1, &current); break;
                case dw::OP_const2u: ok = in.Fixed(2, &current); break;
                case dw::OP_const2s: ok = in.Signed(2, &current); break;
                case dw::OP_const4s: ok = in.Signed(4, &current); break;
                case dw::OP_const8u:
                case dw::OP_const8s: ok = in.Fixed(8, &current); break;
                case dw::OP_constu: ok = in.Uleb(&current); break;
                case dw::OP_consts: ok = in.Sleb(&current); break;
                case dw::OP_regx:
                    if ((ok = in.Uleb(&current))) result.isRegister = 1;
                    break;
                case dw::OP_fbreg:
                    if (!(ok = in.Sleb(&operand))) break;
                    // The frame base is asked for at the first use and kept for the rest of this
                    // expression, so one without this opcode never calls the callback.
                    if (!haveFrameBase) {
                        frameBase = m_frameBase != nullptr ? m_frameBase(m_context) : DwarfFrameBase{true, 0};
                        haveFrameBase = true;
                    }
                    // With a base the sum wraps at 32 bits: 0x20001000 and -8 give 0x20000FF8.
                    // When no base is present the operand alone is the value.
                    current = frameBase.present ? uint64_t(uint32_t(frameBase.value + uint32_t(operand))) : operand;
                    break;
                case dw::OP_deref_size:
                    if (!(ok = in.Skip(1))) break;
                    current = popOrCurrent();
                    break;
                // The machine computes places, not values: these leave the top as it is.
                case dw::OP_deref:
                case dw::OP_abs:
                case dw::OP_neg:
                case dw::OP_not: current = popOrCurrent(); break;
                case dw::OP_plus_uconst:
                    if (!(ok = in.Uleb(&operand))) break;
                    // The top is replaced, not added to: with 0x20000100 on the stack, an operand
                    // of 8 leaves 0x20000108 in its place. This is how a member offset is applied
                    // to the caller's base.
                    current = popOrCurrent() + operand;
                    break;
                default:
                    if (op == dw::OP_nop && !m_rules.unsupportedOpcodePushesZero) {
                        push = false;
                        break;
                    }
                    ok = SkipUnsupportedOperands(op, in);
                    // Under this rule a zero is pushed, even for OP_nop; otherwise the last value
                    // is pushed again.
                    if (m_rules.unsupportedOpcodePushesZero) current = 0;
                    break;
            }
        }
        // Values pushed before the failure stay on the caller's stack, and result.address is not
        // written.
        if (!ok) {
            result.valid = 0;
            return false;
        }
        if (push) stack.Push(current);
    }
    // An empty expression yields the address the caller put on the stack; if the stack is empty
    // too, the address keeps its earlier value.
    if (!stack.Empty()) result.address = stack.Top();
    return true;
}
