/*
 * Runs DWARF location expressions on a small stack machine and turns the result into a memory
 * address, a register number or a plain value. EvaluateAttribute picks the ops that apply at the
 * frame's PC and hands them to EvaluateOps, which returns false as soon as an op needs something
 * the context does not hold. ComputeFrameBase takes the same route for a function's frame base and
 * stores the result in the context, so it has to run before an expression that uses DW_OP_fbreg.
 */
#include "LocationExpr.h"

#include <dwarf.h>

#include <utility>

namespace {

constexpr size_t kStackLimit = 64;
// No branch or call op is carried out, so each op runs at most once and this bounds the work.
constexpr size_t kOpLimit = 4096;

// Every operation checks the depth first and reports false, so a malformed expression ends the
// evaluation instead of touching memory outside the array.
class Stack {
public:
    bool Push(uint64_t v) {
        if (m_size == kStackLimit) return false;
        m_values[m_size++] = v;
        return true;
    }
    bool Pop(uint64_t* v) {
        if (m_size == 0) return false;
        *v = m_values[--m_size];
        return true;
    }
    // Depth 0 is the top: with 5 below 7, Pick(1) pushes 5 again.
    bool Pick(size_t depth) { return depth < m_size && Push(m_values[m_size - 1 - depth]); }
    bool Swap() {
        if (m_size < 2) return false;
        std::swap(m_values[m_size - 1], m_values[m_size - 2]);
        return true;
    }
    // The top sinks to third place and the two below it move up: 1 2 3 (3 on top) becomes 3 1 2.
    bool Rot() {
        if (m_size < 3) return false;
        uint64_t top = m_values[m_size - 1];
        m_values[m_size - 1] = m_values[m_size - 2];
        m_values[m_size - 2] = m_values[m_size - 3];
        m_values[m_size - 3] = top;
        return true;
    }
    bool Empty() const { return m_size == 0; }

private:
    uint64_t m_values[kStackLimit];
    size_t m_size = 0;
};

// The range test has to come before the shift and the array access, as regs has 16 entries and
// known 16 bits.
bool Register(const EvalContext& c, uint64_t number, uint32_t* value) {
    if (!c.frame || number > 15 || !(c.frame->known & (1u << number))) return false;
    *value = c.frame->regs[number];
    return true;
}

// The top of the stack is the right operand: after pushing 10 and then 3, DW_OP_minus gives 7.
bool Binary(Stack& s, uint8_t atom) {
    uint64_t b, a;
    if (!s.Pop(&b) || !s.Pop(&a)) return false;
    uint64_t r = 0;
    switch (atom) {
        case DW_OP_and: r = a & b; break;
        case DW_OP_or: r = a | b; break;
        case DW_OP_xor: r = a ^ b; break;
        case DW_OP_plus: r = a + b; break;
        case DW_OP_minus: r = a - b; break;
        case DW_OP_mul: r = a * b; break;
        case DW_OP_div:
            if (b == 0) return false;
            r = uint64_t(int64_t(a) / int64_t(b));
            break;
        case DW_OP_mod:
            if (b == 0) return false;
            r = a % b;
            break;
        // C++ leaves a shift by 64 or more undefined, so the result is given directly as 0.
        case DW_OP_shl: r = b >= 64 ? 0 : a << b; break;
        case DW_OP_shr: r = b >= 64 ? 0 : a >> b; break;
        // The count stops at 63, which leaves just copies of the sign bit: 0 or -1.
        case DW_OP_shra: r = uint64_t(int64_t(a) >> (b >= 63 ? 63 : b)); break;
        case DW_OP_eq: r = a == b; break;
        case DW_OP_ne: r = a != b; break;
        case DW_OP_lt: r = int64_t(a) < int64_t(b); break;
        case DW_OP_gt: r = int64_t(a) > int64_t(b); break;
        case DW_OP_le: r = int64_t(a) <= int64_t(b); break;
        case DW_OP_ge: r = int64_t(a) >= int64_t(b); break;
        default: return false;
    }
    return s.Push(r);
}

}  // namespace

