// Variable items from entries: the location, the type text, and the tree below the item built by
// walking the type (through qualifiers and typedefs, along pointers once per address, into the
// members of aggregates and the elements of arrays, grouped by dimension).  Target memory is read
// only to follow pointers; scalar values are formatted later.
#include <cstdio>
#include <string>
#include <vector>

#include "dwarf/CDwarfReader.h"
#include "dwarf/DwarfTypeChain.h"
#include "session/CDbgTarget.h"

namespace {

void SetHexAddress(char (&field)[kDwVarAddressSize], uint64_t address) {
    std::snprintf(field, sizeof field, "0x%08X", static_cast<uint32_t>(address));
}

void SetIndexName(DWVARITEM* item, size_t index) {
    std::snprintf(item->name, sizeof item->name, "[%d]", static_cast<int>(index));
}

bool IsAggregate(uint32_t tag) {
    return tag == dw::TAG_structure_type || tag == dw::TAG_class_type || tag == dw::TAG_union_type;
}

// A constant of the forms that bounds and sizes take here, as its low word.
bool ConstantOf(const DWDIE* entry, uint32_t attribute, uint32_t* value) {
    const DWATTR* a = entry->FindAttribute(attribute);
    if (a == nullptr) return false;
    switch (a->form) {
        case dw::FORM_data1: case dw::FORM_data2: case dw::FORM_data4: case dw::FORM_udata:
            *value = a->Low32();
            return true;
        default: return false;
    }
}

// Ends a scope of the tree being built one level deeper.
class DepthGuard {
public:
    explicit DepthGuard(uint32_t& depth) : m_depth(depth) { ++m_depth; }
    ~DepthGuard() { --m_depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    uint32_t& m_depth;
};

}  // namespace

void CDwarfReader::StartItemTree() {
    m_expandedPointers.clear();
    m_treeItemsLeft = kMaxTreeItems;
    m_treeDepth = 0;
}

// An item of the tree being built, kept among the issued items when asked; null once the tree
// has used up its items.
DWVARITEM* CDwarfReader::NewTreeItem(bool issue) {
    if (m_treeItemsLeft == 0) return nullptr;
    DWVARITEM* item = NewDwVarItem();
    if (item == nullptr) return nullptr;
    --m_treeItemsLeft;
    if (issue) m_issuedItems.push_back(item);
    return item;
}

void CDwarfReader::EvaluateItemLocation(DWLOCSTACK* stack, DWVARLOCATION* location, const DWATTR* attribute,
                                        CDbgTarget* target) {
    if (m_rules.pcGivenByCaller) EvaluateLocation(stack, location, attribute, target->GetProgramCounter(), target);
    else EvaluateLocation(stack, location, attribute, target);
}

void CDwarfReader::BuildVarItem(DWVARITEM* item, DWDIE* entry, CDbgTarget* target, DWLOCSTACK stack, bool issue) {
    if (item == nullptr || item->location == nullptr || entry == nullptr || target == nullptr) return;
    DepthGuard depth(m_treeDepth);
    DWVARLOCATION* location = item->location;
    SetDwVarText(item->name, sizeof item->name, entry->name);
    DWDIE* type = ResolveTypeRef(entry);
    std::string text;
    BuildTypeName(type, text);
    SetDwVarText(item->type, sizeof item->type, text.c_str());
    location->die = entry;

    for (const DWATTR& attribute : entry->Attributes()) {
        if (attribute.attribute == dw::AT_location) {
            EvaluateItemLocation(&stack, location, &attribute, target);
            const bool block = attribute.IsBlock();
            if (!block && attribute.form != dw::FORM_data4) continue;
            if (block && location->hasStructParam != 0 && location->isRegister == 0) location->address -= 16;
            SetHexAddress(item->address, location->address);
            // The stack's top becomes the value's final address, for the members below.
            stack.Pop();
            stack.Push(location->address);
        } else if (attribute.attribute == dw::AT_data_member_location) {
            EvaluateItemLocation(&stack, location, &attribute, target);
            SetHexAddress(item->address, location->address);
        }
    }
    if (m_treeDepth > kMaxTreeDepth) return;
    WalkItemType(item, type, target, stack, issue);
}

bool CDwarfReader::ReadPointerValue(const DWVARITEM* item, CDbgTarget* target, uint32_t* value) {
    const DWVARLOCATION* location = item->location;
    *value = 0;
    if (location->isRegister != 0) {
        REGITEM reg{};
        target->GetRegisterItem(static_cast<uint32_t>(location->address), &reg);
        *value = reg.value;
        return true;
    }
    const uint32_t address = static_cast<uint32_t>(location->address);
    if (address == 0 && !m_rules.readsPointerAtAddressZero) return false;
    uint8_t bytes[4] = {};
    if (target->ReadMemory(bytes, TranslateTargetAddress(address, 4), 4) == 0) return true;
    *value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}

// Follows the type from the item: current is the item whose value the entry describes, and
// aggregate the address where an aggregate reached from it lies (the pointed-to address once a
// pointer was followed without a target item of its own).
void CDwarfReader::WalkItemType(DWVARITEM* item, DWDIE* type, CDbgTarget* target, DWLOCSTACK& stack, bool issue) {
    DWVARITEM* current = item;
    uint64_t aggregate = item->location->address;
    for (uint32_t step = 0; type != nullptr && step < kMaxTypeChainSteps; ++step) {
        if (m_rules.typedefSkipsOnePerStep && type->tag == dw::TAG_typedef) {
            type = ResolveTypeRef(type);
            if (type == nullptr) return;
        }
        switch (type->tag) {
            case dw::TAG_typedef:
                if (m_rules.typedefSkipsOnePerStep) return;  // a second typedef in a row
                type = ResolveTypeRef(type);
                break;
            case dw::TAG_const_type:
            case dw::TAG_volatile_type: type = ResolveTypeRef(type); break;
            case dw::TAG_pointer_type: {
                DWDIE* pointee = ResolveTypeRef(type);
                uint32_t value = 0;
                if (!ReadPointerValue(current, target, &value) || value == 0) return;
                if (!m_expandedPointers.emplace(value, current).second) return;
                stack.Pop();
                stack.Push(value);
                if (pointee == nullptr) return;
                aggregate = value;
                if (IsAggregate(pointee->tag) || pointee->tag == dw::TAG_typedef ||
                    (pointee->tag == dw::TAG_volatile_type && !m_rules.volatilePointerTargetItem)) {
                    type = pointee;
                    break;
                }
                DWVARITEM* pointed = NewTreeItem(issue);
                if (pointed == nullptr) return;
                std::string text;
                BuildTypeName(pointee, text);
                SetDwVarText(pointed->type, sizeof pointed->type, text.c_str());
                pointed->location->address = value;
                pointed->location->die = type;
                DwVarListAddTail(&current->children, pointed);
                current = pointed;
                type = pointee;
                break;
            }
            case dw::TAG_structure_type:
            case dw::TAG_class_type:
            case dw::TAG_union_type:
                AddMemberItems(current, type, aggregate, target, stack, issue);
                std::snprintf(current->value, sizeof current->value, "Address: 0x%08X",
                              static_cast<uint32_t>(current->location->address));
                current->valueValid = 1;
                return;
            case dw::TAG_array_type: BuildArrayItems(current, type, target, stack, issue); return;
            default: return;
        }
    }
}

// One item per member of the aggregate, each starting at the aggregate's address, so that a
// member without a location shows it; the members' location programs find it on the stack.
void CDwarfReader::AddMemberItems(DWVARITEM* parent, DWDIE* aggregate, uint64_t address, CDbgTarget* target,
                                  const DWLOCSTACK& stack, bool issue) {
    for (DWDIE* child : aggregate->Children()) {
        if (child->tag != dw::TAG_member) continue;
        DWVARITEM* member = NewTreeItem(issue);
        if (member == nullptr) return;
        member->location->address = address;
        BuildVarItem(member, child, target, stack, issue);
        DwVarListAddTail(&parent->children, member);
    }
}

void CDwarfReader::BuildArrayItems(DWVARITEM* item, DWDIE* array, CDbgTarget* target, DWLOCSTACK& stack,
                                   bool issue) {
    const uint64_t base = item->location->address;
    item->valueValid = 1;
    std::snprintf(item->value, sizeof item->value, "Address: 0x%08X", static_cast<uint32_t>(base));

    // Dimensions, outermost first, of the array and of the arrays it directly holds.
    struct Dimension {
        uint64_t count;
        uint64_t groups;  // the product of the counts before it
    };
    std::vector<Dimension> dimensions;
    std::string text;
    BuildTypeName(array, text);
    uint64_t total = 1;
    DWDIE* lastArray = array;
    DWDIE* entry = array;
    for (uint32_t step = 0; entry != nullptr && entry->tag == dw::TAG_array_type && step < kMaxTypeChainSteps;
         ++step, entry = ResolveTypeRef(entry)) {
        lastArray = entry;
        for (const DWDIE* child : entry->Children()) {
            if (child->tag != dw::TAG_subrange_type) continue;
            uint32_t lower = 0, upper = 0;
            if (!ConstantOf(child, dw::AT_lower_bound, &lower)) lower = 0;
            if (!ConstantOf(child, dw::AT_upper_bound, &upper) || upper <= lower) continue;
            const uint64_t count = uint64_t(upper) - lower + 1;
            char suffix[24];
            std::snprintf(suffix, sizeof suffix, "[%llu]", static_cast<unsigned long long>(count));
            text += suffix;
            dimensions.push_back({count, total});
            // Beyond the tree's bound the product only needs to stay large.
            total = total > kMaxTreeItems ? total : total * count;
        }
    }
    SetDwVarText(item->type, sizeof item->type, text.c_str());

    DWDIE* element = ResolveTypeRef(lastArray);
    if (element == nullptr) return;
    for (uint32_t step = 0; element->tag != dw::TAG_pointer_type && step < kMaxTypeChainSteps; ++step) {
        DWDIE* next = ResolveTypeRef(element);
        if (next == nullptr) break;
        element = next;
    }
    uint32_t size = 0;
    if (!ConstantOf(element, dw::AT_byte_size, &size)) size = 0;
    // A pointer type without a size (as some compilers write them) is one address wide.
    if (size == 0 && element->tag == dw::TAG_pointer_type) size = element->unit->addressSize ? element->unit->addressSize : 4;
    std::string elementText;
    BuildTypeName(element, elementText);

    // The elements, in order; a tree that runs out of items keeps the ones made so far.
    std::vector<DWVARITEM*> list;
    const uint64_t wanted = total < m_treeItemsLeft ? total : m_treeItemsLeft;
    list.reserve(static_cast<size_t>(wanted));
    for (uint64_t k = 0; k < total; ++k) {
        DWVARITEM* x = NewTreeItem(issue);
        if (x == nullptr) break;
        x->location->address = base + k * size;
        if (element->tag == dw::TAG_pointer_type) {
            stack.Push(x->location->address);
            BuildVarItem(x, lastArray, target, stack, issue);
            stack.Pop();
        } else if (IsAggregate(element->tag)) {
            stack.Push(x->location->address);
            AddMemberItems(x, element, x->location->address, target, stack, issue);
            stack.Pop();
        } else {
            x->location->die = lastArray;
        }
        SetHexAddress(x->address, x->location->address);
        SetDwVarText(x->type, sizeof x->type, elementText.c_str());
        list.push_back(x);
    }

    // Groups, from the innermost dimension to the second outermost: each level gathers runs of
    // count items under one item at the first one's address.
    for (size_t level = dimensions.size(); dimensions.size() >= 2 && level-- > 1;) {
        const uint64_t count = dimensions[level].count;
        if (count == 0) continue;
        std::vector<DWVARITEM*> groups;
        size_t grouped = 0;
        for (size_t first = 0; first < list.size(); first += static_cast<size_t>(count)) {
            DWVARITEM* group = NewDwVarItem();
            if (group == nullptr) break;
            if (issue) m_issuedItems.push_back(group);
            group->location->address = list[first]->location->address;
            SetHexAddress(group->address, group->location->address);
            for (size_t i = 0; i < count && first + i < list.size(); ++i, ++grouped) {
                SetIndexName(list[first + i], i);
                DwVarListAddTail(&group->children, list[first + i]);
            }
            groups.push_back(group);
        }
        // Out of memory: what no group holds would belong to nothing (issued items are freed with
        // the reader).
        if (!issue)
            for (size_t i = grouped; i < list.size(); ++i) FreeDwVarItemTree(list[i]);
        list.swap(groups);
    }
    for (size_t i = 0; i < list.size(); ++i) {
        SetIndexName(list[i], i);
        DwVarListAddTail(&item->children, list[i]);
    }
}
