// The RDI tool-configuration store: hashed case-insensitive names, paths and typed values.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "backends/ToolConfig.h"

namespace {

// Exercises a hash table of named settings that can nest: a path such as A:B=1 leads through entry
// A's child table to entry B. The tests build a fresh table, add values by typed calls or by path,
// then look them up by name. Names are folded to upper case when stored, and values are kept as
// text. The Table owner destroys the table when a test ends, so entry pointers taken from it must
// not be used after that.
struct TableDeleter {
    void operator()(TOOLCONFIG* t) const { DestroyToolConfig(t); }
};
using Table = std::unique_ptr<TOOLCONFIG, TableDeleter>;

Table NewTable() { return Table(CreateToolConfig(0xFFFFFFFFu)); }

// "(none)" stands for a missing entry, a null name or a null value, so a stored empty string stays
// distinct from no value.
std::string ValueOf(TOOLCONFIG* table, const char* name) {
    TOOLCONFIGENTRY* e = FindToolConfigEntry(table, name);
    return e && e->name && e->value ? e->value : "(none)";
}

// The slot a name probes first, by the store's hash.
uint32_t FirstSlot(const std::string& name, uint32_t size) {
    uint32_t h = 0;
    // Folding the case gives k0 and K0 the same slot. The extra multiplication after the last
    // character belongs to the hash, and the mask acts as a modulo because size is a power of two.
    // For K0, (75 * 29 + 48) * 29 = 64467, which is slot 3 of 16.
    for (unsigned char c : name) h = h * 29u + static_cast<unsigned char>(toupper(c));
    return (h * 29u) & (size - 1);
}

TEST(ToolConfig, StringsKeepTheirFirstValueUnlessOverwritten) {
    Table t = NewTable();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->size, 16u);
    EXPECT_EQ(t->parent, nullptr);
    ASSERT_EQ(AddToolConfigString(t.get(), "CONTROLLER_RDIVERSION", "151"), t.get());
    // Adding under an existing name still returns the table, so the return value does not tell
    // whether the new text was stored.
    ASSERT_EQ(AddToolConfigString(t.get(), "CONTROLLER_RDIVERSION", "150"), t.get());
    EXPECT_EQ(ValueOf(t.get(), "controller_rdiversion"), "151");
    const char* other = "150";
    ASSERT_EQ(AddToolConfigItemRef(t.get(), "CONTROLLER_RDIVERSION", 0x100, &other), t.get());
    EXPECT_EQ(ValueOf(t.get(), "CONTROLLER_RDIVERSION"), "150");
    EXPECT_STREQ(FindToolConfigEntry(t.get(), "Controller_RdiVersion")->name, "CONTROLLER_RDIVERSION");
}

TEST(ToolConfig, TypedItemsAreStoredAsText) {
    struct Case {
        uint32_t type;
        uint32_t value;
        const char* text;
    };
    // Types 1, 6 and 7 come out in decimal, 2 as signed decimal, 3 as a word for zero or nonzero,
    // and 4 as lower-case hex without a prefix. Type 9 still makes an entry, with empty text.
    const Case cases[] = {{1, 4000000000u, "4000000000"}, {6, 7, "7"}, {7, 0, "0"},       {2, 0xFFFFFFFFu, "-1"},
                          {3, 0, "FALSE"},                {3, 9, "TRUE"}, {4, 255, "ff"}, {9, 5, ""}};
    for (const Case& c : cases) {
        Table t = NewTable();
        ASSERT_EQ(AddToolConfigItem(t.get(), "KEY", c.type, c.value), t.get());
        EXPECT_EQ(ValueOf(t.get(), "KEY"), c.text) << c.type;
    }
}

