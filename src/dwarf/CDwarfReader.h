#pragma once
// Edition 1's in-process DWARF reader: the 20 operations of its debug-information manager over
// the DWARF 2 sections of the program file, read through the program-file loader.  One
// implementation serves the three compiler kinds; where their output differs, the reader follows
// the kind's row of DwarfKindRules.  The model is owned top-down (reader, unit, entry, attribute)
// and freed with the reader; nothing is kept outside it, so two readers share nothing.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dbginfo/CDbgInfoManager.h"
#include "dwarf/CDwarfFrameTable.h"
#include "dwarf/CDwarfLineTable.h"
#include "dwarf/CDwarfModel.h"
#include "dwarf/CallStackFrame.h"
#include "dwarf/DwarfKindRules.h"
#include "dwarf/DwarfLocationRecords.h"
#include "dwarf/DwarfUnwinder.h"
#include "dwarf/DwarfVarItem.h"
#include "session/FileLoader.h"

// The fixed .debug_ slots, chosen by the two characters after the prefix.
enum DwarfSectionSlot : uint32_t {
    kSlotAbbrev, kSlotAranges, kSlotFrame, kSlotInfo, kSlotLine, kSlotLoc, kSlotMacinfo,
    kSlotPubnames, kSlotRanges, kSlotStr, kDwarfSectionSlots,
};

// Call-stack text options chosen by the host.
enum : uint32_t {
    kCallStackUnitName = 1, kCallStackParamTypes = 2, kCallStackParamNames = 4,
    kCallStackLineNumber = 16, kCallStackNextAddress = 32,
};

class CDwarfReader : public CDbgInfoManager {
public:
    ~CDwarfReader() override;
    CDwarfReader(const CDwarfReader&) = delete;
    CDwarfReader& operator=(const CDwarfReader&) = delete;

    // The debug-information manager's operations, in slot order.
    void LoadFile(const char* path) override;
    void AttachFile(uint32_t handle) override;
    int IsLoaded() override;
    uint32_t GetNearestLine(uint32_t address) override;
    uint32_t GetLine(uint32_t address) override;
    DWVARITEM* GetVariable(CDbgTarget* target, const char* name) override;
    void* GetLocals(CDbgTarget* target) override;
    int FormatValue(CDbgTarget* target, DWVARITEM* item, uint32_t hex) override;
    void SetValue(CDbgTarget* target, const char* text, DWVARLOCATION* location) override;
    const char* GetSourceFile(uint32_t address) override;
    void PublishLines() override;
    uint32_t GetLineRange(uint32_t address) override;
    void BuildCallStack(CDbgTarget* target, uint32_t textOptions, uint32_t frameLimit) override;
    int IsFunctionChanged() override;
    void SelectFrame(CDbgTarget* target, uint32_t frame) override;
    uint32_t GetFrameCount() override;
    RETURNADDRESS GetReturnAddress() override;
    uint32_t GetSymbolAddress(const char* name) override;
    int GetSymbolName(uint32_t address, char* buffer, uint32_t size) override;

    // Loading: the sections of the open file, then their parsers in slot order.
    void LoadSections();
    void ParseUnusedSection(const uint8_t* data, uint32_t size);
    void ParseAbbrevSection(const uint8_t* data, uint32_t size);
    void ParseFrameSection(const uint8_t* data, uint32_t size);
    void ParseInfoSection(const uint8_t* data, uint32_t size);
    void ParseLineSection(const uint8_t* data, uint32_t size);
    void ParseLocSection(const uint8_t* data, uint32_t size);

    // Searches of the model, by the kind's rules.
    DWCOMPUNIT* FindCompUnit(uint32_t address) const { return m_model.FindCompUnit(address); }
    DWDIE* ResolveTypeRef(const DWDIE* entry) const { return m_model.ResolveType(entry); }
    // Location expressions.  EvaluateLocation evaluates a DW_AT_location, DW_AT_data_member_location
    // or DW_AT_frame_base attribute into result, pushing onto stack; the first form uses the
    // target's PC for location lists and the unit, the second the pc given (kind 3's form, to which
    // the item builder passes the target's PC: both give the same answer then).
    void EvaluateLocation(DWLOCSTACK* stack, DWVARLOCATION* result, const DWATTR* attribute, CDbgTarget* target);
    void EvaluateLocation(DWLOCSTACK* stack, DWVARLOCATION* result, const DWATTR* attribute, uint32_t pc,
                          CDbgTarget* target);
    // The frame base of the function holding the target's PC, from its DW_AT_frame_base location
    // list or expression; 0 when it cannot be found.
    uint32_t EvaluateFrameBase(const DWCOMPUNIT* unit, CDbgTarget* target) const;
    // .debug_loc as parsed (kinds 4 and 3): every entry in section order, terminators included,
    // and the lists by the offset of their first entry, ascending.
    const std::vector<DWLOCENTRY>& LocEntries() const { return m_locEntries; }
    const std::vector<DWLOCLIST>& LocListIndex() const { return m_locListIndex; }
    // The list starting at that .debug_loc offset, or null.
    const DWLOCLIST* FindLocList(uint32_t offset) const;

