/*
 * Builds trees of variable items (name, type, address, value text and children) from DWARF entries
 * and reads or writes their values on the target. GetVariable and GetLocals choose the frame and
 * scope, FromEntry finds the location, and Build makes the item, with AddMembers, AddElements and
 * FollowPointer calling it again for the children. Each item carries a location record from which
 * Format and SetValue can work later without the original entry. Items from GetVariable are owned
 * through m_issued until Free or destruction, and locals until the next GetLocals.
 */
#include "VarItems.h"

#include <dwarf.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "TypeText.h"

namespace {

// Size of each item's value buffer, which Build allocates once and Format overwrites in place.
constexpr size_t kValueText = 128;
constexpr int kMaxDepth = 12;              // nesting of members, elements and pointer targets
constexpr uint32_t kMaxTreeItems = 4096;   // one tree's items, so that a huge array stays small
constexpr uint32_t kMaxElements = 1024;    // elements listed per array dimension

// The library's words of a location record.
enum : uint32_t { kTypeWord = 0, kSizeWord = 1, kRegWord = 2, kBitOffsetWord = 3, kBitSizeWord = 4 };
// These index own8, while the words above index own1. The two halves of the 64-bit value are not
// adjacent, as the frame number sits between them.
enum : uint32_t { kValueLowWord = 0, kFrameWord = 1, kValueHighWord = 2 };

LocationKind KindOf(const VYXIVARLOCATION* l) { return static_cast<LocationKind>(l->ownByte24); }

// Allocates with malloc because FreeItemTree releases with free; null when memory runs out, which
// Build checks for.
char* Copy(const std::string& s) {
    auto* t = static_cast<char*>(std::malloc(s.size() + 1));
    if (t) std::memcpy(t, s.c_str(), s.size() + 1);
    return t;
}

std::string Hex32(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", v);
    return b;
}

// Accepts plain names and refuses null, empty text and expressions such as "a.b". The casts are
// needed because the ctype functions are undefined for negative char values.
bool IsIdentifier(const char* name) {
    if (!name || !(std::isalpha(static_cast<unsigned char>(*name)) || *name == '_')) return false;
    for (const char* p = name; *p; ++p)
        if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '_') return false;
    return true;
}

bool Udata(Dwarf_Die* die, unsigned name, Dwarf_Word* value) {
    Dwarf_Attribute attr;
    return dwarf_attr_integrate(die, name, &attr) && dwarf_formudata(&attr, value) == 0;
}

bool IsAggregate(int tag) {
    return tag == DW_TAG_structure_type || tag == DW_TAG_union_type || tag == DW_TAG_class_type;
}

// Flips the sign bit and subtracts it again. For 0xFE in 8 bits: m is 0x80, the xor gives 0x7E,
// and 0x7E - 0x80 is -2.
int64_t SignExtend(uint64_t v, uint32_t bits) {
    if (bits == 0 || bits >= 64) return int64_t(v);
    uint64_t m = uint64_t(1) << (bits - 1);
    v &= (m << 1) - 1;
    return int64_t((v ^ m) - m);
}

// The entries of the scopes holding the PC, outermost (the function) first.
std::vector<Dwarf_Die> ScopeChain(Dwarf_Die* function, uint32_t pc) {
    // Each pass goes one level down, into the first lexical block that contains the PC, and the
    // walk ends where no child block does. Other nested entries, such as inlined functions, are
    // not entered.
    std::vector<Dwarf_Die> chain{*function};
    for (int depth = 0; depth < 32; ++depth) {
        Dwarf_Die child;
        bool deeper = false;
        if (dwarf_child(&chain.back(), &child) == 0) {
            do {
                if (dwarf_tag(&child) == DW_TAG_lexical_block && dwarf_haspc(&child, pc) == 1) {
                    // The push may move the vector's storage, so the walk over the children ends
                    // here and the next pass starts from the new last entry.
                    chain.push_back(child);
                    deeper = true;
                    break;
                }
            } while (dwarf_siblingof(&child, &child) == 0);
        }
        if (!deeper) break;
    }
    return chain;
}

bool IsVariableEntry(Dwarf_Die* die) {
    int tag = dwarf_tag(die);
    return tag == DW_TAG_variable || tag == DW_TAG_formal_parameter;
}

}  // namespace

// Once the callers have set it up, eval.frame points at the frame in this same object, so a
// Context is passed by reference and not copied.
struct VarItems::Context {
    FrameState frame;
    EvalContext eval;
    bool hasFunction = false;
    Dwarf_Die function;
};

VarItems::~VarItems() {
    FreeLocals();
    for (VYXIVARITEM* item : m_issued) FreeItemTree(item);
}

