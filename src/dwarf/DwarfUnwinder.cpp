/*
 * Replays call-frame instructions to find where a frame's caller values lie, then loads them into
 * the frame. UnwindFrame asks ComputeState for the rules at the PC, turns the CFA rule into an
 * address and reads saved registers relative to it. ComputeState finds the FDE and its CIE and
 * passes both instruction streams through Run, CIE first, because the FDE builds on the rules and
 * location the CIE leaves. Both passes share one DWUNWINDSTATE, and the copy of the rules taken
 * between them is what the FDE's restore opcodes go back to.
 */
#include "dwarf/DwarfUnwinder.h"

#include <vector>

#include "dwarf/DwarfCursor.h"
#include "session/CDbgTarget.h"

namespace {

// Values follow from position, counting up from 0x00 to 0x16 for CFA_val_expression, so inserting
// or reordering a name changes the opcodes after it.
enum : uint8_t {
    CFA_nop = 0x00, CFA_set_loc, CFA_advance_loc1, CFA_advance_loc2, CFA_advance_loc4,
    CFA_offset_extended, CFA_restore_extended, CFA_undefined, CFA_same_value, CFA_register,
    CFA_remember_state, CFA_restore_state, CFA_def_cfa, CFA_def_cfa_register, CFA_def_cfa_offset,
    CFA_def_cfa_expression, CFA_expression, CFA_offset_extended_sf, CFA_def_cfa_sf,
    CFA_def_cfa_offset_sf, CFA_val_offset, CFA_val_offset_sf, CFA_val_expression,
};
// These three keep the opcode in the top two bits and an operand of 0 to 63 in the low six.
enum : uint8_t { CFA_advance_loc = 0x40, CFA_offset = 0x80, CFA_restore = 0xC0 };

constexpr uint32_t kRegisters = 16;
// remember_state nests no deeper than this; a deeper stream is malformed and its pushes are ignored.
constexpr size_t kMaxRememberedStates = 64;

// Multiplies in unsigned arithmetic so that an extreme operand wraps instead of overflowing a
// signed type, then keeps the low 32 bits. Operand 2 with factor -4 gives -8.
int32_t Factored(int64_t operand, int32_t factor) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(operand) * uint64_t(int64_t(factor))));
}

}  // namespace

