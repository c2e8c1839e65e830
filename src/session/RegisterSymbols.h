#pragma once
// Register names for the host's expressions (R0-R15, PC, xPSR, FP, IP, SP, LR), registered with the
// host's symbol service (host service 10).  Edition 1 has no such service: adding and removing do
// nothing there.
#include <cstdint>

#include "platform/Edition.h"
#include "session/WindowRecords.h"

// Asks the host for its symbol table and adds every register name to it.
void AddRegisterSymbols();
// Removes every register name from the table the host gave.
void RemoveRegisterSymbols();

#if TAVRIK_EDITION == 2
constexpr uint32_t kRegisterSymbols = 22;

// The register names, in the order they are added.
const REGSYMBOL* RegisterSymbolTable();
// The record passed with every name; its flag feeds the function-changed entry.
REGSYMBOLACCESS* RegisterSymbolAccess();
// The table the host returned with service 10 (null when it gave none).
REGSYMBOLFUNCS* HostRegisterSymbolFuncs();
// The symbol of a name, compared without regard to case; null when there is none.
const REGSYMBOL* FindRegisterSymbol(const char* name);

// The host's callbacks: word 1 of the value record carries the value.  0 for an unknown name or
// without a target.
intptr_t ReadRegisterSymbol(const char* name, uint32_t* valueRecord);
intptr_t WriteRegisterSymbol(const char* name, const uint32_t* valueRecord);
#endif
