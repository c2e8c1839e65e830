// Abbreviation tables and .debug_info: units, entries, attribute forms, the entry tree, the links
// between code-less units and code units, and the searches of the model.
#include <gtest/gtest.h>

#include "DwarfTestSupport.h"
#include "dwarf/CDwarfSuppKind3.h"

using namespace dwarftest;

namespace {

// The abbreviations most cases use: one table whose first code is 1.
enum : uint32_t {
    // An entry is written as its code followed by the attribute values in exactly the order listed
    // here, because nothing in the entry marks where a value starts. A test that writes them in
    // another order shifts every later byte of the unit.
    kCu = 1,        // compile_unit: name string, low_pc, high_pc
    kSub = 2,       // subprogram, children: name string, low_pc, high_pc, type ref4
    kVar = 3,       // variable: name string, type ref4
    kBase = 4,      // base_type: name string
    kBlock = 5,     // lexical_block, children: low_pc, high_pc
    kNestedCu = 6,  // compile_unit tag without attributes, no children
    kCuStrp = 7,    // compile_unit: name strp, low_pc, high_pc
    kSubLeaf = 8,   // subprogram without children: name string, high_pc, low_pc
};

// kCu must stay the first declaration with code 1: kinds 1 and 3 let a table begin at code 1, and
// AddUnit's default abbreviation offset 0 points at the first byte of this table. Adding or
// removing a member also moves the limit that the child code test relies on (eight members + 2 =
// 10).
std::vector<Abbrev> CommonAbbrevs() {
    return {
        {kCu, dw::TAG_compile_unit, true, {{dw::AT_name, dw::FORM_string}, {dw::AT_low_pc, dw::FORM_addr}, {dw::AT_high_pc, dw::FORM_addr}}},
        {kSub, dw::TAG_subprogram, true, {{dw::AT_name, dw::FORM_string}, {dw::AT_low_pc, dw::FORM_addr}, {dw::AT_high_pc, dw::FORM_addr}, {dw::AT_type, dw::FORM_ref4}}},
        {kVar, dw::TAG_variable, false, {{dw::AT_name, dw::FORM_string}, {dw::AT_type, dw::FORM_ref4}}},
        {kBase, dw::TAG_base_type, false, {{dw::AT_name, dw::FORM_string}}},
        {kBlock, dw::TAG_lexical_block, true, {{dw::AT_low_pc, dw::FORM_addr}, {dw::AT_high_pc, dw::FORM_addr}}},
        {kNestedCu, dw::TAG_compile_unit, false, {}},
        {kCuStrp, dw::TAG_compile_unit, true, {{dw::AT_name, dw::FORM_strp}, {dw::AT_low_pc, dw::FORM_addr}, {dw::AT_high_pc, dw::FORM_addr}}},
        {kSubLeaf, dw::TAG_subprogram, false, {{dw::AT_name, dw::FORM_string}, {dw::AT_high_pc, dw::FORM_addr}, {dw::AT_low_pc, dw::FORM_addr}}},
    };
}

std::vector<uint8_t> CommonAbbrevBytes() {
    Bytes b;
    AppendAbbrevTable(b, CommonAbbrevs());
    return b.data;
}

// Appends a unit holding a named unit entry and whatever body writes; returns its offset.
template <typename Body>
uint32_t AddUnit(Bytes& info, const std::string& name, uint32_t low, uint32_t high, Body body, uint32_t abbrevOffset = 0) {
    // The unit opens at the current end of info and Finish sets its end, so everything that
    // belongs to the unit has to be written between the two. Finish adds no bytes, which lets the
    // next unit follow directly.
    UnitHeader unit(info, abbrevOffset);
    info.Uleb(kCu).Str(name).U32(low).U32(high);
    // The body receives the unit's section offset because references are unit-relative in some
    // kinds: it can subtract this start from an entry's offset to get the value to write.
    body(info, uint32_t(unit.Start()));
    // This null entry closes the children of the unit entry. A body must close the children lists
    // it opens itself, but not this one.
    info.U8(0);
    unit.Finish();
    return uint32_t(unit.Start());
}

// With low and high both 0 the unit has no code and is filed under dataUnits. The type reference 0
// leads to no entry, which is enough for tests that look the variable up by its name.
uint32_t AddVariableUnit(Bytes& info, const std::string& name, uint32_t low, uint32_t high, const std::string& variable) {
    return AddUnit(info, name, low, high, [&](Bytes& b, uint32_t) { b.Uleb(kVar).Str(variable).U32(0); });
}

// The section bytes are copied out of info, so one Bytes can be read again under another kind. The
// result owns the reader, and with it the model, so it has to outlive every unit or entry pointer
// taken from it.
std::unique_ptr<SectionReader> Read(uint32_t kind, const Bytes& info, std::vector<uint8_t> abbrev = CommonAbbrevBytes()) {
    SectionSet s;
    s.abbrev = std::move(abbrev);
    s.info = info.data;
    return ReaderFromSections(kind, std::move(s));
}

// Units with code are searched first, so when a code unit and a code-less unit share a name the
// code unit is returned. The result is nullptr when neither list has the name.
const DWCOMPUNIT* UnitNamed(const CDwarfModel& m, const std::string& name) {
    for (const DWCOMPUNIT* u : m.units)
        if (u->name == name) return u;
    for (const DWCOMPUNIT* u : m.dataUnits)
        if (u->name == name) return u;
    return nullptr;
}

// The prefix is matched in any letter case and replaced by drive letter and colon. A path that
// merely begins alike (/cyg/) stays as it is, and the bare prefix leaves an empty name, with which
// the unit is still kept.
TEST(DwarfInfo, CygdrivePathsInStringsAndStrp) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"/cygdrive/c/src/main.c", "c:/src/main.c"},
        {"/CygDrive/d/a.c", "d:/a.c"},
        {"/cyg/c/x.c", "/cyg/c/x.c"},
        {"/cygdrive/", ""},
    };
    for (const auto& c : cases) {
        for (bool strp : {false, true}) {
            Bytes info, str;
            // "padding" takes 7 characters and its terminator, so the tested text starts at offset
            // 8, the value written for the strp form below. A reader that ignored the offset would
            // return "padding".
            str.Str("padding").Str(c.text);
            UnitHeader unit(info, 0);
            if (strp) info.Uleb(kCuStrp).U32(8);
            else info.Uleb(kCu).Str(c.text);
            info.U32(0x100).U32(0x200).U8(0);
            unit.Finish();
            SectionSet s;
            s.abbrev = CommonAbbrevBytes();
            s.info = info.data;
            s.str = str.data;
            s.haveStr = true;
            auto r = ReaderFromSections(1, std::move(s));
            ASSERT_EQ(r->reader->Model().units.size(), 1u) << c.text;
            EXPECT_STREQ(r->reader->Model().units[0]->name, c.expected) << c.text << " strp " << strp;
        }
    }
}