TEST(ToolConfig, PathsMakeNestedTablesAndValuesAfterEquals) {
    Table t = NewTable();
    // The call returns the entry of the last name in the path. The entry for A on the way gets a
    // child table but no value of its own.
    TOOLCONFIGENTRY* b = SetToolConfigValue(t.get(), "a:b=1", nullptr, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->name, "B");
    EXPECT_STREQ(b->value, "1");
    TOOLCONFIGENTRY* a = FindToolConfigEntry(t.get(), "A");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->child, nullptr);
    EXPECT_EQ(a->value, nullptr);
    EXPECT_EQ(a->child->parent, t.get());
    // Comparing pointers proves that no second entry was made: without a value the call acts as a
    // lookup of an existing path.
    EXPECT_EQ(SetToolConfigValue(t.get(), "A:B", nullptr, 0), b) << "any letter case finds the same entry";
    EXPECT_EQ(SetToolConfigValue(t.get(), "  a : b ", nullptr, 0), b) << "blanks around names do not count";

    TOOLCONFIGENTRY* last = SetToolConfigValue(t.get(), "X:Y:", nullptr, 0);
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last->name, "Y");
    EXPECT_EQ(last->value, nullptr);
    ASSERT_NE(last->child, nullptr) << "a trailing separator makes the table under the last name";

    TOOLCONFIGENTRY* spaced = SetToolConfigValue(t.get(), "K=   v w", nullptr, 0);
    ASSERT_NE(spaced, nullptr);
    EXPECT_STREQ(spaced->value, "v w");
    TOOLCONFIGENTRY* given = SetToolConfigValue(t.get(), "L=ignored", "given", 0);
    EXPECT_STREQ(given->value, "given") << "a value passed wins over the path's";
    TOOLCONFIGENTRY* empty = SetToolConfigValue(t.get(), "=5", nullptr, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty->name, "");
    EXPECT_STREQ(empty->value, "5");
}

TEST(ToolConfig, LongNamesAreCutAt256) {
    Table t = NewTable();
    const std::string name(300, 'n');
    TOOLCONFIGENTRY* e = SetToolConfigValue(t.get(), (name + "=1").c_str(), nullptr, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(e->name), std::string(256, 'N'));
}

TEST(ToolConfig, ATableGrowsWhenTheSlotsOfANameAreTaken) {
    Table t = NewTable();
    // Names whose first slot agrees modulo 8 share the two slots a 16-slot table gives them.
    std::vector<std::string> same;
    // The search picks K0, K8 and K17. K0 starts at slot 3 and the other two at slot 11, and 3 and
    // 11 are the two slots open to this group. The third name therefore finds no room and forces
    // the growth to 64.
    for (int i = 0; same.size() < 3 && i < 100000; ++i) {
        std::string n = "K" + std::to_string(i);
        if (FirstSlot(n, 16) % 8 == FirstSlot("K0", 16) % 8) same.push_back(n);
    }
    ASSERT_EQ(same.size(), 3u);
    ASSERT_NE(SetToolConfigValue(t.get(), (same[0] + "=0").c_str(), nullptr, 0), nullptr);
    ASSERT_NE(SetToolConfigValue(t.get(), (same[1] + "=1").c_str(), nullptr, 0), nullptr);
    EXPECT_EQ(t->size, 16u);
    ASSERT_NE(SetToolConfigValue(t.get(), (same[2] + "=2").c_str(), nullptr, 0), nullptr);
    EXPECT_EQ(t->size, 64u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ValueOf(t.get(), same[i].c_str()), std::to_string(i));
    // Many names: every one is still found.
    for (int i = 0; i < 500; ++i) AddToolConfigItem(t.get(), ("N" + std::to_string(i)).c_str(), 1, i);
    for (int i = 0; i < 500; ++i) EXPECT_EQ(ValueOf(t.get(), ("n" + std::to_string(i)).c_str()), std::to_string(i));
    EXPECT_EQ(t->size & (t->size - 1), 0u);
}

TEST(ToolConfig, NamesCompareWithoutCaseAndEndAtALineFeed) {
    // Equal names give 1, the reverse of strcmp's convention. A name that is a mere prefix of the
    // other, in either direction, gives 0.
    EXPECT_EQ(CompareToolConfigNames("abc", "ABC"), 1);
    EXPECT_EQ(CompareToolConfigNames("abc\nrest", "ABC"), 1);
    EXPECT_EQ(CompareToolConfigNames("ab", "ABC"), 0);
    EXPECT_EQ(CompareToolConfigNames("abcd", "ABC"), 0);
    char* copy = CopyToolConfigName("hello", 3, 1);
    // The second argument caps the length and the third asks for upper case. The caller owns the
    // copy and releases it with free.
    EXPECT_STREQ(copy, "HEL");
    free(copy);
    copy = CopyToolConfigName("hi", 10, 0);
    EXPECT_STREQ(copy, "hi");
    free(copy);
    DestroyToolConfig(nullptr);
}

}  // namespace
