// Type texts from DW_AT_type chains, character by character, and their bound on looping chains.
#include <gtest/gtest.h>

#include "DwarfTestSupport.h"

using namespace dwarftest;

namespace {

enum : uint32_t { kCu = 1, kNamed, kTyped, kNamedTyped, kAnon };

// A unit whose entries are written by tag, name and the index of the entry they refer to.
struct TypeEntry {
    uint32_t tag;
    const char* name;  // null: no DW_AT_name
    int type;          // index of the DW_AT_type target, -1 for none
};

class TypeUnit {
public:
    // The unit starts the section, so its offsets serve unit-relative and section-absolute
    // references alike.
    explicit TypeUnit(const std::vector<TypeEntry>& entries, uint32_t kind = 1) {
        // One abbreviation per shape and tag.
        std::vector<Abbrev> abbrevs = {{kCu, dw::TAG_compile_unit, true, {{dw::AT_name, dw::FORM_string}, {dw::AT_low_pc, dw::FORM_addr}, {dw::AT_high_pc, dw::FORM_addr}}}};
        std::vector<uint32_t> codes;
        for (const TypeEntry& e : entries) {
            std::vector<std::pair<uint32_t, uint32_t>> specs;
            if (e.name) specs.push_back({dw::AT_name, dw::FORM_string});
            if (e.type >= 0) specs.push_back({dw::AT_type, dw::FORM_ref4});
            codes.push_back(uint32_t(abbrevs.size()) + 1);
            abbrevs.push_back({codes.back(), e.tag, false, specs});
        }
        Bytes abbrev;
        AppendAbbrevTable(abbrev, abbrevs);
        // Each entry's offset depends only on the earlier ones: write once to learn them.
        std::vector<uint32_t> offsets(entries.size());
        for (int pass = 0; pass < 2; ++pass) {
            Bytes info;
            UnitHeader unit(info, 0);
            info.Uleb(kCu).Str("t.c").U32(0x100).U32(0x200);
            for (size_t i = 0; i < entries.size(); ++i) {
                offsets[i] = uint32_t(info.Size());
                info.Uleb(codes[i]);
                if (entries[i].name) info.Str(entries[i].name);
                if (entries[i].type >= 0) info.U32(offsets[size_t(entries[i].type)]);
            }
            info.U8(0);
            unit.Finish();
            m_info = info;
        }
        SectionSet s;
        s.abbrev = abbrev.data;
        s.info = m_info.data;
        m_reader = ReaderFromSections(kind, std::move(s));
    }
    std::string Text(size_t index) const {
        const DWCOMPUNIT* u = m_reader->reader->Model().units.at(0);
        std::string out = "junk";
        m_reader->reader->BuildTypeName(&u->dies.at(index), out);
        return out;
    }

private:
    Bytes m_info;
    std::unique_ptr<SectionReader> m_reader;
};

class DwarfTypeNameKinds : public ::testing::TestWithParam<uint32_t> {};
INSTANTIATE_TEST_SUITE_P(Kinds, DwarfTypeNameKinds, ::testing::Values(1u, 4u, 3u));

TEST_P(DwarfTypeNameKinds, TextsOfChains) {
    const TypeUnit u({
        /*0*/ {dw::TAG_base_type, "int", -1},
        /*1*/ {dw::TAG_pointer_type, nullptr, 0},       // int *
        /*2*/ {dw::TAG_pointer_type, nullptr, 1},       // int **
        /*3*/ {dw::TAG_const_type, nullptr, 0},         // const int
        /*4*/ {dw::TAG_pointer_type, nullptr, 3},       // const int *
        /*5*/ {dw::TAG_base_type, "char", -1},
        /*6*/ {dw::TAG_pointer_type, nullptr, 5},       // char *
        /*7*/ {dw::TAG_const_type, nullptr, 6},         // char *const
        /*8*/ {dw::TAG_volatile_type, nullptr, 0},      // volatile int
        /*9*/ {dw::TAG_structure_type, "S", -1},        // struct S
        /*10*/ {dw::TAG_pointer_type, nullptr, 9},      // struct S *
        /*11*/ {dw::TAG_structure_type, nullptr, -1},   // struct { }
        /*12*/ {dw::TAG_typedef, "T", 11},              // T
        /*13*/ {dw::TAG_pointer_type, nullptr, 12},     // T *
        /*14*/ {dw::TAG_base_type, "unsigned int", -1},
        /*15*/ {dw::TAG_typedef, "U32", 14},            // U32
        /*16*/ {dw::TAG_union_type, "U", -1},
        /*17*/ {dw::TAG_pointer_type, nullptr, 16},     // union U *
        /*18*/ {dw::TAG_class_type, "C", -1},           // class C
        /*19*/ {dw::TAG_enumeration_type, "E", -1},     // enum E
        /*20*/ {dw::TAG_pointer_type, nullptr, 19},     // enum E *
        /*21*/ {dw::TAG_pointer_type, nullptr, -1},     // void *
        /*22*/ {dw::TAG_array_type, nullptr, 0},        // int [4]
        /*23*/ {dw::TAG_reference_type, nullptr, 0},    // int &
        /*24*/ {dw::TAG_typedef, "Inner", 11},
        /*25*/ {dw::TAG_typedef, "Outer", 24},          // the nearer typedef names the struct
        /*26*/ {dw::TAG_typedef, "UT", 16},             // typedef union U UT
        /*27*/ {dw::TAG_typedef, "IP", 1},              // typedef int *IP: the name is not shown
        /*28*/ {dw::TAG_typedef, "EE", 19},             // typedef enum E EE
        /*29*/ {dw::TAG_pointer_type, nullptr, 28},     // EE *
        /*30*/ {dw::TAG_typedef, "CT", 18},             // typedef class C CT
        /*31*/ {dw::TAG_const_type, nullptr, 12},       // const T
    }, GetParam());
    const struct {
        size_t entry;
        const char* text;
    } cases[] = {
        {0, "int "},           {1, "int* "},         {2, "int** "},         {3, "int const "},
        {4, "int const* "},    {7, "char* const "},  {8, "int volatile  "}, {9, "struct S "},
        {10, "struct S* "},    {12, "struct T "},    {13, "struct T *"},    {15, "unsigned int "},
        {17, "union*"},        {18, "class"},        {19, "enum E "},       {20, "enum E *"},
        {21, "*"},             {22, "int  "},        {23, "int& "},         {25, "struct Inner "},
        {26, "union UT "},     {27, "int* "},        {29, "enum EE *"},     {30, "class CT "},
        {31, "struct T  const"},
    };
    for (const auto& c : cases) EXPECT_EQ(u.Text(c.entry), c.text) << c.entry;
}

TEST(DwarfTypeName, NullAndLoopingChains) {
    const TypeUnit u({
        {dw::TAG_typedef, "A", 1},
        {dw::TAG_pointer_type, nullptr, 0},  // A is a pointer to A
    });
    const std::string text = u.Text(1);
    EXPECT_LE(text.size(), 64u);  // the walk stops; nothing hangs
    EXPECT_EQ(text.front(), '*');
    SectionSet none;
    auto r = ReaderFromSections(1, std::move(none));
    std::string out = "junk";
    r->reader->BuildTypeName(nullptr, out);
    EXPECT_EQ(out, "");
}

}  // namespace
