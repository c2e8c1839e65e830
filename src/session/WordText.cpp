/*
 * Parses the text in a single pass; null, empty or digitless text gives 0, and "12A" without a
 * prefix gives 12.
 */
#include "session/WordText.h"

uint32_t ParseWordText(const char* text) {
    if (!text) return 0;
    uint32_t base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
    }
    uint64_t value = 0;
    for (const char* p = text;; ++p) {
        char c = *p;
        uint32_t digit;
        if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
        else break;
        if (digit >= base) break;
        value = value * base + digit;
        // Saturating here keeps value within 32 bits before the next multiplication, so the 64-bit
        // product cannot overflow.
        if (value > 0xFFFFFFFFu) return 0xFFFFFFFFu;
    }
    return static_cast<uint32_t>(value);
}
