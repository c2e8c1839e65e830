// Value texts by type and radix, and writing values typed by the user, for the three kinds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DwarfTestSupport.h"
#include "DwarfUnitBuilder.h"

using namespace dwarftest;

namespace {

// Builds one debug unit whose globals of many types share a single address, then checks how the
// reader turns target bytes into text and typed text into bytes. A test finds the item for a type
// by a name made from the type's entry index, then passes the item to FormatValue or its location
// to SetValue. Because the address is shared, each table case lays down its own bytes or
// background first, and a filler of 0xEE shows how far a read or write went. The tables hold for
// kinds 1, 3 and 4, with separate expectations where the kinds differ.
constexpr uint32_t kAt = 0x20000000;

// One global per type, each at kAt (the tests put the bytes there).
struct Types {
    UnitBuilder unit;
    // These are entry indices handed out by the builder, used both as type references and as the
    // number in a global's name.
    int intType, shortType, ushortType, uintType, charType, scharType, ucharType, floatType, doubleType,
        boolType, u64Type, addressType, complexType, colour, sizedColour, pointer, structure, volatileInt,
        constInt, typedefInt, bool1Type;
    Types() {
        // The arguments after the name are the byte size and the DWARF encoding: 1 address, 2
        // boolean, 3 complex, 4 float, 5 signed, 6 signed char, 7 unsigned, 8 unsigned char. Plain
        // char is given 8, so it is unsigned here.
        intType = unit.Base("int", 4, 5);
        shortType = unit.Base("short", 2, 5);
        ushortType = unit.Base("unsigned short", 2, 7);
        uintType = unit.Base("unsigned int", 4, 7);
        charType = unit.Base("char", 1, 8);
        scharType = unit.Base("signed char", 1, 6);
        ucharType = unit.Base("unsigned char", 1, 8);
        floatType = unit.Base("float", 4, 4);
        doubleType = unit.Base("double", 8, 4);
        boolType = unit.Base("bool", 4, 2);
        // One byte with the same encoding as the four-byte bool, which tells a reader that uses
        // the type's size from one that reads four bytes regardless.
        bool1Type = unit.Base("bool1", 1, 2);
        u64Type = unit.Base("unsigned long long", 8, 7);
        addressType = unit.Base("address", 4, 1);
        complexType = unit.Base("complex", 8, 3);
        // This enumeration has no byte size. Kinds 1 and 4 still read a value from it, while kind
        // 3 shows 0x0.
        colour = unit.Open(dw::TAG_enumeration_type, {UName("colour")});
        unit.Leaf(dw::TAG_enumerator, {UName("GREEN"), UConst(dw::AT_const_value, dw::FORM_data1, 1)});
        unit.Leaf(dw::TAG_enumerator, {UName("RED"), UConst(dw::AT_const_value, dw::FORM_data1, 2)});
        unit.Close();
        // Both enumerators have the value 1, so the formatter has to choose between two names for
        // the same byte.
        sizedColour = unit.Open(dw::TAG_enumeration_type, {UName("small"), UByteSize(1)});
        unit.Leaf(dw::TAG_enumerator, {UName("ONE"), UConst(dw::AT_const_value, dw::FORM_data1, 1)});
        unit.Leaf(dw::TAG_enumerator, {UName("UNO"), UConst(dw::AT_const_value, dw::FORM_data1, 1)});
        unit.Close();
        pointer = unit.Pointer(intType);
        structure = unit.Open(dw::TAG_structure_type, {UName("S"), UByteSize(4)});
        unit.Member("a", intType, 0);
        unit.Close();
        volatileInt = unit.Leaf(dw::TAG_volatile_type, {UType(intType)});
        constInt = unit.Leaf(dw::TAG_const_type, {UType(intType)});
        // The typedef leads to int through const, so two links must be followed before a size and
        // an encoding are found. constInt gets no global of its own and is tested only through
        // this chain.
        typedefInt = unit.Leaf(dw::TAG_typedef, {UName("I32"), UType(constInt)});
        for (int t : {intType, shortType, ushortType, uintType, charType, scharType, ucharType, floatType, doubleType,
                      boolType, bool1Type, u64Type, addressType, complexType, colour, sizedColour, pointer, structure,
                      volatileInt, typedefInt})
            unit.Global(("v" + std::to_string(t)).c_str(), t, kAt);
        unit.Global("reg", intType, 0);  // its location is replaced below
        unit.Open(dw::TAG_subprogram, {UName("f"), ULow(0x100), UHigh(0x200)});
        unit.Leaf(dw::TAG_variable, {UName("inR4"), UType(intType), ULocation(OpReg(4))});
        // Registers 5 and 6 each hold two variables of different types, so one register content
        // can be checked under two readings.
        unit.Leaf(dw::TAG_variable, {UName("shortInR5"), UType(shortType), ULocation(OpReg(5))});
        unit.Leaf(dw::TAG_variable, {UName("ushortInR5"), UType(ushortType), ULocation(OpReg(5))});
        unit.Leaf(dw::TAG_variable, {UName("charInR6"), UType(charType), ULocation(OpReg(6))});
        unit.Leaf(dw::TAG_variable, {UName("u64InR6"), UType(u64Type), ULocation(OpReg(6))});
        unit.Close();
    }
};

class Values : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override {
        program = types.unit.Reader(GetParam());
        // Register 15 is the program counter; 0x110 lies inside f, which brings f's register
        // variables into scope.
        target.regs[15] = 0x110;
    }
    CDwarfReader* Reader() { return program->reader.get(); }
    // Reports a missing variable but still returns the null pointer, since a gtest ASSERT cannot
    // be used in a function that returns a value. Callers have to check before they dereference.
    DWVARITEM* Var(int type) {
        DWVARITEM* item = Reader()->GetVariable(&target, ("v" + std::to_string(type)).c_str());
        EXPECT_NE(item, nullptr) << type;
        return item;
    }
    // Gives the value a background of 0xEE so that reading too much shows: the short FE FF read as
    // four bytes would be 0xEEEEFFFE instead of -2. The bytes must fit the type under test, and
    // the filler reaches 16 bytes.
    void PutBytes(const std::vector<uint8_t>& bytes) {
        std::fill(target.memory.begin(), target.memory.begin() + 16, 0xEE);
        std::memcpy(target.memory.data(), bytes.data(), bytes.size());
    }
    std::string Text(int type, const std::vector<uint8_t>& bytes, bool hex) {
        PutBytes(bytes);
        DWVARITEM* item = Var(type);
        if (item == nullptr) return "<none>";
        // FormatValue returns 1 even when it has no text for a type, so the result alone cannot
        // tell. The marker survives exactly when the value text was not written, as expected for
        // the complex type.
        std::strcpy(item->value, "<untouched>");
        EXPECT_EQ(Reader()->FormatValue(&target, item, hex ? 1 : 0), 1);
        return item->value;
    }
    // The bytes at kAt after writing the text, over a background of 0xEE.
    std::vector<uint8_t> Written(int type, const char* text, size_t n = 8) {
        DWVARITEM* item = Var(type);
        std::fill(target.memory.begin(), target.memory.begin() + 16, 0xEE);
        if (item != nullptr) Reader()->SetValue(&target, text, item->location);
        // Eight bytes cover the widest type here, and for narrower ones the tail must still be
        // 0xEE, which proves that the write stopped at the type's size.
        return std::vector<uint8_t>(target.memory.begin(), target.memory.begin() + long(n));
    }
    Types types;
    std::unique_ptr<SectionReader> program;
    RegisterTarget target;
};

