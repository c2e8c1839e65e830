#pragma once
// The reader for compiler kind 4.
#include "dwarf/CDwarfReader.h"

class CDwarfSuppKind4 final : public CDwarfReader {
public:
    explicit CDwarfSuppKind4(CDbgTarget* target) : CDwarfReader(kDwarfKind4Rules, target) {}
};
