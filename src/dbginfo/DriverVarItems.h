#pragma once
// Variable items the driver makes itself (SFRs), and freeing them.
#include "dbginfo/VyxiVarItem.h"
#include "platform/Edition.h"

#if TAVRIK_EDITION == 2
// A new SFR item: the name as asked, "0x%08x" value and address texts, type "SFR", size 4, value
// valid, and a location record holding only the address.  Null when memory runs out.
VYXIVARITEM* MakeSfrItem(const char* name, uint32_t address, uint32_t value);
// Frees each child tree (from the head of the list), the four texts, the location record with its
// block, the list and the item.
void FreeVarItemTree(VYXIVARITEM* item);
// True for an item the driver made as an SFR: a location record of the driver's and type "SFR".
bool IsDriverSfrItem(const VYXIVARITEM* item);
#endif