// A failed call may leave its result at kind None, because the output is reset before anything is
// evaluated.
bool EvaluateOps(const Dwarf_Op* ops, size_t count, const EvalContext& c, Location* out) {
    *out = Location{};
    // An expression without ops is how DWARF says that the object has no location.
    if (count == 0 || count > kOpLimit) return false;
    Stack s;
    // Gives a member's DW_OP_plus_uconst something to add to: 0 and then plus_uconst 8 yields 8.
    if (c.hasInitial) s.Push(c.initial);
    bool isRegister = false, isValue = false;
    uint32_t reg = 0;
    for (size_t i = 0; i < count; ++i) {
        const Dwarf_Op& op = ops[i];
        uint8_t atom = op.atom;
        uint64_t v = 0;
        uint32_t r = 0;
        // A register or a value names the whole location: only a piece may follow.
        if ((isRegister || isValue) && atom != DW_OP_piece) return false;
        if (atom >= DW_OP_lit0 && atom <= DW_OP_lit31) {
            if (!s.Push(atom - DW_OP_lit0)) return false;
        } else if (atom >= DW_OP_reg0 && atom <= DW_OP_reg31) {
            // Nothing is pushed: the register itself is the location, and its content is read
            // later by whoever uses the result.
            reg = atom - DW_OP_reg0;
            isRegister = true;
        } else if (atom >= DW_OP_breg0 && atom <= DW_OP_breg31) {
            // A negative offset arrives as a 64-bit two's complement number, so the unsigned sum
            // wraps to the right place: 0x20001000 with -8 gives 0x20000FF8.
            if (!Register(c, atom - DW_OP_breg0, &r) || !s.Push(r + op.number)) return false;
        } else {
            switch (atom) {
                case DW_OP_addr:
                case DW_OP_const1u: case DW_OP_const2u: case DW_OP_const4u: case DW_OP_const8u:
                case DW_OP_constu:
                case DW_OP_const1s: case DW_OP_const2s: case DW_OP_const4s: case DW_OP_const8s:
                case DW_OP_consts:
                    if (!s.Push(op.number)) return false;
                    break;
                case DW_OP_addrx:
                case DW_OP_constx:
                case DW_OP_GNU_addr_index:
                case DW_OP_GNU_const_index: {
                    Dwarf_Attribute result;
                    Dwarf_Addr a = 0;
                    Dwarf_Word w = 0;
                    // The operand is an index into a table of the unit, and libdw finds that unit
                    // through the attribute.
                    if (!c.attr || dwarf_getlocation_attr(c.attr, &op, &result) != 0) return false;
                    // The entry may be an address or a constant, so the address form is tried
                    // first.
                    if (dwarf_formaddr(&result, &a) == 0) w = a;
                    else if (dwarf_formudata(&result, &w) != 0) return false;
                    if (!s.Push(w)) return false;
                    break;
                }
                case DW_OP_regx:
                    reg = uint32_t(op.number);
                    isRegister = true;
                    break;
                case DW_OP_bregx:
                    if (!Register(c, op.number, &r) || !s.Push(r + op.number2)) return false;
                    break;
                case DW_OP_fbreg:
                    // Fails until ComputeFrameBase has succeeded for this context.
                    if (!c.hasFrameBase || !s.Push(uint64_t(c.frameBase) + op.number)) return false;
                    break;
                case DW_OP_call_frame_cfa:
                    if (!c.frame || !c.frame->hasCfa || !s.Push(c.frame->cfa)) return false;
                    break;
                case DW_OP_dup: if (!s.Pick(0)) return false; break;
                case DW_OP_over: if (!s.Pick(1)) return false; break;
                case DW_OP_pick: if (!s.Pick(size_t(op.number))) return false; break;
                case DW_OP_drop: if (!s.Pop(&v)) return false; break;
                case DW_OP_swap: if (!s.Swap()) return false; break;
                case DW_OP_rot: if (!s.Rot()) return false; break;
                case DW_OP_plus_uconst:
                    if (!s.Pop(&v) || !s.Push(v + op.number)) return false;
                    break;
                case DW_OP_neg:
                    if (!s.Pop(&v) || !s.Push(uint64_t(-int64_t(v)))) return false;
                    break;
                case DW_OP_not:
                    if (!s.Pop(&v) || !s.Push(~v)) return false;
                    break;
                case DW_OP_abs:
                    if (!s.Pop(&v) || !s.Push(int64_t(v) < 0 ? uint64_t(-int64_t(v)) : v)) return false;
                    break;
                case DW_OP_deref:
                case DW_OP_deref_size: {
                    // A plain dereference reads 4 bytes, the target's address size; shorter reads
                    // are extended with zeros by Assemble.
                    uint32_t size = atom == DW_OP_deref ? 4 : uint32_t(op.number);
                    uint8_t bytes[8] = {};
                    if (size == 0 || size > 4 || !c.target || !s.Pop(&v) ||
                        !c.target->Read(bytes, uint32_t(v), size) || !s.Push(c.target->Assemble(bytes, size)))
                        return false;
                    break;
                }
                case DW_OP_stack_value:
                    isValue = true;
                    break;
                case DW_OP_piece:
                    // One piece holding the whole value is the value; more pieces are not followed.
                    if (i + 1 != count) return false;
                    break;
                case DW_OP_nop: break;
                default:
                    // Binary refuses atoms it does not know, so this also ends the evaluation for
                    // unsupported ops.
                    if (!Binary(s, atom)) return false;
                    break;
            }
        }
    }
    if (isRegister) {
        out->kind = LocationKind::Register;
        out->reg = reg;
        return true;
    }
    uint64_t top = 0;
    // The stack is empty here when, for example, the expression was a lone DW_OP_piece.
    if (!s.Pop(&top)) return false;
    if (isValue) {
        out->kind = LocationKind::Value;
        out->value = top;
    } else {
        out->kind = LocationKind::Memory;
        out->address = uint32_t(top);
    }
    return true;
}

