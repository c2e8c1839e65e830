// Entries that forward source-level questions to the debug-information manager.
#include <cctype>
#include <string>

#include "dbginfo/CDbgInfoManager.h"
#include "session/CDbgTarget.h"
#include "session/DriverEntries.h"
#include "session/Session.h"

// The host may ask before a manager exists; the null test then gives 0, as in the similar entries
// below.
intptr_t DrvGetLine(uint32_t address) { return g_pDbgInfo ? HostU32(g_pDbgInfo->GetLine(address)) : 0; }

const char* DrvGetSourceFile(uint32_t address) {
    // A target is required too, although the lookup itself does not take one.
    if (!g_pDbgInfo || !g_pDbgTarget) return nullptr;
    return g_pDbgInfo->GetSourceFile(address);
}

intptr_t DrvGetLineRange(uint32_t address) {
    return g_pDbgInfo ? HostU32(g_pDbgInfo->GetLineRange(address)) : 0;
}

intptr_t DrvGetNearestLine(uint32_t address) {
    return g_pDbgInfo ? HostU32(g_pDbgInfo->GetNearestLine(address)) : 0;
}

// An unknown name still writes *out, which becomes 0xFFFFFFFF while the result is 0. With a null
// argument or no manager *out is left alone.
intptr_t DrvGetSymbolAddress(const char* name, uint32_t* out) {
    if (!g_pDbgInfo || !out || !name) return 0;
    uint32_t address = g_pDbgInfo->GetSymbolAddress(name);
    *out = address;
    return address != 0xFFFFFFFFu ? 1 : 0;
}

intptr_t DrvGetSymbolName(uint32_t address, char* buffer, uint32_t size) {
    if (!g_pDbgInfo || !buffer) return 0;
    // Edition 1 looks up 0x1000 as 0x1001, the odd form that Thumb function addresses have.
    if constexpr (kEdition == 1) address += 1;
    return HostU32(static_cast<uint32_t>(g_pDbgInfo->GetSymbolName(address, buffer, size)));
}

namespace {
// Cuts white space at both ends; text of nothing but white space leaves b equal to e and gives an
// empty string.
std::string Trimmed(const char* text) {
    std::string s(text);
    size_t b = 0, e = s.size();
    while (b < e && isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}
}  // namespace

#if TAVRIK_EDITION == 2
// The scope argument exists only in edition 2; the other edition's version takes the expression
// alone.
VYXIVARITEM* DrvGetVariable(const char* expression, uint32_t scope) {
    if (!g_pDbgInfo || !g_pDbgTarget || !expression) return nullptr;
    std::string text = Trimmed(expression);
    VYXIVARITEM* item = g_pDbgInfo->GetVariable(g_pDbgTarget, text.c_str(), scope);
    // Formats at once with the setting that DrvFormatValue last stored, so the host gets an item
    // with its value already formatted. A null item is passed back as it is.
    if (item) g_pDbgInfo->FormatValue(g_pDbgTarget, item, g_FormatHex);
    return item;
}

intptr_t DrvGetLocals(uint32_t argument) {
    if (!g_pDbgInfo || !g_pDbgTarget) return 0;
    return reinterpret_cast<intptr_t>(g_pDbgInfo->GetLocals(g_pDbgTarget, argument));
}

// Items go back to the manager, so the host has to return them before the session's manager is
// deleted; after that the call does nothing.
void DrvFreeItem(VYXIVARITEM* item) {
    if (g_pDbgInfo && item) g_pDbgInfo->FreeItem(item);
}

void DrvNotifyDbgInfo(uint32_t word) {
    if (g_pDbgInfo && word) g_pDbgInfo->Notify(word);
}

intptr_t DrvFormatValue(VYXIVARITEM* item, uint32_t hex) {
    // Stored before the checks, so even a call with a null item changes how later DrvGetVariable
    // calls format their values.
    g_FormatHex = hex;
    if (!item || !g_pDbgInfo) return 0;
    return HostU32(static_cast<uint32_t>(g_pDbgInfo->FormatValue(g_pDbgTarget, item, hex)));
}

void DrvSetValue(const char* text, void* location) {
    if (g_pDbgInfo && g_pDbgTarget && text) g_pDbgInfo->SetValue(g_pDbgTarget, text, location);
}
#else
DWVARITEM* DrvGetVariable(const char* expression) {
    if (!g_pDbgInfo || !g_pDbgTarget || !expression) return nullptr;
    std::string text = Trimmed(expression);
    DWVARITEM* item = g_pDbgInfo->GetVariable(g_pDbgTarget, text.c_str());
    if (item) g_pDbgInfo->FormatValue(g_pDbgTarget, item, g_FormatHex);
    return item;
}

intptr_t DrvGetLocals() {
    if (!g_pDbgInfo || !g_pDbgTarget) return 0;
    return reinterpret_cast<intptr_t>(g_pDbgInfo->GetLocals(g_pDbgTarget));
}

// Edition 1 defines this and the next entry as empty functions, and BuildDriverFunctions does not
// put them in its table.
void DrvFreeItem(VYXIVARITEM*) {}
void DrvNotifyDbgInfo(uint32_t) {}

intptr_t DrvFormatValue(DWVARITEM* item, uint32_t hex) {
    // As in edition 2, the setting is kept even when there is no item to format.
    g_FormatHex = hex;
    if (!item || !g_pDbgInfo) return 0;
    return HostU32(static_cast<uint32_t>(g_pDbgInfo->FormatValue(g_pDbgTarget, item, hex)));
}

// The host hands back the location record of an item it was given.
void DrvSetValue(const char* text, void* location) {
    if (g_pDbgInfo && g_pDbgTarget && text)
        g_pDbgInfo->SetValue(g_pDbgTarget, text, static_cast<DWVARLOCATION*>(location));
}
#endif

void DrvSelectFrame(uint32_t frame) {
    // Without a session the selection is dropped, not remembered for the next one.
    if (g_pDbgInfo && g_pDbgTarget) g_pDbgInfo->SelectFrame(g_pDbgTarget, frame);
}