// An unusable string offset must cost only the text: the attribute stays in the list, and the four
// bytes of the offset are still consumed, so that the attribute after it is read from the right
// place.
TEST(DwarfInfo, StrpAtOrBeyondTheStringsGivesNoTextAndReadsOn) {
    Bytes abbrev;
    AppendAbbrevTable(abbrev, {{1, dw::TAG_compile_unit, true, {{dw::AT_name, dw::FORM_string}, {dw::AT_low_pc, dw::FORM_addr}, {dw::AT_high_pc, dw::FORM_addr}}},
                               {2, dw::TAG_variable, false, {{dw::AT_name, dw::FORM_strp}, {dw::AT_byte_size, dw::FORM_data4}}}});
    // With the section present, offset 4 is one past its last byte; with haveStr false there is no
    // string section at all. Both have to end in the same null text.
    for (bool haveStr : {true, false}) {
        Bytes info, str;
        str.Str("abc");  // 4 bytes: offset 4 is the size
        UnitHeader unit(info, 0);
        info.Uleb(1).Str("u.c").U32(0).U32(4);
        info.Uleb(2).U32(4).U32(0x1234);
        info.U8(0).U8(0);
        unit.Finish();
        SectionSet s;
        s.abbrev = abbrev.data;
        s.info = info.data;
        s.str = str.data;
        s.haveStr = haveStr;
        auto r = ReaderFromSections(1, std::move(s));
        ASSERT_EQ(r->reader->Model().units.size(), 1u);
        // The unit entry is not stored among dies, so index 0 is already its first child.
        const DWDIE& v = r->reader->Model().units[0]->dies.at(0);
        EXPECT_EQ(v.name, nullptr);
        ASSERT_EQ(v.attrCount, 2u);
        EXPECT_EQ(v.Attributes()[0].Text(), nullptr);
        // This value can only come out right if the reader stepped over exactly four bytes for the
        // name before it.
        EXPECT_EQ(v.Attributes()[1].Low32(), 0x1234u);
    }
}

