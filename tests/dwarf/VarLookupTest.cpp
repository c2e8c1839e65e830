// Variable lookup and the locals of the function at the PC: scopes on the way to the PC, inner
// names before outer ones, SFRs first, the unit's variables, and the items' lifetimes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DwarfTestSupport.h"
#include "DwarfUnitBuilder.h"
#include "session/Session.h"
#include "session/SfrMap.h"

using namespace dwarftest;

namespace {

std::vector<DWVARITEM*> Items(const void* list) {
    std::vector<DWVARITEM*> out;
    for (const DWVARNODE* n = static_cast<const DWVARLIST*>(list)->head; n != nullptr; n = n->next) out.push_back(n->item);
    return out;
}

std::vector<std::string> Names(const void* list) {
    std::vector<std::string> out;
    for (const DWVARITEM* item : Items(list)) out.push_back(item->name);
    return out;
}

// f [0x100, 0x180): parameter a, local i, a block [0x110, 0x120] with its own i and j, a later
// block [0x140, 0x150] with another i; g [0x180, 0x200) takes a structure by value (through a
// typedef) and has a local named only there; h [0x1C0, 0x1E0) is nested in nothing and takes a
// pointer to the structure.  Globals: count, and a declaration of shared without a location.
struct Scopes {
    UnitBuilder unit;
    int f, fi, block1, blockI, blockJ, block2, gLocal, count, result;
    Scopes() {
        const int intType = unit.Base("int", 4, 5);
        const int s = unit.Open(dw::TAG_structure_type, {UName("S"), UByteSize(8)});
        unit.Member("x", intType, 0);
        unit.Close();
        const int st = unit.Leaf(dw::TAG_typedef, {UName("ST"), UType(s)});
        const int ps = unit.Pointer(s);
        count = unit.Global("count", intType, 0x20000000);
        unit.Leaf(dw::TAG_variable, {UName("shared"), UType(intType)});

        f = unit.Open(dw::TAG_subprogram, {UName("f"), ULow(0x100), UHigh(0x180)});
        unit.Leaf(dw::TAG_formal_parameter, {UName("a"), UType(intType), ULocation(OpBreg(13, 0))});
        fi = unit.Leaf(dw::TAG_variable, {UName("i"), UType(intType), ULocation(OpBreg(13, 4))});
        unit.Leaf(dw::TAG_variable, {UType(intType), ULocation(OpBreg(13, 8))});  // no name
        block1 = unit.Open(dw::TAG_lexical_block, {ULow(0x110), UHigh(0x120)});
        blockI = unit.Leaf(dw::TAG_variable, {UName("i"), UType(intType), ULocation(OpBreg(13, 12))});
        blockJ = unit.Leaf(dw::TAG_variable, {UName("j"), UType(intType), ULocation(OpBreg(13, 16))});
        unit.Close();
        block2 = unit.Open(dw::TAG_lexical_block, {ULow(0x140), UHigh(0x150)});
        unit.Leaf(dw::TAG_variable, {UName("i"), UType(intType), ULocation(OpBreg(13, 20))});
        unit.Close();
        result = unit.Leaf(dw::TAG_variable, {UName("__result_f"), UType(intType), ULocation(OpBreg(13, 24))});
        unit.Close();

        unit.Open(dw::TAG_subprogram, {UName("g"), ULow(0x180), UHigh(0x1C0)});
        unit.Leaf(dw::TAG_formal_parameter, {UName("n"), UType(intType), ULocation(OpBreg(13, 0))});
        unit.Leaf(dw::TAG_formal_parameter, {UName("byValue"), UType(st), ULocation(OpBreg(13, -8))});
        gLocal = unit.Leaf(dw::TAG_variable, {UName("onlyInG"), UType(intType), ULocation(OpBreg(13, 4))});
        unit.Close();

        unit.Open(dw::TAG_subprogram, {UName("h"), ULow(0x1C0), UHigh(0x1E0)});
        unit.Leaf(dw::TAG_formal_parameter, {UName("p"), UType(ps), ULocation(OpBreg(13, -8))});
        unit.Close();
    }
};

class VarLookup : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override {
        program = scopes.unit.Reader(GetParam());
        target.regs[13] = 0x20000800;
        ClearSfrMap();
    }
    void TearDown() override { ClearSfrMap(); }
    CDwarfReader* Reader() { return program->reader.get(); }
    DWDIE* Entry(int index) { return UnitBuilder::Entry(*program, index); }
    DWVARITEM* Var(const char* name) { return Reader()->GetVariable(&target, name); }
    Scopes scopes;
    std::unique_ptr<SectionReader> program;
    RegisterTarget target;
};

