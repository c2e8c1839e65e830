// The call stack: one frame per function from the PC outward, unwound with the call-frame
// information, one text line per frame for the host.
#include <cstdio>

#include "dwarf/CDwarfReader.h"
#include "session/CDbgTarget.h"
#include "session/HostInterface.h"

namespace {

// The item starts zeroed, so a register the target leaves unwritten reads as 0.
uint32_t ReadRegister(CDbgTarget* target, uint32_t number) {
    REGITEM item{};
    target->GetRegisterItem(number, &item);
    return item.value;
}

// The format must hold exactly one conversion for an unsigned int; text beyond 31 characters is
// cut.
void AppendFormat(std::string& text, const char* format, uint32_t value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, value);
    text += buffer;
}

void AppendLine(std::string& text, uint32_t line) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "    Line Number: %d", static_cast<int>(line));
    text += buffer;
}

}  // namespace

// Works on the frame in place: BuildCallStack reads the caller's stack pointer (register 13) and
// the return address (register 14) from the same record afterwards.
void CDwarfReader::UnwindFrame(CALLSTACKFRAME& frame, CDbgTarget* target) {
    DwarfUnwinder(m_rules, *m_frameTable).UnwindFrame(frame, target);
}

// The innermost child scope, from the function down, whose [low pc, high pc) holds the PC.
DWDIE* CDwarfReader::InnermostScope(DWDIE* function, uint32_t pc) const {
    DWDIE* scope = function;
    for (;;) {
        DWDIE* inner = nullptr;
        // Goes down one level per round and takes the first child that matches. A child lacking
        // either address attribute is passed over together with everything below it.
        for (DWDIE* child : scope->Children()) {
            uint32_t low = 0, high = 0;
            if (child->AddressRange(&low, &high) && low <= pc && pc < high) {
                inner = child;
                break;
            }
        }
        if (inner == nullptr) return scope;
        scope = inner;
    }
}

// Builds the text in a fixed order: unit name, return type, function name, parameters, address.
// The parentheses appear even when no parameter option is set, and the pc is used for the "nexti"
// part alone.
std::string CDwarfReader::FunctionText(const DWCOMPUNIT* unit, const DWDIE* function, uint32_t options,
                                       uint32_t pc) const {
    std::string text, type;
    if ((options & kCallStackUnitName) != 0) text.append(unit->name).append("!  ");
    BuildTypeName(ResolveTypeRef(function), type);
    text += type;
    if (function->name != nullptr) text += function->name;
    text += "(";
    if ((options & (kCallStackParamTypes | kCallStackParamNames)) != 0) {
        bool first = true;
        for (const DWDIE* child : function->Children()) {
            if (child->tag != dw::TAG_formal_parameter) continue;
            // The separator depends on the parameter's position and not on its text, so an unnamed
            // parameter still keeps its place when names alone are asked for.
            if (!first) text += ", ";
            first = false;
            if ((options & kCallStackParamTypes) != 0) {
                BuildTypeName(ResolveTypeRef(child), type);
                text += type;
            }
            if ((options & kCallStackParamNames) != 0 && child->name != nullptr) text += child->name;
        }
    }
    text += ") ";
    if ((options & kCallStackNextAddress) != 0) {
        text += "nexti: ";
        AppendFormat(text, "0x%x", pc);
    }
    return text;
}