// Applies instructions to s until the stream ends or the location passes pc. The cie flag selects
// CIE behaviour: offsets are also recorded in initialOffsets, and the extended opcodes are not
// interpreted.
void DwarfUnwinder::Run(const uint8_t* instructions, uint32_t length, bool cie, const DWCIE& info,
                        uint32_t pc, DWUNWINDSTATE& s) {
    struct Remembered {
        DWREGRULE rules[kRegisters];
        uint32_t cfaRegister;
        int32_t cfaOffset;
    };
    // Local to one call, so a state remembered in the CIE cannot be restored by the FDE.
    std::vector<Remembered> remembered;
    DwarfCursor c(instructions, length, m_frames.BigEndian());
    auto uleb = [&] { return c.Uleb(c.Remaining()); };
    auto sleb = [&] { return c.Sleb(c.Remaining()); };
    auto setSaved = [&](uint64_t reg, int32_t offset) {
        // Under this kind rule a CIE register number wraps instead of being dropped: 18 becomes 2.
        if (cie && m_rules.cieOffsetRegisterModulo16) reg %= kRegisters;
        if (reg >= kRegisters) return;  // outside the state
        s.rules[reg] = {offset, 1};
        if (cie) s.initialOffsets[reg] = offset;
    };
    // Clears only the saved flag, which is enough for UnwindFrame to leave the register's current
    // value in place.
    auto forget = [&](uint64_t reg) {
        if (reg < kRegisters) s.rules[reg].saved = 0;
    };
    // Back to the rule the CIE's instructions left, saved or not.
    auto restore = [&](uint64_t reg) {
        if (reg < kRegisters) s.rules[reg] = s.initialRules[reg];
    };
    // Deltas count code alignment units: a delta of 4 with an alignment of 2 moves the location by
    // 8 bytes.
    auto advance = [&](uint64_t delta) { s.location += static_cast<uint32_t>(delta * info.codeAlignment); };
    const bool extended = m_rules.cfaExtendedOpcodes && !cie;

    // Rules written after an advance hold from the new location on. From 0x100 with pc 0x102, an
    // advance of 4 reaches 0x104 and ends the loop before the next rule is applied; an advance
    // landing exactly on pc lets it apply.
    while (!c.AtEnd() && s.location <= pc) {
        const uint8_t op = c.U8();
        switch (op & 0xC0) {
            case CFA_advance_loc: advance(op & 0x3F); continue;
            case CFA_offset: {
                const uint64_t n = uleb();
                // The byte 0x8E followed by 1, under a data alignment of -4, marks R14 as saved at
                // CFA - 4. The rule changes only if the cursor is still good after reading the
                // operand.
                if (c.Ok()) setSaved(op & 0x3F, Factored(int64_t(n), info.dataAlignment));
                continue;
            }
            case CFA_restore: restore(op & 0x3F); continue;
            default: break;
        }
        switch (op) {
            case CFA_nop: break;
            // An absolute location, so no code alignment is applied.
            case CFA_set_loc: s.location = c.U32(); break;
            case CFA_advance_loc1: advance(c.U8()); break;
            case CFA_advance_loc2: advance(c.U16()); break;
            case CFA_advance_loc4: advance(c.U32()); break;
            case CFA_offset_extended: {
                const uint64_t reg = uleb(), n = uleb();
                if (c.Ok()) setSaved(reg, Factored(int64_t(n), info.dataAlignment));
                break;
            }
            case CFA_restore_extended: restore(uleb()); break;
            case CFA_undefined:
            case CFA_same_value: forget(uleb()); break;
            case CFA_register: {
                const uint64_t reg = uleb(), reg2 = uleb();
                if (c.Ok() && reg < kRegisters && reg2 < kRegisters) {
                    s.rules[reg] = s.rules[reg2];
                    if (cie) s.initialOffsets[reg] = s.initialOffsets[reg2];
                }
                break;
            }
            case CFA_remember_state: {
                if (remembered.size() >= kMaxRememberedStates) break;
                Remembered r;
                // The CFA rule is stored along with the registers, so a later restore brings back
                // both.
                for (uint32_t i = 0; i < kRegisters; ++i) r.rules[i] = s.rules[i];
                r.cfaRegister = s.cfaRegister;
                r.cfaOffset = s.cfaOffset;
                remembered.push_back(r);
                break;
            }
            case CFA_restore_state:
                if (!remembered.empty()) {
                    // r refers into the vector, so everything must be copied out before pop_back.
                    const Remembered& r = remembered.back();
                    for (uint32_t i = 0; i < kRegisters; ++i) s.rules[i] = r.rules[i];
                    s.cfaRegister = r.cfaRegister;
                    s.cfaOffset = r.cfaOffset;
                    remembered.pop_back();
                }
                break;
            case CFA_def_cfa: {
                const uint64_t reg = uleb(), off = uleb();
                if (!c.Ok()) break;
                s.cfaRegister = static_cast<uint32_t>(reg);
                s.cfaOffset = static_cast<int32_t>(off);
                break;
            }
            case CFA_def_cfa_register: {
                const uint64_t reg = uleb();
                if (c.Ok()) s.cfaRegister = static_cast<uint32_t>(reg);
                break;
            }
            // With factoredDefCfaOffset set, an FDE operand of 2 under a data alignment of -4 is
            // factored to -8 and negated to 8. In a CIE, or without that rule, the operand is the
            // byte offset itself.
            case CFA_def_cfa_offset: {
                const uint64_t off = uleb();
                if (!c.Ok()) break;
                // Some producers write this operand factored and negated in their FDEs.
                s.cfaOffset = !cie && m_rules.factoredDefCfaOffset
                                  ? static_cast<int32_t>(0u - static_cast<uint32_t>(Factored(int64_t(off), info.dataAlignment)))
                                  : static_cast<int32_t>(off);
                break;
            }
            default:
                if (!extended) break;  // passed over as one byte
                switch (op) {
                    case CFA_def_cfa_expression: c.Skip(uleb()); break;  // no expression rules
                    case CFA_expression:
                    case CFA_val_expression: {
                        const uint64_t reg = uleb();
                        // The expression block is skipped by its length so that its bytes are not
                        // taken for opcodes.
                        c.Skip(uleb());
                        forget(reg);
                        break;
                    }
                    // The signed forms can reach the other side of the CFA: operand -2 with a data
                    // alignment of -4 gives +8.
                    case CFA_offset_extended_sf: {
                        const uint64_t reg = uleb();
                        const int64_t n = sleb();
                        if (c.Ok()) setSaved(reg, Factored(n, info.dataAlignment));
                        break;
                    }
                    case CFA_def_cfa_sf: {
                        const uint64_t reg = uleb();
                        const int64_t off = sleb();
                        if (!c.Ok()) break;
                        s.cfaRegister = static_cast<uint32_t>(reg);
                        s.cfaOffset = Factored(off, info.dataAlignment);
                        break;
                    }
                    case CFA_def_cfa_offset_sf: {
                        const int64_t off = sleb();
                        if (c.Ok()) s.cfaOffset = Factored(off, info.dataAlignment);
                        break;
                    }
                    case CFA_val_offset: {  // value rules are not kept: the register is unknown
                        const uint64_t reg = uleb();
                        // Read only to move the cursor past the operand.
                        uleb();
                        forget(reg);
                        break;
                    }
                    case CFA_val_offset_sf: {
                        const uint64_t reg = uleb();
                        sleb();
                        forget(reg);
                        break;
                    }
                    default: break;
                }
                break;
        }
    }
}