// Children go first, because their list lives inside the item. It also takes a partly built item:
// Build zeroes the memory, and free accepts null.
void FreeItemTree(VYXIVARITEM* item) {
    if (!item) return;
    while (VYXIVARITEM* child = VarListRemoveHead(&item->children)) FreeItemTree(child);
    VarListFree(&item->children);
    std::free(item->name);
    std::free(item->value);
    std::free(item->type);
    std::free(item->address);
    std::free(item->location);
    std::free(item);
}

void VarItems::FreeLocals() {
    while (VYXIVARITEM* item = VarListRemoveHead(&m_locals)) FreeItemTree(item);
    VarListFree(&m_locals);
}

void VarItems::Free(VYXIVARITEM* item) {
    // Pointers that GetVariable did not hand out, such as null, a child item or a local, are not
    // in the set and are ignored, as is a second Free.
    if (m_issued.erase(item)) FreeItemTree(item);
}

bool VarItems::FrameRegister(uint32_t frame, uint32_t reg, uint32_t* value) const {
    if (reg > 15) return false;
    // The innermost frame is read live from the target, so it shows changes at once; callers'
    // registers exist just as copies recovered by the stack walk.
    if (frame == 0) return m_target.GetRegister(reg, value);
    const auto& frames = m_stack.frames();
    if (frame >= frames.size() || !(frames[frame].state.known & (1u << reg))) return false;
    *value = frames[frame].state.regs[reg];
    return true;
}

// Fetches the raw bits of a scalar from wherever its record says it is, trimmed to its width but
// not sign extended. The output is left alone on failure.
bool VarItems::ReadValue(const VYXIVARLOCATION* l, uint64_t* value) const {
    uint32_t size = l->own1[kSizeWord];
    uint32_t bitOffset = l->own1[kBitOffsetWord], bitSize = l->own1[kBitSizeWord];
    uint64_t raw = 0;
    switch (KindOf(l)) {
        case LocationKind::Memory: {
            // A bit field may cross a byte boundary: 5 bits from bit 6 need (6 + 5 + 7) / 8 = 2
            // bytes.
            uint32_t bytes = bitSize ? (bitOffset + bitSize + 7) / 8 : size;
            uint8_t buffer[8] = {};
            // A size of 0 means unknown, and more than 8 bytes do not fit the result.
            if (bytes == 0 || bytes > 8 || !m_target.Read(buffer, l->address, bytes)) return false;
            raw = m_target.Assemble(buffer, bytes);
            break;
        }
        case LocationKind::Register: {
            uint32_t r = 0;
            // A value wider than 4 bytes would need a second register, which the record cannot
            // name.
            if (size > 4 || !FrameRegister(l->own8[kFrameWord], l->own1[kRegWord], &r)) return false;
            raw = r;
            break;
        }
        case LocationKind::Value:
            raw = uint64_t(l->own8[kValueHighWord]) << 32 | l->own8[kValueLowWord];
            break;
        default: return false;
    }
    // With bit offset 6 and size 5, raw 0x740 becomes 0x1D. A plain value is cut to its size
    // instead, so a one-byte variable in a register holding 0x12345678 reads 0x78.
    if (bitSize) raw = (raw >> bitOffset) & (bitSize >= 64 ? ~uint64_t(0) : (uint64_t(1) << bitSize) - 1);
    else if (size < 8) raw &= (uint64_t(1) << (8 * size)) - 1;
    *value = raw;
    return true;
}