// Each round describes the function at register 15, unwinds the work record one level, stores the
// frame and then moves register 15 to the return address. The walk ends at an unknown PC, at a
// frame that makes no progress, at the caller's limit or at kMaxCallStackFrames.
void CDwarfReader::BuildCallStack(CDbgTarget* target, uint32_t textOptions, uint32_t frameLimit) {
    // The host's list and the own one are emptied before the target is checked, so a null target
    // leaves an empty call stack and not the previous one.
    if (auto clear = HostWord<PFN_HOSTCLEARCALLSTACK>(DrvE1::HostClearCallStack)) clear();
    m_callStack.clear();
    m_selectedFrame = 0;
    if (target == nullptr) return;
    const auto addLine = HostWord<PFN_HOSTADDCALLSTACKLINE>(DrvE1::HostAddCallStackLine);

    CALLSTACKFRAME work{};
    // Under this rule register 15 is left out of the loop and filled from GetProgramCounter
    // instead; either way the walk finds its PC in registers[15].
    const uint32_t itemRegisters = m_rules.pcFromGetProgramCounter ? 15 : 16;
    for (uint32_t r = 0; r < itemRegisters; ++r) work.registers[r] = ReadRegister(target, r);
    if (m_rules.pcFromGetProgramCounter) work.registers[15] = target->GetProgramCounter();

    // The limit is decremented before it is tested: 1 stops after one frame, while 0 wraps to
    // 0xFFFFFFFF, so that kMaxCallStackFrames ends the walk long before.
    uint32_t limit = frameLimit;  // 0 gives no limit of its own
    while (m_callStack.size() < kMaxCallStackFrames) {
        const uint32_t pc = work.registers[15];
        DWCOMPUNIT* unit = FindCompUnit(pc);
        // Outside all units nothing is added; the frames found so far stay.
        if (unit == nullptr) return;
        DWDIE* function = unit->FindCompUnitFunction(pc);
        if (function == nullptr) {
            // A PC in no known function: the unit and the address, and the stack ends here.
            std::string text;
            if ((textOptions & kCallStackUnitName) != 0) text.append(unit->name).append("!  ");
            AppendFormat(text, "0x%x", pc);
            if ((textOptions & kCallStackLineNumber) != 0) AppendLine(text, GetNearestLine(pc));
            // Nothing is unwound here, so the stored registers are those with which this level was
            // reached.
            CALLSTACKFRAME frame = work;
            frame.sourceAddress = pc;
            m_callStack.push_back(frame);
            if (addLine != nullptr) addLine(text.c_str(), static_cast<uint32_t>(m_callStack.size()));
            return;
        }
        // Done for the innermost frame alone, before unwinding changes register 13. The stack
        // pointer and scope are compared with those of the previous call and then replace them, so
        // IsFunctionChanged reports a difference between two calls of BuildCallStack.
        if (m_callStack.empty()) {
            DWDIE* scope = InnermostScope(function, pc);
            const uint32_t sp = work.registers[13];
            m_functionChanged = sp != m_lastStackPointer || scope != m_currentScope ? 1 : 0;
            m_currentScope = scope;
            m_lastStackPointer = sp;
        }
        std::string text = FunctionText(unit, function, textOptions, pc);

        // Kept because UnwindFrame overwrites register 13, and the end test below needs both
        // values.
        const uint32_t spBefore = work.registers[13];
        UnwindFrame(work, target);
        // The copy is taken after unwinding but before the return address goes into register 15.
        CALLSTACKFRAME frame = work;
        uint32_t line = 0;
        // The source address comes from the line table, searched from pc up to the unit's end. A
        // result at or past highPc means no line in this unit, and the line number stays 0.
        if (pc < unit->highPc) {
            frame.sourceAddress = m_lines.FirstLineAddress(pc, unit->highPc);
            if (frame.sourceAddress < unit->highPc) line = GetNearestLine(frame.sourceAddress);
        } else {
            frame.sourceAddress = pc;
        }
        if ((textOptions & kCallStackLineNumber) != 0) AppendLine(text, line);
        m_callStack.push_back(frame);
        if (addLine != nullptr) addLine(text.c_str(), static_cast<uint32_t>(m_callStack.size()));

        // The return address without the Thumb bit.  Returning to the same PC ends the walk unless
        // the frame moved the stack pointer: a recursion returns to one call site again and again.
        const uint32_t next = work.registers[14] & ~1u;
        if (next == work.registers[15] && work.registers[13] == spBefore) return;
        // The next round treats the return address as the caller's PC.
        work.registers[15] = next;
        if (--limit == 0) return;
    }
}

int CDwarfReader::IsFunctionChanged() { return static_cast<int>(m_functionChanged); }

uint32_t CDwarfReader::GetFrameCount() { return static_cast<uint32_t>(m_callStack.size()); }

// Index 0 is the current function and index 1 its caller. With fewer than two frames there is no
// caller and both members are 0.
RETURNADDRESS CDwarfReader::GetReturnAddress() {
    if (m_callStack.size() < 2) return {0, 0};
    return {m_callStack[1].sourceAddress, m_callStack[1].registers[15]};
}

// Frames count from 1 here, matching the numbers passed to the host with each line: frame 2 reads
// m_callStack[1] and sets m_selectedFrame to 1. A number out of range changes nothing.
void CDwarfReader::SelectFrame(CDbgTarget* target, uint32_t frame) {
    if (frame < 1 || frame > m_callStack.size()) return;
    const CALLSTACKFRAME& f = m_callStack[frame - 1];
    const DBGSTATUS* status = HostStatus();
    // While instructionStep is set the frame's register 15 is shown, otherwise the address found
    // through the line table.
    const uint32_t address = status != nullptr && status->instructionStep != 0 ? f.registers[15] : f.sourceAddress;
    if (auto show = HostWord<PFN_HOSTSHOWPOSITION>(DrvE1::HostShowPosition)) show(address);
    if (target != nullptr) target->Reserved8(address);
    // Set before the views are refreshed, so whatever reads the selection during a refresh finds
    // the new frame.
    m_selectedFrame = frame - 1;
    if (auto refresh = HostWord<PFN_HOSTREFRESHVIEW>(DrvE1::HostRefreshView))
        for (uint32_t view = 0; view < 4; ++view) refresh(view);
}
