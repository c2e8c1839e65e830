#pragma once
// The frame base from a function's DW_AT_frame_base: a location list walked over the raw .debug_loc
// bytes (the entry holding the PC, its end excluded) or a single expression; in both only the
// first opcode of the expression counts.
#include <cstdint>

class CDbgTarget;

// The base the list at that offset gives for the PC, with begin and end taken from the unit's low
// pc; 0 when no entry holds the PC, its first opcode gives no base, or the list does not fit.
uint32_t FrameBaseFromList(const uint8_t* loc, uint32_t size, uint32_t offset, uint32_t lowPc, uint32_t pc,
                           CDbgTarget* target);

// The base one expression gives by its first opcode (a register, or a register plus an offset);
// 0 when that opcode gives none or its operand does not fit.
uint32_t FrameBaseFromExpression(const uint8_t* bytes, uint32_t length, CDbgTarget* target);