// The order matters: the record is filled before FollowPointer reads through it, and children are
// added before Format, which looks at their count. The result belongs to the caller; null means
// memory ran out and everything was released.
VYXIVARITEM* VarItems::Build(const char* name, Dwarf_Die* type, const Location& where, uint32_t bitOffset,
                             uint32_t bitSize, uint32_t frame, int depth, Tree& tree) {
    auto* item = static_cast<VYXIVARITEM*>(std::calloc(1, sizeof(VYXIVARITEM)));
    if (!item) return nullptr;
    // The count is shared by the whole recursion, so the limit holds for the tree and not for each
    // level.
    ++tree.items;
    // Has to precede the first possible FreeItemTree, which empties this list.
    VarListInit(&item->children);
    auto* l = static_cast<VYXIVARLOCATION*>(std::calloc(1, sizeof(VYXIVARLOCATION)));
    item->location = l;
    item->name = Copy(name ? name : "");
    item->type = Copy(type ? TypeText(type) : "void");
    item->value = static_cast<char*>(std::calloc(1, kValueText));
    std::string address;
    if (where.kind == LocationKind::Memory) address = Hex32(where.address);
    else if (where.kind == LocationKind::Register) address = "R" + std::to_string(where.reg);
    item->address = Copy(address);
    item->valueValid = 1;
    // All allocations are tested together; those that failed are null and those that worked are
    // released with the item.
    if (!l || !item->name || !item->type || !item->value || !item->address) {
        FreeItemTree(item);
        return nullptr;
    }
    // Format and SetValue refuse records without this mark.
    l->libraryMade = 1;
    l->libraryWrites = 1;
    l->ownByte24 = static_cast<uint8_t>(where.kind);
    l->address = where.address;
    // The entry is kept as an offset, which fits in a word and is turned back into an entry
    // through the program; 0 marks an untyped item.
    l->own1[kTypeWord] = type ? uint32_t(dwarf_dieoffset(type)) : 0;
    l->own1[kSizeWord] = type ? uint32_t(ByteSize(type)) : 0;
    l->own1[kRegWord] = where.reg;
    l->own1[kBitOffsetWord] = bitOffset;
    l->own1[kBitSizeWord] = bitSize;
    l->own8[kValueLowWord] = uint32_t(where.value);
    l->own8[kValueHighWord] = uint32_t(where.value >> 32);
    l->own8[kFrameWord] = frame;
    item->size = l->own1[kSizeWord];

    Dwarf_Die resolved;
    // An item at a limit is still made and formatted, but without children.
    if (type && Resolve(type, &resolved) && depth < kMaxDepth && tree.items < kMaxTreeItems) {
        int tag = dwarf_tag(&resolved);
        // Members are placed relative to an address, so a structure in a register or known as a
        // constant gets none.
        if (IsAggregate(tag) && where.kind == LocationKind::Memory) {
            AddMembers(item, &resolved, where.address, frame, depth, tree);
        } else if (tag == DW_TAG_array_type && where.kind == LocationKind::Memory) {
            Dwarf_Die element;
            if (TypeOf(&resolved, &element)) {
                uint64_t size = ByteSize(&element);
                std::vector<uint64_t> dims = ArrayDimensions(&resolved);
                // An unknown element size of 0 would put all elements at the same address.
                if (size && !dims.empty()) AddElements(item, &element, dims, 0, where.address, size, frame, depth, tree);
            }
        } else if (tag == DW_TAG_pointer_type) {
            FollowPointer(item, &resolved, frame, depth, tree);
        }
    }
    Format(item, 0);
    return item;
}

// Adds one child per data member, at base plus the member's offset. It serves structures in place
// as well as the targets of pointers.
void VarItems::AddMembers(VYXIVARITEM* item, Dwarf_Die* aggregate, uint32_t base, uint32_t frame, int depth,
                          Tree& tree) {
    Dwarf_Die member;
    if (dwarf_child(aggregate, &member) != 0) return;
    do {
        // Functions, nested types and base-class entries are passed over. After the limit the rest
        // of the siblings are walked without building anything.
        if (dwarf_tag(&member) != DW_TAG_member || tree.items >= kMaxTreeItems) continue;
        // Stays 0 when the entry gives no location, as is usual for the members of a union.
        uint64_t offset = 0;
        Dwarf_Attribute attr;
        if (dwarf_attr_integrate(&member, DW_AT_data_member_location, &attr)) {
            Dwarf_Word constant = 0;
            // The offset is normally a constant; otherwise it is an expression that adds to a
            // base.
            if (dwarf_formudata(&attr, &constant) == 0) {
                offset = constant;
            } else {
                Dwarf_Op* ops = nullptr;
                size_t count = 0;
                EvalContext c;
                c.target = &m_target;
                c.attr = &attr;
                c.hasInitial = true;
                // Starting from 0 rather than the structure's address makes the result the offset
                // itself, which is added to base further down.
                c.initial = 0;
                Location at;
                // Without a known offset the member would be shown at a wrong address, so it is
                // left out.
                if (dwarf_getlocation(&attr, &ops, &count) != 0 || !EvaluateOps(ops, count, c, &at) ||
                    at.kind != LocationKind::Memory)
                    continue;
                offset = at.address;
            }
        }
        uint32_t bitOffset = 0, bitSize = 0;
        Dwarf_Word bits = 0, bitPos = 0, storage = 0;
        // With up to 7 bits of offset inside the first byte, 56 bits still fit the 8 bytes
        // ReadValue can fetch.
        if (Udata(&member, DW_AT_bit_size, &bits) && bits > 0 && bits <= 56) {
            bitSize = uint32_t(bits);
            uint64_t lsb = 0;
            // Counted from the start of the structure, so it can exceed one byte: 37 ends up as
            // byte 4, bit 5.
            if (Udata(&member, DW_AT_data_bit_offset, &bitPos)) {
                lsb = bitPos;
            } else if (Udata(&member, DW_AT_bit_offset, &bitPos)) {
                // Counted from the most significant bit of the storage unit.
                if (!Udata(&member, DW_AT_byte_size, &storage)) {
                    Dwarf_Die t;
                    storage = TypeOf(&member, &t) ? ByteSize(&t) : 4;
                }
                // The numbers are unsigned, so a field reaching past its storage unit would wrap
                // in the subtraction below.
                if (storage * 8 < bitPos + bits) continue;
                // In a 4-byte unit, 3 bits at position 27 from the top start at bit 32 - 27 - 3 =
                // 2 from the bottom.
                lsb = storage * 8 - bitPos - bits;
            }
            // Moves whole bytes into the address and keeps 0 to 7 as the bit offset, so few bytes
            // have to be read.
            offset += lsb / 8;
            bitOffset = uint32_t(lsb % 8);
        }
        Location where;
        where.kind = LocationKind::Memory;
        where.address = uint32_t(base + offset);
        Dwarf_Die type;
        bool hasType = TypeOf(&member, &type);
        VYXIVARITEM* child = Build(dwarf_diename(&member), hasType ? &type : nullptr, where, bitOffset, bitSize,
                                   frame, depth + 1, tree);
        // The list did not take the child, so it still belongs to this code.
        if (child && !VarListAddTail(&item->children, child)) FreeItemTree(child);
    } while (dwarf_siblingof(&member, &member) == 0);
}

