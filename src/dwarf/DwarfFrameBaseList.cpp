/*
 * Turns the bytes behind a DW_AT_frame_base into a 32-bit base. Both entry points wrap raw bytes
 * in a little-endian cursor and end in FrameBaseOfFirstOpcode, which reads registers through
 * DwarfExpression::ReadRegister. A failure gives 0, which callers cannot tell from a computed 0.
 */
#include "dwarf/DwarfFrameBaseList.h"

#include "dwarf/DwarfCursor.h"
#include "dwarf/DwarfExpression.h"
#include "dwarf/DwarfOpcodes.h"

namespace {

uint32_t FrameBaseOfFirstOpcode(DwarfCursor& expression, CDbgTarget* target) {
    auto reg = [target](uint32_t number) { return DwarfExpression::ReadRegister(target, number); };
    const uint8_t op = expression.U8();
    if (!expression.Ok()) return 0;
    uint64_t value = 0;
    if (op >= dw::OP_reg0 && op <= dw::OP_reg31) return reg(op - dw::OP_reg0);
    if (op == dw::OP_regx) return ReadLebOperand(expression, false, &value) ? reg(uint32_t(value)) : 0;
    // The sum wraps at 32 bits, so an offset of -8 becomes 0xFFFFFFF8 and lands 8 below the
    // register.
    if (op >= dw::OP_breg0 && op <= dw::OP_breg31)
        return ReadLebOperand(expression, true, &value) ? reg(op - dw::OP_breg0) + uint32_t(value) : 0;
    // There is no outer frame base to add to here, so register 13 takes its place.
    if (op == dw::OP_fbreg) return ReadLebOperand(expression, true, &value) ? reg(13) + uint32_t(value) : 0;
    return 0;
}

}  // namespace

uint32_t FrameBaseFromExpression(const uint8_t* bytes, uint32_t length, CDbgTarget* target) {
    DwarfCursor expression(bytes, length, false);
    return FrameBaseOfFirstOpcode(expression, target);
}

uint32_t FrameBaseFromList(const uint8_t* loc, uint32_t size, uint32_t offset, uint32_t lowPc, uint32_t pc,
                           CDbgTarget* target) {
    if (loc == nullptr || offset > size) return 0;
    // Little-endian whatever the file's byte order; an entry that does not fit ends the walk.
    DwarfCursor list(loc, size, false);
    list.Seek(offset);
    while (list.Has(8)) {
        const uint32_t begin = list.U32();
        const uint32_t end = list.U32();
        if (begin == 0 && end == 0) break;
        const uint32_t length = list.U16();
        DwarfCursor expression = list.Sub(length);
        if (!list.Ok()) break;
        // With lowPc 0x8000, an entry 0x10..0x20 holds 0x8010 to 0x801F; 0x8020 goes on to the
        // next entry.
        if (!(begin + lowPc <= pc && pc < end + lowPc)) continue;
        // Only the first opcode of the entry that holds the PC counts.
        return FrameBaseOfFirstOpcode(expression, target);
    }
    return 0;
}
