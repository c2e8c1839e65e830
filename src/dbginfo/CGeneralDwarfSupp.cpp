/*
 * Parses hexadecimal text in every edition and, in edition 2, answers debug-information queries by
 * passing them to a library loaded at run time. The constructor loads the library and exchanges
 * function tables with it; LoadFile then initialises it and opens a file, keeping the handle in
 * m_loaded. The queries fetch their function from the table by word number and give a neutral
 * answer when they get null. SFRs are handled here instead: they are looked up by name, formatted
 * from a fresh read and written straight to target memory.
 */
#include "dbginfo/CGeneralDwarfSupp.h"

// Characters that are not hex digits are skipped, which lets a prefix through: in "0x1F" the 0
// adds nothing, x is passed over, and 1 and F give 31. Null or empty text gives 0. Beyond eight
// digits the oldest are shifted out, so "123456789" gives 0x23456789.
uint32_t ParseHexDigits(const char* text) {
    uint32_t value = 0;
    for (; text && *text; ++text) {
        char c = *text;
        if (c >= '0' && c <= '9') value = (value << 4) + uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f') value = (value << 4) + uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') value = (value << 4) + uint32_t(c - 'A' + 10);
    }
    return value;
}

#if TAVRIK_EDITION == 2
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbginfo/DbgInfoCallbacks.h"
#include "dbginfo/DriverVarItems.h"
#include "platform/DynamicLibrary.h"
#include "platform/Paths.h"
#include "session/CDbgTarget.h"
#include "session/HostInterface.h"
#include "session/Session.h"
#include "session/SfrMap.h"

