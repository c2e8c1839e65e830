/*
 * Builds one constant rule row per compiler kind and finds a row by its kind number. Kinds 4 and 3
 * start as copies of kind 1, so changing a value there also changes each row that does not
 * override it. The rows are filled by function calls during static initialisation; a static object
 * in another source file must not count on them being ready.
 */
#include "dwarf/DwarfKindRules.h"

namespace {

// Kind 1 is the base row; the other two rows are written as their differences from it.
DwarfKindRules Kind1() {
    // Zeroed first, so a field added to the struct but not set here is false, 0 or the first
    // enumerator.
    DwarfKindRules r{};
    r.kind = 1;
    r.parsesLocSection = false;
    r.abbrevTableAfterZeroByte = false;
    r.unitEntryMustBeCompileUnit = false;
    // With 10 members in the table, codes 2 to 12 are read on; 1 or 13 ends the unit's entries.
    r.childCodeRangeEndsEntries = true;
    r.compileUnitAbbrevIsUnknown = false;
    // In a unit at 0x1000, a stored 0x40 becomes 0x1040; without this rule it stays 0x40.
    r.ref4UnitRelative = true;
    r.typeRefSearchesEveryUnit = false;
    r.unitSearchCache = false;
    r.lineSkipsZeroBytes = false;
    r.lineSkipsEmptyUnits = false;
    r.lineLastStandardOpcode = 9;
    r.lineGuard = LineOpcodeGuard::SectionEnd;
    r.publishSkipsNegativeLines = true;
    r.repeatedLineStartBias = 0;
    r.symbolClearsLowBits = false;
    r.pcFromGetProgramCounter = false;
    r.cfaExtendedOpcodes = true;
    r.cieOffsetRegisterModulo16 = false;
    r.factoredDefCfaOffset = false;
    r.frameBase = FrameBaseSource::EvaluateFrameBase;
    // Goes with parsesLocSection being false: EvaluateLocationAt returns before it looks for a
    // list.
    r.locationListFallback = LocationListFallback::NotUsed;
    r.pcGivenByCaller = false;
    r.locationClearsRegisterFlag = true;
    r.unsupportedOpcodePushesZero = true;
    r.typedefSkipsOnePerStep = true;
    r.readsPointerAtAddressZero = true;
    r.volatilePointerTargetItem = true;
    r.localsGetFrameBaseStack = false;
    r.localsSkipResultNames = false;
    r.globalsNeedLocation = false;
    r.formatReadsTypeSize = false;
    r.enumWithoutSizeReads4 = true;
    r.unsigned64Values = false;
    r.setValueFollowsVolatile = false;
    return r;
}

DwarfKindRules Kind4() {
    DwarfKindRules r = Kind1();
    r.kind = 4;
    r.parsesLocSection = true;
    r.abbrevTableAfterZeroByte = true;
    r.unitEntryMustBeCompileUnit = true;
    r.childCodeRangeEndsEntries = false;
    r.compileUnitAbbrevIsUnknown = true;
    r.ref4UnitRelative = false;
    r.lineSkipsZeroBytes = true;
    r.lineSkipsEmptyUnits = true;
    r.lineLastStandardOpcode = 12;
    r.lineGuard = LineOpcodeGuard::TwoBeforeEnd;
    r.publishSkipsNegativeLines = false;
    r.symbolClearsLowBits = true;
    r.pcFromGetProgramCounter = true;
    r.cfaExtendedOpcodes = false;
    r.factoredDefCfaOffset = true;
    // The base comes from the reader's call stack, so that must be filled before locals are
    // evaluated; without a selected frame the offset stands alone.
    r.frameBase = FrameBaseSource::SelectedFrameCfa;
    r.locationListFallback = LocationListFallback::Invalid;
    r.locationClearsRegisterFlag = false;
    r.unsupportedOpcodePushesZero = false;
    r.typedefSkipsOnePerStep = false;
    r.unsigned64Values = true;
    r.setValueFollowsVolatile = true;
    return r;
}

DwarfKindRules Kind3() {
    DwarfKindRules r = Kind1();
    r.kind = 3;
    r.parsesLocSection = true;
    r.unitEntryMustBeCompileUnit = true;
    r.childCodeRangeEndsEntries = false;
    r.compileUnitAbbrevIsUnknown = true;
    r.ref4UnitRelative = false;
    r.typeRefSearchesEveryUnit = true;
    r.unitSearchCache = true;
    r.lineGuard = LineOpcodeGuard::ByteAfterBeyond4;
    r.publishSkipsNegativeLines = false;
    r.repeatedLineStartBias = 1;
    r.cfaExtendedOpcodes = false;
    r.cieOffsetRegisterModulo16 = true;
    r.factoredDefCfaOffset = true;
    // A PC outside every range still gets a location, from the first entry, where kind 4 marks it
    // invalid.
    r.locationListFallback = LocationListFallback::FirstEntry;
    r.pcGivenByCaller = true;
    r.locationClearsRegisterFlag = false;
    r.unsupportedOpcodePushesZero = false;
    r.typedefSkipsOnePerStep = false;
    r.readsPointerAtAddressZero = false;
    r.volatilePointerTargetItem = false;
    r.localsGetFrameBaseStack = true;
    r.localsSkipResultNames = true;
    r.globalsNeedLocation = true;
    r.formatReadsTypeSize = true;
    r.enumWithoutSizeReads4 = false;
    return r;
}

}  // namespace

const DwarfKindRules kDwarfKind1Rules = Kind1();
const DwarfKindRules kDwarfKind4Rules = Kind4();
const DwarfKindRules kDwarfKind3Rules = Kind3();

// Returns the address of a static row, so callers may keep it, but must handle null, as for kind
// 2.
const DwarfKindRules* FindDwarfKindRules(uint32_t kind) {
    switch (kind) {
        case 1: return &kDwarfKind1Rules;
        case 3: return &kDwarfKind3Rules;
        case 4: return &kDwarfKind4Rules;
        default: return nullptr;
    }
}
