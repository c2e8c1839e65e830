/*
 * Keeps a process-wide map from lower-case SFR names to 32-bit addresses and answers lookups by
 * name, with an optional read through the target. Parsing is one left-to-right scan with a stack
 * of open brackets: text outside all brackets is the name, and an outermost "(...)" holds the
 * address. Names are lowered both when stored and when looked up, which is what makes case
 * irrelevant.
 */
#include "session/SfrMap.h"

#include <cstring>

#include "session/CDbgTarget.h"
#include "session/HostInterface.h"
#include "session/Session.h"

namespace {

// Constructed on first use, so no caller can meet the map before it exists.
std::map<std::string, uint32_t>& Names() {
    static std::map<std::string, uint32_t> names;
    return names;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsOpener(char c) { return c == '(' || c == '<' || c == '[' || c == '{'; }
char OpenerOf(char c) {
    switch (c) {
        case ')': return '(';
        case '>': return '<';
        case ']': return '[';
        case '}': return '{';
        default: return 0;
    }
}

std::string Lower(const char* begin, const char* end) {
    std::string s(begin, end);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// 99 is above every base, so the digit test in ReadInteger also stops at characters that are no
// digits.
int DigitOf(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// "%i" on [begin, end): blanks, a sign, then decimal, "0x" hexadecimal or leading-0 octal, up to
// the first character that does not fit.  The same 32-bit value on every platform; false when there
// is no number or it does not fit in 32 bits.
bool ReadInteger(const char* begin, const char* end, uint32_t* out) {
    const char* p = begin;
    while (p < end && IsBlank(*p)) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    int base = 10;
    // A hex digit must follow the x: "0xg" falls through to octal, reads the 0 and stops at the x,
    // giving 0.
    if (end - p >= 3 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitOf(p[2]) < 16) {
        base = 16;
        p += 2;
    } else if (p < end && *p == '0') {
        // The leading 0 is not skipped but read as a digit, so a plain "0" counts as a number.
        base = 8;
    }
    uint64_t value = 0;
    const char* digits = p;
    for (; p < end && DigitOf(*p) < base; ++p) {
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(DigitOf(*p));
        // Tested after each digit, so the 64-bit value cannot wrap: it is at most 0xFFFFFFFF
        // before the next multiplication.
        if (value > 0xFFFFFFFFu) return false;
    }
    // No digit followed the blanks and the sign. Negation below is modulo 2^32, so "-1" gives
    // 0xFFFFFFFF.
    if (p == digits) return false;
    *out = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    return true;
}

bool Reject(const char* why, const char* line) {
    PrintToOutputWindow("SFR description line ignored (%s): \"%s\"\n", why, line);
    return false;
}

}  // namespace

bool ParseSfrLine(const char* line) {
    if (!line) return false;
    // For "CTRL [rw] (0x40)" the "[" ends the name as "ctrl", "rw" is skipped because a bracket is
    // open, and the final ")" turns "0x40" into address 64.
    std::string open;                     // the stack of open brackets
    const char* nameBegin = nullptr;      // the name being read (outside all brackets)
    std::string name;
    const char* valueBegin = nullptr;     // just after a "(" met outside all brackets
    // Stays 0 for a line without an outermost "(...)"; such a line is still accepted.
    uint32_t address = 0;
    bool badValue = false;

    auto endName = [&](const char* end) {
        while (end > nameBegin && IsBlank(end[-1])) --end;
        name = Lower(nameBegin, end);
        nameBegin = nullptr;
    };

    const char* p = line;
    for (; *p; ++p) {
        char c = *p;
        if (IsOpener(c)) {
            if (nameBegin) endName(p);
            if (open.empty() && c == '(') valueBegin = p + 1;
            open.push_back(c);
        } else if (char opener = OpenerOf(c)) {
            // A closer that does not match the innermost opener is ignored, so "X (1]" ends with
            // "(" still open and is rejected.
            if (!open.empty() && open.back() == opener) {
                open.pop_back();
                // Only the bracket that empties the stack ends the value, so an inner ")" does not
                // cut it short.
                if (open.empty() && c == ')' && valueBegin) {
                    uint32_t v;
                    if (ReadInteger(valueBegin, p, &v)) address = v;
                    else badValue = true;
                    valueBegin = nullptr;
                }
            }
        } else if (open.empty() && !nameBegin && !IsBlank(c)) {
            nameBegin = p;
        }
    }
    // The name ran to the end of the line; p now stands on the terminator.
    if (nameBegin) endName(p);

    if (name.empty()) return Reject("no register name", line);
    if (!open.empty()) return Reject("unclosed bracket", line);
    if (badValue) return Reject("address is not a 32-bit number", line);
    Names().emplace(std::move(name), address);  // the first address stays
    return true;
}

bool FindSfrAddress(const char* name, uint32_t* address) {
    if (!name) return false;
    while (IsBlank(*name)) ++name;
    const auto& names = Names();
    // Stored names are trimmed on the right but the asked one is not, so "ctrl " finds nothing.
    auto it = names.find(Lower(name, name + std::strlen(name)));
    if (it == names.end()) return false;
    if (address) *address = it->second;
    return true;
}

int ReadSfrByName(const char* name, uint32_t* address, void* value) {
    uint32_t at;
    if (!FindSfrAddress(name, &at)) return 0;
    if (address) *address = at;
    // A null value skips the target altogether; otherwise it needs room for 4 bytes.
    if (value && !(g_pDbgTarget && g_pDbgTarget->ReadMemory(value, at, 4))) std::memset(value, 0, 4);
    return 1;
}

void ClearSfrMap() { Names().clear(); }

// This is the live map, not a copy: ClearSfrMap invalidates iterators into it.
const std::map<std::string, uint32_t>& SfrMap() { return Names(); }
