#pragma once
// The reader for compiler kind 3: its unit search keeps the last unit it looked at, and a type
// reference its units do not resolve is looked for in every unit.
#include "dwarf/CDwarfReader.h"

class CDwarfSuppKind3 final : public CDwarfReader {
public:
    explicit CDwarfSuppKind3(CDbgTarget* target) : CDwarfReader(kDwarfKind3Rules, target) {}

    DWDIE* ResolveTypeRef(const DWDIE* entry) const { return Model().ResolveTypeRefAnyUnit(entry); }
    DWCOMPUNIT* LastUnit() const { return Model().lastUnit; }
};
