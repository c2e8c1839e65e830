// Location expressions, location lists and the frame base, for the three kinds, on a small
// hand-made program file; then the locations of the committed clang firmware's globals and members.
#include <gtest/gtest.h>

#include <algorithm>

#include "DwarfTestSupport.h"
#include "dwarf/DwarfOpcodes.h"

using namespace dwarftest;

namespace {

enum : uint32_t { kCu = 1, kSubList, kSubBlock, kSubPlain };

constexpr uint32_t kLow = 0x1000;
constexpr uint32_t kSp = 0x20001000;
constexpr uint32_t kR7 = 0x20000F00;
constexpr uint64_t kUntouched = 0xAAAA5555AAAA5555ull;

// The .debug_loc lists of the program, by name.
struct LocOffsets {
    uint32_t frameBase, variable, single, frameBase2, otherOpcode, emptyExpression, onlyTerminator, truncated, size;
};

// loc.c [0x1000, 0x1100):
//   f [0x1000, 0x1050) frame base list: [0, 2) breg13 0; [2, 4) breg13 8; [4, 0x40) breg7 8
//   g [0x1050, 0x1060) frame base block DW_OP_reg13 (not a list)
//   h [0x1060, 0x1080) frame base list: [0x60, 0x70) regx 5; [0x70, 0x80) fbreg 16
//   k [0x1080, 0x1090) frame base list whose entry starts with DW_OP_lit3
//   m [0x1090, 0x10A0) frame base offset beyond .debug_loc
//   n [0x10A0, 0x10B0) no frame base
//   t [0x10B0, 0x10C0) frame base list whose only entry runs past the section's end
//   b [0x10C0, 0x10D0) frame base block DW_OP_breg7 8; c [0x10D0, 0x10E0) block DW_OP_breg7 with
//   its operand cut; d [0x10E0, 0x10E8) block DW_OP_lit3
// f and g push {r7, lr} from their third byte on (CFA = SP + 8, LR at CFA - 4).
struct LocProgram {
    std::vector<ElfSection> sections;
    LocOffsets loc;
};

LocProgram MakeProgram() {
    LocProgram p;
    Bytes loc;
    auto entry = [&loc](uint32_t begin, uint32_t end, std::vector<uint8_t> expression) {
        loc.U32(begin).U32(end).U16(uint32_t(expression.size())).Raw(expression);
    };
    auto terminator = [&loc]() { loc.U32(0).U32(0); };
    auto offset = [&loc]() { return uint32_t(loc.Size()); };
    p.loc.frameBase = offset();
    entry(0x0, 0x2, {dw::OP_breg0 + 13, 0});
    entry(0x2, 0x4, {dw::OP_breg0 + 13, 8});
    entry(0x4, 0x40, {dw::OP_breg0 + 7, 8});
    terminator();
    p.loc.variable = offset();
    entry(0x10, 0x20, {dw::OP_reg0 + 3});
    entry(0x20, 0x30, {dw::OP_fbreg, 0x74});  // -12
    terminator();
    p.loc.single = offset();
    entry(0x10, 0x20, {dw::OP_breg0 + 13, 4});
    terminator();
    p.loc.frameBase2 = offset();
    entry(0x60, 0x70, {dw::OP_regx, 5});
    entry(0x70, 0x80, {dw::OP_fbreg, 16});
    terminator();
    p.loc.otherOpcode = offset();
    entry(0x80, 0x90, {dw::OP_lit0 + 3});
    terminator();
    p.loc.emptyExpression = offset();
    entry(0x10, 0x20, {});
    terminator();
    p.loc.onlyTerminator = offset();
    terminator();
    p.loc.truncated = offset();
    loc.U32(0xB0).U32(0xC0).U16(10).U8(dw::OP_reg0 + 1);
    p.loc.size = offset();

    Bytes abbrev;
    AppendAbbrevTable(abbrev, {
        {kCu, dw::TAG_compile_unit, true, {{dw::AT_name, dw::FORM_string}, {dw::AT_low_pc, dw::FORM_addr}, {dw::AT_high_pc, dw::FORM_addr}}},
        {kSubList, dw::TAG_subprogram, false, {{dw::AT_name, dw::FORM_string}, {dw::AT_low_pc, dw::FORM_addr}, {dw::AT_high_pc, dw::FORM_addr}, {dw::AT_frame_base, dw::FORM_data4}}},
        {kSubBlock, dw::TAG_subprogram, false, {{dw::AT_name, dw::FORM_string}, {dw::AT_low_pc, dw::FORM_addr}, {dw::AT_high_pc, dw::FORM_addr}, {dw::AT_frame_base, dw::FORM_block1}}},
        {kSubPlain, dw::TAG_subprogram, false, {{dw::AT_name, dw::FORM_string}, {dw::AT_low_pc, dw::FORM_addr}, {dw::AT_high_pc, dw::FORM_addr}}},
    });
    Bytes info;
    UnitHeader unit(info, 0);
    info.Uleb(kCu).Str("loc.c").U32(kLow).U32(kLow + 0x100);
    info.Uleb(kSubList).Str("f").U32(0x1000).U32(0x1050).U32(p.loc.frameBase);
    info.Uleb(kSubBlock).Str("g").U32(0x1050).U32(0x1060).U8(1).U8(dw::OP_reg0 + 13);
    info.Uleb(kSubList).Str("h").U32(0x1060).U32(0x1080).U32(p.loc.frameBase2);
    info.Uleb(kSubList).Str("k").U32(0x1080).U32(0x1090).U32(p.loc.otherOpcode);
    info.Uleb(kSubList).Str("m").U32(0x1090).U32(0x10A0).U32(p.loc.size + 1);
    info.Uleb(kSubPlain).Str("n").U32(0x10A0).U32(0x10B0);
    info.Uleb(kSubList).Str("t").U32(0x10B0).U32(0x10C0).U32(p.loc.truncated);
    info.Uleb(kSubBlock).Str("b").U32(0x10C0).U32(0x10D0).U8(2).U8(dw::OP_breg0 + 7).U8(8);
    info.Uleb(kSubBlock).Str("c").U32(0x10D0).U32(0x10E0).U8(2).U8(dw::OP_breg0 + 7).U8(0x80);
    info.Uleb(kSubBlock).Str("d").U32(0x10E0).U32(0x10E8).U8(1).U8(dw::OP_lit0 + 3);
    info.U8(0);
    unit.Finish();

    // CIE: CFA = SP; f and g: from low + 2, CFA = SP + 8, LR at CFA - 4, R7 at CFA - 8.
    Bytes frame;
    frame.U32(0).U32(0xFFFFFFFF).U8(1).U8(0).Uleb(2).Sleb(-4).U8(14).Raw({0x0C, 13, 0});
    frame.Patch32(0, uint32_t(frame.Size() - 4));
    for (const auto& [low, range] : {std::pair<uint32_t, uint32_t>{0x1000, 0x50}, {0x1050, 0x10}}) {
        const size_t start = frame.Size();
        frame.U32(0).U32(0).U32(low).U32(range).Raw({0x41, 0x0C, 13, 8, 0x8E, 1, 0x87, 2});
        frame.Patch32(start, uint32_t(frame.Size() - start - 4));
    }
    p.sections = {{".debug_abbrev", abbrev.data}, {".debug_info", info.data}, {".debug_loc", loc.data},
                  {".debug_frame", frame.data}};
    return p;
}

DWATTR Block(const std::vector<uint8_t>& bytes, uint32_t attribute = dw::AT_location) {
    DWATTR a;
    a.attribute = attribute;
    a.form = dw::FORM_block1;
    a.value = bytes.size();
    a.data = bytes.data();
    return a;
}

DWATTR ListAt(uint32_t offset) {
    DWATTR a;
    a.attribute = dw::AT_location;
    a.form = dw::FORM_data4;
    a.value = offset;
    return a;
}

DWVARLOCATION FreshLocation(uint8_t isRegister = 0) {
    DWVARLOCATION l{};
    l.address = kUntouched;
    l.isRegister = isRegister;
    l.valid = 0xEE;
    return l;
}

class DwarfLocation : public LoaderSuite, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override {
        LoaderSuite::SetUp();
        program = MakeProgram();
        reader = NewReader(GetParam());
        reader->LoadFile(WriteFile("loc.elf", BuildElf(program.sections, {})).c_str());
        ASSERT_EQ(reader->IsLoaded(), 1);
        ASSERT_EQ(reader->Model().units.size(), 1u);
        target.regs[7] = kR7;
        target.regs[13] = kSp;
        target.regs[15] = 0x1010;
    }
    uint32_t Kind() const { return GetParam(); }
    // The expression on its own stack; the stack is handed back.
    std::vector<uint64_t> Run(const std::vector<uint8_t>& bytes, DWVARLOCATION& result, DWLOCSTACK stack = {}) {
        // An exact-size copy, so that the sanitizer sees any read past the end.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + 1]);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        DWATTR a = Block(bytes);
        a.data = bytes.empty() ? nullptr : exact.get();
        reader->EvaluateLocation(&stack, &result, &a, &target);
        return stack.Values();
    }
    LocProgram program;
    std::unique_ptr<CDwarfReader> reader;
    RegisterTarget target;
};

