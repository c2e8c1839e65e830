/*
 * Reads and writes the settings of one INI file, whose path is kept in m_path. GetAllocatedString
 * fetches a value of unknown length; GetString and GetCString copy its result and free it, and
 * GetUInt parses what GetString returns. In the other direction WriteUInt formats the number and
 * hands it to WriteString. A null section or key is caught before the profile functions are
 * called.
 */
#include "session/CIni.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/PrivateProfile.h"

namespace {

char* CopyText(const char* text) {
    if (text == nullptr) text = "";
    size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

// strtoul as it reads on a system whose unsigned long has 32 bits: the magnitude saturates at
// 0xFFFFFFFF, a minus sign negates it modulo 2^32.
uint32_t ReadUInt32(const char* text, int base) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    // A second sign or a blank after the sign: no number (strtoull would skip the blank).
    if (*p == '-' || *p == '+' || *p == ' ' || (*p >= '\t' && *p <= '\r')) return 0;
    // strtoull sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // look like a value out of range.
    errno = 0;
    unsigned long long magnitude = std::strtoull(p, nullptr, base);
    // Saturation comes before the sign is applied, so "-4294967296" gives 0xFFFFFFFF just as
    // "4294967296" does, while "-5" gives 0xFFFFFFFB.
    if (errno == ERANGE || magnitude > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    uint32_t value = static_cast<uint32_t>(magnitude);
    return negative ? 0u - value : value;
}

}  // namespace

CIni::CIni(const char* path) { SetPath(path); }

CIni::~CIni() = default;

void CIni::SetPath(const char* path) {
    if (path == nullptr) {
        m_path.reset();
        return;
    }
    // The copy is made before reset frees the old path, so the argument may point into the current
    // one.
    m_path.reset(CopyText(path));
}

int CIni::WriteString(const char* section, const char* key, const char* value) {
    if (section == nullptr || key == nullptr) return 0;
    return WritePrivateProfileStringA(section, key, value != nullptr ? value : "", m_path.get());
}

char* CIni::GetAllocatedString(const char* section, const char* key, const char* defaultValue) {
    if (defaultValue == nullptr) defaultValue = "";
    if (section == nullptr || key == nullptr) return CopyText(defaultValue);
    // Grow until the value plus its NUL is below the limit, so it is known to be whole.
    uint32_t limit = 512;
    for (;;) {
        char* buffer = new char[limit + 1];
        DWORD length = GetPrivateProfileStringA(section, key, defaultValue, buffer, limit, m_path.get());
        // A truncated read returns limit - 1, which fails this test. With the first limit of 512,
        // a value of 510 characters is accepted, while one of 511 looks the same as a cut one and
        // is read again with 1024.
        if (length + 1 < limit) return buffer;
        delete[] buffer;
        limit += 512;
    }
}

uint32_t CIni::GetString(const char* section, const char* key, char* buffer, uint32_t size, const char* defaultValue) {
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    std::unique_ptr<char[]> value(GetAllocatedString(section, key, defaultValue));
    uint32_t length = static_cast<uint32_t>(std::strlen(value.get()));
    if (buffer == nullptr) return length;
    if (size > 0) {
        uint32_t copied = length < size ? length : size - 1;
        std::memcpy(buffer, value.get(), copied);
        buffer[copied] = '\0';
    }
    // A result equal to size means the value was cut: with size 4, "abc" returns 3, while "abcd"
    // returns 4 and leaves "abc" in the buffer.
    return length < size ? length : size;
}

std::string CIni::GetCString(const char* section, const char* key, const char* defaultValue) {
    std::unique_ptr<char[]> value(GetAllocatedString(section, key, defaultValue));
    return value.get();
}

uint32_t CIni::GetUInt(const char* section, const char* key, uint32_t defaultValue, uint32_t base) {
    char text[65];
    GetString(section, key, text, sizeof text, "");
    // The empty default makes a missing key look like an empty value, and both give defaultValue.
    // Text that is present but has no digits valid in the base gives 0 instead.
    if (text[0] == '\0') return defaultValue;
    return ReadUInt32(text, static_cast<int>(ValidateBase(base)));
}

int CIni::WriteUInt(const char* section, const char* key, uint32_t value, uint32_t base) {
    char text[65];
    FormatUInt(value, text, base);
    return WriteString(section, key, text);
}

uint32_t CIni::ValidateBase(uint32_t base) {
    return (base == 2 || base == 8 || base == 16) ? base : 10;
}

void CIni::FormatUInt(uint32_t value, char* text, uint32_t base) {
    switch (base) {
        case 2: FormatBinary(value, text, 64); break;
        case 8: std::snprintf(text, 65, "%o", value); break;
        case 16: std::snprintf(text, 65, "%X", value); break;
        // Unsupported bases are written in decimal, matching ValidateBase, so GetUInt reads back
        // what WriteUInt stored with the same base.
        default: std::snprintf(text, 65, "%u", value); break;
    }
}

void CIni::FormatBinary(uint32_t value, char* text, uint32_t maxDigits) {
    uint32_t n = 0;
    if (maxDigits > 0) {
        // Digits come out lowest first and are reversed below: 6 is gathered as "011" and ends as
        // "110". Testing at the end of the loop lets 0 still produce one digit.
        do {
            text[n++] = static_cast<char>('0' + (value & 1u));
            value >>= 1;
        } while (value != 0 && n < maxDigits);
    }
    text[n] = '\0';
    // Comparing i + 1 with j avoids computing n - 1, which would wrap when maxDigits is 0 and the
    // text is empty.
    for (uint32_t i = 0, j = n; i + 1 < j; ++i, --j) {
        char c = text[i];
        text[i] = text[j - 1];
        text[j - 1] = c;
    }
}