// Handles one dimension per call. For int a[2][3] level 0 makes two groups 12 bytes apart, typed
// "int[3]", and level 1 makes three ints in each, 4 bytes apart.
void VarItems::AddElements(VYXIVARITEM* item, Dwarf_Die* elementType, const std::vector<uint64_t>& dims,
                           size_t level, uint32_t base, uint64_t elementSize, uint32_t frame, int depth, Tree& tree) {
    uint64_t stride = elementSize;
    std::string suffix;
    // The stride of this level is the element size times all inner dimensions: 4 * 3 = 12 for
    // level 0 of int a[2][3].
    for (size_t k = level + 1; k < dims.size(); ++k) {
        stride *= dims[k];
        suffix += "[" + std::to_string(dims[k]) + "]";
    }
    uint64_t count = std::min<uint64_t>(dims[level], kMaxElements);
    std::string elementText = TypeText(elementType);
    for (uint64_t i = 0; i < count && tree.items < kMaxTreeItems; ++i) {
        std::string name = "[" + std::to_string(i) + "]";
        Location where;
        where.kind = LocationKind::Memory;
        where.address = uint32_t(base + i * stride);
        VYXIVARITEM* child = nullptr;
        if (level + 1 == dims.size()) {
            child = Build(name.c_str(), elementType, where, 0, 0, frame, depth + 1, tree);
        } else {
            // A group of the inner dimensions.
            child = Build(name.c_str(), nullptr, where, 0, 0, frame, depth + 1, tree);
            if (child) {
                // Build was given no type and wrote "void"; the group gets the element type with
                // the inner dimensions instead.
                std::free(child->type);
                child->type = Copy(elementText + suffix);
                child->size = uint32_t(stride);
                // Written here because Format ran inside Build, before the group had children. A
                // later Format sees the children and writes the same text.
                std::snprintf(child->value, kValueText, "Address: %s", Hex32(where.address).c_str());
                // The element size is passed on unchanged, since the next level works out its own
                // stride.
                AddElements(child, elementType, dims, level + 1, where.address, elementSize, frame, depth + 1, tree);
            }
        }
        if (child && !VarListAddTail(&item->children, child)) FreeItemTree(child);
    }
}

// Adds what a pointer refers to below its item. Null and unreadable pointers, void pointers and
// pointers to functions stay without children.
void VarItems::FollowPointer(VYXIVARITEM* item, Dwarf_Die* pointer, uint32_t frame, int depth, Tree& tree) {
    uint64_t value = 0;
    if (!ReadValue(item->location, &value) || value == 0) return;
    uint32_t target = uint32_t(value);
    // Each address is expanded once per tree, which ends circular lists. If A.next points to B and
    // B.next to A, then B and A are expanded once through their pointers and the next pointer to B
    // shows its value alone.
    if (!tree.expandedPointers.insert(target).second) return;
    Dwarf_Die pointee, resolved;
    if (!TypeOf(pointer, &pointee) || !Resolve(&pointee, &resolved)) return;  // void *
    int tag = dwarf_tag(&resolved);
    if (tag == DW_TAG_subroutine_type) return;
    if (IsAggregate(tag)) {
        // The members of what it points to become the pointer's own children.
        AddMembers(item, &resolved, target, frame, depth, tree);
        return;
    }
    Location where;
    where.kind = LocationKind::Memory;
    where.address = target;
    // Passes the type before resolving, so that the child's type text keeps the typedef name.
    VYXIVARITEM* child = Build("", &pointee, where, 0, 0, frame, depth + 1, tree);
    if (child && !VarListAddTail(&item->children, child)) FreeItemTree(child);
}