// A true result means an FDE was found, not that any instruction ran: if its initial location lies
// above pc, only the location is set in the cleared state.
bool DwarfUnwinder::ComputeState(uint32_t pc, DWUNWINDSTATE* state) {
    ClearUnwindState(state);
    const DWFDE* fde = m_frames.FindFde(pc);
    if (fde == nullptr) return false;
    state->location = fde->initialLocation;
    const DWCIE* cie = m_frames.FindCie(fde->cieOffset);
    if (state->location <= pc) {
        Run(cie->instructions, cie->instructionsLength, true, *cie, pc, *state);
        // Must sit between the two runs, since the FDE may overwrite these rules and later restore
        // them.
        for (uint32_t i = 0; i < kRegisters; ++i) state->initialRules[i] = state->rules[i];
        Run(fde->instructions, fde->instructionsLength, false, *cie, pc, *state);
    }
    return true;
}

void DwarfUnwinder::UnwindFrame(CALLSTACKFRAME& frame, CDbgTarget* target) {
    const uint32_t pc = frame.registers[15];
    DWUNWINDSTATE s;
    const bool covered = ComputeState(pc, &s);
    // A CFA rule on a register outside R0-R15 gives no CFA: nothing is read back.
    const bool haveCfa = s.cfaRegister < kRegisters;
    // Computed before any register is read back, because the loop below may overwrite the CFA
    // register. With R13 at 0x20001000 and offset 16 the CFA is 0x20001010, and a register saved
    // at -4 is read from 0x2000100C.
    const uint32_t cfa = haveCfa ? frame.registers[s.cfaRegister] + static_cast<uint32_t>(s.cfaOffset) : 0;
    frame.cfa = cfa;
    frame.cfaRegister = s.cfaRegister;
    if (!haveCfa) return;
    for (uint32_t r = kRegisters; r-- > 0;)
        if (s.rules[r].saved != 0 && target != nullptr)
            target->ReadMemory(&frame.registers[r], cfa + static_cast<uint32_t>(s.rules[r].offset), 4);
    // A saved rule for R15 would have replaced the PC in the loop, so it is put back here.
    frame.registers[15] = pc;
    // The CFA is the caller's stack pointer, so frames further out unwind from their own SP.
    if (covered && s.rules[13].saved == 0) frame.registers[13] = cfa;
}