// A code-less unit is linked when its name equals the code unit's name in any letter case, or when
// it ends in .h, .hpp or .inc with something in front of the suffix. So ".h" alone does not link
// to main.c, while ".inc" links to ".INC" because the names are equal.
TEST(DwarfInfo, CodeLessUnitsLinkByNameOrHeaderSuffix) {
    const struct {
        const char* dataName;
        const char* codeName;
        bool linked;
    } cases[] = {
        {"defs.h", "main.c", true}, {"main.c", "MAIN.C", true}, {"a.h", "main.c", true},
        {".h", "main.c", false},    {"X.INC", "main.c", true},  {".inc", "main.c", false},
        {".inc", ".INC", true},     {"y.hpp", "main.c", true},  {"other.c", "main.c", false},
        {"a.hp", "main.c", false},
    };
    for (const auto& c : cases) {
        // The link must not depend on which unit was read first, so each pair is tried in both
        // section orders.
        for (bool dataFirst : {true, false}) {
            Bytes info;
            if (dataFirst) AddVariableUnit(info, c.dataName, 0, 0, "counter");
            AddUnit(info, c.codeName, 0x100, 0x200, [](Bytes&, uint32_t) {});
            if (!dataFirst) AddVariableUnit(info, c.dataName, 0, 0, "counter");
            auto r = Read(1, info);
            const CDwarfModel& m = r->reader->Model();
            ASSERT_EQ(m.units.size(), 1u);
            ASSERT_EQ(m.dataUnits.size(), 1u);
            const DWDIE* found = m.FindLinkedVariable(m.units[0], "counter");
            EXPECT_EQ(found != nullptr, c.linked) << c.dataName << " / " << c.codeName << " first " << dataFirst;
            EXPECT_EQ(m.IsLinked(m.dataUnits[0], m.units[0]), c.linked);
            if (found != nullptr) {
                EXPECT_EQ(found->unit, m.dataUnits[0]);
            }
            // The code unit's own variables do not include the linked one.
            EXPECT_EQ(m.units[0]->FindVariable("counter"), nullptr);
        }
    }
}

// Both code-less units link to main.c, a.h by its suffix and the other by its equal name, and both
// define the variable. The one later in the section has to win, whichever rule linked it.
TEST(DwarfInfo, TheLastLinkedUnitGivesALinkedVariable) {
    Bytes info;
    AddVariableUnit(info, "a.h", 0, 0, "shared");
    const uint32_t second = AddVariableUnit(info, "main.c", 0, 0, "shared");
    AddUnit(info, "main.c", 0x100, 0x200, [](Bytes&, uint32_t) {});
    auto r = Read(1, info);
    const CDwarfModel& m = r->reader->Model();
    const DWDIE* v = m.FindLinkedVariable(m.units.at(0), "shared");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->unit->sectionOffset, second);
    EXPECT_EQ(m.LinkedDataUnits(m.units[0]).size(), 2u);
}

// The order is by start address, not by end: sorted by highPc, middle.c (0x1C0) would come before
// low.c (0x200). The units are written out of order so that section order cannot pass the test
// either.
TEST(DwarfInfo, UnitsWithCodeAreKeptInAddressOrder) {
    Bytes info;
    AddUnit(info, "high.c", 0x200, 0x300, [](Bytes&, uint32_t) {});
    AddUnit(info, "low.c", 0x100, 0x200, [](Bytes&, uint32_t) {});
    AddUnit(info, "middle.c", 0x180, 0x1C0, [](Bytes&, uint32_t) {});  // overlapping: before high.c
    auto r = Read(1, info);
    const CDwarfModel& m = r->reader->Model();
    ASSERT_EQ(m.units.size(), 3u);
    EXPECT_STREQ(m.units[0]->name, "low.c");
    EXPECT_STREQ(m.units[1]->name, "middle.c");
    EXPECT_STREQ(m.units[2]->name, "high.c");
    // The lower bound belongs to the unit and the upper one does not, so 0x100 and 0x2FF are the
    // outermost addresses that give a file here.
    EXPECT_STREQ(r->reader->GetSourceFile(0x100), "low.c");
    EXPECT_STREQ(r->reader->GetSourceFile(0x2FF), "high.c");
    EXPECT_EQ(r->reader->GetSourceFile(0x300), nullptr);  // highPc is outside its unit
    EXPECT_EQ(r->reader->GetSourceFile(0x0FF), nullptr);
}

TEST(DwarfInfo, KindThreeRemembersTheLastUnitLookedAt) {
    Bytes info;
    AddUnit(info, "a.c", 0x100, 0x200, [](Bytes&, uint32_t) {});
    AddUnit(info, "b.c", 0x200, 0x300, [](Bytes&, uint32_t) {});
    auto r3 = Read(3, info);
    // The cast relies on kind 3 producing a CDwarfSuppKind3; with another kind passed to Read it
    // would be undefined behaviour.
    auto* kind3 = static_cast<CDwarfSuppKind3*>(r3->reader.get());
    EXPECT_EQ(kind3->LastUnit(), nullptr);
    EXPECT_STREQ(kind3->GetSourceFile(0x250), "b.c");
    ASSERT_NE(kind3->LastUnit(), nullptr);
    EXPECT_STREQ(kind3->LastUnit()->name, "b.c");
    EXPECT_STREQ(kind3->GetSourceFile(0x150), "a.c");
    EXPECT_STREQ(kind3->LastUnit()->name, "a.c");
    auto r1 = Read(1, info);
    r1->reader->GetSourceFile(0x250);
    // The lookup at 0x250 succeeds in the same way, but kind 1 records nothing in the model, so
    // lastUnit is still null afterwards.
    EXPECT_EQ(r1->reader->Model().lastUnit, nullptr);
}

