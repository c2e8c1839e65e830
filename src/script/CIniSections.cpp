// Edition 1's section reading of the INI wrapper.
#include <cstring>
#include <memory>

#include "platform/PrivateProfile.h"
#include "session/CIni.h"

namespace {
// State that CopyKeyName carries from entry to entry. A null out means count only; otherwise out
// and space move on past each stored name while total adds up the bytes.
struct KeyListContext {
    char* out;
    uint32_t space;
    uint32_t total;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

// Trims in place and returns 1 when anything was removed. The tail goes first, so the move below
// has less to copy: " ab " is cut to " ab", then three bytes, "ab" and its NUL, move to the front.
int CIni::TrimBlanks(char* text) {
    if (!text) return 0;
    size_t n = strlen(text);
    bool removed = false;
    while (n > 0 && IsBlank(text[n - 1])) {
        text[--n] = '\0';
        removed = true;
    }
    size_t start = 0;
    while (start < n && IsBlank(text[start])) ++start;
    if (start > 0) {
        memmove(text, text + start, n - start + 1);
        removed = true;
    }
    return removed ? 1 : 0;
}

// The list is NUL-terminated strings one after another, ended by an empty one. A callback that
// returns 0 stops the walk, and the result is then 0.
int CIni::WalkStringList(const char* list, int (*callback)(const char*, void*), void* context) {
    if (!list || !callback) return 0;
    for (const char* entry = list; *entry; entry += strlen(entry) + 1)
        if (!callback(entry, context)) return 0;
    return 1;
}

uint32_t CIni::GetSection(const char* section, char* buffer, uint32_t size) {
    if (!section) return 0;
    if (buffer) {
        if (size > 0) buffer[0] = '\0';
        return GetPrivateProfileSectionA(section, buffer, size, m_path.get());
    }
    // Without a buffer: grow until the whole section fits.
    for (uint32_t grown = 512;; grown += 512) {
        std::unique_ptr<char[]> temp(new char[grown]);
        uint32_t count = GetPrivateProfileSectionA(section, temp.get(), grown, m_path.get());
        // The count leaves out the final NULs, so the two added bytes make the result a buffer
        // size. A count that reaches grown - 2 may mean a cut section, hence another round with
        // 512 bytes more.
        if (count + 2 < grown) return count + 2;
        if (grown > (64u << 20)) return count + 2;  // a section this large is not read further
    }
}

int CIni::CopyKeyName(const char* entry, void* context) {
    auto* c = static_cast<KeyListContext*>(context);
    if (!entry || !c) return 0;
    const char* eq = strchr(entry, '=');
    if (!eq || eq == entry) return 1;  // no key: skipped
    std::string key(entry, static_cast<size_t>(eq - entry));
    std::vector<char> text(key.begin(), key.end());
    text.push_back('\0');
    TrimBlanks(text.data());
    uint32_t length = static_cast<uint32_t>(strlen(text.data()));
    if (c->out) {
        uint32_t copied = 0;
        if (c->space >= 2) {
            // One byte is kept for the NUL: with 4 bytes of space a 5-character name is cut to 3,
            // and space drops to 0.
            copied = length < c->space - 1 ? length : c->space - 1;
            memcpy(c->out, text.data(), copied);
            c->out[copied] = '\0';
            c->out += copied + 1;
            c->space -= copied + 1;
        }
        c->total += copied + 1;
    } else {
        c->total += length + 1;
    }
    return 1;
}

// Returns the bytes the names take, each with its NUL but without the list's closing one: keys "a"
// and "bc" give 2 + 3 = 5.
uint32_t CIni::GetKeyList(const char* section, char* buffer, uint32_t size) {
    if (!section) return 0;
    uint32_t n = GetSection(section, nullptr, 0);
    if (n == 0) return 0;
    std::unique_ptr<char[]> temp(new char[n + 1]());
    GetSection(section, temp.get(), n + 1);
    KeyListContext context{buffer, buffer ? size : 0, 0};
    WalkStringList(temp.get(), &CopyKeyName, &context);
    if (buffer && context.total < size) buffer[context.total] = '\0';
    return context.total;
}

int CIni::AppendToStringArray(const char* entry, void* array) {
    if (!entry || !array) return 0;
    static_cast<std::vector<std::string>*>(array)->emplace_back(entry);
    return 1;
}

void CIni::GetKeyNames(const char* section, std::vector<std::string>* array) {
    if (!array) return;
    array->clear();
    uint32_t size = GetKeyList(section, nullptr, 0);
    if (size == 0) return;
    // The extra byte holds the closing NUL that GetKeyList writes only when total is below the
    // size it was given.
    std::unique_ptr<char[]> names(new char[size + 1]());
    GetKeyList(section, names.get(), size + 1);
    WalkStringList(names.get(), &AppendToStringArray, array);
}