INSTANTIATE_TEST_SUITE_P(Kinds, DwarfLocation, ::testing::Values(1u, 4u, 3u));

// One expression, its result and the stack it leaves; the kind-1 columns where it differs.
struct ExpressionCase {
    const char* what;
    std::vector<uint8_t> bytes;
    uint64_t address;
    uint8_t isRegister;
    std::vector<uint64_t> stack;
    bool kind1Differs = false;
    uint64_t kind1Address = 0;
    std::vector<uint64_t> kind1Stack = {};
};

TEST_P(DwarfLocation, ExpressionsByOpcodeGroup) {
    const uint64_t minus1 = ~uint64_t(0);
    const std::vector<ExpressionCase> cases = {
        // Constants.
        {"addr", {dw::OP_addr, 0x78, 0x56, 0x34, 0x12}, 0x12345678, 0, {0x12345678}},
        {"const1u", {dw::OP_const1u, 0xFF}, 0xFF, 0, {0xFF}},
        {"const1s", {dw::OP_const1s, 0xFF}, minus1, 0, {minus1}},
        {"const2u", {dw::OP_const2u, 0x34, 0x82}, 0x8234, 0, {0x8234}},
        {"const2s", {dw::OP_const2s, 0x34, 0x82}, 0xFFFFFFFFFFFF8234ull, 0, {0xFFFFFFFFFFFF8234ull}},
        {"const4u", {dw::OP_const4u, 0, 0, 0, 0x80}, 0x80000000, 0, {0x80000000}},
        {"const4s", {dw::OP_const4s, 0, 0, 0, 0x80}, 0xFFFFFFFF80000000ull, 0, {0xFFFFFFFF80000000ull}},
        {"const8u", {dw::OP_const8u, 1, 2, 3, 4, 5, 6, 7, 0x88}, 0x8807060504030201ull, 0, {0x8807060504030201ull}},
        {"const8s", {dw::OP_const8s, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, minus1, 0, {minus1}},
        {"constu", {dw::OP_constu, 0x80, 0x01}, 128, 0, {128}},
        {"consts", {dw::OP_consts, 0xFF, 0x7E}, uint64_t(-129), 0, {uint64_t(-129)}},
        {"lit0 lit31", {dw::OP_lit0, dw::OP_lit31}, 31, 0, {0, 31}},
        // Registers: the number, flagged.
        {"reg3", {dw::OP_reg0 + 3}, 3, 1, {3}},
        {"reg31", {dw::OP_reg31}, 31, 1, {31}},
        {"regx 17", {dw::OP_regx, 17}, 17, 1, {17}},
        {"regx 200", {dw::OP_regx, 0xC8, 0x01}, 200, 1, {200}},
        // Register-relative: the live register plus the offset, 64-bit.
        {"breg13 4", {dw::OP_breg0 + 13, 4}, kSp + 4, 0, {kSp + 4}},
        {"breg13 -4", {dw::OP_breg0 + 13, 0x7C}, kSp - 4, 0, {kSp - 4}},
        {"breg0 -1 (register 0)", {dw::OP_breg0, 0x7F}, minus1, 0, {minus1}},
        {"breg7 -0x10", {dw::OP_breg0 + 7, 0x70}, kR7 - 0x10, 0, {kR7 - 0x10}},
        // Places, not values: deref and the arithmetic that needs a value keep the top.
        {"breg13 4; deref", {dw::OP_breg0 + 13, 4, dw::OP_deref}, kSp + 4, 0, {kSp + 4}},
        {"breg13 0; deref_size 8", {dw::OP_breg0 + 13, 0, dw::OP_deref_size, 8}, kSp, 0, {kSp}},
        {"lit7 abs neg not", {dw::OP_lit0 + 7, dw::OP_abs, dw::OP_neg, dw::OP_not}, 7, 0, {7}},
        {"deref on an empty stack", {dw::OP_deref}, 0, 0, {0}},
        {"lit5 plus_uconst 12", {dw::OP_lit0 + 5, dw::OP_plus_uconst, 12}, 17, 0, {17}},
        {"plus_uconst on an empty stack", {dw::OP_plus_uconst, 0x80, 0x01}, 128, 0, {128}},
        {"lit3 lit4 plus_uconst 1", {dw::OP_lit0 + 3, dw::OP_lit0 + 4, dw::OP_plus_uconst, 1}, 5, 0, {3, 5}},
        // nop and the opcodes the machine does not obey.
        {"lit2 nop", {dw::OP_lit0 + 2, dw::OP_nop}, 2, 0, {2}, true, 0, {2, 0}},
        {"lit2 dup", {dw::OP_lit0 + 2, 0x12}, 2, 0, {2, 2}, true, 0, {2, 0}},
        {"lit2 xderef_size 0x50", {dw::OP_lit0 + 2, dw::OP_xderef_size, 0x50}, 2, 0, {2, 2}, true, 0, {2, 0}},
        {"lit2 piece 0x50", {dw::OP_lit0 + 2, dw::OP_piece, 0x50}, 2, 0, {2, 2}, true, 0, {2, 0}},
        {"lit2 bregx 0x50 0x50", {dw::OP_lit0 + 2, dw::OP_bregx, 0x50, 0x50}, 2, 0, {2, 2}, true, 0, {2, 0}},
        {"lit2 skip 0x50 0x50", {dw::OP_lit0 + 2, dw::OP_skip, 0x50, 0x50}, 2, 0, {2, 2}, true, 0, {2, 0}},
        {"lit2 pick 0x50", {dw::OP_lit0 + 2, dw::OP_pick, 0x50}, 2, 0, {2, 2}, true, 0, {2, 0}},
        {"reg3 piece 4 reg4 piece 4", {dw::OP_reg0 + 3, dw::OP_piece, 4, dw::OP_reg0 + 4, dw::OP_piece, 4}, 4, 1,
         {3, 3, 4, 4}, true, 0, {3, 0, 4, 0}},
        {"unknown opcode alone", {0xE0}, 0, 0, {0}},
    };
    for (const ExpressionCase& c : cases) {
        DWVARLOCATION result = FreshLocation();
        const std::vector<uint64_t> stack = Run(c.bytes, result);
        const bool k1 = Kind() == 1 && c.kind1Differs;
        EXPECT_EQ(result.valid, 1) << c.what;
        EXPECT_EQ(result.address, k1 ? c.kind1Address : c.address) << c.what;
        EXPECT_EQ(result.isRegister, c.isRegister) << c.what;
        EXPECT_EQ(stack, k1 ? c.kind1Stack : c.stack) << c.what;
    }
}

TEST_P(DwarfLocation, StackAndRecordAcrossEvaluations) {
    // A member's offset on the structure's address replaces it on top.
    DWLOCSTACK parent;
    parent.Push(0x20000040);
    DWVARLOCATION member = FreshLocation();
    EXPECT_EQ(Run({dw::OP_plus_uconst, 12}, member, parent), (std::vector<uint64_t>{0x2000004C}));
    EXPECT_EQ(member.address, 0x2000004Cu);

    // An empty expression: the address is the top when there is one, else left as it was.
    DWVARLOCATION empty = FreshLocation();
    EXPECT_TRUE(Run({}, empty).empty());
    EXPECT_EQ(empty.address, kUntouched);
    EXPECT_EQ(empty.valid, 1);
    EXPECT_EQ(Run({}, empty, parent), (std::vector<uint64_t>{0x20000040}));
    EXPECT_EQ(empty.address, 0x20000040u);

    // The register flag the caller set: kind 1 clears it first, kinds 4 and 3 keep it.
    DWVARLOCATION flagged = FreshLocation(1);
    Run({dw::OP_lit0 + 5}, flagged);
    EXPECT_EQ(flagged.isRegister, Kind() == 1 ? 0 : 1);

    // Forms that are neither a block nor a list offset leave the record as it was.
    DWVARLOCATION other = FreshLocation();
    DWATTR constant;
    constant.attribute = dw::AT_data_member_location;
    constant.form = dw::FORM_data1;
    constant.value = 4;
    DWLOCSTACK stack = parent;
    reader->EvaluateLocation(&stack, &other, &constant, &target);
    EXPECT_EQ(other.valid, 1);
    EXPECT_EQ(other.address, kUntouched);
    EXPECT_EQ(stack.Size(), 1u);
    // Missing arguments do nothing.
    reader->EvaluateLocation(nullptr, &other, &constant, &target);
    reader->EvaluateLocation(&stack, nullptr, &constant, &target);
    reader->EvaluateLocation(&stack, &other, nullptr, &target);
}

TEST_P(DwarfLocation, MalformedExpressionsEndWithoutAResult) {
    const std::vector<std::vector<uint8_t>> truncated = {
        {dw::OP_addr, 1, 2, 3},   {dw::OP_const1u},          {dw::OP_const1s},           {dw::OP_const2u, 1},
        {dw::OP_const2s, 1},      {dw::OP_const4u, 1, 2, 3}, {dw::OP_const4s},           {dw::OP_const8u, 1, 2, 3, 4, 5, 6, 7},
        {dw::OP_const8s, 1},      {dw::OP_constu},           {dw::OP_constu, 0x80},      {dw::OP_consts, 0xFF, 0xFF},
        {dw::OP_regx, 0x80},      {dw::OP_breg0 + 13},       {dw::OP_breg0 + 13, 0x80},  {dw::OP_fbreg},
        {dw::OP_fbreg, 0xF8},     {dw::OP_plus_uconst},      {dw::OP_plus_uconst, 0x81}, {dw::OP_deref_size},
        {dw::OP_xderef_size},     {dw::OP_pick},             {dw::OP_skip, 1},           {dw::OP_bra},
        {dw::OP_bregx, 1},        {dw::OP_bregx, 1, 0x80},   {dw::OP_piece, 0xFF},
    };
    for (const std::vector<uint8_t>& tail : truncated) {
        std::vector<uint8_t> bytes = {dw::OP_lit0 + 9};
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        DWVARLOCATION result = FreshLocation();
        const std::vector<uint64_t> stack = Run(bytes, result);
        EXPECT_EQ(result.valid, 0) << int(tail[0]) << " of " << tail.size();
        EXPECT_EQ(result.address, kUntouched) << int(tail[0]);
        EXPECT_EQ(stack, (std::vector<uint64_t>{9})) << int(tail[0]);  // what came before stays
    }
    // A long LEB128 operand that ends inside the expression is whole.
    DWVARLOCATION result = FreshLocation();
    Run({dw::OP_constu, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, result);
    EXPECT_EQ(result.valid, 1);
    EXPECT_EQ(result.address, 0u);
}

TEST_P(DwarfLocation, LoadedListsByKind) {
    const LocOffsets& o = program.loc;
    if (Kind() == 1) {
        EXPECT_TRUE(reader->LocEntries().empty());
        EXPECT_TRUE(reader->LocListIndex().empty());
        return;
    }
    // Seven lists, terminators included; the truncated last entry is dropped with its list.
    const std::vector<DWLOCLIST>& lists = reader->LocListIndex();
    ASSERT_EQ(lists.size(), 7u);
    const uint32_t starts[] = {o.frameBase, o.variable, o.single, o.frameBase2, o.otherOpcode, o.emptyExpression,
                               o.onlyTerminator};
    const uint32_t counts[] = {4, 3, 2, 3, 2, 2, 1};
    uint32_t next = 0;
    for (size_t i = 0; i < lists.size(); ++i) {
        EXPECT_EQ(lists[i].offset, starts[i]) << i;
        EXPECT_EQ(lists[i].first, next) << i;
        EXPECT_EQ(lists[i].count, counts[i]) << i;
        next += counts[i];
        EXPECT_EQ(reader->FindLocList(starts[i]), &lists[i]);
        EXPECT_EQ(reader->FindLocList(starts[i] + 1), nullptr);
    }
    const std::vector<DWLOCENTRY>& entries = reader->LocEntries();
    ASSERT_EQ(entries.size(), next);
    EXPECT_EQ(entries[1].begin, 2u);
    EXPECT_EQ(entries[1].end, 4u);
    ASSERT_EQ(entries[1].length, 2u);
    EXPECT_EQ(entries[1].expression[0], dw::OP_breg0 + 13);
    EXPECT_EQ(entries[1].expression[1], 8);
    EXPECT_TRUE(entries[3].IsTerminator());
    EXPECT_EQ(entries[3].expression, nullptr);
    const DWLOCENTRY& empty = entries[lists[5].first];
    EXPECT_FALSE(empty.IsTerminator());
    EXPECT_EQ(empty.length, 0u);
    EXPECT_EQ(empty.expression, nullptr);
}

TEST_P(DwarfLocation, ListEntryForThePc) {
    const LocOffsets& o = program.loc;
    enum Expect { Unchanged, Invalid, Reg3, Fbreg, Empty };
    struct Case {
        uint32_t list;
        uint32_t pc;
        Expect kind4;  // kind 3 differs only where no entry covers the PC: it takes the first
    };
    // The variable's list: [0x10, 0x20) reg3, [0x20, 0x30) fbreg -12.
    const Case cases[] = {
        {o.variable, kLow + 0x10, Reg3},
        {o.variable, kLow + 0x1F, Reg3},
        {o.variable, kLow + 0x20, Fbreg},  // an end is the next range's start
        {o.variable, kLow + 0x2F, Fbreg},
        {o.variable, kLow + 0x30, Invalid},
        {o.variable, kLow + 0x0F, Invalid},
        {o.variable, kLow + 0xFF, Invalid},
        {o.variable, 0x5000, Unchanged},      // no unit holds the PC
        {o.variable + 1, kLow + 0x10, Unchanged},  // not a list's start
        {o.size + 100, kLow + 0x10, Unchanged},
        {o.emptyExpression, kLow + 0x10, Empty},
        {o.onlyTerminator, kLow + 0x10, Invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "list " << c.list << " pc 0x" << std::hex << c.pc);
        Expect expect = c.kind4;
        if (Kind() == 1) expect = Unchanged;
        if (Kind() == 3 && expect == Invalid) expect = c.list == o.onlyTerminator ? Empty : Reg3;
        target.regs[15] = c.pc;
        DWLOCSTACK stack;
        DWVARLOCATION result = FreshLocation(1);
        const DWATTR a = ListAt(c.list);
        reader->EvaluateLocation(&stack, &result, &a, &target);
        switch (expect) {
            case Unchanged:
                EXPECT_EQ(result.valid, 1);
                EXPECT_EQ(result.address, kUntouched);
                EXPECT_EQ(result.isRegister, Kind() == 1 ? 0 : 1);
                EXPECT_TRUE(stack.Empty());
                break;
            case Invalid:
                EXPECT_EQ(result.valid, 0);
                EXPECT_EQ(result.address, kUntouched);
                EXPECT_TRUE(stack.Empty());
                break;
            case Reg3:
                EXPECT_EQ(result.valid, 1);
                EXPECT_EQ(result.address, 3u);
                EXPECT_EQ(result.isRegister, 1);
                break;
            case Fbreg:
                EXPECT_EQ(result.valid, 1);
                EXPECT_EQ(result.isRegister, 0);  // cleared when the entry is chosen
                // Kind 4 without a call stack: the offset alone; kind 3: f's frame base r7 + 8.
                EXPECT_EQ(result.address, Kind() == 4 ? uint64_t(-12) : uint64_t(kR7 + 8 - 12));
                break;
            case Empty:
                EXPECT_EQ(result.valid, 1);
                EXPECT_EQ(result.address, kUntouched);
                EXPECT_EQ(result.isRegister, 0);
                EXPECT_TRUE(stack.Empty());
                break;
        }
    }
}

TEST_P(DwarfLocation, ListPcGivenByTheCaller) {
    // The form with a PC uses it instead of the target's.
    target.regs[15] = 0x5000;
    DWLOCSTACK stack;
    DWVARLOCATION result = FreshLocation();
    const DWATTR a = ListAt(program.loc.single);
    reader->EvaluateLocation(&stack, &result, &a, kLow + 0x18, &target);
    if (Kind() == 1) {
        EXPECT_EQ(result.address, kUntouched);
        return;
    }
    EXPECT_EQ(result.valid, 1);
    EXPECT_EQ(result.address, kSp + 4u);
    EXPECT_EQ(target.programCounterReads, 0);
}

TEST_P(DwarfLocation, FrameBaseOfTheFunctionAtThePc) {
    const DWCOMPUNIT* unit = reader->Model().units[0];
    target.regs[5] = 0x12345678;
    const struct {
        uint32_t pc;
        uint32_t base;
    } cases[] = {
        {0x1000, kSp},      {0x1001, kSp},      {0x1002, kSp + 8},   {0x1004, kR7 + 8}, {0x103F, kR7 + 8},
        {0x1040, 0},        // past the list's last entry (its end is excluded), still in f
        {0x1050, kSp},      // g's frame base is one expression for the whole function
        {0x10C0, kR7 + 8},  {0x10D0, 0},        // an operand cut off
        {0x10E0, 0},        // an opcode that gives no base
        {0x1060, 0x12345678}, {0x106F, 0x12345678}, {0x1070, kSp + 16},
        {0x1080, 0},        // an opcode that gives no base
        {0x1090, 0},        // an offset beyond .debug_loc
        {0x10A0, 0},        // no frame base
        {0x10B0, 0},        // an entry that runs past the section
        {0x10F0, 0},        // no function
    };
    for (const auto& c : cases) {
        target.regs[15] = c.pc;
        EXPECT_EQ(reader->EvaluateFrameBase(unit, &target), c.base) << std::hex << c.pc;
    }
    EXPECT_EQ(reader->EvaluateFrameBase(nullptr, &target), 0u);
    EXPECT_EQ(reader->EvaluateFrameBase(unit, nullptr), 0u);
}

TEST_P(DwarfLocation, FbregOnTheKindsFrameBase) {
    HostRecorder host;
    const std::vector<uint8_t> fbreg8 = {dw::OP_fbreg, 0x78};  // -8
    target.regs[15] = 0x1010;
    target.regs[14] = 0x1055;
    target.Put32(kSp + 4, 0x1055);  // f's saved LR: into g
    target.Put32(kSp + 12, 0x1);    // g's saved LR: outside every unit
    if (Kind() != 4) {
        DWVARLOCATION result = FreshLocation();
        Run(fbreg8, result);
        EXPECT_EQ(result.address, kR7 + 8 - 8);  // f's frame base at 0x1010: r7 + 8
        // g's frame base, one expression: SP.
        target.regs[15] = 0x1058;
        Run(fbreg8, result);
        EXPECT_EQ(result.address, kSp - 8);
        // A frame base of 0 (an opcode that gives none; outside every unit): the low 32 bits of
        // the sum.
        for (uint32_t pc : {0x10E0u, 0x5000u}) {
            target.regs[15] = pc;
            Run(fbreg8, result);
            EXPECT_EQ(result.address, 0xFFFFFFF8u) << std::hex << pc;
        }
        return;
    }
    // Kind 4: the selected frame's CFA; without frames, the offset alone.
    DWVARLOCATION result = FreshLocation();
    Run(fbreg8, result);
    EXPECT_EQ(result.address, uint64_t(-8));
    reader->BuildCallStack(&target, 0, 20);
    const std::vector<CALLSTACKFRAME>& frames = reader->CallStack();
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames[0].cfa, kSp + 8);
    Run(fbreg8, result);
    EXPECT_EQ(result.address, kSp + 8 - 8);
    reader->SelectFrame(&target, 2);
    ASSERT_EQ(reader->SelectedFrame(), 1u);
    Run(fbreg8, result);
    EXPECT_EQ(result.address, frames[1].cfa - 8u);
    EXPECT_EQ(frames[1].cfa, kSp + 16);
    // The sum keeps its low 32 bits: an offset of -2^32 gives the CFA itself.
    Run({dw::OP_fbreg, 0x80, 0x80, 0x80, 0x80, 0x70}, result);
    EXPECT_EQ(result.address, uint64_t(frames[1].cfa));
}

TEST(DwarfLocList, TruncatedSections) {
    // begin 0x10, end 0x20, length 2, breg13 4; then a terminator.
    const std::vector<uint8_t> whole = {0x10, 0, 0, 0, 0x20, 0, 0, 0, 2, 0, 0x7D, 4, 0, 0, 0, 0, 0, 0, 0, 0};
    const struct {
        size_t cut;
        size_t entries;
    } cases[] = {
        {0, 0}, {7, 0}, {8, 0}, {9, 0}, {11, 0}, {12, 1}, {19, 1}, {20, 2},
    };
    auto r = NewReader(4);
    for (const auto& c : cases) {
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[c.cut ? c.cut : 1]);
        std::copy(whole.begin(), whole.begin() + long(c.cut), bytes.get());
        r->ParseLocSection(bytes.get(), uint32_t(c.cut));
        EXPECT_EQ(r->LocEntries().size(), c.entries) << c.cut;
        EXPECT_EQ(r->LocListIndex().size(), c.entries != 0 ? 1u : 0u) << c.cut;
        for (const DWLOCENTRY& e : r->LocEntries()) {
            if (e.expression == nullptr) continue;
            EXPECT_GE(e.expression, bytes.get());
            EXPECT_LE(e.expression + e.length, bytes.get() + c.cut);
        }
    }
    r->ParseLocSection(nullptr, 0);
    EXPECT_TRUE(r->LocEntries().empty());
}

