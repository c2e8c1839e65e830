/*
 * Builds, recognises and frees the SFR items the driver makes itself. Items, texts and location
 * records all come from the C heap, zeroed or fully written, so FreeVarItemTree can release a
 * half-built item as well as a finished one. The zero that calloc leaves in libraryMade is what
 * IsDriverSfrItem later tests.
 */
#include "dbginfo/DriverVarItems.h"

#if TAVRIK_EDITION == 2
#include <cstdio>
#include <cstring>

namespace {
char* Text(size_t capacity, const char* format, uint32_t value) {
    auto* text = static_cast<char*>(std::calloc(1, capacity));
    if (text) std::snprintf(text, capacity, format, value);
    return text;
}
}  // namespace

VYXIVARITEM* MakeSfrItem(const char* name, uint32_t address, uint32_t value) {
    auto* item = static_cast<VYXIVARITEM*>(std::calloc(1, sizeof(VYXIVARITEM)));
    if (!item) return nullptr;
    VarListInit(&item->children);
    item->name = strdup(name ? name : "");
    // "0x%08x" takes 10 characters and a terminator, so 20 bytes never cut it.
    item->value = Text(20, "0x%08x", value);
    item->type = static_cast<char*>(std::calloc(1, 5));
    if (item->type) std::memcpy(item->type, "SFR", 4);
    item->address = Text(20, "0x%08x", address);
    item->size = 4;
    item->valueValid = 1;
    item->location = static_cast<VYXIVARLOCATION*>(std::calloc(1, sizeof(VYXIVARLOCATION)));
    if (item->location) item->location->address = address;
    if (!item->name || !item->value || !item->type || !item->address || !item->location) {
        FreeVarItemTree(item);
        return nullptr;
    }
    return item;
}

void FreeVarItemTree(VYXIVARITEM* item) {
    // Children go first, because their nodes live in the blocks that VarListFree releases.
    if (!item) return;
    while (VYXIVARITEM* child = VarListRemoveHead(&item->children)) FreeVarItemTree(child);
    std::free(item->name);
    std::free(item->value);
    std::free(item->type);
    std::free(item->address);
    if (item->location) {
        std::free(item->location->block);
        std::free(item->location);
    }
    VarListFree(&item->children);
    std::free(item);
}

bool IsDriverSfrItem(const VYXIVARITEM* item) {
    return item && item->location && item->location->libraryMade == 0 && item->type &&
           std::strcmp(item->type, "SFR") == 0;
}
#endif