// Writes the value text from the location record and a new read of the target, so it can be called
// again after the target has changed or to switch between decimal and hexadecimal. Returns 0 when
// there is no value to show.
int VarItems::Format(VYXIVARITEM* item, uint32_t hex) {
    if (!item || !item->location || !item->value || !item->location->libraryMade) return 0;
    const VYXIVARLOCATION* l = item->location;
    char* out = item->value;
    Dwarf_Die type, resolved;
    if (!l->own1[kTypeWord] || !m_program.Die(l->own1[kTypeWord], &type) || !Resolve(&type, &resolved)) {
        // Groups of array elements and untyped items show where they are.
        if (KindOf(l) == LocationKind::Memory && item->children.count) {
            std::snprintf(out, kValueText, "Address: %s", Hex32(l->address).c_str());
            return 1;
        }
        return 0;
    }
    int tag = dwarf_tag(&resolved);
    if (IsAggregate(tag) || tag == DW_TAG_array_type) {
        // The parts of a structure or array are found by address, so one held elsewhere has
        // nothing to list.
        if (KindOf(l) != LocationKind::Memory) {
            std::snprintf(out, kValueText, "<not in memory>");
            return 1;
        }
        std::snprintf(out, kValueText, "Address: %s", Hex32(l->address).c_str());
        item->valueValid = 1;
        return 1;
    }
    uint64_t raw = 0;
    if (!ReadValue(l, &raw)) {
        // Kind None means that no location was found for this PC; the other kinds have one, but
        // reading it failed.
        std::snprintf(out, kValueText, KindOf(l) == LocationKind::None ? "<optimized out>" : "<not readable>");
        return 0;
    }
    uint32_t size = l->own1[kSizeWord];
    // The width in bits for sign extension, enumerator matching and hexadecimal digits: a bit
    // field's own width, or the type's size up to 64.
    uint32_t bits = l->own1[kBitSizeWord] ? l->own1[kBitSizeWord] : 8 * std::min<uint32_t>(size, 8);
    Dwarf_Word encoding = 0;
    bool isSigned = false;
    if (tag == DW_TAG_base_type && Udata(&resolved, DW_AT_encoding, &encoding)) {
        isSigned = encoding == DW_ATE_signed || encoding == DW_ATE_signed_char;
        // Hexadecimal output skips this branch, so it shows the stored bit pattern instead of the
        // number.
        if (encoding == DW_ATE_float && !hex && (size == 4 || size == 8)) {
            double d = 0;
            if (size == 4) {
                float f;
                // Narrowing first and then copying the bits works for either host byte order:
                // 0x3F800000 prints as 1.
                uint32_t w = uint32_t(raw);
                std::memcpy(&f, &w, 4);
                d = f;
            } else {
                std::memcpy(&d, &raw, 8);
            }
            std::snprintf(out, kValueText, "%g", d);
            item->valueValid = 1;
            return 1;
        }
    }
    if (tag == DW_TAG_enumeration_type) {
        Dwarf_Die e;
        if (dwarf_child(&resolved, &e) == 0) {
            do {
                if (dwarf_tag(&e) != DW_TAG_enumerator) continue;
                Dwarf_Attribute attr;
                Dwarf_Sword sv = 0;
                if (!dwarf_attr(&e, DW_AT_const_value, &attr) || dwarf_formsdata(&attr, &sv) != 0) continue;
                // The raw value carries no sign, so the enumerator is cut to the same width: -1 in
                // a one-byte enum becomes 0xFF and matches 0xFF. The first match wins when several
                // names share a value.
                if ((uint64_t(sv) & ((bits >= 64) ? ~0ull : ((1ull << bits) - 1))) == raw) {
                    const char* name = dwarf_diename(&e);
                    if (hex) std::snprintf(out, kValueText, "%s (0x%llX)", name ? name : "?", (unsigned long long)raw);
                    else std::snprintf(out, kValueText, "%s (%lld)", name ? name : "?", (long long)sv);
                    item->valueValid = 1;
                    return 1;
                }
            } while (dwarf_siblingof(&e, &e) == 0);
        }
    }
    if (tag == DW_TAG_pointer_type || tag == DW_TAG_reference_type) {
        std::snprintf(out, kValueText, "0x%08llX", (unsigned long long)raw);
        Dwarf_Die pointee, base;
        Dwarf_Word enc = 0;
        // Looks through typedefs and qualifiers, so const char and typedef names of character
        // types show their text too.
        if (raw && TypeOf(&resolved, &pointee) && Resolve(&pointee, &base) && dwarf_tag(&base) == DW_TAG_base_type &&
            Udata(&base, DW_AT_encoding, &enc) && (enc == DW_ATE_signed_char || enc == DW_ATE_unsigned_char)) {
            // A text: its first characters, as far as they are readable.
            char text[33] = {};
            uint32_t n = 0;
            for (; n < 32; ++n) {
                uint8_t c = 0;
                // Reads one byte at a time, so a text that runs into unreadable memory still shows
                // what comes before it. The array's zero fill ends the string.
                if (!m_target.Read(&c, uint32_t(raw) + n, 1) || c == 0) break;
                text[n] = std::isprint(c) ? char(c) : '.';
            }
            size_t used = std::strlen(out);
            // The dots mean that 32 characters were read without meeting the end.
            std::snprintf(out + used, kValueText - used, " \"%s%s\"", text, n == 32 ? "..." : "");
        }
        item->valueValid = 1;
        return 1;
    }
    if (hex) {
        // One digit per started group of four bits: 12 bits give 3 digits, 5 bits give 2.
        std::snprintf(out, kValueText, "0x%0*llX", int((bits + 3) / 4), (unsigned long long)raw);
    } else if (isSigned) {
        // ReadValue leaves the upper bits zero, so 0xFF in a signed byte has to be extended to
        // become -1.
        long long v = SignExtend(raw, bits);
        if (encoding == DW_ATE_signed_char && std::isprint(int(v & 0xFF)) && v >= 0)
            std::snprintf(out, kValueText, "%lld '%c'", v, char(v));
        else
            std::snprintf(out, kValueText, "%lld", v);
    } else if (encoding == DW_ATE_unsigned_char && std::isprint(int(raw & 0xFF))) {
        std::snprintf(out, kValueText, "%llu '%c'", (unsigned long long)raw, char(raw));
    } else if (tag == DW_TAG_enumeration_type) {
        // Reached when no enumerator matches, for example with combined flags; printed as signed,
        // like the named values.
        std::snprintf(out, kValueText, "%lld", (long long)SignExtend(raw, bits));
    } else {
        std::snprintf(out, kValueText, "%llu", (unsigned long long)raw);
    }
    item->valueValid = 1;
    return 1;
}

