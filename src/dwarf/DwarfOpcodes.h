/*
 * Pairs DWARF 2 location-expression opcodes with their encoded byte values, so that code decoding
 * an expression can test each byte by name.
 */
#pragma once
// The DWARF 2 location-expression opcodes the readers know by name.
#include <cstdint>

namespace dw {

// Numbered families are given by their two ends: 0x35 lies from OP_lit0 to OP_lit31, and
// subtracting OP_lit0 gives the literal 5.
enum Op : uint8_t {
    OP_addr = 0x03, OP_deref = 0x06, OP_const1u = 0x08, OP_const1s = 0x09, OP_const2u = 0x0a,
    OP_const2s = 0x0b, OP_const4u = 0x0c, OP_const4s = 0x0d, OP_const8u = 0x0e, OP_const8s = 0x0f,
    OP_constu = 0x10, OP_consts = 0x11, OP_pick = 0x15, OP_abs = 0x19, OP_neg = 0x1f, OP_not = 0x20,
    OP_plus_uconst = 0x23, OP_bra = 0x28, OP_skip = 0x2f, OP_lit0 = 0x30, OP_lit31 = 0x4f,
    OP_reg0 = 0x50, OP_reg31 = 0x6f, OP_breg0 = 0x70, OP_breg31 = 0x8f, OP_regx = 0x90,
    OP_fbreg = 0x91, OP_bregx = 0x92, OP_piece = 0x93, OP_deref_size = 0x94, OP_xderef_size = 0x95,
    OP_nop = 0x96,
};

}  // namespace dw
