#pragma once
// The host's plain C functions the driver calls: the service function (DBGHOSTINFO word 13), the
// words after the driver's entries, the notifications of the options records and the peripheral
// functions.  They carry no context, so each one records into the current HostSession (and does
// nothing without one).
#include <cstddef>
#include <cstdint>

#include "session/HostRecords.h"

namespace hoststandin {

// The host's register-symbol table handed out with service 10: pointer-sized words, word 4 adds a
// symbol, word 5 removes one.
constexpr size_t kSymbolTableWords = 8;
constexpr size_t kSymbolAddWord = 4;
constexpr size_t kSymbolRemoveWord = 5;
struct HostSymbolTable {
    DRVWORD word[kSymbolTableWords];
};
using PFN_HOSTADDSYMBOL = int (*)(const char* name, void* access);
using PFN_HOSTREMOVESYMBOL = int (*)(const char* name);

// The callback the driver hands to the SFR-name service: the host calls it with the device name and
// gets back the group names (at most 128, null-terminated when fewer) and the line blocks (128
// pointers per group, each block null-terminated).
using SfrNamesCallback = void (*)(const char* device, char*** lines, char*** groups);
constexpr size_t kSfrMaxGroups = 128;
constexpr size_t kSfrBlockWords = 128;

int HostService(uint32_t code, void* argument);
void HostRefreshView(uint32_t view);
void HostSourceLines(const char* file, uint32_t line, uint32_t address);
void HostSfrService(void* callback, uint32_t flags);
void HostAddCallStackLine(const char* text, uint32_t frame);
int HostClearCallStack();
void HostShowPosition(uint32_t address);
void HostUnusedWord();  // fills the host's words the driver does not use

void HostDriverPathChanged(const char* path);
void HostDebugFileChanged(const char* path);
void HostAgdiOptionText(const char* text);
void HostPeripheralDialogs(void* table);
void HostPeripheralMenu(void* item);

int HostAddSymbol(const char* name, void* access);
int HostRemoveSymbol(const char* name);

}  // namespace hoststandin
