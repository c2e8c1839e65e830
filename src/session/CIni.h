#pragma once
// One INI file's settings through the private-profile functions.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Edition.h"

class CIni {
public:
    explicit CIni(const char* path);
    virtual ~CIni();
    CIni(const CIni&) = delete;
    CIni& operator=(const CIni&) = delete;

    // A non-null path replaces the file; a null path forgets it.
    void SetPath(const char* path);

    // The private-profile write result; 0 when section or key is null.  A null value writes "".
    int WriteString(const char* section, const char* key, const char* value);
    // The value in a new[] buffer the caller frees with delete[], however long the value is; a
    // missing key gives the default (null: "").  Without section or key: a copy of the default.
    char* GetAllocatedString(const char* section, const char* key, const char* defaultValue);
    // Copies the value into the buffer, cut to size - 1 characters and NUL-ended (nothing is
    // written when size is 0).  Returns the value's length, at most size when a buffer is given.
    uint32_t GetString(const char* section, const char* key, char* buffer, uint32_t size, const char* defaultValue);
    std::string GetCString(const char* section, const char* key, const char* defaultValue);
    // An empty value gives the default; else the number read in the base (see ValidateBase), with
    // the C library's 32-bit unsigned reading rules.
    uint32_t GetUInt(const char* section, const char* key, uint32_t defaultValue, uint32_t base);
    int WriteUInt(const char* section, const char* key, uint32_t value, uint32_t base);

    // 2, 8 and 16 stay; anything else is 10.
    static uint32_t ValidateBase(uint32_t base);
    // The text needs room for 65 characters (base 2 writes at most 64 digits).
    static void FormatUInt(uint32_t value, char* text, uint32_t base);
    // Binary digits, most significant first, at most maxDigits of them (the lowest); 0 gives "0".
    static void FormatBinary(uint32_t value, char* text, uint32_t maxDigits);

#if TAVRIK_EDITION == 1
    // Section reading of edition 1.
    // The section's "key=value" entries, each NUL-ended, the list ended by an empty entry; without
    // a buffer the bytes needed (count + 2).  0 for a null section.
    uint32_t GetSection(const char* section, char* buffer, uint32_t size);
    // The section's key names (trimmed) as NUL-ended names; the total length with the NULs.
    uint32_t GetKeyList(const char* section, char* buffer, uint32_t size);
    // Empties the array, then appends every key name in file order.
    void GetKeyNames(const char* section, std::vector<std::string>* array);
    // callback(entry, context) for each entry of a list ended by an empty entry; 0 when a callback
    // returned 0 or list or callback is null.
    static int WalkStringList(const char* list, int (*callback)(const char* entry, void* context), void* context);
    static int CopyKeyName(const char* entry, void* context);
    static int AppendToStringArray(const char* entry, void* array);
    // Removes blanks, tabs, CR and LF at both ends in place; 1 when anything was removed.
    static int TrimBlanks(char* text);
#endif

protected:
    std::unique_ptr<char[]> m_path;  // null when no file is set
};
