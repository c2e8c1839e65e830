// Variable items: lookup, locals and values.
//
// Minimal bodies: variable items are not built yet, so every lookup finds nothing and nothing is
// formatted or written.  The reader, its model (entries, scopes, type references, the unit's
// variable maps and their links), location expressions and the call stack's selected frame are in
// place for them.
#include "dwarf/CDwarfReader.h"

VYXIVARITEM* CDwarfReader::GetVariable(CDbgTarget*, const char*) { return nullptr; }

void* CDwarfReader::GetLocals(CDbgTarget*) { return nullptr; }

int CDwarfReader::FormatValue(CDbgTarget*, VYXIVARITEM*, uint32_t) { return 0; }

void CDwarfReader::SetValue(CDbgTarget*, const char*, void*) {}

void CDwarfReader::FreeLocalItems() {}