// Each unit after kept.c has one fault: an offset where no table starts, an abbreviation with
// another tag, a code the table lacks, or no name. Dropping one must not disturb the units after
// it, and the tag alone is judged differently by kind.
TEST(DwarfInfo, UnitsWithoutTableAbbreviationTagOrNameAreDropped) {
    Bytes abbrev;
    AppendAbbrevTable(abbrev, CommonAbbrevs());
    // The size before the second table is appended is that table's offset, so this must be taken
    // between the two calls.
    const uint32_t second = uint32_t(abbrev.Size());
    // A second table whose unit abbreviation is a subprogram.
    AppendAbbrevTable(abbrev, {{1, dw::TAG_subprogram, true, {{dw::AT_name, dw::FORM_string}, {dw::AT_low_pc, dw::FORM_addr}, {dw::AT_high_pc, dw::FORM_addr}}}});
    Bytes info;
    AddUnit(info, "kept.c", 0x100, 0x200, [](Bytes&, uint32_t) {});
    AddUnit(info, "no-table.c", 0x300, 0x400, [](Bytes&, uint32_t) {}, 0x7777);
    AddUnit(info, "subprogram.c", 0x500, 0x600, [](Bytes&, uint32_t) {}, second);
    {
        UnitHeader unit(info, 0);  // unit entry with a code the table lacks
        info.Uleb(40).U8(0);
        unit.Finish();
    }
    {
        UnitHeader unit(info, 0);  // no DW_AT_name in a string form
        info.Uleb(kBlock).U32(0x700).U32(0x800).U8(0);
        unit.Finish();
    }
    for (uint32_t kind : {1u, 3u, 4u}) {
        auto r = Read(kind, info, abbrev.data);
        std::vector<std::string> names;
        for (const DWCOMPUNIT* u : r->reader->Model().units) names.push_back(u->name);
        std::vector<std::string> expected = {"kept.c"};
        if (kind == 1) expected.push_back("subprogram.c");  // kind 1 takes any abbreviation
        EXPECT_EQ(names, expected) << "kind " << kind;
    }
}

// Where a table begins depends on the kind. For 1 and 3 an entry with code 1 becomes the head and
// collects the members; for 4 the first entry of the section or after a terminating zero does,
// whatever its code. An entry that is no head can still be found by its offset, but its member
// list is empty.
TEST(DwarfAbbrev, TablesStartAtCodeOneOrAfterZeroBytesByKind) {
    // Table A starts with code 2: kinds 1 and 3 give it no head.  Table B starts with code 1.
    Bytes abbrev;
    AppendAbbrevTable(abbrev, {{2, dw::TAG_compile_unit, true, {{dw::AT_name, dw::FORM_string}, {dw::AT_low_pc, dw::FORM_addr}, {dw::AT_high_pc, dw::FORM_addr}}},
                               {3, dw::TAG_variable, false, {{dw::AT_name, dw::FORM_string}}}});
    const uint32_t tableB = uint32_t(abbrev.Size());
    AppendAbbrevTable(abbrev, {{5, dw::TAG_base_type, false, {}}, {1, dw::TAG_compile_unit, true, {{dw::AT_name, dw::FORM_string}, {dw::AT_low_pc, dw::FORM_addr}, {dw::AT_high_pc, dw::FORM_addr}}}});
    // Code 5 takes one byte each for code, tag and children flag, then two zero bytes end its
    // empty attribute list: 3 + 2 = 5 bytes after the start of table B.
    const uint32_t tableBCodeOne = tableB + 3 + 2;  // after code 5's three bytes and its (0, 0)

    for (uint32_t kind : {1u, 3u, 4u}) {
        // No units are needed, because the abbreviation tables are built even when the info
        // section is empty.
        auto r = Read(kind, Bytes(), abbrev.data);
        const CDwarfModel& m = r->reader->Model();
        EXPECT_EQ(m.abbrevTables.size(), 4u);  // every entry under its offset
        const DWABBREV* a = m.FindAbbrevTable(0);
        const DWABBREV* b = m.FindAbbrevTable(tableB);
        const DWABBREV* one = m.FindAbbrevTable(tableBCodeOne);
        ASSERT_TRUE(a && b && one);
        if (kind == 4) {
            EXPECT_EQ(a->members.size(), 2u);
            EXPECT_EQ(b->members.size(), 2u);
            // For kind 4 the entry with code 1 is an ordinary member of the table that code 5
            // heads.
            EXPECT_EQ(b->FindMember(1), one);
            EXPECT_TRUE(one->members.empty());
        } else {
            EXPECT_TRUE(a->members.empty());
            EXPECT_TRUE(b->members.empty());  // code 5 came before any head
            ASSERT_EQ(one->members.size(), 1u);
            // A head is also a member of its own table, so looking up its own code returns the
            // head itself.
            EXPECT_EQ(one->FindMember(1), one);
        }
    }
}

