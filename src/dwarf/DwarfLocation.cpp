// Location expressions: the choice of a location list's entry, the frame base that DW_OP_fbreg
// adds to its offset, and the hand-over to the expression machine.
#include "dwarf/CDwarfReader.h"
#include "dwarf/DwarfExpression.h"
#include "dwarf/DwarfFrameBaseList.h"
#include "session/CDbgTarget.h"

namespace {

// What one evaluation knows when DW_OP_fbreg asks for its base.
struct FrameBaseContext {
    const CDwarfReader* reader;
    const DWCOMPUNIT* unit;
    CDbgTarget* target;
};

DwarfFrameBase FrameBaseOf(void* context) {
    const FrameBaseContext& c = *static_cast<const FrameBaseContext*>(context);
    if (c.reader->Rules().frameBase == FrameBaseSource::SelectedFrameCfa) {
        const std::vector<CALLSTACKFRAME>& frames = c.reader->CallStack();
        const uint32_t selected = c.reader->SelectedFrame();
        if (selected < frames.size()) return {true, frames[selected].cfa};
        return {false, 0};
    }
    return {true, c.reader->EvaluateFrameBase(c.unit, c.target)};
}

}  // namespace

void CDwarfReader::EvaluateLocation(DWLOCSTACK* stack, DWVARLOCATION* result, const DWATTR* attribute,
                                    CDbgTarget* target) {
    EvaluateLocationAt(stack, result, attribute, nullptr, target);
}

void CDwarfReader::EvaluateLocation(DWLOCSTACK* stack, DWVARLOCATION* result, const DWATTR* attribute, uint32_t pc,
                                    CDbgTarget* target) {
    EvaluateLocationAt(stack, result, attribute, &pc, target);
}

void CDwarfReader::EvaluateLocationAt(DWLOCSTACK* stack, DWVARLOCATION* result, const DWATTR* attribute,
                                      const uint32_t* givenPc, CDbgTarget* target) {
    if (stack == nullptr || result == nullptr || attribute == nullptr) return;
    result->valid = 1;
    if (m_rules.locationClearsRegisterFlag) result->isRegister = 0;

    // The unit holding the PC, found once: first thing where the frame base needs it, else only
    // for a location list.
    bool unitFound = false;
    uint32_t pc = 0;
    const DWCOMPUNIT* unit = nullptr;
    auto findUnit = [&]() {
        if (!unitFound) {
            unitFound = true;
            if (givenPc != nullptr) pc = *givenPc;
            else if (target != nullptr) pc = target->GetProgramCounter();
            else return unit;
            unit = FindCompUnit(pc);
        }
        return unit;
    };
    if (m_rules.frameBase == FrameBaseSource::EvaluateFrameBase) findUnit();

    const uint8_t* expression = nullptr;
    uint32_t length = 0;
    if (attribute->form == dw::FORM_data4) {
        // A .debug_loc offset: kind 1 keeps no lists and leaves the record as it is.
        if (m_rules.locationListFallback == LocationListFallback::NotUsed) return;
        if (findUnit() == nullptr) return;
        const DWLOCLIST* list = FindLocList(attribute->Low32());
        if (list == nullptr) return;
        const uint32_t pcOffset = pc - unit->lowPc;
        const DWLOCENTRY* chosen = nullptr;
        for (uint32_t i = list->first; i < list->first + list->count && i < m_locEntries.size(); ++i) {
            const DWLOCENTRY& entry = m_locEntries[i];
            // The end is the first address past the range: at an end, the next entry applies.
            if (!entry.IsTerminator() && entry.begin <= pcOffset && pcOffset < entry.end) {
                chosen = &entry;
                break;
            }
        }
        if (chosen == nullptr) {
            if (m_rules.locationListFallback == LocationListFallback::Invalid || list->count == 0 ||
                list->first >= m_locEntries.size()) {
                result->valid = 0;
                return;
            }
            chosen = &m_locEntries[list->first];
        }
        result->isRegister = 0;
        expression = chosen->expression;
        length = chosen->expression != nullptr ? chosen->length : 0;
    } else if (attribute->IsBlock()) {
        const DWBLOCK block = attribute->Block();
        expression = block.data;
        length = block.data != nullptr ? block.length : 0;
    } else {
        return;
    }

    FrameBaseContext context{this, unit, target};
    DwarfExpression(m_rules, target, &FrameBaseOf, &context).Evaluate(expression, length, *stack, *result);
}

uint32_t CDwarfReader::EvaluateFrameBase(const DWCOMPUNIT* unit, CDbgTarget* target) const {
    if (unit == nullptr || target == nullptr) return 0;
    const uint32_t pc = target->GetProgramCounter();
    const DWDIE* function = unit->FindCompUnitFunction(pc);
    if (function == nullptr) return 0;
    const DWATTR* frameBase = function->FindAttribute(dw::AT_frame_base);
    if (frameBase == nullptr) return 0;
    // A frame base that one expression gives for the whole function (DW_OP_reg7, say) follows
    // the same rules as a list entry's; a base of 0 would put every DW_OP_fbreg local at its bare
    // offset.
    if (frameBase->IsBlock()) {
        const DWBLOCK block = frameBase->Block();
        return FrameBaseFromExpression(block.data, block.data != nullptr ? block.length : 0, target);
    }
    if (frameBase->form != dw::FORM_data4) return 0;
    return FrameBaseFromList(SectionData(kSlotLoc), SectionSize(kSlotLoc), frameBase->Low32(), unit->lowPc, pc,
                             target);
}
