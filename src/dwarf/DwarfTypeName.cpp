// Type texts: the chain of DW_AT_type entries from a type inward, so that qualifiers and pointer
// marks that come first in the chain end up right of the base type's name.
#include "dwarf/CDwarfReader.h"
#include "dwarf/DwarfTypeChain.h"

void CDwarfReader::BuildTypeName(const DWDIE* type, std::string& out) const {
    out.clear();
    std::string typedefName;  // the pending typedef's name
    bool pending = false;
    for (uint32_t step = 0; type != nullptr && step < kMaxTypeChainSteps; ++step) {
        const std::string name = type->name != nullptr ? type->name : "";
        bool keepPending = false;
        switch (type->tag) {
            case dw::TAG_pointer_type: out.insert(0, "*"); break;
            case dw::TAG_reference_type: out.insert(0, "&"); break;
            case dw::TAG_const_type: out.insert(0, " const"); break;
            case dw::TAG_volatile_type: out.insert(0, " volatile "); break;
            case dw::TAG_structure_type:
                out = pending ? "struct " + typedefName + " " + out : "struct " + name + out + " ";
                break;
            case dw::TAG_union_type: out = pending ? "union " + typedefName + " " + out : "union" + out; break;
            case dw::TAG_class_type: out = pending ? "class " + typedefName + " " + out : "class" + out; break;
            case dw::TAG_enumeration_type:
                out = pending ? "enum " + typedefName + " " + out : "enum " + name + " " + out;
                break;
            case dw::TAG_typedef:
                typedefName = name;
                keepPending = true;
                break;
            default: out = name + out + " "; break;
        }
        pending = keepPending;
        type = ResolveTypeRef(type);
    }
}
