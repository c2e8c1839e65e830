// The call stack on a small hand-made program: frames, texts, the innermost scope, selecting
// frames and the return address, for the three kinds.
#include <gtest/gtest.h>

#include "DwarfTestSupport.h"

using namespace dwarftest;

namespace {

// These codes belong to the table built below and differ from those of other tests. kCu has to be
// 1 and come first, since kinds 1 and 3 let a table begin at code 1.
enum : uint32_t { kCu = 1, kBase, kSubTyped, kSub, kParam, kBlock };

// app.c [0x100, 0x200): leaf(int a, int b) with nested blocks, caller(), top(), rec() recursing;
// CIE CFA = SP; caller, top and rec push {r7, lr}: CFA = SP + 8, LR at -4, r7 at -8.
SectionSet ProgramSections() {
    Bytes abbrev;
    AppendAbbrevTable(abbrev, {
        {kCu, dw::TAG_compile_unit, true, {{dw::AT_name, dw::FORM_string}, {dw::AT_low_pc, dw::FORM_addr}, {dw::AT_high_pc, dw::FORM_addr}}},
        {kBase, dw::TAG_base_type, false, {{dw::AT_name, dw::FORM_string}}},
        {kSubTyped, dw::TAG_subprogram, true, {{dw::AT_name, dw::FORM_string}, {dw::AT_low_pc, dw::FORM_addr}, {dw::AT_high_pc, dw::FORM_addr}, {dw::AT_type, dw::FORM_ref4}}},
        {kSub, dw::TAG_subprogram, true, {{dw::AT_name, dw::FORM_string}, {dw::AT_low_pc, dw::FORM_addr}, {dw::AT_high_pc, dw::FORM_addr}}},
        {kParam, dw::TAG_formal_parameter, false, {{dw::AT_name, dw::FORM_string}, {dw::AT_type, dw::FORM_ref4}}},
        {kBlock, dw::TAG_lexical_block, true, {{dw::AT_low_pc, dw::FORM_addr}, {dw::AT_high_pc, dw::FORM_addr}}},
    });
    Bytes info;
    UnitHeader unit(info, 0);
    info.Uleb(kCu).Str("app.c").U32(0x100).U32(0x200);
    // The unit starts at offset 0, so this offset is right both for the kinds that read ref4
    // relative to the unit and for those that take it as absolute. A second unit in front of this
    // one would break that.
    const uint32_t intType = uint32_t(info.Size());
    info.Uleb(kBase).Str("int");
    info.Uleb(kSubTyped).Str("leaf").U32(0x100).U32(0x110).U32(intType);
    info.Uleb(kParam).Str("a").U32(intType).Uleb(kParam).Str("b").U32(intType);
    info.Uleb(kBlock).U32(0x104).U32(0x10C);
    info.Uleb(kBlock).U32(0x106).U32(0x108).U8(0);
    info.Uleb(kBlock).U32(0x108).U32(0x10A).U8(0);
    // This null closes the outer block and the next one closes leaf; the two inner blocks were
    // closed on their own lines.
    info.U8(0);
    info.U8(0);
    info.Uleb(kSubTyped).Str("caller").U32(0x110).U32(0x140).U32(intType).U8(0);
    info.Uleb(kSub).Str("top").U32(0x140).U32(0x180).U8(0);
    info.Uleb(kSub).Str("rec").U32(0x180).U32(0x1A0).U8(0);
    info.U8(0);
    unit.Finish();

    // Lines: 0x100:10 0x104:11 0x106:12 0x108:14 0x10C:13 0x110:20 0x118:21 0x140:30 0x148:31 0x180:40.
    Bytes line;
    // Both lengths are written as 0 and patched later: the unit length at offset 0 and the header
    // length at offset 6, after the two-byte version.
    line.U32(0).U16(2).U32(0);
    const size_t header = line.Size();
    line.U8(2).U8(1).U8(uint8_t(-5)).U8(14).U8(13).Raw({0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1}).U8(0).Str("app.c").Uleb(0).Uleb(0).Uleb(0).U8(0);
    // The header length counts from just behind its own field, which is why header was taken
    // there.
    line.Patch32(6, uint32_t(line.Size() - header));
    line.U8(0).Uleb(5).U8(2).U32(0x100);
    const int rows[][2] = {{0x100, 10}, {0x104, 11}, {0x106, 12}, {0x108, 14}, {0x10C, 13}, {0x110, 20},
                           {0x118, 21}, {0x140, 30}, {0x148, 31}, {0x180, 40}};
    int address = 0x100, lineNumber = 1;
    for (const auto& r : rows) {
        // Each row advances the address, then the line, then emits the row. The address step is
        // divided by the minimum instruction length 2: from 0x100 to 0x104 the operand is 2. The
        // line step is signed because lines can go back, as from 14 to 13 at 0x10C.
        line.U8(2).Uleb((r[0] - address) / 2).U8(3).Sleb(r[1] - lineNumber).U8(1);
        address = r[0];
        lineNumber = r[1];
    }
    // The sequence ends at 0x1A0, where rec ends, so addresses from there to the unit's end at
    // 0x200 have no line.
    line.U8(2).Uleb((0x1A0 - address) / 2).U8(0).Uleb(1).U8(1);
    line.Patch32(0, uint32_t(line.Size() - 4));

    Bytes frame;
    // The data alignment of -4 scales the register offsets used below, and the initial rule sets
    // the CFA to register 13 plus 0.
    frame.U32(0).U32(0xFFFFFFFF).U8(1).U8(0).Uleb(2).Sleb(-4).U8(14).Raw({0x0C, 13, 0});
    frame.Patch32(0, uint32_t(frame.Size() - 4));
    auto fde = [&](uint32_t low, uint32_t range, std::vector<uint8_t> instructions) {
        const size_t start = frame.Size();
        frame.U32(0).U32(0).U32(low).U32(range).Raw(instructions);
        // A length does not count its own four bytes, hence the 4 taken off. The zero written
        // after it refers to the CIE at offset 0.
        frame.Patch32(start, uint32_t(frame.Size() - start - 4));
    };
    // The first byte advances by one unit of 2 bytes, so the push counts from the function's start
    // + 2. Then the CFA becomes SP + 8, register 14 is saved at 1 * -4 and register 7 at 2 * -4
    // from it.
    const std::vector<uint8_t> pushed = {0x41, 0x0C, 13, 8, 0x8E, 1, 0x87, 2};
    // Without instructions leaf keeps the CIE's rule: its CFA is SP and its return address is
    // still in register 14.
    fde(0x100, 0x10, {});
    fde(0x110, 0x30, pushed);
    fde(0x140, 0x40, pushed);
    fde(0x180, 0x20, pushed);

    SectionSet s;
    s.abbrev = abbrev.data;
    s.info = info.data;
    s.line = line.data;
    s.frame = frame.data;
    return s;
}

// Stopped in leaf's inner block, called from caller (0x118), called from top (0x148).
void StopInLeaf(RegisterTarget& t, uint32_t pc = 0x106) {
    // leaf's CFA equals SP, so this is also caller's stack pointer. caller's CFA is then
    // 0x20001008 with its saved lr at 0x20001004, and top's CFA is 0x20001010 with its lr at
    // 0x2000100C.
    t.regs[13] = 0x20001000;
    // Bit 0 marks Thumb state; the walk removes it, and the frame shows 0x118.
    t.regs[14] = 0x119;
    t.regs[15] = pc;
    t.Put32(0x20001000, 0x7);      // caller's saved r7
    t.Put32(0x20001004, 0x149);    // caller's saved lr: into top
    t.Put32(0x2000100C, 0x1);      // top's saved lr: outside every unit
}

class DwarfCallStack : public ::testing::TestWithParam<uint32_t> {
protected:
    // GetParam is the kind, so every test below runs against a fresh reader of the same program
    // for each kind.
    void SetUp() override { program = ReaderFromSections(GetParam(), ProgramSections()); }
    CDwarfReader* Reader() { return program->reader.get(); }
    std::unique_ptr<SectionReader> program;
    HostRecorder host;
    RegisterTarget target;
};

TEST_P(DwarfCallStack, FramesTextsAndSourceAddresses) {
    StopInLeaf(target);
    // 63 sets all six text options (1, 2, 4, 8, 16 and 32), and 20 is the frame limit, well above
    // the three frames expected.
    Reader()->BuildCallStack(&target, 63, 20);
    EXPECT_EQ(host.clears, 1);
    ASSERT_EQ(host.callStackLines.size(), 3u);
    EXPECT_EQ(host.callStackLines[0], std::make_pair(std::string("app.c!  int leaf(int a, int b) nexti: 0x106    Line Number: 12"), 1u));
    EXPECT_EQ(host.callStackLines[1], std::make_pair(std::string("app.c!  int caller() nexti: 0x118    Line Number: 21"), 2u));
    EXPECT_EQ(host.callStackLines[2], std::make_pair(std::string("app.c!  top() nexti: 0x148    Line Number: 31"), 3u));
    const std::vector<CALLSTACKFRAME>& frames = Reader()->CallStack();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(Reader()->GetFrameCount(), 3u);
    EXPECT_EQ(frames[0].registers[15], 0x106u);
    EXPECT_EQ(frames[0].sourceAddress, 0x106u);
    EXPECT_EQ(frames[1].registers[15], 0x118u);
    EXPECT_EQ(frames[1].cfa, 0x20001008u);
    // Register 14 holds the saved value with bit 0 still set, while the program counter of the
    // next frame has it cleared.
    EXPECT_EQ(frames[1].registers[14], 0x149u);
    EXPECT_EQ(frames[2].cfa, 0x20001010u);  // from the caller's own stack pointer
    const RETURNADDRESS r = Reader()->GetReturnAddress();
    EXPECT_EQ(r.first, 0x118u);
    EXPECT_EQ(r.second, 0x118u);
    // Kind 4 obtains the program counter by its own call, the others as register item 15. Each
    // must read it exactly once per build.
    if (GetParam() == 4) {
        EXPECT_EQ(target.programCounterReads, 1);
        EXPECT_EQ(std::count(target.registerItemReads.begin(), target.registerItemReads.end(), 15u), 0);
    } else {
        EXPECT_EQ(target.programCounterReads, 0);
        EXPECT_EQ(std::count(target.registerItemReads.begin(), target.registerItemReads.end(), 15u), 1);
    }
}

// Each case sets one bit, so its text shows what that bit adds: the file, parameter types,
// parameter names, the line or the address. Bit 8 alone changes nothing, and the return type and
// the parentheses appear even with no bit set.
TEST_P(DwarfCallStack, TextOptions) {
    const struct {
        uint32_t options;
        const char* text;
    } cases[] = {
        {0, "int leaf() "},
        {1, "app.c!  int leaf() "},
        {2, "int leaf(int , int ) "},
        {4, "int leaf(a, b) "},
        {16, "int leaf()     Line Number: 12"},
        {32, "int leaf() nexti: 0x106"},
        {8, "int leaf() "},
    };
    StopInLeaf(target);
    for (const auto& c : cases) {
        host.callStackLines.clear();
        Reader()->BuildCallStack(&target, c.options, 1);
        ASSERT_EQ(host.callStackLines.size(), 1u);
        EXPECT_EQ(host.callStackLines[0].first, c.text) << c.options;
    }
}

// The comparison is between the last two builds and uses the innermost scope, not the function:
// moving from block 0x106 to its sibling at 0x108 counts as a change although both lie in leaf. A
// moved stack pointer counts too, even when the PC is the same.
TEST_P(DwarfCallStack, FunctionChangedFollowsTheScopeAndTheStackPointer) {
    StopInLeaf(target);
    EXPECT_EQ(Reader()->IsFunctionChanged(), 1);
    Reader()->BuildCallStack(&target, 63, 20);
    EXPECT_EQ(Reader()->IsFunctionChanged(), 1);
    ASSERT_NE(Reader()->CurrentScope(), nullptr);
    EXPECT_EQ(Reader()->CurrentScope()->tag, uint32_t(dw::TAG_lexical_block));
    // The scope is the inner block, its parent the outer block, and that block's parent is leaf.
    EXPECT_EQ(Reader()->CurrentScope()->parent->parent->name, std::string("leaf"));
    Reader()->BuildCallStack(&target, 63, 20);
    EXPECT_EQ(Reader()->IsFunctionChanged(), 0);
    EXPECT_EQ(Reader()->IsFunctionChanged(), 0);  // reading does not clear it
    StopInLeaf(target, 0x108);  // the sibling block
    Reader()->BuildCallStack(&target, 63, 20);
    EXPECT_EQ(Reader()->IsFunctionChanged(), 1);
    Reader()->BuildCallStack(&target, 63, 20);
    EXPECT_EQ(Reader()->IsFunctionChanged(), 0);
    target.regs[13] -= 8;
    Reader()->BuildCallStack(&target, 63, 20);
    EXPECT_EQ(Reader()->IsFunctionChanged(), 1);
}

TEST_P(DwarfCallStack, WhereTheWalkEnds) {
    // A return address equal to the frame's PC: one frame.
    target.regs[13] = 0x20001000;
    // With bit 0 removed this is 0x102, the PC itself. leaf's CFA is SP, so the next frame would
    // be the same one again.
    target.regs[14] = 0x103;
    target.regs[15] = 0x102;
    Reader()->BuildCallStack(&target, 63, 20);
    EXPECT_EQ(Reader()->GetFrameCount(), 1u);
    EXPECT_EQ(Reader()->GetReturnAddress().first, 0u);
    EXPECT_EQ(Reader()->GetReturnAddress().second, 0u);

    // A PC in the unit but in no function: one frame with the address.
    host.callStackLines.clear();
    // 0x1F0 lies between rec's end at 0x1A0 and the unit's end at 0x200, so there is a file but
    // neither a function nor a line.
    target.regs[15] = 0x1F0;
    Reader()->BuildCallStack(&target, 63, 20);
    ASSERT_EQ(host.callStackLines.size(), 1u);
    EXPECT_EQ(host.callStackLines[0].first, "app.c!  0x1f0    Line Number: 0");
    EXPECT_EQ(Reader()->CallStack()[0].sourceAddress, 0x1F0u);

    // A PC outside every unit: no frame.
    host.callStackLines.clear();
    target.regs[15] = 0x400;
    Reader()->BuildCallStack(&target, 63, 20);
    EXPECT_TRUE(host.callStackLines.empty());
    EXPECT_EQ(Reader()->GetFrameCount(), 0u);

    // No target: the view is cleared, the stack empty.
    const int clears = host.clears;
    Reader()->BuildCallStack(nullptr, 63, 20);
    EXPECT_EQ(host.clears, clears + 1);
    EXPECT_EQ(Reader()->GetFrameCount(), 0u);
}

TEST_P(DwarfCallStack, FrameLimits) {
    // rec calls itself: every frame but the innermost is at the same call site, 0x194.
    target.regs[13] = 0x20001000;
    target.regs[14] = 0x195;
    target.regs[15] = 0x190;
    // Each rec frame has its CFA 8 higher and finds its return address at its own SP + 4, so one
    // slot is needed every 8 bytes. From the second frame on, PC and return address are both
    // 0x194, yet the walk has to go on, as the CFA moves.
    for (uint32_t i = 0; i < 0x1000; ++i) target.Put32(0x20001004 + 8 * i, 0x195);
    const struct {
        uint32_t limit, frames;
    } cases[] = {{1, 1}, {20, 20}, {0, CDwarfReader::kMaxCallStackFrames}};
    // Limit 0 stands for no limit of the caller's own, which leaves kMaxCallStackFrames as the
    // bound on an endless recursion.
    for (const auto& c : cases) {
        Reader()->BuildCallStack(&target, 0, c.limit);
        EXPECT_EQ(Reader()->GetFrameCount(), c.frames) << c.limit;
    }
}

TEST_P(DwarfCallStack, SelectingFrames) {
    StopInLeaf(target);
    Reader()->BuildCallStack(&target, 63, 20);
    // SelectFrame counts from 1, like the numbers shown with the lines, while SelectedFrame
    // returns an index from 0: selecting 2 gives 1.
    Reader()->SelectFrame(&target, 2);
    EXPECT_EQ(host.shownAddresses, (std::vector<uint32_t>{0x118}));
    EXPECT_EQ(target.reserved8, (std::vector<uint32_t>{0x118}));
    EXPECT_EQ(host.refreshedViews, (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(Reader()->SelectedFrame(), 1u);
    host.status.instructionStep = 1;
    Reader()->SelectFrame(&target, 3);
    EXPECT_EQ(host.shownAddresses.back(), 0x148u);
    EXPECT_EQ(Reader()->SelectedFrame(), 2u);
    // The numbers just outside 1 to 3 must be ignored: no address is shown and the earlier
    // selection stays.
    for (uint32_t n : {0u, 4u}) {
        Reader()->SelectFrame(&target, n);
        EXPECT_EQ(host.shownAddresses.size(), 2u);
        EXPECT_EQ(Reader()->SelectedFrame(), 2u);
    }
    Reader()->BuildCallStack(&target, 63, 20);
    EXPECT_EQ(Reader()->SelectedFrame(), 0u);  // every rebuild selects the innermost frame
}

INSTANTIATE_TEST_SUITE_P(Kinds, DwarfCallStack, ::testing::Values(1u, 3u, 4u));

}  // namespace
