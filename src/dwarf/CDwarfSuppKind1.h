#pragma once
// The reader for compiler kind 1.
#include "dwarf/CDwarfReader.h"

class CDwarfSuppKind1 final : public CDwarfReader {
public:
    explicit CDwarfSuppKind1(CDbgTarget* target) : CDwarfReader(kDwarfKind1Rules, target) {}
};