// Parses the text completely before anything is written, so bad input leaves the target unchanged.
// The item's text is not updated; that takes another Format.
int VarItems::SetValue(const char* text, VYXIVARLOCATION* l) {
    if (!text || !l || !l->libraryMade || !l->own1[kTypeWord]) return 0;
    Dwarf_Die type, resolved;
    if (!m_program.Die(l->own1[kTypeWord], &type) || !Resolve(&type, &resolved)) return 0;
    int tag = dwarf_tag(&resolved);
    if (IsAggregate(tag) || tag == DW_TAG_array_type) return 0;
    uint32_t size = l->own1[kSizeWord];
    if (size == 0 || size > 8) return 0;
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    uint64_t value = 0;
    bool parsed = false;
    Dwarf_Word encoding = 0;
    if (tag == DW_TAG_base_type && Udata(&resolved, DW_AT_encoding, &encoding) && encoding == DW_ATE_float) {
        char* end = nullptr;
        double d = std::strtod(text, &end);
        // strtod leaves end at the start when it finds no number.
        parsed = end != text;
        if (size == 4) {
            float f = float(d);
            uint32_t w;
            std::memcpy(&w, &f, 4);
            value = w;
        } else {
            std::memcpy(&value, &d, 8);
        }
        text = end;
    } else if (text[0] == '\'' && text[1] && text[2] == '\'') {
        // Exactly one character between quotes: 'A' stores 65.
        value = uint8_t(text[1]);
        parsed = true;
        text += 3;
    } else {
        // Enumerator names are tried first; if none matches, the text is parsed as a number, so
        // both forms are accepted for an enum.
        if (tag == DW_TAG_enumeration_type) {
            Dwarf_Die e;
            if (dwarf_child(&resolved, &e) == 0) {
                do {
                    const char* name = dwarf_diename(&e);
                    Dwarf_Attribute attr;
                    Dwarf_Sword sv = 0;
                    if (dwarf_tag(&e) == DW_TAG_enumerator && name && std::strcmp(name, text) == 0 &&
                        dwarf_attr(&e, DW_AT_const_value, &attr) && dwarf_formsdata(&attr, &sv) == 0) {
                        value = uint64_t(sv);
                        parsed = true;
                        text += std::strlen(text);
                        break;
                    }
                } while (dwarf_siblingof(&e, &e) == 0);
            }
        }
        if (!parsed) {
            char* end = nullptr;
            // The conversions set errno on overflow but do not clear it, so an older error would
            // make a good number look bad.
            errno = 0;
            // Base 0 accepts 0x for hexadecimal and a leading 0 for octal. A negative number
            // becomes two's complement, and its low bytes are what gets written.
            value = text[0] == '-' ? uint64_t(std::strtoll(text, &end, 0)) : std::strtoull(text, &end, 0);
            parsed = end != text && errno == 0;
            text = end;
        }
    }
    while (parsed && std::isspace(static_cast<unsigned char>(*text))) ++text;
    // Refuses text with something left over, such as "12abc".
    if (!parsed || *text) return 0;

    uint32_t bitOffset = l->own1[kBitOffsetWord], bitSize = l->own1[kBitSizeWord];
    switch (KindOf(l)) {
        case LocationKind::Memory: {
            uint8_t bytes[8] = {};
            uint32_t n = size;
            if (bitSize) {
                n = (bitOffset + bitSize + 7) / 8;
                // The neighbouring bits share these bytes, so they are read, merged and written
                // back.
                if (n > 8 || !m_target.Read(bytes, l->address, n)) return 0;
                uint64_t storage = m_target.Assemble(bytes, n);
                // Writing 1 to 3 bits at offset 2 of 0xFF: the mask is 0x1C, 0xE3 is kept, 0x04 is
                // added, and the byte becomes 0xE7.
                uint64_t mask = ((uint64_t(1) << bitSize) - 1) << bitOffset;
                value = (storage & ~mask) | ((value << bitOffset) & mask);
            }
            m_target.Disassemble(value, bytes, n);
            return m_target.Write(bytes, l->address, n) ? 1 : 0;
        }
        case LocationKind::Register:
            // Registers of the innermost frame only: the callers' are copies.
            if (l->own8[kFrameWord] != 0 || size > 4) return 0;
            return m_target.SetRegister(l->own1[kRegWord], uint32_t(value)) ? 1 : 0;
        // A constant and a variable without a location have no place on the target to write to.
        default: return 0;
    }
}

