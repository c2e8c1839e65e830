/*
 * Checks the register table that the driver offers the host: its binary layout, its handover
 * through the host's service function, and the read and write callbacks stored in it. The expected
 * rows stand in one array, which the layout test compares index by index with the descriptor. The
 * read and write test passes copies of items to the callbacks, because a read fills in text and
 * value and would otherwise change the rows that the layout test expects in their initial state.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SessionTestHost.h"
#include "session/DriverEntries.h"
#include "session/RegisterWindow.h"

namespace {

using RegisterWindow = SessionTest;

struct ExpectedItem {
    uint8_t group;
    const char* name;
    uint16_t number;
    const char* text;
};

// The order is part of the contract. The position in this array is the item's index in the
// descriptor, which is not the register number: MSP stands at index 26 but has number 16.
const ExpectedItem kExpected[] = {
    {0, "R0", 0, "0x00000000"},         {0, "R1", 1, "0x00000000"},
    {0, "R2", 2, "0x00000000"},         {0, "R3", 3, "0x00000000"},
    {0, "R4", 4, "0x00000000"},         {0, "R5", 5, "0x00000000"},
    {0, "R6", 6, "0x00000000"},         {0, "R7", 7, "0x00000000"},
    {0, "R8", 8, "0x00000000"},         {0, "R9", 9, "0x00000000"},
    {0, "R10", 10, "0x00000000"},       {0, "R11", 11, "0x00000000"},
    {0, "R12", 12, "0x00000000"},       {0, "R13(SP)", 13, "0x00000000"},
    {0, "R14(LR)", 14, "0xFFFFFFFF"},   {0, "R15(PC)", 15, "0x00000000"},
    {0, "xPSR", 256, "0x00000000"},     {0, "N", 257, "0"},
    {0, "Z", 258, "0"},                 {0, "C", 259, "0"},
    {0, "V", 260, "0"},                 {0, "Q", 261, "0"},
    {0, "T", 262, "1"},                 {0, "IT", 263, "Disable"},
    {0, "ISR", 264, "0"},               {0, "", 265, ""},
    {1, "MSP", 16, "0x00"},             {1, "PSP", 17, "0x00"},
    {2, "BASEPRI", 21, "0x00"},         {2, "PRIMASK", 19, "0"},
    {2, "FAULTMASK", 18, "0"},          {2, "CONTROL", 20, "0x00"},
    {3, "MODE", 26, "Thread"},          {3, "Privilege", 25, "Privilege"},
    {3, "Stack", 24, "MSP"},            {3, "Statec", 23, "0"},
    {3, "Sec", 22, "0.00000000"},
};

TEST_F(RegisterWindow, DescriptorHoldsFourGroupsAndTheItems) {
    REGWINDOWDESC* d = RegisterWindowDescriptor();
    EXPECT_EQ(d->groupCount, 4u);
    ASSERT_EQ(d->itemCount, 37u);
    // Both counts are asserted, not just expected, because the loop below indexes both arrays up
    // to 36 and must not start if either is shorter.
    ASSERT_EQ(sizeof kExpected / sizeof kExpected[0], 37u);
    EXPECT_EQ(d->get, &GetRegWindowItem);
    EXPECT_EQ(d->set, &SetRegWindowItem);

    const struct {
        uint16_t flags;
        const char* name;
    } groups[] = {{0x100, "Core"}, {0, "Banked"}, {0, "System"}, {0, "Internal"}};
    for (uint32_t g = 0; g < 4; ++g) {
        // The braces make a copy. The EXPECT macros bind their arguments by reference, which does
        // not work for a field of a packed record.
        EXPECT_EQ(uint16_t{d->groups[g].flags}, groups[g].flags) << g;
        EXPECT_STREQ(d->groups[g].name, groups[g].name) << g;
    }
    // The host walks the group records as 6-byte (i386) packed entries.
    const auto* raw = reinterpret_cast<const unsigned char*>(d->groups);
    uint16_t flags1;
    // The second record's flags follow the first record's two flag bytes and its pointer, at
    // offset 6 with 4-byte pointers and 10 with 8-byte ones. Padding in the record would move
    // them.
    std::memcpy(&flags1, raw + 2 + sizeof(void*), 2);
    EXPECT_EQ(flags1, 0u);
    uint16_t flags0;
    std::memcpy(&flags0, raw, 2);
    EXPECT_EQ(flags0, 0x100u);

    for (uint32_t i = 0; i < 37; ++i) {
        const REGITEM& item = d->items[i];
        const ExpectedItem& e = kExpected[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(item.one, 1u);
        EXPECT_EQ(item.group, e.group);
        EXPECT_EQ(item.zero, 0u);
        EXPECT_EQ(uint16_t{item.number}, e.number);
        EXPECT_STREQ(item.name, e.name);
        EXPECT_EQ(item.changed, 0u);
        EXPECT_EQ(item.one2, 1u);
        EXPECT_STREQ(item.text, e.text);
        EXPECT_EQ(uint32_t{item.value}, 0u);
    }
}

TEST_F(RegisterWindow, SendRegisterWindowHandsTheDescriptorToServiceOne) {
    SendRegisterWindow();
    ASSERT_EQ(host.services.size(), 1u);
    EXPECT_EQ(host.services[0].code, 1u);
    // The pointer itself is compared, so the host must get the driver's own table and not a copy.
    EXPECT_EQ(host.services[0].argument, RegisterWindowDescriptor());
    // The host reads the two counts as the first two 32-bit words.
    uint32_t words[2];
    std::memcpy(words, host.services[0].argument, sizeof words);
    EXPECT_EQ(words[0], 4u);
    EXPECT_EQ(words[1], 37u);

    g_HostInfo.service = nullptr;  // a host without a service function
    SendRegisterWindow();
    EXPECT_EQ(host.services.size(), 1u);
}

TEST_F(RegisterWindow, ItemsReadAndWriteThroughTheTarget) {
    REGWINDOWDESC* d = RegisterWindowDescriptor();
    REGITEM item = d->items[15];  // R15(PC)
    const uint32_t value = 0x08000123u;

    EXPECT_EQ(d->get(&item), 0);  // no target: nothing read
    EXPECT_STREQ(item.text, "0x00000000");
    EXPECT_EQ(d->set(&item, &value), 0);

    UseTarget();
    EXPECT_EQ(d->set(&item, &value), 1);
    ASSERT_EQ(target.registerWrites.size(), 1u);
    EXPECT_EQ(target.registerWrites[0], std::make_pair(15u, value));
    EXPECT_EQ(d->get(&item), 1);
    EXPECT_EQ(target.registerReads.back(), 15u);
    EXPECT_STREQ(item.text, "0x08000123");
    EXPECT_EQ(uint32_t{item.value}, value);

    // Index 16 holds xPSR with number 256. Cut to one byte that number would become 0 and read R0
    // instead.
    REGITEM xpsr = d->items[16];
    target.registers[256] = 0x01000000u;
    EXPECT_EQ(d->get(&xpsr), 1);
    EXPECT_EQ(target.registerReads.back(), 256u);  // numbers above one byte reach the target whole

    EXPECT_EQ(d->get(nullptr), 0);
    EXPECT_EQ(d->set(nullptr, &value), 1);  // with a target but without an item: nothing written
    EXPECT_EQ(d->set(&item, nullptr), 1);
    // Still the single write from above, so neither null call reached the target.
    EXPECT_EQ(target.registerWrites.size(), 1u);
}

}  // namespace