namespace {

// Works on a copy, leaving the caller's text unchanged. The text must not be null, which both
// callers check first.
std::string WithSlashes(const char* text) {
    std::string s = text;
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

// kOpenSucceeded also falls to the default text. LoadFile presets that code, so a library that
// fails without giving a reason still yields a sensible message.
const char* OpenFailureText(uint32_t code) {
    switch (code) {
        case kOpenNoFile: return "the file cannot be opened";
        case kOpenNotElf: return "not an ELF file";
        case kOpenNoDebugInfo: return "no debug information";
        case kOpenMalformed: return "malformed debug information";
        default: return "the debug information could not be read";
    }
}

// Holds the last path answered by GetSourceFile, which returns a pointer to it; the next call
// overwrites the text.
char s_SourceFile[260];

}  // namespace

CGeneralDwarfSupp::CGeneralDwarfSupp() {
    m_module = LoadLibraryA(kBrevanFileName);
    if (!m_module) return;
    auto getInterface = reinterpret_cast<PFN_GETDBGINFOINTERFACE>(GetProcAddress(m_module, kBrevanExport));
    // Without the export the library is of no use, so it is released at once. Clearing m_module
    // keeps the destructor from freeing it a second time.
    if (!getInterface) {
        FreeLibrary(m_module);
        m_module = nullptr;
        return;
    }
    // These four go in before getInterface runs, so the library finds them in place as soon as it
    // receives the table.
    m_functions.word[DbgInfo::HostAddCallStackLine] = HostWord<DBGINFOWORD>(Drv::HostAddCallStackLine);
    m_functions.word[DbgInfo::HostClearCallStack] = HostWord<DBGINFOWORD>(Drv::HostClearCallStack);
    m_functions.word[DbgInfo::HostShowPosition] = HostWord<DBGINFOWORD>(Drv::HostShowPosition);
    m_functions.word[DbgInfo::HostSourceLines] = HostWord<DBGINFOWORD>(Drv::HostSourceLines);
    getInterface(&m_functions);
    // Only the functions are set here. The version and byte order wait for LoadFile, because the
    // byte order comes from the current target.
    g_DbgInfoCallbacks.readMemory = ReadTargetMemory;
    g_DbgInfoCallbacks.writeMemory = WriteTargetMemory;
    g_DbgInfoCallbacks.setRegister = SetTargetRegister;
    g_DbgInfoCallbacks.getRegister = GetTargetRegister;
}

CGeneralDwarfSupp::~CGeneralDwarfSupp() {
    // Unloading invalidates the library's function pointers in m_functions, so none of them may be
    // called after this.
    if (m_module) FreeLibrary(m_module);
}

void CGeneralDwarfSupp::LoadFile(const char* path) {
    if (!g_pDbgTarget || !path) return;
    std::string file = WithSlashes(path);
    g_DbgInfoCallbacks.version = 1;
    // Read again on each load, so a file opened after a change of target gets the right byte
    // order.
    g_DbgInfoCallbacks.littleEndian = g_pDbgTarget->IsLittleEndian() ? 1 : 0;
    auto init = Word<PFN_DBGINFO_INIT>(DbgInfo::Init);
    auto open = Word<PFN_DBGINFO_OPEN>(DbgInfo::Open);
    if (!init || !open) return;
    // Init answers 0 on failure, and then no file is opened and m_loaded keeps its value.
    if (!init(&g_DbgInfoCallbacks, m_outArea)) return;
    // Clears the reason left by an earlier attempt, so that an old failure is not reported for
    // this file.
    m_outArea[DbgInfoOut::OpenResult] = kOpenSucceeded;
    // A failed open stores 0, so IsLoaded then answers 0 even if an earlier file had opened.
    m_loaded = open(file.c_str(), nullptr);
    if (!m_loaded) {
        PrintToOutputWindow("Cannot load debug information from \"%s\": %s\n", file.c_str(),
                            OpenFailureText(m_outArea[DbgInfoOut::OpenResult]));
    }
}

void CGeneralDwarfSupp::AttachFile(uint32_t) {}

int CGeneralDwarfSupp::IsLoaded() { return m_loaded != 0 ? 1 : 0; }

uint32_t CGeneralDwarfSupp::GetNearestLine(uint32_t address) {
    auto f = LoadedWord<PFN_DBGINFO_GETLINE>(DbgInfo::GetNearestLine);
    return f ? f(address) : 0;
}

uint32_t CGeneralDwarfSupp::GetLine(uint32_t address) {
    auto f = Word<PFN_DBGINFO_GETLINE>(DbgInfo::GetLine);
    return f ? f(address) : 0;
}

// No range is worked out in this edition; the answer is the same as GetLine's.
uint32_t CGeneralDwarfSupp::GetLineRange(uint32_t address) { return GetLine(address); }

VYXIVARITEM* CGeneralDwarfSupp::GetVariable(CDbgTarget*, const char* name, uint32_t scope) {
    if (!name) return nullptr;
    uint32_t address = 0, value = 0;
    // SFRs are tried first, so a register name wins over a program variable of the same name.
    if (ReadSfrByName(name, &address, &value)) return MakeSfrItem(name, address, value);
    auto f = LoadedWord<PFN_DBGINFO_GETVARIABLE>(DbgInfo::GetVariable);
    return f ? f(name, scope) : nullptr;
}

void* CGeneralDwarfSupp::GetLocals(CDbgTarget*, uint32_t argument) {
    auto f = LoadedWord<PFN_DBGINFO_GETLOCALS>(DbgInfo::GetLocals);
    return f ? f(argument) : nullptr;
}

int CGeneralDwarfSupp::FormatValue(CDbgTarget*, VYXIVARITEM* item, uint32_t hex) {
    if (!item) return 0;
    // Only the driver's own SFR items: a program variable named like an SFR is the library's.
    if (IsDriverSfrItem(item)) {
        uint32_t address = 0, value = 0;
        // The register is read anew each time, so the text shows its present value rather than the
        // one seen when the item was made.
        if (!item->value || !ReadSfrByName(item->name, &address, &value)) return 0;
        // The value buffer must hold 20 bytes. 0xFFFFFFFF becomes "0xffffffff" in hex and "-1" in
        // decimal, since decimal is shown signed.
        if (hex) std::snprintf(item->value, 20, "0x%08x", value);
        else std::snprintf(item->value, 20, "%d", static_cast<int32_t>(value));
        item->size = 4;
        item->valueValid = 1;
        return 1;
    }
    auto f = LoadedWord<PFN_DBGINFO_FORMATVALUE>(DbgInfo::FormatValue);
    return f ? f(item, hex) : 0;
}

int CGeneralDwarfSupp::SetValue(CDbgTarget* target, const char* text, void* location) {
    auto* record = static_cast<VYXIVARLOCATION*>(location);
    // With both flags 0 the value is written directly to the target. A null record or either flag
    // set sends the request to the library.
    if (record && record->libraryWrites == 0 && record->libraryMade == 0) {
        if (!target || !text) return 0;
        // The prefix chooses the base: "0x10" writes 16 and "10" writes 10. Text that atoi cannot
        // read as a number gives 0.
        uint32_t value = (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
                             ? ParseHexDigits(text)
                             : static_cast<uint32_t>(std::atoi(text));
        return target->WriteMemory(&value, record->address, 4);
    }
    auto f = LoadedWord<PFN_DBGINFO_SETVALUE>(DbgInfo::SetValue);
    return f ? f(text, record, 0, 0) : 0;
}

void CGeneralDwarfSupp::FreeItem(VYXIVARITEM* item) {
    if (!item) return;
    // An item without a location record cannot be the driver's: the library made it.
    if (m_loaded && (!item->location || item->location->libraryMade)) {
        if (auto f = Word<PFN_DBGINFO_FREEITEM>(DbgInfo::FreeItem)) f(item);
        return;
    }
    FreeVarItemTree(item);
}

const char* CGeneralDwarfSupp::GetSourceFile(uint32_t address) {
    auto f = LoadedWord<PFN_DBGINFO_GETSOURCEFILE>(DbgInfo::GetSourceFile);
    if (!f) return nullptr;
    const char* file = f(address);
    // Emptied before the check, so a failed lookup does not leave the previous path in the buffer.
    s_SourceFile[0] = '\0';
    if (!file || !*file) return nullptr;
    // A path that does not fit is copied nowhere: answer null rather than the previous text.
    DWORD n = GetFullPathNameA(file, sizeof s_SourceFile, s_SourceFile, nullptr);
    // GetFullPathNameA returns 0 on failure, the length without the terminator on success, and the
    // size needed including it when the buffer is too small. A path of 259 characters fits; one of
    // 260 returns 261 and is refused.
    if (n == 0 || n >= sizeof s_SourceFile) {
        s_SourceFile[0] = '\0';
        return nullptr;
    }
    return s_SourceFile;
}

void CGeneralDwarfSupp::PublishLines() {
    if (auto f = LoadedWord<PFN_DBGINFO_PUBLISHLINES>(DbgInfo::PublishLines)) f();
}

void CGeneralDwarfSupp::Notify(uint32_t word) {
    if (auto f = LoadedWord<PFN_DBGINFO_NOTIFY>(DbgInfo::Notify)) f(word);
}

void CGeneralDwarfSupp::BuildCallStack(CDbgTarget*, uint32_t first, uint32_t second) {
    if (auto f = LoadedWord<PFN_DBGINFO_BUILDCALLSTACK>(DbgInfo::BuildCallStack)) f(first, second);
}

int CGeneralDwarfSupp::IsFunctionChanged(uint32_t argument) {
    auto f = LoadedWord<PFN_DBGINFO_ISFUNCTIONCHANGED>(DbgInfo::IsFunctionChanged);
    return f ? f(argument) : 0;
}

void CGeneralDwarfSupp::SelectFrame(CDbgTarget*, uint32_t frame) {
    if (auto f = LoadedWord<PFN_DBGINFO_SELECTFRAME>(DbgInfo::SelectFrame)) f(frame);
}

// Falls back to 1 rather than 0, so a caller still sees one frame when the library cannot be
// asked.
uint32_t CGeneralDwarfSupp::GetFrameCount() {
    auto f = LoadedWord<PFN_DBGINFO_GETFRAMECOUNT>(DbgInfo::GetFrameCount);
    return f ? f() : 1;
}

RETURNADDRESS CGeneralDwarfSupp::GetReturnAddress() {
    auto f = LoadedWord<PFN_DBGINFO_GETRETURNADDRESS>(DbgInfo::GetReturnAddress);
    if (!f) return {0, 0};
    uint32_t address = f();
    return {address, address};
}

// Failure is 0xFFFFFFFF because 0 can be a real address.
uint32_t CGeneralDwarfSupp::GetSymbolAddress(const char* name) {
    auto f = LoadedWord<PFN_DBGINFO_GETSYMBOLADDRESS>(DbgInfo::GetSymbolAddress);
    return f && name ? f(name) : 0xFFFFFFFFu;
}

// When 0 is returned for want of a function or buffer, nothing has been written to the buffer.
int CGeneralDwarfSupp::GetSymbolName(uint32_t address, char* buffer, uint32_t size) {
    auto f = LoadedWord<PFN_DBGINFO_GETSYMBOLNAME>(DbgInfo::GetSymbolName);
    return f && buffer ? f(address, buffer, size) : 0;
}

void CGeneralDwarfSupp::SetSourcePath(const char* folder) {
    if (!folder) return;
    // The converted string lives only until the call returns, so the library cannot keep the
    // pointer and must copy the text it needs later.
    if (auto f = Word<PFN_DBGINFO_SETSOURCEPATH>(DbgInfo::SetSourcePath)) f(WithSlashes(folder).c_str());
}
#endif
