#pragma once
// How the three compiler kinds' DWARF output differs, as data: one row per kind, one field per
// point on which the readers behave differently.  The readers share one implementation and consult
// these fields wherever a kind's compiler needs its own treatment.
#include <cstdint>

// Where a line-number program's opcode loop stops before the section end.
enum class LineOpcodeGuard : uint8_t {
    SectionEnd,        // the opcode byte at or beyond the section end
    TwoBeforeEnd,      // the opcode byte at or beyond data + size - 2
    ByteAfterBeyond4,  // the byte after the opcode beyond data + size - 4
};

// The base of DW_OP_fbreg.
enum class FrameBaseSource : uint8_t {
    EvaluateFrameBase,   // the function's DW_AT_frame_base (a location list or an expression)
    SelectedFrameCfa,    // the CFA of the selected call-stack frame
};

// Which entry of a location list applies when none covers the PC.
enum class LocationListFallback : uint8_t {
    NotUsed,      // lists are not parsed
    Invalid,      // the location becomes invalid
    FirstEntry,   // the list's first entry
};

struct DwarfKindRules {
    uint32_t kind;

    // Section loading.
    bool parsesLocSection;             // .debug_loc into the location-list index

    // Abbreviations and entries.
    bool abbrevTableAfterZeroByte;     // a table starts at the first entry and after each 0 byte
                                       // (else: at each entry with code 1)
    bool unitEntryMustBeCompileUnit;   // the unit's own entry needs DW_TAG_compile_unit
    bool childCodeRangeEndsEntries;    // a code outside 2 .. members + 2 ends the unit's entries
    bool compileUnitAbbrevIsUnknown;   // a child entry with DW_TAG_compile_unit is skipped
    bool ref4UnitRelative;             // DW_FORM_ref4 adds the unit's offset
    bool typeRefSearchesEveryUnit;     // an unresolved DW_AT_type is looked for in every unit
    bool unitSearchCache;              // the unit search keeps the last unit looked at

    // Line-number programs and lines.
    bool lineSkipsZeroBytes;           // 0 bytes before a unit are skipped
    bool lineSkipsEmptyUnits;          // four 0 bytes after the file table: no program
    uint8_t lineLastStandardOpcode;    // 9, or 12 when 10-12 are decoded
    LineOpcodeGuard lineGuard;
    bool publishSkipsNegativeLines;
    uint32_t repeatedLineStartBias;    // lineStartMap for a repeated line: the line + this

    // Symbols.
    bool symbolClearsLowBits;          // GetSymbolAddress clears bits 0-1 of a found value

    // Call stack.
    bool pcFromGetProgramCounter;      // else register item 15
    bool cfaExtendedOpcodes;           // DW_CFA opcodes 15-22 obeyed in FDE instructions
    bool cieOffsetRegisterModulo16;    // DW_CFA_offset in a CIE stores register % 16
    bool factoredDefCfaOffset;         // DW_CFA_def_cfa_offset in an FDE: -(off * data align)

    // Location expressions (variable items).
    FrameBaseSource frameBase;
    LocationListFallback locationListFallback;
    bool pcGivenByCaller;              // lists and the unit use a PC the caller passes
    bool locationClearsRegisterFlag;   // isRegister cleared at the start of an evaluation
    bool unsupportedOpcodePushesZero;  // DW_OP_nop and unknown opcodes push 0 (else: the value)

    // Variable items, lookup and values.
    bool typedefSkipsOnePerStep;       // one typedef skipped per step of the item type walk
    bool readsPointerAtAddressZero;
    bool volatilePointerTargetItem;    // a pointer to a volatile type gets a target item
    bool localsGetFrameBaseStack;      // GetLocals hands BuildVarItem the frame-base stack
    bool localsSkipResultNames;        // names beginning "__result" left out of GetLocals
    bool globalsNeedLocation;          // GetVariable outside the scopes: DW_AT_location required,
                                       // then every unit is searched
    bool formatReadsTypeSize;          // FormatValue reads the type's size (at most 4), not 4
    bool enumWithoutSizeReads4;        // an enumeration without a byte size reads 4 bytes
    bool unsigned64Values;             // 8-byte unsigned base types shown and written
    bool setValueFollowsVolatile;
};

extern const DwarfKindRules kDwarfKind1Rules;
extern const DwarfKindRules kDwarfKind4Rules;
extern const DwarfKindRules kDwarfKind3Rules;

// The row of a compiler kind (1, 3 or 4); null for any other kind.
const DwarfKindRules* FindDwarfKindRules(uint32_t kind);
