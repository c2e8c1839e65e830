// Variable item trees: texts, locations and children of base, pointer, array, structure, enum
// and typedef variables, pointers followed once per address, and the bounds on one tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DwarfTestSupport.h"
#include "DwarfUnitBuilder.h"

using namespace dwarftest;

namespace {

// Builds small debug units, asks GetVariable for one variable and walks the item tree that comes
// back, checking texts, locations and children. Program starts a unit with int and char, and Build
// adds function f and makes the reader, so types and globals have to be declared before it. The
// tree is complete when GetVariable returns, so registers and pointers in target memory must be
// set before that call. Where the kinds 1, 3 and 4 differ, the expectation is chosen by GetParam.
constexpr uint32_t kData = 0x20000100;

// Copies the linked list of children into a vector so that tests can index it, and checks on the
// way that the stored count agrees with the list. The item must not be null, and the returned
// pointers still refer to the reader's items.
std::vector<DWVARITEM*> Children(const DWVARITEM* item) {
    std::vector<DWVARITEM*> out;
    for (const DWVARNODE* n = item->children.head; n != nullptr; n = n->next) out.push_back(n->item);
    EXPECT_EQ(out.size(), item->children.count);
    return out;
}

// One function f [0x100, 0x200) holding the PC, so that globals are found from its unit.
struct Program {
    UnitBuilder unit;
    int intType, charType;
    Program() {
        intType = unit.Base("int", 4, 5);
        charType = unit.Base("char", 1, 6);
    }
    // Each local is a name, a type index and the bytes of its location expression. With no locals,
    // f only supplies the address range.
    void Function(const std::vector<std::pair<const char*, std::pair<int, std::vector<uint8_t>>>>& locals = {}) {
        unit.Open(dw::TAG_subprogram, {UName("f"), ULow(0x100), UHigh(0x200)});
        for (const auto& l : locals)
            unit.Leaf(dw::TAG_variable, {UName(l.first), UType(l.second.first), ULocation(l.second.second)});
        unit.Close();
    }
};

class VarItems : public ::testing::TestWithParam<uint32_t> {
protected:
    VarItems() { target.regs[15] = 0x110; }
    // Adds an empty f unless the test has already written its own and set built; a second f would
    // cover the same addresses.
    void Build(Program& p) {
        if (!built) p.Function();
        reader = p.unit.Reader(GetParam());
    }
    // Usable only after Build or a direct assignment to reader, which is null until then.
    DWVARITEM* Var(const char* name) { return reader->reader->GetVariable(&target, name); }
    RegisterTarget target;
    std::unique_ptr<SectionReader> reader;
    bool built = false;
};

TEST_P(VarItems, GlobalIntByAddress) {
    Program p;
    const int x = p.unit.Global("x", p.intType, kData);
    Build(p);
    DWVARITEM* item = Var("x");
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->name, "x");
    EXPECT_STREQ(item->address, "0x20000100");
    EXPECT_STREQ(item->type, "int ");
    // GetVariable leaves the value of a scalar empty; the text comes from a separate FormatValue
    // call.
    EXPECT_STREQ(item->value, "");
    EXPECT_EQ(item->children.count, 0u);
    EXPECT_EQ(item->reserved, 0u);
    EXPECT_EQ(item->size, 0u);
    EXPECT_EQ(item->valueValid, 1u);
    EXPECT_EQ(item->isLocal, 0u);
    ASSERT_NE(item->location, nullptr);
    EXPECT_EQ(item->location->address, kData);
    EXPECT_EQ(item->location->isRegister, 0);
    // The location refers to the entry of the variable itself, not to that of its type.
    EXPECT_EQ(item->location->die, UnitBuilder::Entry(*reader, x));
    EXPECT_EQ(item->location->valid, 1);
    EXPECT_EQ(item->location->hasStructParam, 0);
}

TEST_P(VarItems, StructureMembersAtTheirOffsets) {
    Program p;
    const int s = p.unit.Open(dw::TAG_structure_type, {UName("S"), UByteSize(8)});
    const int a = p.unit.Member("a", p.intType, 0);
    p.unit.Member("b", p.charType, 4);
    p.unit.Leaf(dw::TAG_subprogram, {UName("method")});  // not a member
    p.unit.Close();
    p.unit.Global("s", s, kData);
    Build(p);
    DWVARITEM* item = Var("s");
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->type, "struct S ");
    EXPECT_STREQ(item->value, "Address: 0x20000100");
    const auto members = Children(item);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_STREQ(members[0]->name, "a");
    EXPECT_STREQ(members[0]->address, "0x20000100");
    EXPECT_STREQ(members[0]->type, "int ");
    EXPECT_EQ(members[0]->location->die, UnitBuilder::Entry(*reader, a));
    EXPECT_STREQ(members[1]->name, "b");
    EXPECT_STREQ(members[1]->address, "0x20000104");
    // A member's address is that of the structure plus its offset: 0x20000100 + 4 = 0x20000104.
    EXPECT_EQ(members[1]->location->address, kData + 4);
    EXPECT_STREQ(members[1]->type, "char ");
}