TEST(DwarfLocList, RandomBytesStayInside) {
    // Lists of hostile bytes: every entry inside the section, every list's entries in the vector.
    uint32_t seed = 12345;
    auto next = [&seed]() { return seed = seed * 1103515245u + 12345u, uint8_t(seed >> 16); };
    auto r = NewReader(3);
    for (int round = 0; round < 200; ++round) {
        const size_t size = 1 + round % 97;
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
        for (size_t i = 0; i < size; ++i) bytes[i] = round % 3 == 0 && i % 5 != 0 ? 0 : next();
        r->ParseLocSection(bytes.get(), uint32_t(size));
        for (const DWLOCENTRY& e : r->LocEntries())
            if (e.expression != nullptr) {
                ASSERT_LE(e.expression + e.length, bytes.get() + size);
            }
        for (const DWLOCLIST& l : r->LocListIndex()) ASSERT_LE(l.first + l.count, r->LocEntries().size());
    }
}

// The committed clang firmware: its globals sit at their symbols' values, its members at the
// offsets of the C layout, and its types read as the host would show them (kind 1, whose references are clang's).
class DwarfLocationFirmware : public LoaderSuite {};

// A unit's top-level variable of that name with a location.
const DWDIE* FindGlobal(const CDwarfReader& r, const char* name) {
    for (const auto* list : {&r.Model().units, &r.Model().dataUnits})
        for (const DWCOMPUNIT* u : *list)
            for (const DWDIE& d : u->dies)
                if (d.parent == nullptr && d.tag == dw::TAG_variable && d.name != nullptr &&
                    std::string(d.name) == name && d.FindAttribute(dw::AT_location) != nullptr)
                    return &d;
    return nullptr;
}

