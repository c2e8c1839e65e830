#pragma once
// The device's SFR names: copied from "Qind.dll" into the table handed to the host, and known by
// name to ReadSfrByName (SfrMap.h).
#include <cstdint>

#include "session/SfrRecords.h"

// The callback handed to the host's SFR-name service.  Frees the previous device's table and names,
// loads the device's from the installation folder's "Qind.dll" and stores the line blocks and the
// group names; with a null device name or on any failure, the fallback tables.
void LoadSfrNames(const char* deviceName, char*** linesOut, char*** groupsOut);

// Frees what the table holds, then copies the device's groups (at most 128) and lines (at most 127
// per group) from the library at path, passing each line to ParseSfrLine.  Nonzero when at least
// one group was copied.
int LoadSfrTables(const char* path, const char* deviceName, SFRNAMETABLE* table);

// Frees every copied line, group name and the group-name array of the table.
void FreeSfrTable(SFRNAMETABLE* table);
// The same for the process-wide table (also done when the library unloads).
void FreeSfrTables();

SFRNAMETABLE* SfrNameTable();
// What the host gets when nothing is known: one group "<io_cpu>Unknown" and no lines.
char** FallbackSfrGroups();
char** FallbackSfrLines();