// A lookup must give the same answer for dense codes, a repeated code and one far outside the
// rest. The table has 40 + 1 + 1 = 42 members, and the repeated 7 stays in the list although the
// lookup never returns it.
TEST(DwarfAbbrev, LargeTablesFindTheFirstMemberOfACode) {
    std::vector<Abbrev> table;
    for (uint32_t code = 1; code <= 40; ++code) table.push_back({code, dw::TAG_variable, false, {}});
    table.push_back({7, dw::TAG_base_type, false, {}});       // a second code 7: the first one counts
    table.push_back({100000, dw::TAG_member, false, {}});      // far beyond the dense codes
    Bytes abbrev;
    AppendAbbrevTable(abbrev, table);
    auto r = Read(1, Bytes(), abbrev.data);
    const DWABBREV* head = r->reader->Model().FindAbbrevTable(0);
    ASSERT_NE(head, nullptr);
    ASSERT_EQ(head->members.size(), 42u);
    EXPECT_EQ(head->FindMember(7)->tag, uint32_t(dw::TAG_variable));
    EXPECT_EQ(head->FindMember(100000)->tag, uint32_t(dw::TAG_member));
    // Code 41 lies between the last dense code and 100000, so it falls in a gap rather than beyond
    // the end. Code 0, which marks a null entry, must not match either.
    EXPECT_EQ(head->FindMember(41), nullptr);
    EXPECT_EQ(head->FindMember(0), nullptr);
}

// Kind 1 keeps a nested compile-unit entry without a name and stops at the first child code it
// cannot accept, so the entries after code 40 are lost. Kinds 3 and 4 leave out both odd entries
// and carry on with the next code.
TEST(DwarfInfo, ChildCodesOutsideTheTableOrWithCompileUnitTag) {
    Bytes info;
    AddUnit(info, "u.c", 0x100, 0x200, [](Bytes& b, uint32_t) {
        b.Uleb(kBase).Str("before");
        b.Uleb(kNestedCu);  // a compile-unit entry among the children
        b.Uleb(kBase).Str("after");
        // No attribute bytes follow this code, so a reader that skips just the code lands exactly
        // on the next entry.
        b.Uleb(40);  // not in the table (members + 2 = 10)
        b.Uleb(kBase).Str("last");
    });
    auto names = [](const DWCOMPUNIT* u) {
        std::vector<std::string> n;
        // Unnamed entries are shown as "-", since building a string from a null name is not
        // allowed.
        for (const DWDIE& d : u->dies) n.push_back(d.name ? d.name : "-");
        return n;
    };
    auto r1 = Read(1, info);
    EXPECT_EQ(names(r1->reader->Model().units.at(0)), (std::vector<std::string>{"before", "-", "after"}));
    for (uint32_t kind : {3u, 4u}) {
        auto r = Read(kind, info);
        EXPECT_EQ(names(r->reader->Model().units.at(0)), (std::vector<std::string>{"before", "after", "last"}));
    }
    // Kind 1: a child code 1 (below 2) ends the entries.
    Bytes one;
    AddUnit(one, "u.c", 0x100, 0x200, [](Bytes& b, uint32_t) {
        b.Uleb(kBase).Str("before");
        b.Uleb(kCu).Str("x").U32(0).U32(0);
        b.Uleb(kBase).Str("after");
    });
    // The temporary reader lives until the end of this full expression, and names copies the
    // strings, so the comparison does not use freed memory.
    EXPECT_EQ(names(Read(1, one)->reader->Model().units.at(0)), (std::vector<std::string>{"before"}));
}