TEST_P(VarItems, PointerToStructureListsThePointedMembers) {
    Program p;
    const int s = p.unit.Open(dw::TAG_structure_type, {UName("S"), UByteSize(8)});
    p.unit.Member("a", p.intType, 0);
    p.unit.Member("b", p.charType, 4);
    p.unit.Close();
    const int ps = p.unit.Pointer(s);
    p.unit.Global("p", ps, kData);
    // Nothing is stored at this pointer's address, so it reads as zero and must get no children.
    p.unit.Global("null", ps, kData + 4);
    Build(p);
    // The pointer lives at 0x20000100 and points to 0x20000140. The members must be placed from
    // the second address, giving 0x20000140 and 0x20000144.
    target.Put32(kData, kData + 0x40);
    DWVARITEM* item = Var("p");
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->type, "struct S* ");
    EXPECT_STREQ(item->value, "Address: 0x20000100");  // the pointer's own address
    const auto members = Children(item);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_STREQ(members[0]->address, "0x20000140");
    EXPECT_STREQ(members[1]->address, "0x20000144");
    DWVARITEM* null = Var("null");
    ASSERT_NE(null, nullptr);
    EXPECT_EQ(null->children.count, 0u);
}

TEST_P(VarItems, PointerToScalarHasOneTargetItem) {
    Program p;
    p.unit.Global("q", p.unit.Pointer(p.intType), kData);
    const int ppInt = p.unit.Pointer(p.unit.Pointer(p.intType));
    p.unit.Global("pp", ppInt, kData + 4);
    p.unit.Global("v", p.unit.Pointer(p.unit.Leaf(dw::TAG_volatile_type, {UType(p.intType)})), kData + 8);
    // The index -1 leaves out the type reference, which is how DWARF describes void *.
    p.unit.Global("vp", p.unit.Pointer(-1), kData + 12);
    Build(p);
    target.Put32(kData, 0x20000200);
    target.Put32(kData + 4, 0x20000300);
    target.Put32(0x20000300, 0x20000304);
    target.Put32(kData + 8, 0x20000400);
    target.Put32(kData + 12, 0x20000500);

    const auto q = Children(Var("q"));
    ASSERT_EQ(q.size(), 1u);
    EXPECT_STREQ(q[0]->name, "");
    EXPECT_STREQ(q[0]->type, "int ");
    // The item for the pointed value has neither name nor address text; its address is found only
    // in the location.
    EXPECT_STREQ(q[0]->address, "");
    EXPECT_EQ(q[0]->location->address, 0x20000200u);
    // The location refers to the pointer type's entry, from which the pointed type is one link
    // away.
    EXPECT_EQ(q[0]->location->die->tag, uint32_t(dw::TAG_pointer_type));

    // Two steps are followed here: 0x20000104 holds 0x20000300, which becomes the first child's
    // address, and that holds 0x20000304, the address of the int.
    const auto pp = Children(Var("pp"));
    ASSERT_EQ(pp.size(), 1u);
    EXPECT_STREQ(pp[0]->type, "int* ");
    EXPECT_EQ(pp[0]->location->address, 0x20000300u);
    const auto inner = Children(pp[0]);
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_STREQ(inner[0]->type, "int ");
    EXPECT_EQ(inner[0]->location->address, 0x20000304u);

    // Kind 3 makes no target item for a pointer to a volatile type.
    const auto v = Children(Var("v"));
    if (GetParam() == 3) {
        EXPECT_TRUE(v.empty());
    } else {
        ASSERT_EQ(v.size(), 1u);
        EXPECT_STREQ(v[0]->type, "int volatile  ");
        EXPECT_EQ(v[0]->location->address, 0x20000400u);
    }
    EXPECT_EQ(Var("vp")->children.count, 0u);  // void *
}

