#pragma once
// The private-profile functions over plain-text INI files (see IniDocument for the format).  File
// names may use backslashes.  Writing replaces the file in one step (a temporary file renamed over
// it), so a failed write leaves the old file whole; calls within the process are serialised.
#include "platform/Types.h"

// With section and key: the key's value (blanks trimmed, one pair of enclosing quotes removed), or
// the default (null: "", trailing blanks removed) when file, section or key is missing; copied
// with a NUL, truncated to size - 1 characters; returns the count copied without the NUL.
// A null key lists the section's keys, a null section the section names: each name NUL-ended,
// the list ended by one more NUL; when it does not fit, the last name is cut, two NULs end the
// buffer and the result is size - 2.  0 for a null buffer or size 0.
DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                               char* buffer, DWORD size, const char* fileName);
// The key's leading decimal number (sign allowed, 32-bit wrap-around); the default when the key is
// missing or empty; 0 when the value does not start with a number.
UINT GetPrivateProfileIntA(const char* section, const char* key, int defaultValue, const char* fileName);
// Sets the value, creating file and section as needed; a null value deletes the key, a null key
// the whole section.  FALSE for a null section or file name, a value or name that cannot be held
// on one line, or a file that cannot be written.
BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* fileName);
// The section's entries as "key=value" strings, listed as the key lists above (result size - 2
// when cut).
DWORD GetPrivateProfileSectionA(const char* section, char* buffer, DWORD size, const char* fileName);
