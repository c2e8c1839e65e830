/*
 * Builds the settings tree in memory and looks names up in it. The AddToolConfig functions turn a
 * typed value into text and pass it to SetToolConfigValue, which walks a path such as "A:B=5",
 * creating a child table at each colon and storing the value at the last name. Each step uses
 * FindToolConfigEntry, which can enlarge the table, so an entry pointer is good only until the
 * next lookup or resize of its table. A table owns its names, values and children, and resizing
 * moves that ownership to the new slots.
 */
#include "backends/ToolConfig.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr uint32_t kFirstSize = 16;
// Probing in steps of 8 reaches only size / 8 slots: 2 in a table of 16, 8 in one of 64. A table
// can therefore grow long before it is full.
constexpr uint32_t kProbeStep = 8;

// Letters are hashed in upper case so that names differing only in case start at the same slot.
// The sum wraps at 32 bits.
uint32_t HashName(const char* name) {
    uint32_t h = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != '\0'; ++p)
        h = h * 29u + static_cast<unsigned char>(std::toupper(*p));
    return h;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The smallest power of two not below size; 0 when there is none in 32 bits.
uint32_t PowerOfTwoAtLeast(uint32_t size) {
    // 64 bits let the shift pass 2^31 without wrapping to 0, which would loop forever. A size of 5
    // gives 8.
    uint64_t p = 1;
    while (p < size) p <<= 1;
    return p > 0x80000000u ? 0 : static_cast<uint32_t>(p);
}

// Null comes back both for a null value and for a failed allocation, so callers also test the
// value they passed.
char* CopyValue(const char* value) {
    if (value == nullptr) return nullptr;
    size_t n = std::strlen(value);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (copy != nullptr) std::memcpy(copy, value, n + 1);
    return copy;
}
}  // namespace

TOOLCONFIG* CreateToolConfigTable(uint32_t size) {
    auto* table = static_cast<TOOLCONFIG*>(std::calloc(1, sizeof(TOOLCONFIG)));
    if (table == nullptr) return nullptr;
    // A size of 0 succeeds and leaves the table without slots; the first lookup then allocates
    // them.
    if (!ResizeToolConfigTable(table, size)) {
        std::free(table);
        return nullptr;
    }
    return table;
}

TOOLCONFIG* CreateToolConfig(uint32_t size) { return CreateToolConfigTable(size); }

void DestroyToolConfig(TOOLCONFIG* table) {
    if (table != nullptr) FreeToolConfigTable(table);
}

// Frees the whole subtree but does not clear a parent's slot that points to this table, so it
// suits a root or a child not yet linked.
void FreeToolConfigTable(TOOLCONFIG* table) {
    if (table == nullptr) return;
    for (uint32_t i = 0; table->entries != nullptr && i < table->size; ++i) {
        TOOLCONFIGENTRY& e = table->entries[i];
        FreeToolConfigTable(e.child);
        std::free(e.name);
        std::free(e.value);
    }
    std::free(table->entries);
    std::free(table);
}

// Returns 1 for equal names, the reverse of strcmp. A newline ends the key but not the stored
// name.
int CompareToolConfigNames(const char* key, const char* stored) {
    if (key == nullptr || stored == nullptr) return 0;
    while (*key != '\0' && *key != '\n' && *stored != '\0' &&
           std::tolower(static_cast<unsigned char>(*key)) == std::tolower(static_cast<unsigned char>(*stored))) {
        ++key;
        ++stored;
    }
    return (*key == '\0' || *key == '\n') && *stored == '\0' ? 1 : 0;
}

// A negative length copies up to the terminator; otherwise copying stops at length or at the
// terminator, whichever comes first.
char* CopyToolConfigName(const char* text, int32_t length, uint32_t upper) {
    if (text == nullptr) return nullptr;
    size_t n = 0;
    while ((length < 0 || n < static_cast<size_t>(length)) && text[n] != '\0') ++n;
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (copy == nullptr) return nullptr;
    for (size_t i = 0; i < n; ++i)
        copy[i] = upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(text[i]))) : text[i];
    copy[n] = '\0';
    return copy;
}