// A list whose last node points back to the first, and two pointers to one object.
TEST_P(VarItems, PointersAreExpandedOncePerTree) {
    UnitBuilder u;
    const int intType = u.Base("int", 4, 5);
    const int n = u.Open(dw::TAG_structure_type, {UName("node"), UByteSize(8)});
    u.Member("value", intType, 0);
    // The member needs the index of a pointer type that is not written yet. Entries are numbered
    // in order, so with the structure at n, value at n + 1 and next at n + 2, the pointer will be
    // n + 3.
    u.Leaf(dw::TAG_member, {UName("next"), UType(n + 3), UMemberOffset(4)});
    u.Close();
    const int np = u.Pointer(n);
    // Guards that forward reference: an entry added in between would make next refer to the wrong
    // type.
    ASSERT_EQ(np, n + 3);
    u.Global("head", np, kData);
    const int pair = u.Open(dw::TAG_structure_type, {UName("pair"), UByteSize(8)});
    u.Member("one", np, 0);
    u.Member("two", np, 4);
    u.Close();
    u.Global("both", pair, kData + 0x20);
    u.Open(dw::TAG_subprogram, {UName("f"), ULow(0x100), UHigh(0x200)});
    u.Close();
    reader = u.Reader(GetParam());
    // head -> A(0x20000140) -> B(0x20000150) -> A
    target.Put32(kData, 0x20000140);
    target.Put32(0x20000140, 1);
    target.Put32(0x20000144, 0x20000150);
    target.Put32(0x20000150, 2);
    target.Put32(0x20000154, 0x20000140);
    // Both members of the pair hold the same address, that of B.
    target.Put32(kData + 0x20, 0x20000150);
    target.Put32(kData + 0x24, 0x20000150);

    DWVARITEM* head = Var("head");
    const auto a = Children(head);  // A's members
    ASSERT_EQ(a.size(), 2u);
    EXPECT_STREQ(a[1]->name, "next");
    const auto b = Children(a[1]);  // B's members
    ASSERT_EQ(b.size(), 2u);
    EXPECT_STREQ(b[0]->address, "0x20000150");
    EXPECT_EQ(b[1]->children.count, 0u);  // back to A: not again

    // B was already expanded under head, but each GetVariable call starts a new tree, so the first
    // pointer here is expanded again.
    const auto both = Children(Var("both"));
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0]->children.count, 2u);
    EXPECT_EQ(both[1]->children.count, 0u);  // the same object, already expanded in this tree
}

TEST_P(VarItems, ArraysByDimension) {
    Program p;
    // The list gives the upper bound of each dimension, not its length: {2} means indices 0 to 2,
    // three elements.
    p.unit.Global("a", p.unit.Array(p.intType, {2}), kData);
    p.unit.Global("m", p.unit.Array(p.intType, {1, 2}), kData + 0x20);
    // An upper bound of zero still means one element, though the type text then shows no brackets.
    p.unit.Global("z", p.unit.Array(p.intType, {0}), kData + 0x40);
    p.unit.Global("c", p.unit.Array(p.intType, {1, 1, 2}), kData + 0x60);
    Build(p);

    DWVARITEM* a = Var("a");
    EXPECT_STREQ(a->type, "int  [3]");
    EXPECT_STREQ(a->value, "Address: 0x20000100");
    const auto elements = Children(a);
    ASSERT_EQ(elements.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(elements[i]->name, "[" + std::to_string(i) + "]");
        EXPECT_EQ(elements[i]->location->address, kData + 4 * i);
        // Appending a decimal digit works because the offsets are 0, 4 and 8; a fourth element
        // would need the hex digit C.
        EXPECT_EQ(elements[i]->address, "0x2000010" + std::to_string(4 * i));
        EXPECT_STREQ(elements[i]->type, "int ");
        // A scalar element's location refers to the array type's entry, since elements have no
        // entry of their own.
        EXPECT_EQ(elements[i]->location->die->tag, uint32_t(dw::TAG_array_type));
    }

    DWVARITEM* m = Var("m");
    EXPECT_STREQ(m->type, "int  [2][3]");
    const auto rows = Children(m);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_STREQ(rows[1]->name, "[1]");
    // A row has three ints, so row 1 starts 12 bytes in: 0x20000120 + 12 = 0x2000012C.
    EXPECT_EQ(rows[1]->location->address, kData + 0x20 + 12);
    EXPECT_STREQ(rows[1]->address, "0x2000012C");
    // A row is only a slice of the array with no entry that describes it, so its die is null, and
    // code that uses a location has to allow for that.
    EXPECT_EQ(rows[1]->location->die, nullptr);
    const auto row = Children(rows[1]);
    ASSERT_EQ(row.size(), 3u);
    EXPECT_STREQ(row[2]->name, "[2]");
    // Element [1][2] is number 1 * 3 + 2 = 5, which is 20 bytes in.
    EXPECT_EQ(row[2]->location->address, kData + 0x20 + 20);

    DWVARITEM* z = Var("z");
    EXPECT_STREQ(z->type, "int  ");
    ASSERT_EQ(Children(z).size(), 1u);
    EXPECT_EQ(Children(z)[0]->location->address, kData + 0x40);

    const auto planes = Children(Var("c"));
    ASSERT_EQ(planes.size(), 2u);
    const auto lines = Children(planes[1]);
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(Children(lines[1]).size(), 3u);
    // The dimensions are 2, 2 and 3, so the last element is number 1 * 6 + 1 * 3 + 2 = 11.
    EXPECT_EQ(Children(lines[1])[2]->location->address, kData + 0x60 + 4 * 11);
}

