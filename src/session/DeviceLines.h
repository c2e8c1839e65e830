#pragma once
// Readers of the device-description lines ("CPU IROM(0x0-0x3FFFF) IRAM(...)", "SIM ...", "MON ...").
#include <cstdint>
#include <string>

// Index of the first line that begins with key (case-insensitive over the key's length), or -1.
int FindDeviceLine(char** lines, const char* key);
// The text after key and its opening bracket, up to the next ')'; empty when absent.
std::string ExtractKeyArgument(const char* line, const char* key);
// The key's "start-end" argument in hex: *start gets the start, the result is the end;
// 0xFFFFFFFF (and *start untouched) when there is no range.
uint32_t ParseMemoryRange(const char* line, const char* key, uint32_t* start);
