#pragma once
// The variable items the debug-information library and the driver hand to the host, their
// location records and the list that holds an item's children.  Header-only: the library and the
// driver each include it, so both sides agree by construction.  Plain C layout (i386: 64-byte
// items, 48-byte location records, 28-byte lists).
#include <cstdint>
#include <cstdlib>

#include "platform/NodeList.h"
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
inline bool VarListAddTail(VYXIVARLIST* list, VYXIVARITEM* item) { return NodeListAddTail(list, item) != nullptr; }

// Null when the list is empty.
inline VYXIVARITEM* VarListRemoveHead(VYXIVARLIST* list) { return NodeListRemoveHead(list); }

// Forgets every node and frees the blocks (the items are the caller's).
inline void VarListFree(VYXIVARLIST* list) {
    NodeListFreeBlocks(list);
    VarListInit(list, list->blockSize);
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