// Returns the slot holding the name or a free one where it belongs; a null name in the result
// tells the caller it is new. Null means only bad arguments or a failure to grow.
TOOLCONFIGENTRY* FindToolConfigEntry(TOOLCONFIG* table, const char* name) {
    if (table == nullptr || name == nullptr) return nullptr;
    if (table->size == 0 && !ResizeToolConfigTable(table, kToolConfigGrow)) return nullptr;
    const uint32_t h = HashName(name);
    for (;;) {
        const uint32_t mask = table->size - 1;
        // With 16 slots, "A" hashes to 65, and 65 * 29 = 1885 gives slot 13. The next probe is
        // slot 5, and the one after returns to 13, which ends the loop.
        const uint32_t start = (h * 29u) & mask;
        uint32_t slot = start;
        do {
            TOOLCONFIGENTRY* e = &table->entries[slot];
            // Stopping at the first free slot works because no function here empties a single
            // slot; a hole would hide names stored beyond it.
            if (e->name == nullptr || CompareToolConfigNames(name, e->name)) return e;
            slot = (slot + kProbeStep) & mask;
        } while (slot != start);
        // Every slot this name can use holds another name.
        if (!ResizeToolConfigTable(table, kToolConfigGrow)) return nullptr;
    }
}

// Moves an entry by copying its pointers, so afterwards the old slot must be dropped without
// freeing what it points to.
int ReinsertToolConfigEntry(TOOLCONFIG* table, TOOLCONFIGENTRY* old) {
    TOOLCONFIGENTRY* slot = FindToolConfigEntry(table, old->name);
    if (slot == nullptr) return 0;
    *slot = *old;
    return 1;
}

int ResizeToolConfigTable(TOOLCONFIG* table, uint32_t size) {
    if (table == nullptr) return 0;
    // Growing stops above 0x20000000 slots, the largest count that can be multiplied by 4 and
    // still fit in 32 bits.
    if (size == kToolConfigGrow) {
        if (table->size == 0) size = kFirstSize;
        else if (table->size > 0x80000000u / 4) return 0;
        else size = table->size * 4;
    }
    // Nothing is given up by shrinking to nothing.
    if (size == 0 || size == table->size) return 1;
    // The probe relies on a power-of-two size.
    size = PowerOfTwoAtLeast(size);
    if (size == 0 || size > SIZE_MAX / sizeof(TOOLCONFIGENTRY)) return 0;
    // Compared again after rounding: asking for 10 slots in a table of 16 changes nothing.
    if (size == table->size) return 1;
    auto* fresh = static_cast<TOOLCONFIGENTRY*>(std::calloc(size, sizeof(TOOLCONFIGENTRY)));
    if (fresh == nullptr) return 0;
    TOOLCONFIGENTRY* old = table->entries;
    const uint32_t oldSize = table->size;
    // The new array is installed before the entries move because the lookup works on the table
    // itself.
    table->entries = fresh;
    table->size = size;
    // A re-insertion may grow the table again; the old array stays ours to walk.
    for (uint32_t i = 0; old != nullptr && i < oldSize; ++i) {
        if (old[i].name == nullptr) continue;
        if (!ReinsertToolConfigEntry(table, &old[i])) {
            // Without room nothing may be lost: the old array comes back as it was.
            std::free(table->entries);
            // The old slots still hold every name, value and child pointer, since moving only
            // copied them. The array just freed may be a larger one from a nested growth.
            table->entries = old;
            table->size = oldSize;
            return 0;
        }
    }
    // Only the slot array goes; its strings and children now belong to the new slots.
    std::free(old);
    return 1;
}

// Fills a free slot with an upper-case name or updates a used one. Without overwrite an existing
// value stays; with overwrite a null value removes it.
int StoreToolConfigEntry(TOOLCONFIGENTRY* entry, const char* name, const char* value, TOOLCONFIG* child,
                         uint32_t overwrite) {
    if (entry == nullptr) return 0;
    if (entry->name == nullptr) {
        if (name == nullptr) return 0;
        entry->name = CopyToolConfigName(name, -1, 1);
        if (entry->name == nullptr) return 0;
    }
    if (overwrite) {
        // The copy is made before the old value is freed, so a failed allocation leaves the
        // setting intact.
        char* copy = CopyValue(value);
        if (value != nullptr && copy == nullptr) return 0;
        std::free(entry->value);
        entry->value = copy;
    } else if (entry->value == nullptr && value != nullptr) {
        entry->value = CopyValue(value);
        if (entry->value == nullptr) return 0;
    }
    // A child already there is not freed, so the caller must pass one only for an entry without a
    // child, as SetToolConfigValue does.
    if (child != nullptr) entry->child = child;
    return 1;
}

