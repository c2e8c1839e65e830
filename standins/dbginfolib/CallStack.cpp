/*
 * Turns the target's registers into a list of call frames. Build reads R0-R15, looks up the
 * function at the PC and has Unwind apply the call-frame rules to get the caller's registers, then
 * repeats with the caller until none is found or the limit is reached. Each frame keeps its
 * registers and finished text, so selection and address queries use this snapshot and do not read
 * the target. The scope and stack pointer of the last build are kept to tell whether the function
 * has changed.
 */
#include "CallStack.h"

#include <dwarf.h>

#include <cstdio>
#include <cstdlib>

#include "TypeText.h"

namespace {

constexpr uint32_t kSP = 13, kLR = 14, kPC = 15;
// Bounds the descent through nested blocks; a PC nested deeper is given the block reached at this
// depth.
constexpr int kMaxScopeDepth = 32;

// dwarf_haspc returns -1 on error, so comparing with 1 counts an error as a miss.
bool HoldsPc(Dwarf_Die* die, uint32_t pc) { return dwarf_haspc(die, pc) == 1; }

std::string Hex(const char* format, uint32_t v) {
    // Must hold the longest text made here: 17 characters before the line number, up to 11 for the
    // number and the terminator, 29 in all.
    char b[32];
    std::snprintf(b, sizeof b, format, v);
    return b;
}

// An exception return value in LR: the caller is the interrupted code, which is not unwound here.
bool IsExceptionReturn(uint32_t lr) { return lr >= 0xFFFFFFE0u; }

}  // namespace

// Bit r of known tells whether regs[r] was read. Other registers may be missing, but without a PC
// there is nothing to unwind and the result is false.
bool CallStack::ReadRegisters(const TargetAccess& target, FrameState* state) {
    *state = FrameState{};
    for (uint32_t r = 0; r < 16; ++r)
        if (target.GetRegister(r, &state->regs[r])) state->known |= uint16_t(1u << r);
    if (!(state->known & (1u << kPC))) return false;
    // Bit 0 marks Thumb state in code addresses and is no part of the address: 0x101 becomes
    // 0x100. The raw value stays in regs.
    state->pc = state->regs[kPC] & ~1u;
    return true;
}

// Leaves the last scope, stack pointer and changed flag alone, because the next Build compares
// with them.
void CallStack::Clear() {
    m_frames.clear();
    m_selected = 0;
}

Dwarf_Off InnermostScope(const DwarfProgram& program, Dwarf_Off function, uint32_t pc) {
    Dwarf_Die scope;
    if (!program.Die(function, &scope)) return function;
    Dwarf_Off found = function;
    // Each pass goes one level down, into the first child block or inlined call that holds the PC,
    // and the loop ends at a level with no such child.
    for (int depth = 0; depth < kMaxScopeDepth; ++depth) {
        Dwarf_Die child;
        bool deeper = false;
        if (dwarf_child(&scope, &child) == 0) {
            do {
                int tag = dwarf_tag(&child);
                if ((tag == DW_TAG_lexical_block || tag == DW_TAG_inlined_subroutine) && HoldsPc(&child, pc)) {
                    scope = child;
                    found = dwarf_dieoffset(&child);
                    deeper = true;
                    break;
                }
            } while (dwarf_siblingof(&child, &child) == 0);
        }
        if (!deeper) break;
    }
    return found;
}

