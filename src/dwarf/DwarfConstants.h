/*
 * Names the DWARF numbers for entry tags, attributes and value forms, so that parsers can compare
 * the raw numbers read from a section with them directly.
 */
#pragma once
// The DWARF 2 codes the readers know by name.
#include <cstdint>

namespace dw {

// The abbreviation parser stores tags as plain numbers without checking them against this list, so
// code that switches on a tag must expect values not named here.
enum Tag : uint32_t {
    TAG_array_type = 0x01, TAG_class_type = 0x02, TAG_enumeration_type = 0x04,
    TAG_formal_parameter = 0x05, TAG_lexical_block = 0x0b, TAG_member = 0x0d,
    TAG_pointer_type = 0x0f, TAG_reference_type = 0x10, TAG_compile_unit = 0x11,
    TAG_structure_type = 0x13, TAG_subroutine_type = 0x15, TAG_typedef = 0x16,
    TAG_union_type = 0x17, TAG_inlined_subroutine = 0x1d, TAG_subrange_type = 0x21,
    TAG_base_type = 0x24, TAG_const_type = 0x26, TAG_enumerator = 0x28, TAG_subprogram = 0x2e,
    TAG_variable = 0x34, TAG_volatile_type = 0x35,
};

// Gives an attribute's meaning; how its value is stored is told separately by the form paired with
// it.
enum Attribute : uint32_t {
    AT_sibling = 0x01, AT_location = 0x02, AT_name = 0x03, AT_byte_size = 0x0b,
    AT_low_pc = 0x11, AT_high_pc = 0x12, AT_language = 0x13, AT_const_value = 0x1c,
    AT_lower_bound = 0x22, AT_upper_bound = 0x2f, AT_data_member_location = 0x38,
    AT_encoding = 0x3e, AT_frame_base = 0x40, AT_type = 0x49,
};

// The form decides how many bytes a value takes, so a wrong number here would misplace every later
// value in the entry.
enum Form : uint32_t {
    FORM_addr = 0x01, FORM_block2 = 0x03, FORM_block4 = 0x04, FORM_data2 = 0x05,
    FORM_data4 = 0x06, FORM_data8 = 0x07, FORM_string = 0x08, FORM_block = 0x09,
    FORM_block1 = 0x0a, FORM_data1 = 0x0b, FORM_flag = 0x0c, FORM_sdata = 0x0d,
    FORM_strp = 0x0e, FORM_udata = 0x0f, FORM_ref_addr = 0x10, FORM_ref1 = 0x11,
    FORM_ref2 = 0x12, FORM_ref4 = 0x13, FORM_ref8 = 0x14, FORM_ref_udata = 0x15,
    FORM_indirect = 0x16,
};

}  // namespace dw