TOOLCONFIGENTRY* SetToolConfigValue(TOOLCONFIG* table, const char* path, const char* value, uint32_t overwrite) {
    if (table == nullptr || path == nullptr) return nullptr;
    const char* p = path;
    for (;;) {
        while (IsBlank(*p)) ++p;
        char name[kToolConfigMaxName + 1];
        size_t n = 0;
        while (*p != '\0' && *p != ':' && *p != '=') {
            // Characters past the limit are dropped but still consumed, so parsing continues at
            // the next separator.
            if (n < kToolConfigMaxName) name[n++] = *p;
            ++p;
        }
        while (n > 0 && IsBlank(name[n - 1])) --n;
        name[n] = '\0';

        TOOLCONFIGENTRY* entry = FindToolConfigEntry(table, name);
        if (entry == nullptr) return nullptr;
        if (*p == ':') {
            if (entry->child == nullptr) {
                TOOLCONFIG* child = CreateToolConfigTable(kToolConfigGrow);
                if (child == nullptr) return nullptr;
                // This also names a new entry. The null value without overwrite keeps any value
                // the entry already has beside its child.
                if (!StoreToolConfigEntry(entry, name, nullptr, child, 0)) {
                    FreeToolConfigTable(child);
                    return nullptr;
                }
                child->parent = table;
            }
            table = entry->child;
            while (*p == ':') ++p;
            // A path ending in a colon creates the child table and returns its entry without
            // storing the value.
            if (*p == '\0') return entry;
            continue;
        }
        const char* text = value;
        if (*p == '=') {
            ++p;
            // Text after the equals sign counts only when the caller gave no value. Nothing but
            // blanks there leaves it null, yet the entry is still created.
            if (text == nullptr) {
                while (IsBlank(*p)) ++p;
                if (*p != '\0') text = p;
            }
        }
        return StoreToolConfigEntry(entry, name, text, nullptr, overwrite) ? entry : nullptr;
    }
}

TOOLCONFIG* AddToolConfigItemRef(TOOLCONFIG* table, const char* path, uint32_t type, const void* value) {
    const uint32_t overwrite = type & kToolConfigOverwrite;
    const uint32_t kind = type & ~kToolConfigOverwrite;
    char number[32] = "";
    const char* text = number;
    uint32_t word = 0;
    // Kinds 0 and 5 point to a text pointer, the others to a 32-bit word. A null value leaves the
    // word at 0, so a number is stored as "0".
    if (kind != 0 && kind != 5 && value != nullptr) std::memcpy(&word, value, sizeof word);
    switch (kind) {
        case 0:
        case 5: text = value != nullptr ? *static_cast<const char* const*>(value) : nullptr; break;
        case 1:
        case 6:
        case 7: std::snprintf(number, sizeof number, "%lu", static_cast<unsigned long>(word)); break;
        // The same word 0xFFFFFFFF is stored as "-1" here, as "4294967295" for kind 1 and as
        // "ffffffff" for kind 4.
        case 2: std::snprintf(number, sizeof number, "%ld", static_cast<long>(static_cast<int32_t>(word))); break;
        case 3: text = word != 0 ? "TRUE" : "FALSE"; break;
        case 4: std::snprintf(number, sizeof number, "%lx", static_cast<unsigned long>(word)); break;
        default: break;
    }
    // Success returns the table passed in, not the child table where the value ended up.
    return SetToolConfigValue(table, path, text, overwrite) != nullptr ? table : nullptr;
}

TOOLCONFIG* AddToolConfigItem(TOOLCONFIG* table, const char* path, uint32_t type, uint32_t value) {
    return AddToolConfigItemRef(table, path, type, &value);
}

TOOLCONFIG* AddToolConfigString(TOOLCONFIG* table, const char* path, const char* text) {
    // The text's address is the value; passed by reference so it keeps its width on 64-bit builds.
    return AddToolConfigItemRef(table, path, 0, &text);
}
