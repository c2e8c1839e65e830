// .debug_frame: the CIE and FDE table, its lookups, and the call-frame interpreter of each kind.
#include <gtest/gtest.h>

#include "DwarfTestSupport.h"
#include "dwarf/DwarfUnwinder.h"

using namespace dwarftest;

namespace {

void AppendCie(Bytes& b, const std::vector<uint8_t>& instructions, uint32_t codeAlign = 2, int32_t dataAlign = -4,
               const std::string& augmentation = "") {
    const size_t start = b.Size();
    b.U32(0).U32(0xFFFFFFFF).U8(1).Str(augmentation).Uleb(codeAlign).Sleb(dataAlign).U8(14).Raw(instructions);
    b.Patch32(start, uint32_t(b.Size() - start - 4));
}

void AppendFde(Bytes& b, uint32_t cie, uint32_t low, uint32_t range, const std::vector<uint8_t>& instructions) {
    const size_t start = b.Size();
    b.U32(0).U32(cie).U32(low).U32(range).Raw(instructions);
    b.Patch32(start, uint32_t(b.Size() - start - 4));
}

struct FrameFixture {
    Bytes bytes;
    CDwarfFrameTable table;
    void Parse() { table.Parse(bytes.data.data(), uint32_t(bytes.Size()), false); }
};

TEST(DwarfFrame, TableAndLookups) {
    FrameFixture f;
    AppendCie(f.bytes, {0x0C, 0x0D, 0x00});
    AppendFde(f.bytes, 0, 0x100, 0x80, {0x41});
    AppendFde(f.bytes, 0, 0x140, 0x100, {});  // overlaps the first: found after it
    AppendCie(f.bytes, {}, 7, 3, "abc");
    const uint32_t second = 16 + 16 + 16 + 1;  // offset of the second CIE (first FDE 17 bytes)
    f.Parse();
    EXPECT_EQ(f.table.CieCount(), 2u);
    ASSERT_EQ(f.table.FdeCount(), 2u);
    const DWFDE* fde = f.table.FindFde(0x17F);
    ASSERT_NE(fde, nullptr);
    EXPECT_EQ(fde->initialLocation, 0x100u);
    EXPECT_EQ(fde->instructionsLength, 1u);
    EXPECT_EQ(f.table.FindFde(0x180)->initialLocation, 0x140u);
    EXPECT_EQ(f.table.FindFde(0x240), nullptr);
    EXPECT_EQ(f.table.FindFde(0xFF), nullptr);
    const DWFDE* empty = f.table.FindFde(0x200);
    EXPECT_EQ(empty->instructions, nullptr);
    EXPECT_EQ(empty->instructionsLength, 0u);
    const DWCIE* cie = f.table.FindCie(0);
    EXPECT_EQ(cie->codeAlignment, 2u);
    EXPECT_EQ(cie->dataAlignment, -4);
    EXPECT_EQ(cie->returnAddressRegister, 14u);
    EXPECT_EQ(cie->instructionsLength, 3u);
    const DWCIE* abc = f.table.FindCie(second);
    EXPECT_EQ(abc->augmentation, "abc");
    EXPECT_EQ(abc->codeAlignment, 7u);
    EXPECT_EQ(abc->dataAlignment, 3);
    // An offset naming no CIE gets an empty one, stored.
    const DWCIE* none = f.table.FindCie(0x999);
    EXPECT_EQ(none->codeAlignment, 0u);
    EXPECT_EQ(none->instructions, nullptr);
    EXPECT_EQ(f.table.CieCount(), 3u);
}

TEST(DwarfFrame, AnEntryRunningPastTheSectionEndsTheParse) {
    FrameFixture f;
    AppendCie(f.bytes, {0x0C, 0x0D, 0x00});
    AppendFde(f.bytes, 0, 0x100, 0x10, {});
    AppendFde(f.bytes, 0, 0x200, 0x10, {});
    f.bytes.data.resize(f.bytes.Size() - 2);  // the last FDE is cut by the section's end
    f.Parse();
    EXPECT_EQ(f.table.FdeCount(), 1u);
    FrameFixture g;
    g.bytes.U32(0xFFFFFFF0).U32(0xFFFFFFFF);  // a length beyond the section
    g.Parse();
    EXPECT_EQ(g.table.CieCount(), 0u);
    FrameFixture h;
    h.bytes.U32(8).U32(0).U32(0x100);  // an FDE too short for its address range
    h.Parse();
    EXPECT_EQ(h.table.FdeCount(), 0u);
}

// The rules after running CIE and FDE instructions up to pc.
struct Unwound {
    bool covered;
    DWUNWINDSTATE state;
};
Unwound Compute(uint32_t kind, const std::vector<uint8_t>& cie, const std::vector<uint8_t>& fde, uint32_t pc) {
    FrameFixture f;
    AppendCie(f.bytes, cie);
    AppendFde(f.bytes, 0, 0x100, 0x100, fde);
    f.Parse();
    DwarfUnwinder unwinder(*FindDwarfKindRules(kind), f.table);
    Unwound u{};
    u.covered = unwinder.ComputeState(pc, &u.state);
    return u;
}

const std::vector<uint8_t> kCieSp = {0x0C, 13, 0};  // CFA = SP + 0

TEST(DwarfUnwind, DefCfaOffsetByKind) {
    // def_cfa_offset 8 in the FDE; in the CIE always the operand.
    for (uint32_t kind : {1u, 3u, 4u}) {
        const Unwound u = Compute(kind, kCieSp, {0x0E, 8}, 0x100);
        EXPECT_EQ(u.state.cfaRegister, 13u);
        EXPECT_EQ(u.state.cfaOffset, kind == 1 ? 8 : 32) << kind;  // -(8 x -4)
        EXPECT_EQ(Compute(kind, {0x0C, 13, 0, 0x0E, 12}, {}, 0x100).state.cfaOffset, 12);
    }
}

TEST(DwarfUnwind, RulesStopAtThePc) {
    // push {r7, lr} at 0x100, then the CFA moves at 0x102 (advance 1 x code alignment 2).
    const std::vector<uint8_t> fde = {0x41, 0x0E, 2, 0x8E, 1, 0x87, 2, 0x42, 0x0D, 7};
    for (uint32_t kind : {3u, 4u}) {
        const Unwound before = Compute(kind, kCieSp, fde, 0x101);
        EXPECT_TRUE(before.covered);
        EXPECT_EQ(before.state.cfaOffset, 0);
        EXPECT_EQ(before.state.rules[14].saved, 0u);
        const Unwound after = Compute(kind, kCieSp, fde, 0x102);
        EXPECT_EQ(after.state.cfaOffset, 8);
        EXPECT_EQ(after.state.rules[14].saved, 1u);
        EXPECT_EQ(after.state.rules[14].offset, -4);
        EXPECT_EQ(after.state.rules[7].offset, -8);
        EXPECT_EQ(after.state.cfaRegister, 13u);
        EXPECT_EQ(Compute(kind, kCieSp, fde, 0x106).state.cfaRegister, 7u);
    }
    EXPECT_FALSE(Compute(1, kCieSp, fde, 0x200).covered);
}

TEST(DwarfUnwind, LocationOpcodes) {
    // set_loc, advance_loc1/2/4 (x code alignment 2), each followed by a def_cfa_register.
    const std::vector<uint8_t> fde = {0x01, 0x10, 0x01, 0, 0, 0x0D, 1,  // set_loc 0x110
                                      0x02, 0x08, 0x0D, 2,              // +0x10: 0x120
                                      0x03, 0x10, 0x00, 0x0D, 3,        // +0x20: 0x140
                                      0x04, 0x20, 0, 0, 0, 0x0D, 4};    // +0x40: 0x180
    const struct {
        uint32_t pc, reg;
    } cases[] = {{0x10F, 13}, {0x110, 1}, {0x11F, 1}, {0x120, 2}, {0x140, 3}, {0x17F, 3}, {0x180, 4}};
    for (const auto& c : cases) EXPECT_EQ(Compute(1, kCieSp, fde, c.pc).state.cfaRegister, c.reg) << std::hex << c.pc;
}

TEST(DwarfUnwind, RegisterRules) {
    const std::vector<uint8_t> cie = {0x0C, 13, 0, 0x84, 3};  // r4 saved at CFA - 12 initially
    const std::vector<uint8_t> fde = {
        0x85, 1,        // r5 at -4
        0x05, 6, 2,     // offset_extended r6 at -8
        0x09, 8, 5,     // register: r8 takes r5's rule
        0x07, 5,        // undefined r5
        0x08, 4,        // same_value r4
        0x86, 4,        // r6 at -16
        0xC6,           // restore r6: not saved by the CIE
        0x06, 4,        // restore_extended r4: the CIE's rule
    };
    const Unwound u = Compute(1, cie, fde, 0x100);
    EXPECT_EQ(u.state.rules[5].saved, 0u);
    EXPECT_EQ(u.state.rules[5].offset, -4);  // undefined keeps the offset
    EXPECT_EQ(u.state.rules[8].saved, 1u);
    EXPECT_EQ(u.state.rules[8].offset, -4);
    EXPECT_EQ(u.state.rules[6].saved, 0u);
    EXPECT_EQ(u.state.rules[4].saved, 1u);
    EXPECT_EQ(u.state.rules[4].offset, -12);
    EXPECT_EQ(u.state.initialOffsets[4], -12);
}

TEST(DwarfUnwind, RememberAndRestoreState) {
    // An epilogue in the middle of a function: its rules apply to it alone.
    const std::vector<uint8_t> fde = {0x41, 0x0E, 8, 0x8E, 1,  // 0x102: CFA SP+8, LR at -4
                                      0x41, 0x0A,              // 0x104: remember
                                      0x0E, 0, 0xCE,           // CFA SP+0, LR restored
                                      0x41, 0x0B};             // 0x106: back to the remembered rules
    const Unwound mid = Compute(1, kCieSp, fde, 0x104);
    EXPECT_EQ(mid.state.cfaOffset, 0);
    EXPECT_EQ(mid.state.rules[14].saved, 0u);
    const Unwound after = Compute(1, kCieSp, fde, 0x106);
    EXPECT_EQ(after.state.cfaOffset, 8);
    EXPECT_EQ(after.state.rules[14].saved, 1u);
}

TEST(DwarfUnwind, ExtendedOpcodesInKindOneFdesOnly) {
    // offset_extended_sf r4 -2 (x -4: +8), def_cfa_sf r7 -3 (x -4: 12), def_cfa_offset_sf -5 (20),
    // then expression opcodes with their blocks skipped.
    const std::vector<uint8_t> fde = {0x11, 4, 0x7E, 0x12, 7, 0x7D, 0x13, 0x7B,
                                      0x10, 5, 2, 0xAA, 0xBB,  // expression r5 (block skipped)
                                      0x0F, 1, 0xCC,           // def_cfa_expression (block skipped)
                                      0x14, 6, 1,              // val_offset r6
                                      0x0D, 9};                // def_cfa_register r9
    const Unwound k1 = Compute(1, kCieSp, fde, 0x100);
    EXPECT_EQ(k1.state.rules[4].saved, 1u);
    EXPECT_EQ(k1.state.rules[4].offset, 8);
    EXPECT_EQ(k1.state.cfaOffset, 20);
    EXPECT_EQ(k1.state.rules[5].saved, 0u);
    EXPECT_EQ(k1.state.rules[6].saved, 0u);
    EXPECT_EQ(k1.state.cfaRegister, 9u);
    // Kinds 3 and 4 pass each of 15-22 over as one byte; their operands are then read as opcodes.
    const Unwound k4 = Compute(4, kCieSp, {0x11, 0x0D, 5}, 0x100);
    EXPECT_EQ(k4.state.rules[4].saved, 0u);
    EXPECT_EQ(k4.state.cfaRegister, 5u);  // the operand byte 0x0D is def_cfa_register
    // In a CIE kind 1 passes them over too.
    EXPECT_EQ(Compute(1, {0x0C, 13, 0, 0x13, 0x0D, 2}, {}, 0x100).state.cfaRegister, 2u);
}

TEST(DwarfUnwind, KindThreeTakesCieOffsetRegistersModulo16) {
    const std::vector<uint8_t> cie = {0x0C, 13, 0, 0x80 | 17, 2};  // "r17" at -8
    EXPECT_EQ(Compute(3, cie, {}, 0x100).state.rules[1].saved, 1u);
    EXPECT_EQ(Compute(3, cie, {}, 0x100).state.rules[1].offset, -8);
    for (uint32_t kind : {1u, 4u}) EXPECT_EQ(Compute(kind, cie, {}, 0x100).state.rules[1].saved, 0u);
    // In FDE instructions a register above 15 is outside the state for every kind.
    EXPECT_EQ(Compute(3, kCieSp, {0x80 | 17, 2}, 0x100).state.rules[1].saved, 0u);
}

TEST(DwarfUnwind, UnwindFrameReadsSavedRegistersAndMovesTheStackPointer) {
    FrameFixture f;
    AppendCie(f.bytes, kCieSp);
    AppendFde(f.bytes, 0, 0x100, 0x100, {0x41, 0x0E, 8, 0x8E, 1, 0x87, 2});
    f.Parse();
    RegisterTarget target;
    target.Put32(0x20001000, 0x7777);  // saved r7
    target.Put32(0x20001004, 0x0301);  // saved lr
    DwarfUnwinder unwinder(kDwarfKind1Rules, f.table);
    CALLSTACKFRAME frame{};
    frame.registers[13] = 0x20001000;
    frame.registers[14] = 0x111;
    frame.registers[15] = 0x104;
    unwinder.UnwindFrame(frame, &target);
    EXPECT_EQ(frame.cfa, 0x20001008u);
    EXPECT_EQ(frame.cfaRegister, 13u);
    EXPECT_EQ(frame.registers[7], 0x7777u);
    EXPECT_EQ(frame.registers[14], 0x0301u);
    EXPECT_EQ(frame.registers[13], 0x20001008u);
    EXPECT_EQ(frame.registers[15], 0x104u);

    // Without an FDE: CFA = R0 + 0, nothing read back, the stack pointer unchanged.
    CALLSTACKFRAME other{};
    other.registers[0] = 0x55;
    other.registers[13] = 0x20001000;
    other.registers[15] = 0x400;
    unwinder.UnwindFrame(other, &target);
    EXPECT_EQ(other.cfa, 0x55u);
    EXPECT_EQ(other.cfaRegister, 0u);
    EXPECT_EQ(other.registers[13], 0x20001000u);
}

}  // namespace
