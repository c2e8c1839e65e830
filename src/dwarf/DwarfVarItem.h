#pragma once
// Edition 1's variable items: the fixed-size record the host shows for one variable, with its
// texts, its location record and the list of its child items (members, elements, the target of a
// pointer).  The host reads these records and hands them back, so their layout is part of edition
// 1's host interface (i386: 944-byte items, 28-byte lists, 24-byte location records).  The child
// list has the node and block shape of the edition-2 item list, holding DWVARITEM pointers.
// Header-only for the walking side, so the host stand-in includes it as the driver does.
#include <cstdint>
#include <cstdlib>

#include "dwarf/DwarfLocationRecords.h"
#include "platform/NodeList.h"
#include "session/HostRecords.h"

struct DWVARITEM;

// One list node; the host walks head -> next.
struct DWVARNODE {
    DWVARNODE* next;
    DWVARNODE* prev;
    DWVARITEM* item;
};
TAVRIK_CHECK_OFFSET(DWVARNODE, prev, 4);
TAVRIK_CHECK_OFFSET(DWVARNODE, item, 8);
TAVRIK_CHECK_SIZE(DWVARNODE, 12);

// An ordered list of item pointers.  Nodes come from blocks of blockSize nodes, chained through
// their first word, and are recycled through freeNodes; the list owns its blocks, not the items.
struct DWVARLIST {
    DWVARNODE* head;
    DWVARNODE* tail;
    uint32_t count;
    uint32_t blockSize;
    DWVARNODE* freeNodes;
    void* blocks;
    uint32_t reserved;
};
TAVRIK_CHECK_OFFSET(DWVARLIST, head, 0);
TAVRIK_CHECK_OFFSET(DWVARLIST, tail, 4);
TAVRIK_CHECK_OFFSET(DWVARLIST, count, 8);
TAVRIK_CHECK_OFFSET(DWVARLIST, blockSize, 12);
TAVRIK_CHECK_OFFSET(DWVARLIST, freeNodes, 16);
TAVRIK_CHECK_OFFSET(DWVARLIST, blocks, 20);
TAVRIK_CHECK_OFFSET(DWVARLIST, reserved, 24);
TAVRIK_CHECK_SIZE(DWVARLIST, 28);

constexpr uint32_t kDwVarListBlockSize = 10;

// Text field sizes; a text is cut to its field less one byte.
constexpr uint32_t kDwVarNameSize = 512;
constexpr uint32_t kDwVarValueSize = 256;
constexpr uint32_t kDwVarTypeSize = 64;
constexpr uint32_t kDwVarAddressSize = 64;

struct DWVARITEM {
    char name[kDwVarNameSize];        // 0
    char value[kDwVarValueSize];      // 512
    char type[kDwVarTypeSize];        // 768
    char address[kDwVarAddressSize];  // 832
    uint32_t reserved;                // 896: always 0
    uint32_t size;                    // 900: 4 in SFR items, else 0
    uint32_t valueValid;              // 904
    uint32_t isLocal;                 // 908
    DWVARLOCATION* location;          // 912: owned by the item; null in SFR items
    DWVARLIST children;               // 916: in display order
};
TAVRIK_CHECK_OFFSET(DWVARITEM, name, 0);
TAVRIK_CHECK_OFFSET(DWVARITEM, value, 512);
TAVRIK_CHECK_OFFSET(DWVARITEM, type, 768);
TAVRIK_CHECK_OFFSET(DWVARITEM, address, 832);
TAVRIK_CHECK_OFFSET(DWVARITEM, reserved, 896);
TAVRIK_CHECK_OFFSET(DWVARITEM, size, 900);
TAVRIK_CHECK_OFFSET(DWVARITEM, valueValid, 904);
TAVRIK_CHECK_OFFSET(DWVARITEM, isLocal, 908);
TAVRIK_CHECK_OFFSET(DWVARITEM, location, 912);
TAVRIK_CHECK_OFFSET(DWVARITEM, children, 916);
TAVRIK_CHECK_SIZE(DWVARITEM, 944);

inline void DwVarListInit(DWVARLIST* list, uint32_t blockSize = kDwVarListBlockSize) {
    *list = DWVARLIST{};
    list->blockSize = blockSize ? blockSize : kDwVarListBlockSize;
}

// Appends the item; null when no memory could be had, else its node.
inline DWVARNODE* DwVarListAddTail(DWVARLIST* list, DWVARITEM* item) { return NodeListAddTail(list, item); }

// Unlinks a node of the list and returns its item; the node goes back to the free nodes.
inline DWVARITEM* DwVarListRemove(DWVARLIST* list, DWVARNODE* node) { return NodeListRemove(list, node); }

// Null when the list is empty.
inline DWVARITEM* DwVarListRemoveHead(DWVARLIST* list) { return NodeListRemoveHead(list); }

// Forgets every node and frees the blocks (the items are the caller's).
inline void DwVarListFree(DWVARLIST* list) {
    NodeListFreeBlocks(list);
    DwVarListInit(list, list->blockSize);
}

// A new item: texts empty, value valid, an empty child list and, when asked, a zeroed location
// record.  Null when memory runs out.
DWVARITEM* NewDwVarItem(bool withLocation = true);
// Frees one item: its location record, its list nodes and the record (not its children).
void FreeDwVarItem(DWVARITEM* item);
// Frees an item and every item below it, children before their parent, without recursion.
void FreeDwVarItemTree(DWVARITEM* item);
// Copies a text into a field of that size, cut to the size less one byte ("" for null).
void SetDwVarText(char* field, uint32_t size, const char* text);