bool EvaluateAttribute(Dwarf_Attribute* attr, const EvalContext& c, Location* out) {
    *out = Location{};
    if (!attr) return false;
    uint32_t pc = c.frame ? c.frame->pc : 0;
    // If a call occupies 0x7C to 0x7F, its return address 0x80 may already belong to the next
    // scope or list entry; 0x7F still selects the caller's.
    if (c.frame && c.frame->number > 0 && pc > 0) pc -= 1;
    Dwarf_Op* ops = nullptr;
    size_t count = 0;
    // One result is asked for; 0 means that no list entry covers the PC, so the object has no
    // location there.
    if (dwarf_getlocation_addr(attr, pc, &ops, &count, 1) != 1) return false;
    // The caller's context is const and may carry another attribute, while indexed operands must
    // be looked up through this one.
    EvalContext local = c;
    local.attr = attr;
    return EvaluateOps(ops, count, local, out);
}

void ComputeFrameBase(Dwarf_Die* function, EvalContext* c) {
    // Cleared first, so a frame base that itself uses DW_OP_fbreg fails instead of using an older
    // base.
    c->hasFrameBase = false;
    Dwarf_Attribute attr;
    if (!function || !dwarf_attr_integrate(function, DW_AT_frame_base, &attr)) return;
    Location base;
    if (!EvaluateAttribute(&attr, *c, &base)) return;
    uint32_t r = 0;
    switch (base.kind) {
        case LocationKind::Register:
            // DW_OP_reg7 as a frame base means the content of R7, so the register is read here
            // rather than kept as a location.
            if (!Register(*c, base.reg, &r)) return;
            c->frameBase = r;
            break;
        case LocationKind::Memory: c->frameBase = base.address; break;
        case LocationKind::Value: c->frameBase = uint32_t(base.value); break;
        default: return;
    }
    c->hasFrameBase = true;
}
