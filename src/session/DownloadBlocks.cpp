/*
 * Keeps download blocks in a linked list; each push goes to the front, so the list runs in reverse
 * order of pushing.
 */
#include "session/TargetRecords.h"

DOWNLOADBLOCK* PushDownloadBlock(DOWNLOADBLOCK** head, void* data, uint32_t length, uint32_t address,
                                 uint32_t owns) {
    auto* node = new DOWNLOADBLOCK{data, length, address, owns, head ? *head : nullptr};
    if (head) *head = node;
    return node;
}

void FreeDownloadBlocks(DOWNLOADBLOCK* head) {
    while (head) {
        DOWNLOADBLOCK* next = head->next;
        // Owned data must come from new uint8_t[]; other data stays with its provider.
        if (head->owns) delete[] static_cast<uint8_t*>(head->data);
        delete head;
        head = next;
    }
}