TEST_P(VarItems, ArraysOfStructuresAndOfPointers) {
    Program p;
    const int s = p.unit.Open(dw::TAG_structure_type, {UName("S"), UByteSize(8)});
    p.unit.Member("a", p.intType, 0);
    p.unit.Member("b", p.intType, 4);
    p.unit.Close();
    p.unit.Global("ss", p.unit.Array(s, {1}), kData);
    // Pointer types without a byte size, as clang writes them: one address apart.
    p.unit.Global("ps", p.unit.Array(p.unit.Pointer(p.intType), {1}), kData + 0x20);
    Build(p);
    target.Put32(kData + 0x20, 0x20000400);
    target.Put32(kData + 0x24, 0x20000500);

    const auto ss = Children(Var("ss"));
    ASSERT_EQ(ss.size(), 2u);
    EXPECT_STREQ(ss[1]->type, "struct S ");
    // Elements that are structures have a null die, unlike scalar elements.
    EXPECT_EQ(ss[1]->location->die, nullptr);
    const auto second = Children(ss[1]);
    ASSERT_EQ(second.size(), 2u);
    // The second structure starts at 0x20000108 and its member b lies 4 bytes further.
    EXPECT_STREQ(second[1]->address, "0x2000010C");

    const auto ps = Children(Var("ps"));
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_STREQ(ps[1]->name, "[1]");
    EXPECT_STREQ(ps[1]->address, "0x20000124");
    EXPECT_STREQ(ps[1]->type, "int* ");
    ASSERT_EQ(ps[1]->children.count, 1u);
    // The element is itself a pointer, stored at 0x20000124, and is followed to the value held
    // there.
    EXPECT_EQ(Children(ps[1])[0]->location->address, 0x20000500u);
}

TEST_P(VarItems, TypedefsAndQualifiers) {
    Program p;
    const int s = p.unit.Open(dw::TAG_structure_type, {UName("S"), UByteSize(4)});
    p.unit.Member("a", p.intType, 0);
    p.unit.Close();
    const int t1 = p.unit.Leaf(dw::TAG_typedef, {UName("T1"), UType(s)});
    const int t2 = p.unit.Leaf(dw::TAG_typedef, {UName("T2"), UType(t1)});
    // The globals of this test share one address because only the types and the shape of the trees
    // are compared.
    p.unit.Global("once", t1, kData);
    p.unit.Global("twice", t2, kData);
    p.unit.Global("constant", p.unit.Leaf(dw::TAG_const_type, {UType(t1)}), kData);
    const int colour = p.unit.Open(dw::TAG_enumeration_type, {UName("colour"), UByteSize(4)});
    p.unit.Leaf(dw::TAG_enumerator, {UName("RED"), UConst(dw::AT_const_value, dw::FORM_data1, 0)});
    p.unit.Close();
    p.unit.Global("e", colour, kData);
    Build(p);
    EXPECT_EQ(Var("once")->children.count, 1u);
    EXPECT_EQ(Var("constant")->children.count, 1u);
    // Kind 1 skips one typedef per step of the walk: a second one in a row ends it.
    EXPECT_EQ(Var("twice")->children.count, GetParam() == 1 ? 0u : 1u);
    DWVARITEM* e = Var("e");
    EXPECT_STREQ(e->type, "enum colour ");
    // Enumerators are entries below the type, but they do not become children of the variable.
    EXPECT_EQ(e->children.count, 0u);
}