TEST_P(Values, TextsByTypeAndRadix) {
    const Types& t = types;
    const bool k3 = GetParam() == 3;
    // Signed values are widened to four bytes before the hex text, so the short FE FF gives
    // 0xFFFFFFFE, while the unsigned short keeps 0xFFFE. Decimal text of a four-byte integer is
    // signed whatever its encoding, so all ones give -1. A zero char leaves just the opening
    // quote, because the NUL ends the C string. The boolean bytes 0, 1, 0, 0 are true when four
    // bytes are read and false when one is.
    const struct {
        int type;
        std::vector<uint8_t> bytes;
        const char* decimal;
        const char* hex;
    } cases[] = {
        {t.intType, {0xFF, 0xFF, 0xFF, 0xFF}, "-1", "0xFFFFFFFF"},
        {t.intType, {0x2A, 0, 0, 0}, "42", "0x0000002A"},
        {t.shortType, {0xFE, 0xFF}, "-2", "0xFFFFFFFE"},
        {t.ushortType, {0xFE, 0xFF}, "65534", "0xFFFE"},
        {t.uintType, {0xFF, 0xFF, 0xFF, 0xFF}, "-1", "0xFFFFFFFF"},
        {t.charType, {0x41}, "'A'", "0x41"},
        {t.charType, {0x00}, "'", "0x0"},
        {t.scharType, {0x80}, "'\x80'", "0xFFFFFF80"},
        {t.ucharType, {0xFF}, "'\xFF'", "0xFF"},
        {t.floatType, {0x00, 0x00, 0xC0, 0x3F}, "1.500000", "0x3FC00000"},
        {t.doubleType, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, "1.500000", "0x3FF8000000000000"},
        {t.boolType, {0, 1, 0, 0}, "true", "true"},
        {t.boolType, {0, 0, 0, 0}, "false", "false"},
        {t.addressType, {0x10, 0, 0, 0x80}, "-2147483632", "0x80000010"},
        {t.complexType, {1, 2, 3, 4}, "<untouched>", "<untouched>"},
        {t.colour, {2, 0, 0, 0}, k3 ? "0x0" : "RED", k3 ? "0x0" : "0x2"},
        {t.colour, {7, 0, 0, 0}, k3 ? "0x0" : "0x7", k3 ? "0x0" : "0x7"},
        {t.sizedColour, {1, 0xEE}, "UNO", "0x1"},  // one byte read; the last match wins
        {t.pointer, {0x00, 0x01, 0x00, 0x20}, "536871168", "0x20000100"},
        {t.structure, {1, 2, 3, 4}, "Address: 0x20000000", "Address: 0x20000000"},
        {t.volatileInt, {5, 0, 0, 0}, "5", "0x00000005"},
        {t.typedefInt, {6, 0, 0, 0}, "6", "0x00000006"},
        // Kind 3 reads the type's own size for these encodings.
        {t.bool1Type, {0, 1, 0, 0}, k3 ? "false" : "true", k3 ? "false" : "true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Structures bypass Text, whose marker would overwrite the address text that GetVariable
        // put into the item.
        if (c.type == t.structure) {
            // The value text is the one the item was built with.
            PutBytes(c.bytes);
            DWVARITEM* item = Var(c.type);
            EXPECT_EQ(Reader()->FormatValue(&target, item, 0), 1);
            EXPECT_STREQ(item->value, c.decimal);
            EXPECT_STREQ(item->address, "0x20000000");
            continue;
        }
        EXPECT_EQ(Text(c.type, c.bytes, false), c.decimal);
        EXPECT_EQ(Text(c.type, c.bytes, true), c.hex);
    }
    // Address texts: upper-case without leading zeros, or the register.
    DWVARITEM* item = Var(t.intType);
    Reader()->FormatValue(&target, item, 0);
    EXPECT_STREQ(item->address, "0x20000000");
}

// Kinds 1 and 3 neither format nor write an eight-byte unsigned value, yet FormatValue still
// returns 1 for them, as Text checks on every call.
TEST_P(Values, EightByteUnsignedOnlyInKind4) {
    const std::vector<uint8_t> bytes = {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x01};
    if (GetParam() == 4) {
        EXPECT_EQ(Text(types.u64Type, bytes, true), "0x0122334455667788");
        EXPECT_EQ(Text(types.u64Type, bytes, false), "81684111829661576");
        EXPECT_EQ(Written(types.u64Type, "0x1122334455667788"),
                  (std::vector<uint8_t>{0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}));
        // A negative text is accepted for the unsigned type and wraps: -2 becomes 2^64 - 2, stored
        // low byte first as FE and seven FF.
        EXPECT_EQ(Written(types.u64Type, "-2"), (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    } else {
        EXPECT_EQ(Text(types.u64Type, bytes, true), "<untouched>");
        EXPECT_EQ(Written(types.u64Type, "0x1"), std::vector<uint8_t>(8, 0xEE));
    }
}

TEST_P(Values, RegisterVariables) {
    target.regs[4] = 0xFFFFFFFE;
    // The upper half 0x1234 is there to be ignored: a two-byte type must see only FFFE, which is
    // -2 when signed and 65534 when unsigned.
    target.regs[5] = 0x1234FFFE;
    target.regs[6] = 0x41;
    DWVARITEM* r4 = Reader()->GetVariable(&target, "inR4");
    ASSERT_NE(r4, nullptr);
    // Emptied after GetVariable so that the log holds only what FormatValue reads, which must be
    // register 4 exactly once.
    target.registerItemReads.clear();
    EXPECT_EQ(Reader()->FormatValue(&target, r4, 0), 1);
    EXPECT_STREQ(r4->address, "R4");
    EXPECT_STREQ(r4->value, "-2");
    EXPECT_EQ(target.registerItemReads, std::vector<uint32_t>{4});
    DWVARITEM* s5 = Reader()->GetVariable(&target, "shortInR5");
    Reader()->FormatValue(&target, s5, 1);
    EXPECT_STREQ(s5->value, "0xFFFFFFFE");  // the low half, sign-extended
    DWVARITEM* u5 = Reader()->GetVariable(&target, "ushortInR5");
    Reader()->FormatValue(&target, u5, 0);
    EXPECT_STREQ(u5->value, "65534");
    DWVARITEM* c6 = Reader()->GetVariable(&target, "charInR6");
    Reader()->FormatValue(&target, c6, 0);
    EXPECT_STREQ(c6->value, "'A'");
    DWVARITEM* w6 = Reader()->GetVariable(&target, "u64InR6");
    // An eight-byte type held in a register gets no value text in any of the kinds, not even in
    // kind 4, which formats it from memory.
    std::strcpy(w6->value, "<untouched>");
    Reader()->FormatValue(&target, w6, 1);
    EXPECT_STREQ(w6->value, "<untouched>");

    // Writes go to the register, with the sizes of the type.
    Reader()->SetValue(&target, "-3", r4->location);
    EXPECT_EQ(target.regs[4], 0xFFFFFFFDu);
    // 0x12345 is cut to its low two bytes, 0x2345, and the former upper half of the register is
    // not kept.
    Reader()->SetValue(&target, "0x12345", u5->location);
    EXPECT_EQ(target.regs[5], 0x2345u);  // two bytes, zeros above
    Reader()->SetValue(&target, "-1", s5->location);
    EXPECT_EQ(target.regs[5], 0xFFFFFFFFu);  // signed values take four
    // The leading quote is skipped and no closing one is needed, so the character stored is B,
    // 0x42.
    Reader()->SetValue(&target, "'B", c6->location);
    EXPECT_EQ(target.regs[6], 0x42u);
}

TEST_P(Values, WritesByType) {
    const Types& t = types;
    using B = std::vector<uint8_t>;
    const B untouched(8, 0xEE);
    // Only texts starting with 0x are numbers for a char: 0x41 stores 0x41, but 65 stores its
    // first character, '6', which is 0x36. An empty text stores zero in a char and nothing in an
    // int or float. Hex for a float is an integer to convert, not a bit pattern, so 0x10 becomes
    // 16.0, or 0x41800000. Decimal texts beyond 32 bits are refused, whereas longer hex texts are
    // cut, so 0x123456789 stores 0x23456789. Enumerations take numbers but no enumerator names.
    const struct {
        int type;
        const char* text;
        B bytes;
    } cases[] = {
        {t.intType, "0x1F", {0x1F, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE}},
        {t.intType, "-2", {0xFE, 0xFF, 0xFF, 0xFF, 0xEE, 0xEE, 0xEE, 0xEE}},
        {t.intType, " 12 ", {12, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE}},
        {t.intType, "0x123456789", {0x89, 0x67, 0x45, 0x23, 0xEE, 0xEE, 0xEE, 0xEE}},  // the last eight digits
        {t.uintType, "4294967295", {0xFF, 0xFF, 0xFF, 0xFF, 0xEE, 0xEE, 0xEE, 0xEE}},
        {t.shortType, "-2", {0xFE, 0xFF, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {t.ushortType, "0x1234", {0x34, 0x12, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {t.floatType, "0x10", {0x00, 0x00, 0x80, 0x41, 0xEE, 0xEE, 0xEE, 0xEE}},  // 16.0
        {t.floatType, "1.5", {0x00, 0x00, 0xC0, 0x3F, 0xEE, 0xEE, 0xEE, 0xEE}},
        {t.doubleType, "1.5", {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
        {t.charType, "A", {0x41, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {t.charType, "'A'", {0x41, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {t.charType, "''A", {0x41, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {t.charType, "0x41", {0x41, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {t.charType, "65", {0x36, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {t.scharType, "", {0x00, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {t.colour, "2", {2, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE}},
        {t.addressType, "0x20000000", {0, 0, 0, 0x20, 0xEE, 0xEE, 0xEE, 0xEE}},
        {t.typedefInt, "7", {7, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE}},
        {t.volatileInt, "7", {7, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE}},
        // Nothing is written to pointers, booleans, aggregates and complex values.
        {t.pointer, "0x20000000", untouched},
        {t.boolType, "1", untouched},
        {t.structure, "1", untouched},
        {t.complexType, "1", untouched},
        // Texts that are no number of the type write nothing.
        {t.intType, "abc", untouched},
        {t.intType, "12abc", untouched},
        {t.intType, "", untouched},
        {t.intType, "0x", untouched},
        {t.intType, "0x1g", untouched},
        {t.intType, "99999999999", untouched},
        {t.uintType, "-3000000000", untouched},
        {t.colour, "RED", untouched},
        {t.floatType, "1.5kg", untouched},
        {t.floatType, "", untouched},
        {t.charType, "0xZ", untouched},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " '" + c.text + "'");
        // Written renews the background for every case, so a text that is refused cannot pass on
        // the bytes left by the case before it.
        EXPECT_EQ(Written(c.type, c.text), c.bytes);
    }
}

TEST_P(Values, MissingPieces) {
    DWVARITEM* item = Var(types.intType);
    // The original pointers are kept so that each can be put back after its test; otherwise a
    // later step would fail for an earlier reason.
    DWVARLOCATION* location = item->location;
    EXPECT_EQ(Reader()->FormatValue(&target, nullptr, 0), 0);
    Reader()->SetValue(&target, "1", nullptr);
    Reader()->SetValue(&target, nullptr, location);
    DWDIE* die = location->die;
    location->die = nullptr;
    EXPECT_EQ(Reader()->FormatValue(&target, item, 0), 0);
    Reader()->SetValue(&target, "1", location);
    location->die = die;
    item->location = nullptr;
    EXPECT_EQ(Reader()->FormatValue(&target, item, 0), 0);
    item->location = location;
    // This test lays down no 0xEE background, so a zero here shows that none of the refused
    // SetValue calls stored their 1.
    EXPECT_EQ(target.Get32(kAt), 0u);
    // An entry without a type: the address only.
    location->die = UnitBuilder::Entry(*program, types.intType);
    EXPECT_EQ(Reader()->FormatValue(&target, item, 0), 1);
    EXPECT_STREQ(item->address, "0x20000000");
}

INSTANTIATE_TEST_SUITE_P(Kinds, Values, ::testing::Values(1u, 3u, 4u),
                         [](const auto& info) { return "Kind" + std::to_string(info.param); });

}  // namespace