    // The type text of the chain of DW_AT_type entries that starts at type ("" for null).
    void BuildTypeName(const DWDIE* type, std::string& out) const;
    // Every target access of the value operations passes its address through here.
    uint32_t TranslateTargetAddress(uint32_t address, uint32_t size) const;
    // One unwind step of a frame under construction (PC in registers[15]).
    void UnwindFrame(CALLSTACKFRAME& frame, CDbgTarget* target);
    // Fills item (made by the caller, with its location record) from a variable, parameter or
    // member entry and builds the tree below it; stack's top is the address of the entry being
    // built.  With issue set, every item made is kept in the issued items.
    void BuildVarItem(DWVARITEM* item, DWDIE* entry, CDbgTarget* target, DWLOCSTACK stack, bool issue);
    // Frees the current function's variable items.
    void FreeLocalItems();
    const std::vector<DWVARITEM*>& IssuedItems() const { return m_issuedItems; }
    const DWVARLIST& LocalItems() const { return m_localItems; }

    // Bounds on one item tree, so that a huge array or a deep chain of pointers in the program
    // (or a malformed type graph) cannot exhaust memory or the call stack.
    static constexpr uint32_t kMaxTreeItems = 16384;
    static constexpr uint32_t kMaxTreeDepth = 48;

    const DwarfKindRules& Rules() const { return m_rules; }
    CDbgTarget* Target() const { return m_target; }
    CDwarfModel& Model() { return m_model; }
    const CDwarfModel& Model() const { return m_model; }
    CDwarfLineTable& Lines() { return m_lines; }
    CDwarfFrameTable& Frames() { return *m_frameTable; }
    const std::vector<CALLSTACKFRAME>& CallStack() const { return m_callStack; }
    uint32_t SelectedFrame() const { return m_selectedFrame; }
    const DWDIE* CurrentScope() const { return m_currentScope; }
    LOADERHANDLE FileHandle() const { return m_fileHandle; }
    const FILELOADERHEADER* FileInfo() const { return m_fileInfo.get(); }
    bool BigEndian() const { return m_fileInfo != nullptr && m_fileInfo->littleEndian == 0; }
    // A slot's section record (null: no such section) and bytes (null: none read).
    const FILELOADERSECTION* Section(uint32_t slot) const;
    const uint8_t* SectionData(uint32_t slot) const;
    uint32_t SectionSize(uint32_t slot) const;

    // The slot of a section name, or -1.
    static int SectionSlot(const char* name);

    // Frames a rebuild makes at most, whatever limit the host gives (0 gives none of its own).
    static constexpr uint32_t kMaxCallStackFrames = 1024;

protected:
    CDwarfReader(const DwarfKindRules& rules, CDbgTarget* target);

private:
    struct SectionRecord {
        FILELOADERSECTION record{};
        FILELOADERWORKREC work{};
        SectionRecord() {
            record.work = &work;
            record.workSize = sizeof work;
        }
    };
    void Load(LOADERHANDLE handle);
    void ResetModel();
    std::string FunctionText(const DWCOMPUNIT* unit, const DWDIE* function, uint32_t options, uint32_t pc) const;
    DWDIE* InnermostScope(DWDIE* function, uint32_t pc) const;
    void EvaluateLocationAt(DWLOCSTACK* stack, DWVARLOCATION* result, const DWATTR* attribute, const uint32_t* pc,
                            CDbgTarget* target);

    // Variable items.
    struct FunctionContext;
    bool FindFunctionContext(CDbgTarget* target, FunctionContext& context);
    DWVARITEM* NewTreeItem(bool issue);
    void EvaluateItemLocation(DWLOCSTACK* stack, DWVARLOCATION* location, const DWATTR* attribute,
                              CDbgTarget* target);
    void WalkItemType(DWVARITEM* item, DWDIE* type, CDbgTarget* target, DWLOCSTACK& stack, bool issue);
    bool ReadPointerValue(const DWVARITEM* item, CDbgTarget* target, uint32_t* value);
    void AddMemberItems(DWVARITEM* parent, DWDIE* aggregate, uint64_t address, CDbgTarget* target,
                        const DWLOCSTACK& stack, bool issue);
    void BuildArrayItems(DWVARITEM* item, DWDIE* array, CDbgTarget* target, DWLOCSTACK& stack, bool issue);
    void StartItemTree();
    void ForgetIssuedEntries();

    const DwarfKindRules& m_rules;
    CDbgTarget* m_target;  // kept, never used: operations are given the target

    LOADERHANDLE m_fileHandle = kLoaderFailure;
    std::unique_ptr<FILELOADERHEADER> m_fileInfo;
    std::array<std::unique_ptr<SectionRecord>, kDwarfSectionSlots> m_sections;
    std::array<std::unique_ptr<uint8_t[]>, kDwarfSectionSlots> m_sectionData;

    CDwarfModel m_model;                           // abbreviations, units, entries
    CDwarfLineTable m_lines;                       // lineMap and lineStartMap
    std::unique_ptr<CDwarfFrameTable> m_frameTable;

    std::vector<CALLSTACKFRAME> m_callStack;       // innermost first
    DWDIE* m_currentScope = nullptr;
    uint32_t m_functionChanged = 1;
    uint32_t m_selectedFrame = 0;
    uint32_t m_lastStackPointer = 0;

    std::vector<DWLOCENTRY> m_locEntries;         // .debug_loc entries (kinds 4 and 3)
    std::vector<DWLOCLIST> m_locListIndex;        // their lists, by first offset

    std::vector<DWVARITEM*> m_issuedItems;               // every item of GetVariable's trees
    DWVARLIST m_localItems{};                             // the current function's item trees
    std::map<uint32_t, DWVARITEM*> m_expandedPointers;   // pointer values expanded in this tree
    uint32_t m_treeItemsLeft = kMaxTreeItems;            // of the tree being built
    uint32_t m_treeDepth = 0;
};