TEST_F(DwarfLocationFirmware, GlobalsMembersAndTypeTexts) {
    const std::string path = FirmwarePath("out/clang-O0-dwarf2/sample.elf");
    std::map<std::string, uint32_t> symbols;
    for (const auto& [name, value] : OracleSymbols(path)) symbols[name] = value;
    if (symbols.empty()) GTEST_SKIP() << "llvm-readelf missing";
    const struct {
        const char* name;
        const char* type;
    } globals[] = {
        {"counter", "unsigned int volatile  "}, {"calls", "unsigned int "},     {"squares", "int  "},
        {"grid", "unsigned char  "},            {"status", "struct flags "},    {"origin", "struct point_t "},
        {"target", "struct point_t "},          {"box", "struct shape "},       {"current", "struct shape* "},
        {"word", "union"},                      {"greeting", "char const  "},   {"favourite", "enum colour "},
    };
    for (uint32_t kind : {1u, 4u, 3u}) {
        auto r = NewReader(kind);
        r->LoadFile(path.c_str());
        ASSERT_EQ(r->IsLoaded(), 1);
        RegisterTarget target;
        target.regs[15] = symbols.at("main");
        for (const auto& g : globals) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " " << g.name);
            const DWDIE* d = FindGlobal(*r, g.name);
            ASSERT_NE(d, nullptr);
            const DWATTR* location = d->FindAttribute(dw::AT_location);
            ASSERT_NE(location, nullptr);
            DWLOCSTACK stack;
            DWVARLOCATION result = FreshLocation();
            r->EvaluateLocation(&stack, &result, location, &target);
            EXPECT_EQ(result.valid, 1);
            EXPECT_EQ(result.isRegister, 0);
            EXPECT_EQ(result.address, symbols.at(g.name));
            // Kinds 4 and 3 take DW_FORM_ref4 as section-absolute: clang's references are not theirs.
            if (kind != 1) continue;
            std::string type;
            r->BuildTypeName(r->ResolveTypeRef(d), type);
            EXPECT_EQ(type, g.type);
        }
        if (kind != 1) continue;
        // struct shape { const char *name; point_t origin; uint32_t sides; enum colour colour; }
        const DWDIE* shape = r->ResolveTypeRef(FindGlobal(*r, "box"));
        ASSERT_NE(shape, nullptr);
        const std::pair<const char*, uint32_t> members[] = {{"name", 0}, {"origin", 4}, {"sides", 12}, {"colour", 16}};
        for (const auto& [name, offset] : members) {
            const DWDIE* m = shape->FindChild(name);
            ASSERT_NE(m, nullptr) << name;
            const DWATTR* at = m->FindAttribute(dw::AT_data_member_location);
            ASSERT_NE(at, nullptr) << name;
            DWLOCSTACK stack;
            stack.Push(symbols.at("box"));
            DWVARLOCATION result = FreshLocation();
            r->EvaluateLocation(&stack, &result, at, &target);
            EXPECT_EQ(result.address, symbols.at("box") + offset) << name;
            EXPECT_EQ(stack.Size(), 1u) << name;
        }
    }
}

}  // namespace