// Computes the caller's registers from the callee's. The caller starts as a copy, so a register
// without a rule keeps its value. On false the caller may be half filled and must not be used as a
// frame.
bool CallStack::Unwind(const DwarfProgram& program, const TargetAccess& target, const FrameState& callee,
                       FrameState* caller) const {
    *caller = callee;
    caller->number = callee.number + 1;
    Dwarf_CFI* cfi = program.cfi();
    // A caller's PC is a return address: its call lies just before it.
    uint32_t lookup = callee.number > 0 && callee.pc > 0 ? callee.pc - 1 : callee.pc;
    // libdw allocates the frame and the caller frees it, so there must be no return between a
    // successful lookup and the free at the end.
    Dwarf_Frame* frame = nullptr;
    if (!cfi || dwarf_cfi_addrframe(cfi, lookup, &frame) != 0 || !frame) return false;
    bool ok = false;
    Dwarf_Op* ops = nullptr;
    size_t count = 0;
    EvalContext context;
    context.frame = &callee;
    context.target = &target;
    Location cfa;
    // The other rules are relative to the CFA, so without one nothing is recovered and the result
    // is false.
    if (dwarf_frame_cfa(frame, &ops, &count) == 0 && EvaluateOps(ops, count, context, &cfa) &&
        cfa.kind == LocationKind::Memory) {
        // Rules are evaluated on a copy of the callee with its CFA added, not on the caller, whose
        // registers change during the loop.
        FrameState withCfa = callee;
        withCfa.cfa = cfa.address;
        withCfa.hasCfa = true;
        context.frame = &withCfa;
        // The CFA belongs to the callee's frame; the caller's own is found when it is unwound in
        // turn.
        caller->cfa = 0;
        caller->hasCfa = false;
        int returnColumn = dwarf_frame_info(frame, nullptr, nullptr, nullptr);
        for (uint32_t r = 0; r < 16; ++r) {
            // Space in which libdw may build the operations of simple rules. As rops can point
            // into it, it must live until they are evaluated.
            Dwarf_Op mem[3];
            Dwarf_Op* rops = nullptr;
            size_t rcount = 0;
            if (dwarf_frame_register(frame, int(r), mem, &rops, &rcount) != 0) continue;
            // libdw returns no operations in both cases and tells them apart by the pointer: null
            // for same value, non-null for undefined.
            if (rcount == 0) {
                // Same value keeps the callee's; an undefined register is not known in the caller.
                if (rops != nullptr) caller->known &= uint16_t(~(1u << r));
                continue;
            }
            Location where;
            uint32_t value = 0;
            if (!EvaluateOps(rops, rcount, context, &where)) {
                caller->known &= uint16_t(~(1u << r));
                continue;
            }
            bool have = false;
            switch (where.kind) {
                // The register was saved on the stack; if the read fails, it becomes unknown
                // instead of keeping the callee's value.
                case LocationKind::Memory: have = target.ReadWord(where.address, &value); break;
                case LocationKind::Register:
                    // Taken from the callee because the caller's copy may already have been
                    // overwritten by an earlier pass.
                    have = where.reg < 16 && (callee.known & (1u << where.reg));
                    if (have) value = callee.regs[where.reg];
                    break;
                case LocationKind::Value:
                    value = uint32_t(where.value);
                    have = true;
                    break;
                default: break;
            }
            if (have) {
                caller->regs[r] = value;
                caller->known |= uint16_t(1u << r);
            } else {
                caller->known &= uint16_t(~(1u << r));
            }
        }
        // On ARM the CFA is the stack pointer before the call, hence the caller's SP. With SP
        // 0x20000FF0 and a CFA of SP+8, the caller has 0x20000FF8.
        caller->regs[kSP] = cfa.address;
        caller->known |= uint16_t(1u << kSP);
        // The column that holds the return address; LR stands in when libdw reports an error or a
        // column beyond R15.
        uint32_t column = returnColumn >= 0 && returnColumn < 16 ? uint32_t(returnColumn) : kLR;
        if (caller->known & (1u << column)) {
            caller->regs[kPC] = caller->regs[column];
            caller->known |= uint16_t(1u << kPC);
            // A value such as 0xFFFFFFF9 is no code address, so the stack ends at the handler.
            ok = !IsExceptionReturn(caller->regs[kPC]);
        }
        caller->pc = caller->regs[kPC] & ~1u;
    }
    std::free(frame);
    return ok;
}

std::string CallStack::FrameText(DwarfProgram& program, const CallFrame& frame, uint32_t options) const {
    std::string text;
    Dwarf_Die function;
    uint32_t pc = frame.state.pc;
    // The line is that of the call, so one byte is taken off the return address; the "nexti" text
    // shows the return address itself.
    uint32_t linePc = frame.state.number > 0 && pc > 0 ? pc - 1 : pc;
    if (frame.function && program.Die(frame.function, &function)) {
        if (options & kStackUnitName) {
            Dwarf_Die cu;
            const char* name = dwarf_diecu(&function, &cu, nullptr, nullptr) ? dwarf_diename(&cu) : nullptr;
            if (name) text += std::string(name) + "!  ";
        }
        Dwarf_Die type;
        // A function without a type attribute, such as a void one, gets no return type in the
        // text.
        if (TypeOf(&function, &type)) text += TypeText(&type) + " ";
        const char* name = dwarf_diename(&function);
        text += std::string(name ? name : "?") + "(";
        if (options & (kStackParamTypes | kStackParamNames)) {
            Dwarf_Die child;
            bool first = true;
            if (dwarf_child(&function, &child) == 0) {
                do {
                    // In a do-while, continue still evaluates the condition, so this moves on to
                    // the next child.
                    if (dwarf_tag(&child) != DW_TAG_formal_parameter) continue;
                    if (!first) text += ", ";
                    first = false;
                    Dwarf_Die ptype;
                    if ((options & kStackParamTypes) && TypeOf(&child, &ptype)) text += TypeText(&ptype);
                    const char* pname = dwarf_diename(&child);
                    if ((options & kStackParamNames) && pname) {
                        if (options & kStackParamTypes) text += " ";
                        text += pname;
                    }
                } while (dwarf_siblingof(&child, &child) == 0);
            }
        }
        text += ") ";
    } else {
        text += Hex("0x%x", pc);
    }
    if (options & kStackNextPc) text += "nexti: " + Hex("0x%x", pc);
    if (options & kStackLine) text += Hex("    Line Number: %d", program.NearestLine(linePc));
    return text;
}