TEST_P(VarLookup, InnerScopesHideOuterNames) {
    target.regs[15] = 0x118;
    DWVARITEM* i = Var("i");
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->location->die, Entry(scopes.blockI));
    EXPECT_EQ(i->isLocal, 1u);
    EXPECT_STREQ(i->address, "0x2000080C");

    const void* list = Reader()->GetLocals(&target);
    ASSERT_EQ(list, &Reader()->LocalItems());
    std::vector<std::string> expected = {"a", "i", "j", "__result_f"};
    if (GetParam() == 3) expected.pop_back();  // kind 3 leaves compiler results out
    EXPECT_EQ(Names(list), expected);
    const auto items = Items(list);
    EXPECT_EQ(items[1]->location->die, Entry(scopes.blockI));  // at the block's position
    for (const DWVARITEM* item : items) EXPECT_EQ(item->isLocal, 1u);

    // Outside the blocks the function's own i; the high pc of a block still belongs to it.
    target.regs[15] = 0x130;
    EXPECT_EQ(Var("i")->location->die, Entry(scopes.fi));
    EXPECT_EQ(Var("j")->isLocal, 0u);  // found among the unit's variables, outside the scopes
    target.regs[15] = 0x120;
    EXPECT_EQ(Var("i")->location->die, Entry(scopes.blockI));

    // GetVariable finds a compiler result by name in every kind.
    ASSERT_NE(Var("__result_f"), nullptr);
}

TEST_P(VarLookup, UnitVariablesOutsideTheScopes) {
    target.regs[15] = 0x104;
    DWVARITEM* count = Var("count");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->isLocal, 0u);
    EXPECT_STREQ(count->address, "0x20000000");
    // A local of another function, through the unit's variables.
    DWVARITEM* other = Var("onlyInG");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->isLocal, 0u);
    EXPECT_EQ(other->location->die, Entry(scopes.gLocal));
    // A declaration without a location: kinds 1 and 4 take it, kind 3 looks for a definition.
    DWVARITEM* shared = Var("shared");
    if (GetParam() == 3) {
        EXPECT_EQ(shared, nullptr);
    } else {
        ASSERT_NE(shared, nullptr);
        EXPECT_STREQ(shared->address, "");
    }
    // Names are whole and case-sensitive.
    EXPECT_EQ(Var("count.x"), nullptr);
    EXPECT_EQ(Var("COUNT"), nullptr);
    EXPECT_EQ(Var(""), nullptr);
    EXPECT_EQ(Reader()->GetVariable(&target, nullptr), nullptr);
}

TEST_P(VarLookup, OutsideEveryFunction) {
    target.regs[15] = 0x118;
    const void* list = Reader()->GetLocals(&target);
    ASSERT_NE(list, nullptr);
    const DWVARITEM* first = Items(list).front();
    target.regs[15] = 0x1F0;  // in the unit, in no function
    EXPECT_EQ(Var("count"), nullptr);
    EXPECT_EQ(Reader()->GetLocals(&target), nullptr);
    EXPECT_EQ(Items(&Reader()->LocalItems()).front(), first);  // the earlier list stays
    target.regs[15] = 0x400;  // in no unit
    EXPECT_EQ(Reader()->GetLocals(&target), nullptr);
    EXPECT_EQ(Reader()->LocalItems().count, 3u + (GetParam() == 3 ? 0u : 1u));
    EXPECT_EQ(Reader()->GetLocals(nullptr), nullptr);
}

TEST_P(VarLookup, StructureParameterShiftsTheLocals) {
    target.regs[15] = 0x190;  // in g: a structure passed by value, through a typedef
    const void* list = Reader()->GetLocals(&target);
    ASSERT_NE(list, nullptr);
    for (const DWVARITEM* item : Items(list)) EXPECT_EQ(item->location->hasStructParam, 1) << item->name;
    EXPECT_EQ(Items(list)[0]->location->address, 0x20000800u - 16);
    DWVARITEM* n = Var("n");
    EXPECT_EQ(n->location->hasStructParam, 1);
    EXPECT_STREQ(n->address, "0x200007F0");
    // Members are not top-level: their records keep the flag clear.
    DWVARITEM* byValue = Var("byValue");
    ASSERT_EQ(byValue->children.count, 1u);
    EXPECT_EQ(byValue->children.head->item->location->hasStructParam, 0);
    EXPECT_EQ(byValue->children.head->item->location->address, 0x20000800u - 8 - 16);

    target.regs[15] = 0x1C4;  // in h: a pointer to the structure does not count
    list = Reader()->GetLocals(&target);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Items(list).at(0)->location->hasStructParam, 0);
    EXPECT_EQ(Items(list).at(0)->location->address, 0x20000800u - 8);
}

