#pragma once
// The variable items the debug-information library and the driver hand to the host, their
// location records and the list that holds an item's children.  Header-only: the library and the
// driver each include it, so both sides agree by construction.  Plain C layout (i386: 64-byte
// items, 48-byte location records, 28-byte lists).
#include <cstdint>
#include <cstdlib>

#include "session/HostRecords.h"

struct VYXIVARITEM;

// One list node; the host walks head -> next.
struct VYXIVARNODE {
    VYXIVARNODE* next;
    VYXIVARNODE* prev;
    VYXIVARITEM* item;
};

// An ordered list of item pointers.  Nodes come from blocks of blockSize nodes, chained through
// their first word, and are recycled through freeNodes; the list owns its blocks, not the items.
struct VYXIVARLIST {
    VYXIVARNODE* head;
    VYXIVARNODE* tail;
    uint32_t count;
    uint32_t blockSize;
    VYXIVARNODE* freeNodes;
    void* blocks;
    uint32_t reserved;
};
TAVRIK_CHECK_SIZE(VYXIVARLIST, 28);

constexpr uint32_t kVarListBlockSize = 10;

inline void VarListInit(VYXIVARLIST* list, uint32_t blockSize = kVarListBlockSize) {
    *list = VYXIVARLIST{};
    list->blockSize = blockSize ? blockSize : kVarListBlockSize;
}

// False when no memory could be had.
inline bool VarListAddTail(VYXIVARLIST* list, VYXIVARITEM* item) {
    if (list->freeNodes == nullptr) {
        // A block: the link to the next block, then blockSize nodes.
        size_t bytes = sizeof(void*) + size_t(list->blockSize) * sizeof(VYXIVARNODE);
        auto* block = static_cast<char*>(std::calloc(1, bytes));
        if (block == nullptr) return false;
        *reinterpret_cast<void**>(block) = list->blocks;
        list->blocks = block;
        auto* nodes = reinterpret_cast<VYXIVARNODE*>(block + sizeof(void*));
        for (uint32_t i = list->blockSize; i-- > 0;) {
            nodes[i].next = list->freeNodes;
            list->freeNodes = &nodes[i];
        }
    }
    VYXIVARNODE* node = list->freeNodes;
    list->freeNodes = node->next;
    node->next = nullptr;
    node->prev = list->tail;
    node->item = item;
    if (list->tail) list->tail->next = node;
    else list->head = node;
    list->tail = node;
    ++list->count;
    return true;
}

// Null when the list is empty.
inline VYXIVARITEM* VarListRemoveHead(VYXIVARLIST* list) {
    VYXIVARNODE* node = list->head;
    if (node == nullptr) return nullptr;
    list->head = node->next;
    if (list->head) list->head->prev = nullptr;
    else list->tail = nullptr;
    --list->count;
    VYXIVARITEM* item = node->item;
    node->item = nullptr;
    node->prev = nullptr;
    node->next = list->freeNodes;
    list->freeNodes = node;
    return item;
}

// Forgets every node and frees the blocks (the items are the caller's).
inline void VarListFree(VYXIVARLIST* list) {
    void* block = list->blocks;
    while (block != nullptr) {
        void* next = *static_cast<void**>(block);
        std::free(block);
        block = next;
    }
    uint32_t blockSize = list->blockSize;
    VarListInit(list, blockSize);
}

// The location record of an item (48 bytes on i386).  The driver touches the address, the
// write flag, the maker word and the block; the other words are the library's own.
struct VYXIVARLOCATION {
    uint32_t address;        // 0
    uint32_t own1[5];        // 1-5: the library's
    uint8_t ownByte24;       // 24: the library's
    uint8_t libraryWrites;   // 25: nonzero: writes go to the library
    uint8_t ownBytes26[2];   // 26-27: the library's
    uint32_t libraryMade;    // 7: nonzero when the library made the record (and the item)
    uint32_t own8[3];        // 8-10: the library's
    void* block;             // 11: a heap block freed with a driver-made record
};
TAVRIK_CHECK_OFFSET(VYXIVARLOCATION, libraryWrites, 25);
TAVRIK_CHECK_OFFSET(VYXIVARLOCATION, libraryMade, 28);
TAVRIK_CHECK_OFFSET(VYXIVARLOCATION, block, 44);
TAVRIK_CHECK_SIZE(VYXIVARLOCATION, 48);

// A variable item (64 bytes on i386).
struct VYXIVARITEM {
    char* name;                  // 0
    char* value;                 // 1: value text
    char* type;                  // 2: type text
    char* address;               // 3: address text
    uint32_t reserved;           // 4
    uint32_t size;               // 5
    uint32_t valueValid;         // 6
    uint32_t isLocal;            // 7
    VYXIVARLOCATION* location;   // 8
    VYXIVARLIST children;        // 9-15: child items in display order
};
TAVRIK_CHECK_OFFSET(VYXIVARITEM, reserved, 16);
TAVRIK_CHECK_OFFSET(VYXIVARITEM, location, 32);
TAVRIK_CHECK_OFFSET(VYXIVARITEM, children, 36);
TAVRIK_CHECK_SIZE(VYXIVARITEM, 64);