TEST_P(VarItems, RegisterVariablesAndFrameLocals) {
    Program p;
    const int pint = p.unit.Pointer(p.intType);
    p.Function({{"r", {pint, OpReg(4)}}, {"onStack", {p.intType, OpBreg(13, 8)}}});
    // Keeps Build from adding a second, empty f beside the one with locals.
    built = true;
    Build(p);
    target.regs[4] = 0x20000600;
    target.regs[13] = 0x20000800;
    DWVARITEM* r = Var("r");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->isLocal, 1u);
    EXPECT_EQ(r->location->isRegister, 1);
    // For a register variable the address field holds the register number, so isRegister has to be
    // looked at before the field is used as a memory address.
    EXPECT_EQ(r->location->address, 4u);
    ASSERT_EQ(r->children.count, 1u);
    // The pointer's value comes from register 4 itself, with no memory read at the variable's own
    // location.
    EXPECT_EQ(Children(r)[0]->location->address, 0x20000600u);
    // The location is register 13 plus 8: 0x20000800 + 8 = 0x20000808.
    EXPECT_EQ(Var("onStack")->location->address, 0x20000808u);
}

// A pointer stored at address 0: kinds 1 and 4 read it, kind 3 does not.
TEST_P(VarItems, PointerHeldAtAddressZero) {
    Program p;
    p.unit.Global("low", p.unit.Pointer(p.intType), 0);
    Build(p);
    // A target with memory at address 0 is needed, and it has its own registers, so the program
    // counter must be set again. Var would pass the fixture's target, hence the direct GetVariable
    // call below.
    RegisterTarget low(0, 0x1000);
    low.regs[15] = 0x110;
    low.Put32(0, 0x40);
    DWVARITEM* item = reader->reader->GetVariable(&low, "low");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->children.count, GetParam() == 3 ? 0u : 1u);
}

// Texts are cut to their fields; huge arrays and looping type graphs end within the tree's bounds.
TEST_P(VarItems, BoundsOnTextsAndTrees) {
    Program p;
    const std::string longName(700, 'n');
    p.unit.Global(longName.c_str(), p.intType, kData);
    // The bound 0xFFFFFFFE means 0xFFFFFFFF elements, the largest count that still fits in 32
    // bits.
    p.unit.Global("huge", p.unit.Array(p.intType, {0xFFFFFFFEu}), kData);
    // Two dimensions of 0x10000 make 2^32 elements in all, a product that wraps to zero in 32
    // bits.
    p.unit.Global("wide", p.unit.Array(p.intType, {0xFFFF, 0xFFFF}), kData);
    // A structure that holds itself (no compiler writes this).
    const int self = p.unit.Open(dw::TAG_structure_type, {UName("self"), UByteSize(4)});
    // The member contains its own type with no pointer between, so the rule of expanding a pointer
    // once per address cannot end this tree.
    p.unit.Leaf(dw::TAG_member, {UName("again"), UType(self), UMemberOffset(0)});
    p.unit.Close();
    p.unit.Global("loop", self, kData);
    Build(p);
    DWVARITEM* named = Var(longName.c_str());
    ASSERT_NE(named, nullptr);
    // The lookup matches on all 700 characters; only the copy in the item is cut, to 511
    // characters.
    EXPECT_EQ(std::string(named->name), longName.substr(0, 511));

    DWVARITEM* huge = Var("huge");
    ASSERT_NE(huge, nullptr);
    // The root and its children together make exactly kMaxTreeItems.
    EXPECT_EQ(huge->children.count, CDwarfReader::kMaxTreeItems - 1);
    const auto wide = Children(Var("wide"));
    ASSERT_EQ(wide.size(), 1u);  // a first row as long as the bound leaves
    EXPECT_EQ(wide[0]->children.count, CDwarfReader::kMaxTreeItems - 1);

    DWVARITEM* loop = Var("loop");
    ASSERT_NE(loop, nullptr);
    uint32_t depth = 0;
    // Follows first children down to an item that has none. The loop ends only because the tree is
    // finite.
    for (const DWVARITEM* i = loop; i->children.count != 0; i = i->children.head->item) ++depth;
    EXPECT_LE(depth, CDwarfReader::kMaxTreeDepth);
}

INSTANTIATE_TEST_SUITE_P(Kinds, VarItems, ::testing::Values(1u, 3u, 4u),
                         [](const auto& info) { return "Kind" + std::to_string(info.param); });

}  // namespace