TEST_P(VarLookup, SfrNamesComeFirst) {
    ASSERT_TRUE(ParseSfrLine("COUNT (0x20000010)"));
    target.Put32(0x20000010, 0xABCD);
    CDbgTarget* saved = g_pDbgTarget;
    g_pDbgTarget = &target;
    target.regs[15] = 0x400;  // no function needed
    DWVARITEM* sfr = Var("count");
    g_pDbgTarget = saved;
    ASSERT_NE(sfr, nullptr);
    EXPECT_STREQ(sfr->name, "count");
    EXPECT_STREQ(sfr->type, "SFR");
    EXPECT_STREQ(sfr->address, "0x20000010");
    EXPECT_STREQ(sfr->value, "0x0000abcd");
    EXPECT_EQ(sfr->size, 4u);
    EXPECT_EQ(sfr->valueValid, 1u);
    EXPECT_EQ(sfr->location, nullptr);
    EXPECT_EQ(Reader()->FormatValue(&target, sfr, 1), 0);
    EXPECT_STREQ(sfr->value, "0x0000abcd");
    EXPECT_EQ(Reader()->IssuedItems().back(), sfr);
}

// Items of GetVariable live as long as the reader, every lookup making its own; the locals list
// is replaced whole by the next GetLocals that finds a function.  The sanitizers check the rest.
TEST_P(VarLookup, ItemLifetimes) {
    target.regs[15] = 0x118;
    DWVARITEM* first = Var("i");
    DWVARITEM* second = Var("i");
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    const size_t issued = Reader()->IssuedItems().size();
    for (int round = 0; round < 3; ++round) {
        const void* list = Reader()->GetLocals(&target);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(Names(list).size(), GetParam() == 3 ? 3u : 4u);
    }
    EXPECT_EQ(Reader()->IssuedItems().size(), issued);  // locals are not issued
    EXPECT_STREQ(first->name, "i");
    EXPECT_STREQ(second->name, "i");
    Reader()->FreeLocalItems();
    EXPECT_EQ(Reader()->LocalItems().count, 0u);
    Reader()->FreeLocalItems();
}

INSTANTIATE_TEST_SUITE_P(Kinds, VarLookup, ::testing::Values(1u, 3u, 4u),
                         [](const auto& info) { return "Kind" + std::to_string(info.param); });

// Kind 3 looks past a declaration into every unit for the definition; the others take what the
// current unit knows.
TEST(VarLookupUnits, DefinitionInAnotherUnit) {
    UnitBuilder user("user.c", 0x100, 0x200);
    const int intType = user.Base("int", 4, 5);
    user.Leaf(dw::TAG_variable, {UName("shared"), UType(intType)});
    user.Open(dw::TAG_subprogram, {UName("f"), ULow(0x100), UHigh(0x200)});
    user.Close();
    UnitBuilder owner("owner.c", 0x200, 0x300);
    owner.Global("shared", owner.Base("int", 4, 5), 0x20000040);
    SectionSet a = user.Sections(), b = owner.Sections();
    // Both units behind one table each: the second unit's abbreviations follow the first's.
    SectionSet s;
    s.abbrev = a.abbrev;
    const uint32_t second = uint32_t(s.abbrev.size());
    s.abbrev.insert(s.abbrev.end(), b.abbrev.begin(), b.abbrev.end());
    s.info = a.info;
    Bytes info2;
    info2.Raw(b.info);
    info2.Patch32(6, second);
    s.info.insert(s.info.end(), info2.data.begin(), info2.data.end());
    RegisterTarget target;
    target.regs[15] = 0x110;
    for (uint32_t kind : {1u, 3u, 4u}) {
        SCOPED_TRACE(kind);
        auto r = ReaderFromSections(kind, s);
        ASSERT_EQ(r->reader->Model().units.size(), 2u);
        DWVARITEM* item = r->reader->GetVariable(&target, "shared");
        ASSERT_NE(item, nullptr);
        EXPECT_STREQ(item->address, kind == 3 ? "0x20000040" : "");
    }
}

}  // namespace
