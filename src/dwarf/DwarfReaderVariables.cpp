// Variable lookup and the current function's locals: the function at the target's PC, the scopes
// on the way to the PC (entered iteratively), SFRs before program names, inner names before outer
// ones, and who owns the items handed out.
#include <cstdio>
#include <cstring>
#include <deque>
#include <string_view>
#include <unordered_map>

#include "dwarf/CDwarfReader.h"
#include "dwarf/DwarfTypeChain.h"
#include "session/CDbgTarget.h"
#include "session/SfrMap.h"

// What FindFunctionContext learns about the PC, shared by GetVariable and GetLocals. The frame
// base stack stays empty when the function has no DW_AT_frame_base.
struct CDwarfReader::FunctionContext {
    uint32_t pc = 0;
    DWCOMPUNIT* unit = nullptr;
    DWDIE* function = nullptr;
    uint8_t hasStructParam = 0;
    DWLOCSTACK frameBase;
};

namespace {

// Walks the children of the function and of every scope that holds the PC, in section order,
// a scope's children right after the scope; visit is called for each child, entered is called
// for each scope entered.
template <typename Visit, typename Entered>
void WalkScopes(DWDIE* function, uint32_t pc, Visit visit, Entered entered) {
    // The two deques grow and shrink together: next holds, for the scope at the same depth, the
    // index of the child to visit next.
    std::deque<DWDIE*> scopes{function};
    std::deque<size_t> next{0};
    while (!scopes.empty()) {
        DWDIE* scope = scopes.back();
        const DwarfDieRange children = scope->Children();
        if (next.back() >= children.size()) {
            scopes.pop_back();
            next.pop_back();
            continue;
        }
        // The index moves on before the child is handled, so the walk resumes with the next
        // sibling after a nested scope is finished.
        DWDIE* child = children[next.back()++];
        visit(child);
        uint32_t low = 0, high = 0;
        // The upper bound counts as inside here, unlike in InnermostScope: a scope from 0x100 to
        // 0x120 is still entered at PC 0x120.
        if (child->hasChildren != 0 && child->AddressRange(&low, &high) && low <= pc && pc <= high) {
            scopes.push_back(child);
            next.push_back(0);
            entered(child);
        }
    }
}

bool HasLocation(const DWDIE* entry) { return entry != nullptr && entry->FindAttribute(dw::AT_location) != nullptr; }

}  // namespace

// Returns false without a target, unit or function; the context may then be partly filled.
bool CDwarfReader::FindFunctionContext(CDbgTarget* target, FunctionContext& context) {
    if (target == nullptr) return false;
    context.pc = target->GetProgramCounter();
    context.unit = FindCompUnit(context.pc);
    if (context.unit == nullptr) return false;
    context.function = context.unit->FindCompUnitFunction(context.pc);
    if (context.function == nullptr) return false;

    // Some compilers place the locals 16 bytes off when a structure is passed by value.
    for (const DWDIE* child : context.function->Children()) {
        if (child->tag != dw::TAG_formal_parameter) continue;
        const DWDIE* type = ResolveTypeRef(child);
        // Typedefs are followed to the type they name; the step limit ends the loop even if the
        // references form a circle.
        for (uint32_t step = 0; type != nullptr && type->tag == dw::TAG_typedef && step < kMaxTypeChainSteps; ++step)
            type = ResolveTypeRef(type);
        if (type != nullptr && type->tag == dw::TAG_structure_type) {
            context.hasStructParam = 1;
            break;
        }
    }

    // Only the stack filled by EvaluateItemLocation is kept; the location record it also needs is
    // dropped.
    DWVARLOCATION scratch{};
    for (const DWATTR& attribute : context.function->Attributes())
        if (attribute.attribute == dw::AT_frame_base)
            EvaluateItemLocation(&context.frameBase, &scratch, &attribute, target);
    return true;
}