// Entries are stored flat in section order, and null entries are not stored: A is 0, x 1, B 2, y 3
// and C 4. The nesting is held by parent and Children, and entries directly below the unit have a
// null parent.
TEST(DwarfInfo, TheTreeFollowsNullEntries) {
    // A: children x, B (children y); B and A closed by null entries; C is A's sibling.
    Bytes info;
    AddUnit(info, "u.c", 0x100, 0x200, [](Bytes& b, uint32_t) {
        b.Uleb(kSub).Str("A").U32(0x100).U32(0x180).U32(0);
        b.Uleb(kVar).Str("x").U32(0);
        b.Uleb(kSub).Str("B").U32(0x120).U32(0x140).U32(0);
        b.Uleb(kVar).Str("y").U32(0);
        // The first null closes B and the second closes A. With one fewer, C would become a child
        // of A.
        b.U8(0);
        b.U8(0);
        b.Uleb(kSub).Str("C").U32(0x180).U32(0x200).U32(0);
        b.U8(0);
    });
    auto r = Read(1, info);
    const DWCOMPUNIT* u = r->reader->Model().units.at(0);
    ASSERT_EQ(u->dies.size(), 5u);
    const DWDIE& a = u->dies[0];
    const DWDIE& b = u->dies[2];
    const DWDIE& c = u->dies[4];
    EXPECT_EQ(a.parent, nullptr);
    ASSERT_EQ(a.Children().size(), 2u);
    EXPECT_STREQ(a.Children()[1]->name, "B");
    ASSERT_EQ(b.Children().size(), 1u);
    EXPECT_STREQ(b.Children()[0]->name, "y");
    EXPECT_EQ(c.parent, nullptr);
    EXPECT_EQ(a.FindChild("x"), a.Children()[0]);
    // FindChild looks at direct children only, so y, which belongs to B, is not found from A.
    EXPECT_EQ(a.FindChild("y"), nullptr);
    EXPECT_EQ(u->functions.size(), 3u);
    EXPECT_EQ(u->FindVariable("y"), &u->dies[3]);  // variables at any depth
}

// The names run from v0 to v19 and then again from v0 to v9, so v3 is child 3 and child 23 and the
// later one must be returned. v19 occurs once, at 19, and v20 does not occur at all.
TEST(DwarfInfo, ManyChildrenAreFoundByNameTheLaterWinning) {
    Bytes info;
    AddUnit(info, "u.c", 0x100, 0x200, [](Bytes& b, uint32_t) {
        b.Uleb(kSub).Str("f").U32(0x100).U32(0x200).U32(0);
        for (int i = 0; i < 30; ++i) b.Uleb(kVar).Str("v" + std::to_string(i % 20)).U32(0);
        b.U8(0);
    });
    auto r = Read(1, info);
    const DWCOMPUNIT* u = r->reader->Model().units.at(0);
    const DWDIE& f = u->dies[0];
    ASSERT_EQ(f.Children().size(), 30u);
    EXPECT_EQ(f.FindChild("v3"), f.Children()[23]);
    EXPECT_EQ(f.FindChild("v19"), f.Children()[19]);
    EXPECT_EQ(f.FindChild("v20"), nullptr);
}

// Every reference is written as 0x20 in a unit at 0x100, so the stored value tells how it was
// read: 0x120 when it is relative to the unit, 0x20 when it is taken as it stands. Ref4 is the one
// form here on which kinds 1 and 4 differ.
TEST(DwarfInfo, AttributeForms) {
    Bytes abbrev;
    AppendAbbrevTable(abbrev, {
        {1, dw::TAG_compile_unit, true, {{dw::AT_name, dw::FORM_string}, {dw::AT_low_pc, dw::FORM_addr}, {dw::AT_high_pc, dw::FORM_addr}}},
        {2, dw::TAG_variable, false, {
            {0x80, dw::FORM_ref_udata}, {0x81, dw::FORM_ref4}, {0x82, dw::FORM_ref1}, {0x83, dw::FORM_ref2},
            {0x84, dw::FORM_ref8}, {0x85, dw::FORM_ref_addr}, {0x86, dw::FORM_indirect}, {0x87, dw::FORM_sdata},
            {0x88, dw::FORM_block1}, {0x89, dw::FORM_data8}, {0x8a, 0x19 /* unknown: no bytes */}, {0x8b, dw::FORM_data2}}},
    });
    Bytes info;
    // A first unit of exactly 0x100 bytes, so that the second starts at 0x100.
    {
        UnitHeader pad(info, 0);
        info.Uleb(1).Str("pad.c").U32(0).U32(0);
        while (info.Size() < 0x100) info.U8(0);
        pad.Finish();
    }
    ASSERT_EQ(info.Size(), 0x100u);
    UnitHeader unit(info, 0);
    info.Uleb(1).Str("u.c").U32(0x100).U32(0x200);
    info.Uleb(2).Uleb(0x20).U32(0x20).U8(0x20).U16(0x20).U64(0x20).U32(0x20);
    // An indirect attribute has its real form in front of its value. Two further indirect codes
    // precede data1 here, so the reader has to repeat the step until it reaches a real form, and
    // that form is the one it stores.
    info.Uleb(dw::FORM_indirect).Uleb(dw::FORM_indirect).Uleb(dw::FORM_data1).U8(0x5A);
    // The values follow in the order of the abbreviation: sdata, block1 with its length 3, data8,
    // nothing for the unknown form, then data2.
    info.Sleb(-3).U8(3).U8(0xAA).U8(0xBB).U8(0xCC).U64(0x1122334455667788ull).U16(0xBEEF);
    info.U8(0);
    unit.Finish();
    for (uint32_t kind : {1u, 4u}) {
        auto r = Read(kind, info, abbrev.data);
        // pad.c has an empty range and is no code unit, but looking up by name keeps the test free
        // of list positions.
        const DWCOMPUNIT* u = UnitNamed(r->reader->Model(), "u.c");
        ASSERT_NE(u, nullptr);
        const DWDIE& v = u->dies.at(0);
        ASSERT_EQ(v.attrCount, 12u);
        const DwarfAttrRange a = v.Attributes();
        EXPECT_EQ(a[0].value, 0x120u);
        EXPECT_EQ(a[1].value, kind == 1 ? 0x120u : 0x20u);
        EXPECT_EQ(a[2].value, 0x120u);
        EXPECT_EQ(a[3].value, 0x120u);
        EXPECT_EQ(a[4].value, 0x120u);
        EXPECT_EQ(a[5].value, 0x20u);  // ref_addr as read
        EXPECT_EQ(a[6].form, uint32_t(dw::FORM_data1));
        EXPECT_EQ(a[6].value, 0x5Au);
        EXPECT_EQ(a[7].Signed(), -3);
        ASSERT_TRUE(a[8].IsBlock());
        EXPECT_EQ(a[8].Block().length, 3u);
        EXPECT_EQ(a[8].Block().data[2], 0xCC);
        EXPECT_EQ(a[9].value, 0x1122334455667788ull);
        EXPECT_EQ(a[10].value, 0u);
        // The last value proves that the unknown form before it took no bytes; had it taken one,
        // 0xBEEF could not come out.
        EXPECT_EQ(a[11].value, 0xBEEFu);
    }
}

