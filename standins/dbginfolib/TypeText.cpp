/*
 * Spells DWARF types the way C does and works out their underlying type, array dimensions and byte
 * size. Text and Size follow a type from entry to entry through TypeOf, and Resolve strips
 * typedefs and qualifiers where the kind of type matters. These walks are bounded, because entries
 * can refer back to themselves.
 */
#include "TypeText.h"

#include <dwarf.h>

namespace {
// When the limit is hit, Text writes "?", Resolve returns false and Size returns 0.
constexpr int kMaxDepth = 16;

std::string Named(Dwarf_Die* type, const char* keyword) {
    const char* name = dwarf_diename(type);
    std::string prefix = keyword ? std::string(keyword) + " " : std::string();
    return prefix + (name ? name : "<anonymous>");
}

std::string Text(Dwarf_Die* type, int depth);

std::string Suffixes(Dwarf_Die* array) {
    std::string s;
    // A count of 0 is printed as "[]", the same as an array without bounds.
    for (uint64_t count : ArrayDimensions(array)) s += count ? "[" + std::to_string(count) + "]" : "[]";
    return s;
}

std::string Referenced(Dwarf_Die* die, int depth) {
    Dwarf_Die next;
    // DWARF expresses void by leaving DW_AT_type out, so a pointer without it becomes "void *".
    return TypeOf(die, &next) ? Text(&next, depth + 1) : "void";
}

std::string Text(Dwarf_Die* type, int depth) {
    if (!type) return "void";
    if (depth > kMaxDepth) return "?";
    switch (dwarf_tag(type)) {
        case DW_TAG_base_type:
        case DW_TAG_typedef:
        case DW_TAG_unspecified_type: return Named(type, nullptr);
        case DW_TAG_structure_type: return Named(type, "struct");
        case DW_TAG_union_type: return Named(type, "union");
        case DW_TAG_enumeration_type: return Named(type, "enum");
        case DW_TAG_class_type: return Named(type, "class");
        case DW_TAG_const_type: {
            Dwarf_Die next;
            // A const pointer carries the word after the star, "char * const", whereas a pointer
            // to const gives "const char *".
            if (TypeOf(type, &next) && dwarf_tag(&next) == DW_TAG_pointer_type) return Text(&next, depth + 1) + " const";
            return "const " + Referenced(type, depth);
        }
        case DW_TAG_volatile_type: return "volatile " + Referenced(type, depth);
        case DW_TAG_restrict_type: return Referenced(type, depth) + " restrict";
        case DW_TAG_pointer_type:
        case DW_TAG_reference_type: {
            const char* mark = dwarf_tag(type) == DW_TAG_pointer_type ? "*" : "&";
            Dwarf_Die next;
            // A pointer to a function puts the mark between return type and parentheses, as in
            // "int (*)()"; parameters are not listed.
            if (TypeOf(type, &next) && dwarf_tag(&next) == DW_TAG_subroutine_type)
                return Referenced(&next, depth) + " (" + mark + ")()";
            return Referenced(type, depth) + " " + mark;
        }
        case DW_TAG_array_type: return Referenced(type, depth) + Suffixes(type);
        case DW_TAG_subroutine_type: return Referenced(type, depth) + " ()";
        default: return "?";
    }
}
}  // namespace

bool TypeOf(Dwarf_Die* die, Dwarf_Die* type) {
    Dwarf_Attribute attr;
    return dwarf_attr_integrate(die, DW_AT_type, &attr) && dwarf_formref_die(&attr, type) != nullptr;
}

std::string TypeText(Dwarf_Die* type) { return Text(type, 0); }

// A const typedef of int ends at int, while a pointer is returned as it is. The output is written
// on success alone.
bool Resolve(Dwarf_Die* type, Dwarf_Die* out) {
    Dwarf_Die current = *type;
    for (int i = 0; i < kMaxDepth; ++i) {
        switch (dwarf_tag(&current)) {
            case DW_TAG_typedef:
            case DW_TAG_const_type:
            case DW_TAG_volatile_type:
            case DW_TAG_restrict_type:
            case DW_TAG_atomic_type:
                // Input and output may be the same entry, since TypeOf fetches the attribute
                // before it writes the result.
                if (!TypeOf(&current, &current)) return false;
                break;
            default:
                *out = current;
                return true;
        }
    }
    return false;
}

std::vector<uint64_t> ArrayDimensions(Dwarf_Die* array) {
    std::vector<uint64_t> counts;
    Dwarf_Die child;
    if (dwarf_child(array, &child) != 0) return counts;
    do {
        // In a do loop, continue still evaluates the condition, so the walk moves on to the next
        // sibling.
        if (dwarf_tag(&child) != DW_TAG_subrange_type) continue;
        Dwarf_Attribute attr;
        Dwarf_Word count = 0, upper = 0, lower = 0;
        // The body is empty because the condition has already stored the count; the upper bound is
        // a fallback. For uint8_t[4] that is upper 3, lower 0, and 3 - 0 + 1 = 4.
        if (dwarf_attr_integrate(&child, DW_AT_count, &attr) && dwarf_formudata(&attr, &count) == 0) {
        } else if (dwarf_attr_integrate(&child, DW_AT_upper_bound, &attr) && dwarf_formudata(&attr, &upper) == 0) {
            if (dwarf_attr_integrate(&child, DW_AT_lower_bound, &attr)) dwarf_formudata(&attr, &lower);
            // An upper bound of -1 (flexible or zero-length array) is no element.
            count = upper >= lower && upper != ~Dwarf_Word(0) && upper != 0xFFFFFFFFu ? upper - lower + 1 : 0;
        }
        counts.push_back(count);
        if (counts.size() > 16) break;
    } while (dwarf_siblingof(&child, &child) == 0);
    return counts;
}

namespace {
// Sizes by DWARF's rules, bounded so that a type that contains itself ends.
uint64_t Size(Dwarf_Die* type, int depth) {
    Dwarf_Die resolved;
    if (depth > kMaxDepth || !Resolve(type, &resolved)) return 0;
    Dwarf_Attribute attr;
    Dwarf_Word size = 0;
    // A size stated in the entry wins; the rules below are for entries that leave it out.
    if (dwarf_attr_integrate(&resolved, DW_AT_byte_size, &attr) && dwarf_formudata(&attr, &size) == 0) return size;
    switch (dwarf_tag(&resolved)) {
        case DW_TAG_pointer_type:
        case DW_TAG_reference_type: return 4;
        case DW_TAG_array_type: {
            Dwarf_Die element;
            uint64_t total = TypeOf(&resolved, &element) ? Size(&element, depth + 1) : 0;
            for (uint64_t count : ArrayDimensions(&resolved)) {
                // Tests by division before multiplying, so the product cannot overflow. The test
                // for a zero count comes first, as it would otherwise be the divisor.
                if (count && total > (uint64_t(1) << 40) / count) return 0;
                total *= count;
            }
            return total;
        }
        default: return 0;
    }
}
}  // namespace

uint64_t ByteSize(Dwarf_Die* type) { return Size(type, 0); }