// Turns a variable's entry into an item tree for the given frame. The frame base must already be
// in the context if the location depends on it.
VYXIVARITEM* VarItems::FromEntry(Dwarf_Die* entry, Context& context, bool local) {
    Location where;
    Dwarf_Attribute attr;
    if (dwarf_attr_integrate(entry, DW_AT_location, &attr)) {
        // The variable is still listed when its location cannot be worked out; Format then shows
        // "<optimized out>".
        if (!EvaluateAttribute(&attr, context.eval, &where)) where = Location{};
    } else if (dwarf_attr_integrate(entry, DW_AT_const_value, &attr)) {
        Dwarf_Sword sv = 0;
        Dwarf_Word uv = 0;
        // The signed reading is tried first so that negative constants keep their sign. Constants
        // that are not numbers, such as blocks, give no item.
        if (dwarf_formsdata(&attr, &sv) == 0) where.value = uint64_t(sv);
        else if (dwarf_formudata(&attr, &uv) == 0) where.value = uv;
        else return nullptr;
        where.kind = LocationKind::Value;
    }
    Dwarf_Die type;
    bool hasType = TypeOf(entry, &type);
    // A new tree for each variable, so the item limit and the set of expanded pointers are not
    // shared between variables.
    Tree tree;
    // The frame number goes into the records, where FrameRegister later uses it to pick the frame
    // whose register is meant.
    VYXIVARITEM* item = Build(dwarf_diename(entry), hasType ? &type : nullptr, where, 0, 0,
                              context.frame.number, 0, tree);
    if (item) item->isLocal = local ? 1 : 0;
    return item;
}

