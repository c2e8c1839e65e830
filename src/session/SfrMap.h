#pragma once
// The SFR names known from the device's register lines: lower-case name to address.
#include <cstdint>
#include <map>
#include <string>

// Adds the register one SFR description line names.  False (with a message in the output window)
// for a line without a name, with an unclosed bracket or with an address that is not a 32-bit
// number; such a line adds nothing.
bool ParseSfrLine(const char* line);

// 1 when the name (any case, blanks on its left ignored) is known: stores its address and the
// 4 bytes the target reads there (zeros without a target or when the read fails); else 0.
int ReadSfrByName(const char* name, uint32_t* address, void* value);

// The address of a known name (as ReadSfrByName finds it), without reading the target.
bool FindSfrAddress(const char* name, uint32_t* address);

// Forgets every name (a new device's lines are about to be loaded).
void ClearSfrMap();
const std::map<std::string, uint32_t>& SfrMap();
