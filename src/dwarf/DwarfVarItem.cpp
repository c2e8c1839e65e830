/*
 * Creates, frees and fills the variable items. An item owns its location record and list nodes but
 * not its children, so a whole tree goes through FreeDwVarItemTree, which releases items bottom-up
 * with an explicit stack.
 */
#include "dwarf/DwarfVarItem.h"

#include <cstring>
#include <new>
#include <utility>
#include <vector>

DWVARITEM* NewDwVarItem(bool withLocation) {
    auto* item = new (std::nothrow) DWVARITEM();
    if (item == nullptr) return nullptr;
    item->valueValid = 1;
    DwVarListInit(&item->children);
    if (withLocation) {
        item->location = new (std::nothrow) DWVARLOCATION();
        if (item->location == nullptr) {
            // The new child list holds no blocks yet, so plain delete is enough.
            delete item;
            return nullptr;
        }
    }
    return item;
}

void FreeDwVarItem(DWVARITEM* item) {
    if (item == nullptr) return;
    delete item->location;
    DwVarListFree(&item->children);
    delete item;
}

void FreeDwVarItemTree(DWVARITEM* root) {
    if (root == nullptr) return;
    // Each level keeps its item and the next child node still to visit.
    std::vector<std::pair<DWVARITEM*, DWVARNODE*>> path;
    path.emplace_back(root, root->children.head);
    while (!path.empty()) {
        DWVARNODE* next = path.back().second;
        if (next != nullptr) {
            // Advance before descending, because emplace_back may move the stack's entries.
            path.back().second = next->next;
            if (DWVARITEM* child = next->item) path.emplace_back(child, child->children.head);
            continue;
        }
        DWVARITEM* done = path.back().first;
        path.pop_back();
        FreeDwVarItem(done);
    }
}

void SetDwVarText(char* field, uint32_t size, const char* text) {
    if (size == 0) return;
    // Leaves room for the terminator: a 64-byte field takes at most 63 characters.
    const size_t n = text != nullptr ? strnlen(text, size - 1) : 0;
    if (n != 0) std::memcpy(field, text, n);
    field[n] = '\0';
}
