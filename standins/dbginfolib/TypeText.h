#pragma once
// Type names as C writes them ("uint32_t", "struct shape *", "uint8_t[3][4]"), and the helpers
// that look through typedefs and qualifiers.
#include <elfutils/libdw.h>

#include <cstdint>
#include <string>
#include <vector>

// The type entry the entry's DW_AT_type names; false for none (void) or a bad reference.
bool TypeOf(Dwarf_Die* die, Dwarf_Die* type);
std::string TypeText(Dwarf_Die* type);  // null: "void"
// Through typedefs and qualifiers (bounded); false when a reference is bad or none is left.
bool Resolve(Dwarf_Die* type, Dwarf_Die* out);
// The counts of an array type's dimensions, outermost first (a dimension without bounds has 0).
std::vector<uint64_t> ArrayDimensions(Dwarf_Die* array);
uint64_t ByteSize(Dwarf_Die* type);   // 0 when unknown
