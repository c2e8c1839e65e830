/*
 * Describes driver entries and host words for two editions: their names, their word numbers in
 * each edition and, for entries, the shape of the call. Callers find a row by enum value, by name
 * or by word number, then ask ParameterKinds and ParameterNames what arguments it takes. The
 * tables are constant and the lookups return pointers or references into them, so results stay
 * valid while the program runs. They are built during static initialisation, so initialisers of
 * globals in other files cannot rely on them.
 */
#include "DriverEntries.h"

#include <cctype>

namespace hoststandin {

namespace {
using S = Signature;
// Expands to two fields, edition 2's word first and edition 1's second, the same order as the two
// signatures that follow in kEntries.
#define E2E1(name) DrvE2::name, DrvE1::name
// For an entry that edition 1 lacks; kNoWord fills the place so that the fields after it keep
// their positions.
#define E2ONLY(name) DrvE2::name, kNoWord

// InfoOf indexes this table with the enum value, so the rows must stand in the order of Entry
// without gaps; a row out of place would shift the answers for others. After the words come the
// signatures, edition 2's first: ExitDebug is S::Int in edition 2 and S::Void in edition 1. The
// trailing text, where given, names the arguments more closely than the signature can.
const std::vector<EntryInfo> kEntries = {
    {Entry::EnterDebug, "DrvEnterDebug", E2E1(EnterDebug), S::Int, S::Int},
    {Entry::DownloadCode, "DrvDownloadCode", E2E1(DownloadCode), S::Void, S::Void},
    {Entry::ExitDebug, "DrvExitDebug", E2E1(ExitDebug), S::Int, S::Void},
    {Entry::StepInto, "DrvStepInto", E2E1(StepInto), S::Void, S::Void},
    {Entry::StepOver, "DrvStepOver", E2E1(StepOver), S::Void, S::Void},
    {Entry::Run, "DrvRun", E2E1(Run), S::Void, S::Void},
    {Entry::RunToAddress, "DrvRunToAddress", E2E1(RunToAddress), S::IntU32, S::IntU32, "address"},
    {Entry::RunWithoutBreakpoints, "DrvRunWithoutBreakpoints", E2E1(RunWithoutBreakpoints), S::Void, S::Void},
    {Entry::Stop, "DrvStop", E2E1(Stop), S::Void, S::Void},
    {Entry::StepOut, "DrvStepOut", E2E1(StepOut), S::Void, S::Void},
    {Entry::Reset, "DrvReset", E2E1(Reset), S::Void, S::Void},
    {Entry::Zero11, "Zero11", E2E1(Zero11), S::Int, S::Int},
    {Entry::SetProgramCounter, "DrvSetProgramCounter", E2E1(SetProgramCounter), S::VoidU32, S::VoidU32, "pc"},
    {Entry::GetProgramCounter, "DrvGetProgramCounter", E2E1(GetProgramCounter), S::Int, S::Int},
    {Entry::Zero14, "Zero14", E2E1(Zero14), S::Int, S::Int},
    {Entry::GetCycleCount, "DrvGetCycleCount", E2E1(GetCycleCount), S::U64, S::U64},
    {Entry::GetCyclesSince, "DrvGetCyclesSince", E2E1(GetCyclesSince), S::IntU32, S::IntU32, "start"},
    {Entry::Zero17, "Zero17", E2E1(Zero17), S::Int, S::Int},
    {Entry::ReadMemory, "DrvReadMemory", E2E1(ReadMemory), S::ReadMemory, S::ReadMemory},
    {Entry::WriteMemory, "DrvWriteMemory", E2E1(WriteMemory), S::WriteMemory, S::WriteMemory},
    {Entry::DownloadApplication, "DrvDownloadApplication", E2E1(DownloadApplication), S::Path, S::Path},
    {Entry::DownloadBinaryFile, "DrvDownloadBinaryFile", E2E1(DownloadBinaryFile), S::PathU32, S::PathU32},
    {Entry::GetMemoryWindow, "DrvGetMemoryWindow", E2E1(GetMemoryWindow), S::MemoryWindow, S::MemoryWindow},
    {Entry::ReadWordText, "DrvReadWordText", E2E1(ReadWordText), S::ReadWordText, S::ReadWordText},
    {Entry::WriteWordText, "DrvWriteWordText", E2E1(WriteWordText), S::WriteWordText, S::WriteWordText},
    {Entry::UpdateHostInfo, "DrvUpdateHostInfo", E2E1(UpdateHostInfo), S::HostInfo, S::HostInfo},
    {Entry::ChangeBreakpoint, "DrvChangeBreakpoint", E2E1(ChangeBreakpoint), S::ChangeBreakpoint,
     S::ChangeBreakpointE1},
    {Entry::GetLine, "DrvGetLine", E2E1(GetLine), S::IntU32, S::IntU32, "address"},
    {Entry::GetSourceFile, "DrvGetSourceFile", E2E1(GetSourceFile), S::SourceFile, S::SourceFile},
    {Entry::GetLineRange, "DrvGetLineRange", E2E1(GetLineRange), S::IntU32, S::IntU32, "address"},
    {Entry::GetNearestLine, "DrvGetNearestLine", E2E1(GetNearestLine), S::IntU32, S::IntU32, "address"},
    {Entry::ParseNumber, "DrvParseNumber", E2ONLY(ParseNumber), S::ParseNumber, S::ParseNumber},
    {Entry::GetSymbolAddress, "DrvGetSymbolAddress", E2ONLY(GetSymbolAddress), S::SymbolAddress, S::SymbolAddress},
    {Entry::GetSymbolName, "DrvGetSymbolName", E2E1(GetSymbolName), S::SymbolName, S::SymbolName},
    {Entry::GetInstructionAddress, "DrvGetInstructionAddress", E2E1(GetInstructionAddress), S::IntU32, S::IntU32, "address"},
    {Entry::Four35, "Four35", E2E1(Four35), S::Int, S::Int},
    {Entry::Nop36, "Nop36", E2E1(Nop36), S::Void, S::Void},
    {Entry::Disassemble, "DrvDisassemble", E2E1(Disassemble), S::Disassemble, S::Disassemble},
    {Entry::GetInstructionSize, "DrvGetInstructionSize", E2E1(GetInstructionSize), S::IntU32, S::IntU32, "address"},
    {Entry::Nop39, "Nop39", E2E1(Nop39), S::Void, S::Void},
    {Entry::GetElapsedTime, "DrvGetElapsedTime", E2E1(GetElapsedTime), S::Double, S::Double},
    {Entry::GetVariable, "DrvGetVariable", E2E1(GetVariable), S::GetVariable, S::GetVariableE1},
    {Entry::FreeItem, "DrvFreeItem", E2ONLY(FreeItem), S::FreeItem, S::FreeItem},
    {Entry::GetLocals, "DrvGetLocals", E2E1(GetLocals), S::IntU32, S::Int, "argument"},
    {Entry::IsFunctionChanged, "DrvIsFunctionChanged", E2E1(IsFunctionChanged), S::IntU32, S::IntU32, "argument"},
    {Entry::FormatValue, "DrvFormatValue", E2E1(FormatValue), S::FormatValue, S::FormatValue},
    {Entry::SetValue, "DrvSetValue", E2E1(SetValue), S::SetValue, S::SetValue},
    {Entry::Nop47, "Nop47", E2E1(Nop47), S::Void, S::Void},
    {Entry::ExecuteCommand, "DrvExecuteCommand", E2E1(ExecuteCommand), S::Command, S::Command},
    {Entry::SelectFrame, "DrvSelectFrame", E2E1(SelectFrame), S::VoidU32, S::VoidU32, "frame"},
    {Entry::SetCallStackOptions, "DrvSetCallStackOptions", E2E1(SetCallStackOptions), S::VoidU32U32,
     S::VoidU32U32, "first second"},
    {Entry::One51, "One51", E2E1(One51), S::Int, S::Int},
    {Entry::NotifyDbgInfo, "DrvNotifyDbgInfo", E2ONLY(NotifyDbgInfo), S::VoidU32, S::VoidU32, "word"},
};

// The lookup here goes by word number and not by position, so it does not depend on the row order
// as InfoOf does for kEntries.
const std::vector<HostWordInfo> kHostWords = {
    {"HostRefreshView", E2E1(HostRefreshView)},
    {"HostSourceLines", E2E1(HostSourceLines)},
    {"HostSfrService", E2E1(HostSfrService)},
    {"HostAddCallStackLine", E2E1(HostAddCallStackLine)},
    {"HostClearCallStack", E2E1(HostClearCallStack)},
    {"HostShowPosition", E2E1(HostShowPosition)},
};
#undef E2E1
#undef E2ONLY

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // The casts matter: tolower is undefined for most negative values, which a byte above 0x7F
        // becomes where char is signed.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}
}  // namespace

const std::vector<EntryInfo>& AllEntries() { return kEntries; }

// There is no range check: entry must be an enumerator that has its row in kEntries.
const EntryInfo& InfoOf(Entry entry) { return kEntries[static_cast<size_t>(entry)]; }

// Ignores case and lets the caller leave out the Drv prefix: run, DrvRun and DRVRUN all find the
// Run row, while Zero11 has no prefix and must be given whole. Null means that no row has the
// name.
const EntryInfo* FindEntry(std::string_view name) {
    for (const EntryInfo& e : kEntries) {
        std::string_view full = e.name;
        if (SameText(full, name)) return &e;
        if (full.substr(0, 3) == "Drv" && SameText(full.substr(3), name)) return &e;
    }
    return nullptr;
}

// A word number means something only together with its edition. kNoWord is not a usable key, since
// several rows share it for edition 1.
const EntryInfo* EntryAtWord(uint32_t word, int edition) {
    for (const EntryInfo& e : kEntries) {
        if (e.Word(edition) == word) return &e;
    }
    return nullptr;
}

uint32_t DriverWordCount(int edition) {
    // An edition other than 1 counts as edition 2. The braces give both arms the same type and
    // turn a constant that does not fit into a compile error.
    return edition == 1 ? uint32_t{DrvE1::DriverWords} : uint32_t{DrvE2::DriverWords};
}

const std::vector<HostWordInfo>& AllHostWords() { return kHostWords; }

const HostWordInfo* HostWordAt(uint32_t word, int edition) {
    for (const HostWordInfo& h : kHostWords) {
        if (h.Word(edition) == word) return &h;
    }
    return nullptr;
}

// Gives one letter per argument, in the order of the words in ParameterNames: WriteMemory is nb
// here and "address byte..." there, SetValue is sp and "text item". A signature changed in one
// switch must be changed in the other. Neither has a default case, so a compiler that checks
// switches over enums can point out a missing signature.
const char* ParameterKinds(Signature s) {
    switch (s) {
        case S::Void: case S::Int: case S::U64: case S::Double: case S::MemoryWindow: case S::HostInfo:
            return "";
        case S::IntU32: case S::VoidU32: case S::SourceFile: case S::ReadWordText: case S::SymbolName:
        case S::ChangeBreakpointE1:
            return "n";
        case S::VoidU32U32: case S::ReadMemory: case S::ChangeBreakpoint: case S::Disassemble:
            return "nn";
        case S::WriteMemory: return "nb";
        case S::Path: case S::ParseNumber: case S::SymbolAddress: case S::GetVariableE1: return "s";
        case S::PathU32: case S::GetVariable: return "sn";
        case S::WriteWordText: return "ns";
        case S::FreeItem: return "p";
        case S::FormatValue: return "pn";
        case S::SetValue: return "sp";
        case S::Command: return "S";
    }
    return "";
}

const char* ParameterNames(Signature s) {
    switch (s) {
        case S::Void: case S::Int: case S::U64: case S::Double: case S::MemoryWindow: case S::HostInfo:
            return "";
        case S::IntU32: case S::VoidU32: return "value";
        case S::SourceFile: case S::ReadWordText: case S::SymbolName: case S::ChangeBreakpointE1:
            return "address";
        case S::VoidU32U32: return "first second";
        case S::ReadMemory: return "address length";
        case S::ChangeBreakpoint: return "operation address";
        case S::Disassemble: return "address extra";
        case S::WriteMemory: return "address byte...";
        case S::Path: return "path";
        case S::ParseNumber: return "text";
        case S::SymbolAddress: return "name";
        case S::GetVariableE1: return "expression";
        case S::PathU32: return "path address";
        case S::GetVariable: return "expression scope";
        case S::WriteWordText: return "address text";
        case S::FreeItem: return "item";
        case S::FormatValue: return "item hex";
        case S::SetValue: return "text item";
        case S::Command: return "line";
    }
    return "";
}

const char* ParameterNames(const EntryInfo& e, int edition) {
    // The row's own names are written for edition 2's signature, so edition 1 may use them only if
    // its signature is the same. GetLocals needs this test: edition 2 answers "argument", while
    // edition 1 is S::Int and falls back to the empty list. GetLine has one signature in both, so
    // both answer "address" instead of the general "value".
    const bool ownNames = e.parameters != nullptr && (edition != 1 || e.signatureE1 == e.signatureE2);
    return ownNames ? e.parameters : ParameterNames(e.SignatureIn(edition));
}

}  // namespace hoststandin