TEST(DwarfInfo, SubprogramRangesWhateverTheAttributeOrder) {
    Bytes info;
    AddUnit(info, "u.c", 0x100, 0x300, [](Bytes& b, uint32_t) {
        // kSubLeaf lists the high address first, so 0x180 is the end and 0x100 the start. Reading
        // by position instead of by attribute would swap them.
        b.Uleb(kSubLeaf).Str("reversed").U32(0x180).U32(0x100);  // high_pc first
        b.Uleb(kSub).Str("usual").U32(0x180).U32(0x200).U32(0).U8(0);
    });
    auto r = Read(1, info);
    const DWCOMPUNIT* u = r->reader->Model().units.at(0);
    ASSERT_EQ(u->functions.size(), 2u);
    EXPECT_EQ(u->functions[0].lowPc, 0x100u);
    EXPECT_EQ(u->functions[0].highPc, 0x180u);
    EXPECT_STREQ(u->FindCompUnitFunction(0x17F)->name, "reversed");
    EXPECT_STREQ(u->FindCompUnitFunction(0x180)->name, "usual");
    // 0x200 is still inside the unit, which runs to 0x300, but past the end of the last function.
    EXPECT_EQ(u->FindCompUnitFunction(0x200), nullptr);
}

TEST(DwarfInfo, FunctionsListedInDescendingOrderAreStillFound) {
    // Some producers list subprograms from the highest address down.
    Bytes info;
    AddUnit(info, "u.c", 0x100, 0x400, [](Bytes& b, uint32_t) {
        // Testing before the decrement lets the unsigned i run from 5 down to 0 and stop without
        // wrapping. Function f5 covers [0x240, 0x280) and is written first, f0 covers [0x100,
        // 0x140) and is written last.
        for (uint32_t i = 6; i-- > 0;)
            b.Uleb(kSub).Str("f" + std::to_string(i)).U32(0x100 + 0x40 * i).U32(0x140 + 0x40 * i).U32(0).U8(0);
    });
    auto r = Read(1, info);
    const DWCOMPUNIT* u = r->reader->Model().units.at(0);
    for (uint32_t i = 0; i < 6; ++i) {
        const DWDIE* f = u->FindCompUnitFunction(0x100 + 0x40 * i + 0x10);
        ASSERT_NE(f, nullptr) << i;
        EXPECT_EQ(std::string(f->name), "f" + std::to_string(i));
    }
}

