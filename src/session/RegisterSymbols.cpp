/*
 * Lets the host read and write core registers by name in edition 2. Adding the symbols fetches the
 * host's function table and registers the names with one shared access record; the host's later
 * calls come back with a name, which is looked up here and passed to the target as a register
 * number. Removal uses the table fetched by the last add.
 */
#include "session/RegisterSymbols.h"

#include <strings.h>

#include <cstring>

#include "session/CDbgTarget.h"
#include "session/HostInterface.h"
#include "session/Session.h"

#if TAVRIK_EDITION == 2

namespace {

constexpr REGSYMBOL Symbol(const char* name, uint32_t number) { return {name, number, 1, {0, 0, 0, 0, 0}}; }

// Some registers appear under two names with one number, such as R11 and FP, both 11.
const REGSYMBOL kSymbols[kRegisterSymbols] = {
    Symbol("R0", 0),   Symbol("R1", 1),   Symbol("R2", 2),   Symbol("R3", 3),
    Symbol("R4", 4),   Symbol("R5", 5),   Symbol("R6", 6),   Symbol("R7", 7),
    Symbol("R8", 8),   Symbol("R9", 9),   Symbol("R10", 10), Symbol("R11", 11),
    Symbol("R12", 12), Symbol("R13", 13), Symbol("R14", 14), Symbol("R15", 15),
    Symbol("PC", Reg::PC), Symbol("xPSR", Reg::XPSR), Symbol("FP", 11), Symbol("IP", 12),
    Symbol("SP", Reg::SP), Symbol("LR", Reg::LR),
};

REGSYMBOLACCESS g_Access = {ReadRegisterSymbol, WriteRegisterSymbol, 1};
REGSYMBOLFUNCS* g_pHostSymbols = nullptr;

// Null when the host gave no table or left the word empty, so callers must test before calling.
template <typename F>
F HostSymbolFunction(uint32_t word) {
    return g_pHostSymbols ? reinterpret_cast<F>(g_pHostSymbols->word[word]) : nullptr;
}

}  // namespace

const REGSYMBOL* RegisterSymbolTable() { return kSymbols; }
REGSYMBOLACCESS* RegisterSymbolAccess() { return &g_Access; }
REGSYMBOLFUNCS* HostRegisterSymbolFuncs() { return g_pHostSymbols; }

// Case is ignored, so "lr" finds LR.
const REGSYMBOL* FindRegisterSymbol(const char* name) {
    if (!name) return nullptr;
    for (const REGSYMBOL& s : kSymbols)
        if (strcasecmp(s.name, name) == 0) return &s;
    return nullptr;
}

void AddRegisterSymbols() {
    // A host that does not answer, or has no service function, must not leave the previous
    // session's table behind for leaving debug to call into.
    g_pHostSymbols = nullptr;
    if (!g_HostInfo.service) return;
    // The host answers by storing its table through the pointer's address. The return value is
    // ignored, and a pointer still null makes the lookup below fail.
    g_HostInfo.service(kServiceRegisterSymbols, &g_pHostSymbols);
    auto add = HostSymbolFunction<PFN_REGSYMBOLADD>(RegSymbolFuncs::Add);
    if (!add) return;
    // The names share one access record, so the callbacks can tell registers apart only by the
    // name they are given.
    for (const REGSYMBOL& s : kSymbols) add(s.name, &g_Access);
}

// Does nothing when no table was obtained, so it may be called without a successful add.
void RemoveRegisterSymbols() {
    auto remove = HostSymbolFunction<PFN_REGSYMBOLREMOVE>(RegSymbolFuncs::Remove);
    if (!remove) return;
    for (const REGSYMBOL& s : kSymbols) remove(s.name);
}

intptr_t ReadRegisterSymbol(const char* name, uint32_t* valueRecord) {
    const REGSYMBOL* s = FindRegisterSymbol(name);
    if (!s || !valueRecord) return 0;
    REGITEM item;
    std::memset(&item, 0, sizeof item);
    int result = g_pDbgTarget ? g_pDbgTarget->GetRegisterItem(s->number, &item) : 0;
    // A failed read answers 0, never what the target left half-written.
    valueRecord[1] = result ? item.value : 0;
    return HostU32(static_cast<uint32_t>(result));
}

intptr_t WriteRegisterSymbol(const char* name, const uint32_t* valueRecord) {
    const REGSYMBOL* s = FindRegisterSymbol(name);
    if (!s || !valueRecord || !g_pDbgTarget) return 0;
    return HostU32(static_cast<uint32_t>(g_pDbgTarget->SetRegister(s->number, &valueRecord[1])));
}

#else

// Edition 1 has no register symbols; the empty forms let callers do without an edition test.
void AddRegisterSymbols() {}
void RemoveRegisterSymbols() {}

#endif
