// The child list of variable items and the hexadecimal reader of SetValue.
#include <gtest/gtest.h>

#include <vector>

#include "dbginfo/CGeneralDwarfSupp.h"
#include "dbginfo/VyxiVarItem.h"

namespace {
// Collects the items from head to tail and checks the backward links on the way: each node's prev
// must be the node just visited, and tail must be the last one, or null for an empty list.
std::vector<VYXIVARITEM*> Walk(const VYXIVARLIST& list) {
    std::vector<VYXIVARITEM*> items;
    const VYXIVARNODE* previous = nullptr;
    for (const VYXIVARNODE* n = list.head; n; n = n->next) {
        EXPECT_EQ(n->prev, previous);
        previous = n;
        items.push_back(n->item);
    }
    EXPECT_EQ(list.tail, previous);
    return items;
}
}  // namespace

TEST(VarItemList, KeepsOrderAcrossBlocksAndReusesNodes) {
    VYXIVARLIST list;
    VarListInit(&list);
    EXPECT_EQ(list.blockSize, 10u);
    // With 10 nodes to a block, 25 items need three blocks. The vector has its full size from the
    // start, so the item addresses stay valid.
    std::vector<VYXIVARITEM> items(25);
    std::vector<VYXIVARITEM*> expected;
    for (auto& item : items) {
        ASSERT_TRUE(VarListAddTail(&list, &item));
        expected.push_back(&item);
    }
    EXPECT_EQ(list.count, 25u);
    EXPECT_EQ(Walk(list), expected);
    // Taking from the head and adding again recycles nodes: no new block.
    void* blocks = list.blocks;
    // Five nodes become free here and the next five additions must use them, which is why the
    // block pointer may not change.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(VarListRemoveHead(&list), expected.front());
        expected.erase(expected.begin());
    }
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(VarListAddTail(&list, &items[i]));
        expected.push_back(&items[i]);
    }
    EXPECT_EQ(list.blocks, blocks);
    EXPECT_EQ(Walk(list), expected);
    // A null result ends the loop, so no stored item may be null.
    while (VarListRemoveHead(&list)) {
    }
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
    EXPECT_EQ(VarListRemoveHead(&list), nullptr);
    VarListFree(&list);
    EXPECT_EQ(list.blocks, nullptr);
    EXPECT_EQ(list.blockSize, 10u);
}

TEST(ParseHexDigits, DigitsShiftInOthersAreSkipped) {
    // The x of a prefix is skipped like any other non-digit. Nine digits overflow 32 bits and lose
    // the first: 0x123456789 leaves 0x23456789.
    const std::pair<const char*, uint32_t> cases[] = {
        {"0x1F", 0x1F},  {"0X1f", 0x1F}, {"dead beef", 0xDEADBEEF}, {"0x", 0},
        {"", 0},         {"g-h", 0},     {"0x123456789", 0x23456789}, {"0xA_b:c", 0xABC},
    };
    for (auto [text, value] : cases) EXPECT_EQ(ParseHexDigits(text), value) << text;
    EXPECT_EQ(ParseHexDigits(nullptr), 0u);
}