// A type reference is followed inside its own unit and across links, in both directions between a
// header unit and a code unit. An entry that exists in an unlinked unit stays out of reach, except
// for kind 3.
TEST(DwarfInfo, TypeReferencesReachOwnAndLinkedEntries) {
    // defs.h (header, code-less): type int.  other.c (code-less, not linked anywhere): type long.
    // main.c (code): variables of both types; a.h (header): a variable of main.c's own type.
    Bytes info;
    // The bodies fill these in while the section is being written, so a unit can refer only to
    // entries of units added before it.
    uint32_t intOffset = 0, longOffset = 0, ownOffset = 0;
    AddUnit(info, "defs.h", 0, 0, [&](Bytes& b, uint32_t) {
        intOffset = uint32_t(b.Size());
        b.Uleb(kBase).Str("int");
    });
    AddUnit(info, "other.c", 0, 0, [&](Bytes& b, uint32_t) {
        longOffset = uint32_t(b.Size());
        b.Uleb(kBase).Str("long");
    });
    const uint32_t mainStart = AddUnit(info, "main.c", 0x100, 0x200, [&](Bytes& b, uint32_t start) {
        ownOffset = uint32_t(b.Size());
        b.Uleb(kBase).Str("own");
        // defs.h lies before main.c, so the difference is negative and wraps modulo 2^32; adding
        // the unit's start on reading wraps it back to intOffset.
        b.Uleb(kVar).Str("a").U32(intOffset - start);   // kind 1: ref4 is unit-relative
        b.Uleb(kVar).Str("b").U32(longOffset - start);
        b.Uleb(kVar).Str("c").U32(ownOffset - start);
    });
    AddUnit(info, "a.h", 0, 0, [&](Bytes& b, uint32_t start) { b.Uleb(kVar).Str("d").U32(ownOffset - start); });
    (void)mainStart;

    auto r1 = Read(1, info);
    const CDwarfModel& m = r1->reader->Model();
    const DWCOMPUNIT* main = UnitNamed(m, "main.c");
    auto typeOf = [&](const DWCOMPUNIT* u, const char* var) -> const char* {
        const DWDIE* t = r1->reader->ResolveTypeRef(u->FindVariable(var));
        return t != nullptr ? t->name : nullptr;
    };
    EXPECT_STREQ(typeOf(main, "a"), "int");   // a linked header unit
    EXPECT_EQ(typeOf(main, "b"), nullptr);    // other.c is not linked into main.c
    EXPECT_STREQ(typeOf(main, "c"), "own");
    EXPECT_STREQ(typeOf(UnitNamed(m, "a.h"), "d"), "own");  // from a header unit into the code unit
    // The entry itself is in the model, so the null type of b above comes from the missing link
    // and not from a lost entry.
    EXPECT_EQ(m.FindDie(longOffset)->unit, UnitNamed(m, "other.c"));
    EXPECT_EQ(m.FindLinkedDie(main, intOffset), m.FindDie(intOffset));
    EXPECT_EQ(m.FindLinkedDie(main, longOffset), nullptr);

    // Kind 3 looks in every unit when the links do not reach; ref4 is section-absolute there.
    Bytes abs;
    AddUnit(abs, "other.c", 0, 0, [&](Bytes& b, uint32_t) {
        longOffset = uint32_t(b.Size());
        b.Uleb(kBase).Str("long");
    });
    AddUnit(abs, "main.c", 0x100, 0x200, [&](Bytes& b, uint32_t) { b.Uleb(kVar).Str("b").U32(longOffset); });
    for (uint32_t kind : {3u, 4u}) {
        auto r = Read(kind, abs);
        const DWDIE* b = UnitNamed(r->reader->Model(), "main.c")->FindVariable("b");
        const DWDIE* t = r->reader->ResolveTypeRef(b);
        if (kind == 3) {
            ASSERT_NE(t, nullptr);
            EXPECT_STREQ(t->name, "long");
            EXPECT_EQ(static_cast<CDwarfSuppKind3*>(r->reader.get())->ResolveTypeRef(b), t);
        } else {
            EXPECT_EQ(t, nullptr);
        }
        // The search through every unit belongs to the kind 3 reader, not to the model: the
        // model's own lookup stops at the links for both kinds.
        EXPECT_EQ(r->reader->Model().ResolveTypeRef(b), nullptr);
    }
}

TEST(DwarfInfo, AnEntryCutByTheUnitEndKeepsTheAttributesBefore) {
    Bytes info;
    UnitHeader unit(info, 0);
    info.Uleb(kCu).Str("u.c").U32(0x100).U32(0x200);
    // Only one of the four bytes of high_pc fits in the unit. The entry keeps its name and low_pc,
    // so attrCount is 2, and the function is still listed, with a highPc of 0.
    info.Uleb(kSub).Str("f").U32(0x100).U8(0x80);  // high_pc cut off by the unit's end
    unit.Finish();
    for (uint32_t kind : {1u, 3u, 4u}) {
        auto r = Read(kind, info);
        const DWCOMPUNIT* u = r->reader->Model().units.at(0);
        ASSERT_EQ(u->dies.size(), 1u);
        EXPECT_EQ(u->dies[0].attrCount, 2u);
        EXPECT_STREQ(u->dies[0].name, "f");
        EXPECT_EQ(u->functions.at(0).lowPc, 0x100u);
        EXPECT_EQ(u->functions[0].highPc, 0u);
    }
}

}  // namespace