// Looks for the name from the innermost scope at the PC out to the function itself and then among
// the globals. The item stays registered here until it is passed to Free.
VYXIVARITEM* VarItems::GetVariable(const char* name) {
    if (!IsIdentifier(name)) return nullptr;
    Context context;
    const CallFrame* selected = m_stack.Selected();
    Dwarf_Off functionOffset = 0;
    // Without a selected frame the live registers stand for frame 0. If they cannot be read
    // either, the function offset stays 0 and the globals alone are searched.
    if (selected) {
        context.frame = selected->state;
        functionOffset = selected->function;
    } else if (CallStack::ReadRegisters(m_target, &context.frame)) {
        const FunctionRange* f = m_program.FunctionAt(context.frame.pc);
        functionOffset = f ? f->die : 0;
    }
    context.eval.frame = &context.frame;
    context.eval.target = &m_target;
    Dwarf_Die cu;
    bool hasCu = false;
    if (functionOffset && m_program.Die(functionOffset, &context.function)) {
        context.hasFunction = true;
        // Has to come before FromEntry, since locals are commonly described relative to the frame
        // base.
        ComputeFrameBase(&context.function, &context.eval);
        hasCu = dwarf_diecu(&context.function, &cu, nullptr, nullptr) != nullptr;
        // The same step back as in EvaluateAttribute, so that the scopes and the location lists
        // are chosen for the same address.
        uint32_t pc = context.frame.number > 0 && context.frame.pc ? context.frame.pc - 1 : context.frame.pc;
        std::vector<Dwarf_Die> chain = ScopeChain(&context.function, pc);
        // Walks the chain backwards, so a name in an inner block is found before the same name
        // further out.
        for (auto scope = chain.rbegin(); scope != chain.rend(); ++scope) {
            Dwarf_Die child;
            if (dwarf_child(&*scope, &child) != 0) continue;
            do {
                const char* n = dwarf_diename(&child);
                if (IsVariableEntry(&child) && n && std::strcmp(n, name) == 0) {
                    VYXIVARITEM* item = FromEntry(&child, context, true);
                    if (item) m_issued.insert(item);
                    // Returns even when building failed: the local hides a global of that name,
                    // which must not be shown in its place.
                    return item;
                }
            } while (dwarf_siblingof(&child, &child) == 0);
        }
    }
    const std::vector<Dwarf_Off>* globals = m_program.Globals(name);
    if (!globals || globals->empty()) return nullptr;
    // Several units may define a static variable of the same name. The one in the current
    // function's unit is preferred, otherwise the first in unit order is used.
    Dwarf_Off chosen = globals->front();
    if (hasCu) {
        for (Dwarf_Off off : *globals) {
            Dwarf_Die die, itsCu;
            if (m_program.Die(off, &die) && dwarf_diecu(&die, &itsCu, nullptr, nullptr) &&
                dwarf_dieoffset(&itsCu) == dwarf_dieoffset(&cu)) {
                chosen = off;
                break;
            }
        }
    }
    Dwarf_Die die;
    if (!m_program.Die(chosen, &die)) return nullptr;
    VYXIVARITEM* item = FromEntry(&die, context, false);
    if (item) m_issued.insert(item);
    return item;
}

// Frees the items of the previous call first, so pointers into the old list are no longer valid.
// The returned list belongs to this object; it is empty, not null, when no function is known at
// the PC.
VYXIVARLIST* VarItems::GetLocals() {
    FreeLocals();
    const CallFrame* selected = m_stack.Selected();
    Context context;
    Dwarf_Off functionOffset = 0;
    if (selected) {
        context.frame = selected->state;
        functionOffset = selected->function;
    } else if (CallStack::ReadRegisters(m_target, &context.frame)) {
        const FunctionRange* f = m_program.FunctionAt(context.frame.pc);
        functionOffset = f ? f->die : 0;
    }
    if (!functionOffset || !m_program.Die(functionOffset, &context.function)) return &m_locals;
    context.eval.frame = &context.frame;
    context.eval.target = &m_target;
    ComputeFrameBase(&context.function, &context.eval);
    uint32_t pc = context.frame.number > 0 && context.frame.pc ? context.frame.pc - 1 : context.frame.pc;
    std::vector<VYXIVARITEM*> items;
    // Goes from the function inwards, the opposite of GetVariable, and lets later names replace
    // earlier ones. The visible variable is the same, and the list keeps the order of first
    // appearance.
    for (Dwarf_Die& scope : ScopeChain(&context.function, pc)) {
        Dwarf_Die child;
        if (dwarf_child(&scope, &child) != 0) continue;
        do {
            const char* n = dwarf_diename(&child);
            if (!IsVariableEntry(&child) || !n) continue;
            VYXIVARITEM* item = FromEntry(&child, context, true);
            if (!item) continue;
            // An inner name hides the outer one in its place.
            bool replaced = false;
            // A reference to the slot, so that the assignment below changes the vector and not a
            // copy of the pointer.
            for (VYXIVARITEM*& existing : items) {
                if (std::strcmp(existing->name, n) == 0) {
                    FreeItemTree(existing);
                    existing = item;
                    replaced = true;
                    break;
                }
            }
            if (!replaced) items.push_back(item);
        } while (dwarf_siblingof(&child, &child) == 0);
    }
    // The items move to the list once hiding is settled, since replacing is simpler in the vector;
    // one the list does not take is freed.
    for (VYXIVARITEM* item : items)
        if (!VarListAddTail(&m_locals, item)) FreeItemTree(item);
    return &m_locals;
}