// Tries SFRs, then the function and its scopes, then variables of the units. Both kinds of item
// are entered in m_issuedItems, through which ForgetIssuedEntries later reaches them.
DWVARITEM* CDwarfReader::GetVariable(CDbgTarget* target, const char* name) {
    if (name == nullptr || name[0] == '\0') return nullptr;

    uint32_t sfrAddress = 0, sfrValue = 0;
    // Comes before the context is looked up, so an SFR can be read even when the PC lies in no
    // known function.
    if (ReadSfrByName(name, &sfrAddress, &sfrValue) != 0) {
        DWVARITEM* sfr = NewDwVarItem(false);
        if (sfr == nullptr) return nullptr;
        std::snprintf(sfr->name, sizeof sfr->name, "%s", name);
        std::snprintf(sfr->address, sizeof sfr->address, "0x%08x", sfrAddress);
        SetDwVarText(sfr->type, sizeof sfr->type, "SFR");
        std::snprintf(sfr->value, sizeof sfr->value, "0x%08x", sfrValue);
        sfr->size = 4;
        m_issuedItems.push_back(sfr);
        return sfr;
    }

    FunctionContext context;
    if (!FindFunctionContext(target, context)) return nullptr;
    // The search starts with the function's own children. Scopes are entered from the outside in
    // and each match replaces the one before, so an x in a nested block wins over the function's
    // x.
    DWDIE* candidate = context.function->FindChild(name);
    WalkScopes(
        context.function, context.pc, [](DWDIE*) {},
        [&](DWDIE* scope) {
            if (DWDIE* inner = scope->FindChild(name)) candidate = inner;
        });
    const bool local = candidate != nullptr;
    if (!local) {
        const DWCOMPUNIT* unit = context.unit;
        // Without this rule the unit's own entry is taken whether or not it has a location, and
        // linked variables are tried only when there is none.
        if (!m_rules.globalsNeedLocation) {
            candidate = unit->FindVariable(name);
            if (candidate == nullptr) candidate = m_model.FindLinkedVariable(unit, name);
        } else {
            // Declarations do not count: the defining unit's entry is looked for everywhere.
            auto search = [&](const DWCOMPUNIT* u) {
                // An own entry without DW_AT_location gives way to a linked one, and the result is
                // null if that has no location either.
                DWDIE* found = u->FindVariable(name);
                if (!HasLocation(found)) found = m_model.FindLinkedVariable(u, name);
                return HasLocation(found) ? found : nullptr;
            };
            candidate = search(unit);
            // The current unit has been tried first; the rest follow, units before dataUnits, and
            // the first entry with a location stops both loops.
            for (const auto* units : {&m_model.units, &m_model.dataUnits})
                for (size_t i = 0; candidate == nullptr && i < units->size(); ++i) candidate = search((*units)[i]);
        }
    }
    if (candidate == nullptr) return nullptr;

    StartItemTree();
    DWVARITEM* item = NewDwVarItem();
    if (item == nullptr) return nullptr;
    // The root itself counts against the items allowed for the tree, so it is taken off before
    // BuildVarItem runs.
    --m_treeItemsLeft;
    // Must be set before BuildVarItem, which is handed the item and works out its contents.
    item->location->hasStructParam = context.hasStructParam;
    item->isLocal = local ? 1 : 0;
    BuildVarItem(item, candidate, target, context.frameBase, true);
    m_issuedItems.push_back(item);
    return item;
}

// The returned list is the reader's own member: the next successful call frees its items and fills
// it again.
void* CDwarfReader::GetLocals(CDbgTarget* target) {
    FunctionContext context;
    if (!FindFunctionContext(target, context)) return nullptr;
    // The context is settled before the old list is freed, so a failed lookup returns null and
    // leaves the previous items in place. The map's keys are views of the entries' names, not
    // copies.
    std::unordered_map<std::string_view, DWVARNODE*> byName(100);
    FreeLocalItems();

    WalkScopes(
        context.function, context.pc,
        [&](DWDIE* child) {
            if (child->name == nullptr) return;
            // Compares the first 8 characters, so "__result1" is skipped as well.
            if (m_rules.localsSkipResultNames && std::strncmp(child->name, "__result", 8) == 0) return;
            if (child->tag != dw::TAG_formal_parameter && child->tag != dw::TAG_variable) return;
            // Inner scopes are visited after outer ones, so a later entry of the same name hides
            // the earlier one. Its item goes to the tail of the list and does not take the old
            // position.
            auto earlier = byName.find(child->name);
            if (earlier != byName.end()) {
                FreeDwVarItemTree(DwVarListRemove(&m_localItems, earlier->second));
                // The node is gone from the list, and the return below on a failed allocation
                // would otherwise leave the map pointing at it.
                byName.erase(earlier);
            }
            StartItemTree();
            DWVARITEM* item = NewDwVarItem();
            if (item == nullptr) return;
            --m_treeItemsLeft;
            item->location->hasStructParam = context.hasStructParam;
            item->isLocal = 1;
            // Depending on the rule, the item is built with the function's frame base or with an
            // empty stack.
            BuildVarItem(item, child, target, m_rules.localsGetFrameBaseStack ? context.frameBase : DWLOCSTACK(),
                         false);
            DWVARNODE* node = DwVarListAddTail(&m_localItems, item);
            if (node == nullptr) {
                // Without a node the list does not hold the item, so it has to be freed here.
                FreeDwVarItemTree(item);
                return;
            }
            byName[child->name] = node;
        },
        [](DWDIE*) {});
    return &m_localItems;
}

void CDwarfReader::FreeLocalItems() {
    // The count is read once at the start, so the loop does not depend on how removal changes it.
    for (uint32_t n = m_localItems.count; n > 0; --n) FreeDwVarItemTree(DwVarListRemoveHead(&m_localItems));
    DwVarListFree(&m_localItems);
}

// The model the issued items describe is about to go: they stay valid as records, without a
// type to format or write by.
void CDwarfReader::ForgetIssuedEntries() {
    for (DWVARITEM* item : m_issuedItems)
        if (item->location != nullptr) item->location->die = nullptr;
}
