#pragma once
// The node lists behind the host's variable items, in the manner of MFC's CList: nodes come from
// calloc'ed blocks of blockSize nodes chained through their first word and are recycled through
// freeNodes.  Each list record (head, tail, count, blockSize, freeNodes, blocks) and its node
// (next, prev, item) is part of a host interface; these helpers work on any such pair.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

// Appends the item; null when no memory could be had, else its node.
template <class List, class Item>
auto NodeListAddTail(List* list, Item* item) -> decltype(list->head) {
    using Node = std::remove_pointer_t<decltype(list->head)>;
    if (list->freeNodes == nullptr) {
        // A block: the link to the next block, then blockSize nodes.
        const size_t bytes = sizeof(void*) + size_t(list->blockSize) * sizeof(Node);
        auto* block = static_cast<char*>(std::calloc(1, bytes));
        if (block == nullptr) return nullptr;
        *reinterpret_cast<void**>(block) = list->blocks;
        list->blocks = block;
        auto* nodes = reinterpret_cast<Node*>(block + sizeof(void*));
        for (uint32_t i = list->blockSize; i-- > 0;) {
            nodes[i].next = list->freeNodes;
            list->freeNodes = &nodes[i];
        }
    }
    Node* node = list->freeNodes;
    list->freeNodes = node->next;
    node->next = nullptr;
    node->prev = list->tail;
    node->item = item;
    if (list->tail) list->tail->next = node;
    else list->head = node;
    list->tail = node;
    ++list->count;
    return node;
}

// Unlinks a node of the list and returns its item; the node goes back to the free nodes.
template <class List, class Node>
auto NodeListRemove(List* list, Node* node) -> decltype(node->item) {
    if (node->prev) node->prev->next = node->next;
    else list->head = node->next;
    if (node->next) node->next->prev = node->prev;
    else list->tail = node->prev;
    --list->count;
    auto* item = node->item;
    node->item = nullptr;
    node->prev = nullptr;
    node->next = list->freeNodes;
    list->freeNodes = node;
    return item;
}

// Null when the list is empty.
template <class List>
auto NodeListRemoveHead(List* list) -> decltype(list->head->item) {
    return list->head != nullptr ? NodeListRemove(list, list->head) : nullptr;
}

// Frees every block; the caller sets the list up again (the items are the caller's).
template <class List>
void NodeListFreeBlocks(List* list) {
    void* block = list->blocks;
    while (block != nullptr) {
        void* next = *static_cast<void**>(block);
        std::free(block);
        block = next;
    }
    list->blocks = nullptr;
}