// If the PC cannot be read, the stack stays empty and the changed flag keeps its former value.
void CallStack::Build(DwarfProgram& program, const TargetAccess& target, uint32_t options, uint32_t limit) {
    Clear();
    FrameState state;
    if (!ReadRegisters(target, &state)) return;
    if (limit == 0 || limit > kMaxFrames) limit = kMaxFrames;
    for (;;) {
        // A call can be the last instruction of a function, and its return address then lies in
        // the next one. Looking one byte earlier finds the function that made the call.
        uint32_t lookup = state.number > 0 && state.pc > 0 ? state.pc - 1 : state.pc;
        const FunctionRange* function = program.FunctionAt(lookup);
        // Above the innermost frame only frames in known functions are listed.
        if (!function && state.number > 0) break;
        CallFrame frame;
        frame.state = state;
        frame.function = function ? function->die : 0;
        if (state.number == 0) {
            Dwarf_Off scope = function ? InnermostScope(program, function->die, state.pc) : 0;
            uint32_t sp = state.regs[kSP];
            // The stack pointer is compared too, so a recursive call, which stays in the same
            // scope, still counts as a change.
            m_functionChanged = scope != m_lastScope || sp != m_lastStackPointer ? 1 : 0;
            m_lastScope = scope;
            m_lastStackPointer = sp;
        }
        FrameState caller;
        bool more = function && Unwind(program, target, state, &caller);
        // The innermost frame may sit where no rule saved LR yet: its caller is LR's.
        if (!more && function && state.number == 0 && (state.known & (1u << kLR)) &&
            !IsExceptionReturn(state.regs[kLR])) {
            // Nothing has been saved yet, so the caller shares all registers with this frame, SP
            // included; only the PC is taken from LR.
            caller = state;
            caller.number = 1;
            caller.pc = state.regs[kLR] & ~1u;
            caller.regs[kPC] = state.regs[kLR];
            more = true;
        }
        // The frame's CFA equals its caller's SP. Without a caller the current SP is stored and
        // hasCfa stays false.
        frame.state.cfa = more ? caller.regs[kSP] : state.regs[kSP];
        frame.state.hasCfa = more;
        frame.text = FrameText(program, frame, options);
        m_frames.push_back(std::move(frame));
        if (!more || m_frames.size() >= limit) break;
        // Ends the walk when the unwinding makes no progress, which would repeat one frame up to
        // the limit. Recursion passes, since its SP differs.
        if (caller.pc == 0 || (caller.pc == state.pc && caller.regs[kSP] == state.regs[kSP])) break;
        state = caller;
    }
}

const CallFrame* CallStack::Selected() const {
    return m_selected < m_frames.size() ? &m_frames[m_selected] : nullptr;
}

bool CallStack::Select(uint32_t n) {
    // Callers count from 1 and m_selected from 0, so 0 is refused before the subtraction can wrap.
    if (n == 0 || n > m_frames.size()) return false;
    m_selected = n - 1;
    return true;
}

uint32_t CallStack::ShowAddress(const DwarfProgram& program, uint32_t n) const {
    if (n == 0 || n > m_frames.size()) return 0;
    const FrameState& s = m_frames[n - 1].state;
    // The innermost PC is shown as it is. For the others 2 is taken off: a 4-byte call at 0x100
    // returns to 0x104, and 0x102 lies inside it. A PC below 2 would wrap.
    if (s.number == 0 || s.pc < 2) return s.pc;
    // The start of the row that holds the call.
    const LineRow* row = program.RowCovering(s.pc - 2);
    return row ? row->address : s.pc - 2;
}
