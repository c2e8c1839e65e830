// Malformed and hostile sections: every parse ends inside its own data, bounded in time and
// memory, and the queries afterwards answer without fault (run under the sanitizers).
#include <gtest/gtest.h>

#include <random>

#include "DwarfTestSupport.h"

using namespace dwarftest;

namespace {

// Formats every item of a tree and writes a value through each location.
void FormatTree(CDwarfReader* r, CDbgTarget* target, DWVARITEM* root) {
    // An explicit stack stands in for recursion, so a type nested very deeply costs heap memory
    // and not call stack. No visited item is remembered, so the loop ends only because the item
    // tree is finite; an item reachable from itself would keep it running.
    std::vector<DWVARITEM*> pending{root};
    while (!pending.empty()) {
        DWVARITEM* item = pending.back();
        pending.pop_back();
        r->FormatValue(target, item, 0);
        r->FormatValue(target, item, 1);
        r->SetValue(target, "1", item->location);
        for (const DWVARNODE* n = item->children.head; n != nullptr; n = n->next) pending.push_back(n->item);
    }
}

// The variables and locals of each function, at its first address.
void ExerciseVariables(CDwarfReader* r, RegisterTarget& target) {
    // Register 15 is the program counter, and it alone decides which function's locals the reader
    // returns. Each function therefore gets its own pass with the counter on its first address.
    for (const DWCOMPUNIT* u : r->Model().units) {
        for (const DWFUNCRANGE& f : u->functions) {
            target.regs[15] = f.lowPc;
            if (const auto* list = static_cast<const DWVARLIST*>(r->GetLocals(&target)))
                for (const DWVARNODE* n = list->head; n != nullptr; n = n->next) FormatTree(r, &target, n->item);
        }
        // The functions moved the program counter, so it goes back to the start of the unit before
        // the unit's variables are looked up by name.
        target.regs[15] = u->lowPc;
        // The std::string made from the key lives only until GetVariable returns, and FormatTree
        // runs after it is gone.
        for (const auto& v : u->variablesByName)
            if (DWVARITEM* item = r->GetVariable(&target, std::string(v.first).c_str())) FormatTree(r, &target, item);
    }
}

// Runs every query the readers offer over whatever the sections gave.
void Exercise(CDwarfReader* r) {
    // The recorder has to exist before PublishLines, which reports its lines to it.
    HostRecorder host;
    r->PublishLines();
    RegisterTarget target(0x20000000, 0x1000);
    for (const DWCOMPUNIT* u : r->Model().units) {
        // The start, a point inside, the last halfword and the first address past the end. The
        // sums are unsigned and may wrap when a damaged unit has odd bounds: a highPc of 0 asks
        // for 0xFFFFFFFE as well.
        for (uint32_t a : {u->lowPc, u->lowPc + 2, u->highPc - 2, u->highPc}) {
            r->GetNearestLine(a);
            r->GetLineRange(a);
            r->GetSourceFile(a);
            // All three registers are set anew for each address. The stack pointer 0x20000800 lies
            // 0x800 above the 0x20000000 the target was made with. For an even address the link
            // register is odd, as a Thumb return address is: 0x100 gives 0x107, which returns to
            // 0x106.
            target.regs[13] = 0x20000800;
            target.regs[14] = a + 7;
            target.regs[15] = a;
            r->BuildCallStack(&target, 63, 20);
            // Frame 2 is selected however many frames were found, and the return address is read
            // whether or not the selection worked. A stack of one frame has to survive both calls.
            r->SelectFrame(&target, 2);
            r->GetReturnAddress();
        }
        std::string text;
        // Every entry is offered as a type, including those that are none, because a damaged
        // reference can lead to an entry of any tag.
        for (const DWDIE& d : u->dies) r->BuildTypeName(&d, text);
    }
    ExerciseVariables(r, target);
    for (const DWCOMPUNIT* u : r->Model().dataUnits) {
        std::string text;
        // The result of ResolveTypeRef goes on unchecked, so BuildTypeName has to cope with
        // whatever comes back for an entry that has no usable type reference.
        for (const DWDIE& d : u->dies) r->BuildTypeName(r->ResolveTypeRef(&d), text);
    }
}

class DwarfMalformed : public LoaderSuite {
protected:
    // Returns copies of the sample's sections. The reader that owns the loaded bytes is destroyed
    // on return, so no pointer into it may leave this method. A section without data becomes an
    // empty vector.
    SectionSet SampleSections() {
        auto r = NewReader(1);
        r->LoadFile(FirmwarePath("out/clang-O0-dwarf2/sample.elf").c_str());
        auto bytes = [&](uint32_t slot) {
            const uint8_t* d = r->SectionData(slot);
            return d ? std::vector<uint8_t>(d, d + r->SectionSize(slot)) : std::vector<uint8_t>();
        };
        SectionSet s;
        s.abbrev = bytes(kSlotAbbrev);
        s.info = bytes(kSlotInfo);
        s.line = bytes(kSlotLine);
        s.frame = bytes(kSlotFrame);
        s.str = bytes(kSlotStr);
        // The flag is taken from the content here, but it stays as it is when a test later
        // shortens the string section, even down to nothing.
        s.haveStr = !s.str.empty();
        return s;
    }
};

TEST_F(DwarfMalformed, TruncatedSampleSections) {
    const SectionSet whole = SampleSections();
    ASSERT_FALSE(whole.info.empty());
    for (uint32_t kind : {1u, 3u, 4u}) {
        for (int which = 0; which < 5; ++which) {
            // A pointer to member picks the section to cut, so one loop body serves all five while
            // the other four stay whole.
            std::vector<uint8_t> SectionSet::*member = which == 0   ? &SectionSet::abbrev
                                                      : which == 1 ? &SectionSet::info
                                                      : which == 2 ? &SectionSet::line
                                                      : which == 3 ? &SectionSet::frame
                                                                   : &SectionSet::str;
            const size_t size = (whole.*member).size();
            // The step keeps the work bounded at 97 cuts or fewer per section. With 9700 bytes the
            // step is 101 and the cuts run 0, 101, up to 9696; below 97 bytes the step is 1 and
            // every length is tried. The full length is never reached, and an empty section gives
            // no round.
            for (size_t cut = 0; cut < size; cut += 1 + size / 97) {
                // Each cut starts from a fresh copy, since the set is moved into the reader below.
                SectionSet s = whole;
                (s.*member).resize(cut);
                (s.*member).shrink_to_fit();  // the sanitizer sees any read past the cut
                auto r = ReaderFromSections(kind, std::move(s));
                Exercise(r->reader.get());
            }
        }
    }
}

TEST_F(DwarfMalformed, CorruptedSampleSections) {
    const SectionSet whole = SampleSections();
    // The seed is fixed, so a round that fails can be run again with the same bytes. The rounds
    // draw from one sequence: another draw, or another section in the list, changes the damage in
    // all later rounds.
    std::mt19937 random(1234);
    for (int round = 0; round < 60; ++round) {
        SectionSet s = whole;
        // The strings are left whole; damage goes to the four sections that hold structure.
        for (std::vector<uint8_t>* v : {&s.abbrev, &s.info, &s.line, &s.frame}) {
            // Besides having nothing to damage, an empty section would make the modulo below
            // divide by zero.
            if (v->empty()) continue;
            // From one to eight bytes are overwritten. Fewer may really change, as an offset can
            // be drawn twice or a byte can receive the value it had.
            const int flips = 1 + int(random() % 8);
            for (int i = 0; i < flips; ++i) (*v)[random() % v->size()] = uint8_t(random());
        }
        // Sixty rounds in turn give each of the three kinds twenty.
        const uint32_t kind = round % 3 == 0 ? 1 : round % 3 == 1 ? 3 : 4;
        auto r = ReaderFromSections(kind, std::move(s));
        Exercise(r->reader.get());
    }
}

// Builds a table of two abbreviations. Code 1 is a unit with an inline name and two addresses, so
// test data must begin with Uleb(1), a string and two 32-bit words. Code 2 is a lexical block with
// the caller's attributes; by default it has no children, so entries that follow one another are
// siblings and need no closing zero.
std::vector<uint8_t> CuAbbrev(std::vector<std::pair<uint32_t, uint32_t>> childSpecs, bool childHasChildren = false) {
    Bytes abbrev;
    AppendAbbrevTable(abbrev, {{1, dw::TAG_compile_unit, true, {{dw::AT_name, dw::FORM_string}, {dw::AT_low_pc, dw::FORM_addr}, {dw::AT_high_pc, dw::FORM_addr}}},
                               {2, dw::TAG_lexical_block, childHasChildren, childSpecs}});
    return abbrev.data;
}

TEST_F(DwarfMalformed, LengthsBeyondTheirData) {
    // A unit length past the section, a block4 length past the unit, a ULEB block length of 2^63.
    Bytes info;
    // The header is written by hand because UnitHeader would fill in the true length at Finish.
    info.U32(0xFFFFFFF0).U16(2).U32(0).U8(4);
    info.Uleb(1).Str("u.c").U32(0x100).U32(0x200);
    // The block claims 0xFFFFFFF0 bytes, and two follow.
    info.Uleb(2).U32(0x100).U32(0xFFFFFFF0).U8(1).U8(2);
    SectionSet s;
    s.abbrev = CuAbbrev({{dw::AT_low_pc, dw::FORM_addr}, {dw::AT_location, dw::FORM_block4}});
    s.info = info.data;
    auto r = ReaderFromSections(1, std::move(s));
    ASSERT_EQ(r->reader->Model().units.size(), 1u);
    const DWCOMPUNIT* u = r->reader->Model().units[0];
    // The unit's end is held to the end of the section, whatever length the header gives.
    EXPECT_EQ(u->unitEnd, info.Size());
    ASSERT_EQ(u->dies.size(), 1u);
    // The unit entry carries three attributes, so this entry with one is the lexical block. Its
    // low_pc was read before the bad length and is kept, while the location is not.
    EXPECT_EQ(u->dies[0].attrCount, 1u);

    Bytes uleb;
    UnitHeader unit(uleb, 0);
    uleb.Uleb(1).Str("u.c").U32(0x100).U32(0x200);
    // The length needs all 64 bits: cut to 32 bits it would be 0 and look harmless.
    uleb.Uleb(2).Uleb(0x8000000000000000ull).U8(0);
    unit.Finish();
    SectionSet t;
    t.abbrev = CuAbbrev({{dw::AT_location, dw::FORM_block}});
    t.info = uleb.data;
    // Nothing is expected of the model here, only that every query returns. The temporary reader
    // lives until the end of the statement, so it outlasts Exercise.
    Exercise(ReaderFromSections(4, std::move(t))->reader.get());
}

TEST_F(DwarfMalformed, AttributesOfNoWidthAreBounded) {
    // 20000 attributes of an unknown form on an entry that takes one byte, a thousand times.
    std::vector<std::pair<uint32_t, uint32_t>> specs(20000, {0x90, 0x7F});
    Bytes info;
    UnitHeader unit(info, 0);
    info.Uleb(1).Str("u.c").U32(0x100).U32(0x200);
    // Each of these one-byte entries asks for 20000 attributes, which makes 20 million in all if
    // every one were stored.
    for (int i = 0; i < 1000; ++i) info.Uleb(2);
    unit.Finish();
    SectionSet s;
    s.abbrev = CuAbbrev(specs);
    s.info = info.data;
    auto r = ReaderFromSections(3, std::move(s));
    ASSERT_EQ(r->reader->Model().units.size(), 1u);
    const DWCOMPUNIT* u = r->reader->Model().units[0];
    // The limit follows the size of the input and not what the abbreviations declare. The section
    // is about 1 KB, so roughly 4160 stored attributes are allowed.
    EXPECT_LE(u->attributeStore.size(), 4 * info.Size() + 64);
    EXPECT_GE(u->dies.size(), 1u);
}

TEST_F(DwarfMalformed, DeepNestingAndManyUnits) {
    // 50000 nested scopes around one address, never closed.
    Bytes info;
    UnitHeader unit(info, 0);
    info.Uleb(1).Str("deep.c").U32(0x100).U32(0x200);
    // Each scope takes nine bytes, one for the code and eight for the addresses, and opens a level
    // that no zero byte closes.
    for (int i = 0; i < 50000; ++i) info.Uleb(2).U32(0x100).U32(0x200);
    // Finish sets the unit's length, and that length is what ends the open scopes; the next unit
    // starts at the top level again.
    unit.Finish();
    // Then 3000 one-byte-range units in descending address order.
    for (uint32_t i = 3000; i-- > 0;) {
        UnitHeader small(info, 0);
        // The first unit written is at 0x1176E and the last at 0x10000, with a gap of one byte
        // between neighbours.
        info.Uleb(1).Str("s.c").U32(0x10000 + 2 * i).U32(0x10001 + 2 * i).U8(0);
        small.Finish();
    }
    Bytes abbrev;
    AppendAbbrevTable(abbrev, {{1, dw::TAG_compile_unit, true, {{dw::AT_name, dw::FORM_string}, {dw::AT_low_pc, dw::FORM_addr}, {dw::AT_high_pc, dw::FORM_addr}}},
                               {2, dw::TAG_subprogram, true, {{dw::AT_low_pc, dw::FORM_addr}, {dw::AT_high_pc, dw::FORM_addr}}}});
    SectionSet s;
    s.abbrev = abbrev.data;
    s.info = info.data;
    auto r = ReaderFromSections(1, std::move(s));
    const CDwarfModel& m = r->reader->Model();
    ASSERT_EQ(m.units.size(), 3001u);
    EXPECT_STREQ(m.units[0]->name, "deep.c");
    // The model must hold its units by rising address, not in file order: deep.c at 0x100 comes
    // first, so the unit at 0x10000 + 2 * i has index 1 + i although it was written in reverse.
    for (uint32_t i = 0; i < 3000; i += 123) EXPECT_EQ(m.FindCompUnit(0x10000 + 2 * i), m.units[1 + i]);
    HostRecorder host;
    RegisterTarget target;
    target.regs[15] = 0x150;
    r->reader->BuildCallStack(&target, 63, 20);
    // No frame section was given, so nothing leads from the first frame to a caller.
    EXPECT_EQ(r->reader->GetFrameCount(), 1u);
    EXPECT_EQ(r->reader->CurrentScope()->unit, m.units[0]);
    // The scope walk enters every one of them without recursion.
    EXPECT_NE(r->reader->GetLocals(&target), nullptr);
    // No entry carries this name, so the search has to get through all the scopes and still end.
    EXPECT_EQ(r->reader->GetVariable(&target, "x"), nullptr);
}

TEST_F(DwarfMalformed, AUnitCoveringTheAddressSpacePublishesQuickly) {
    Bytes abbrev, info, line;
    AppendAbbrevTable(abbrev, {{1, dw::TAG_compile_unit, true, {{dw::AT_name, dw::FORM_string}, {dw::AT_low_pc, dw::FORM_addr}, {dw::AT_high_pc, dw::FORM_addr}}}});
    UnitHeader unit(info, 0);
    // The range is [0, 0xFFFFFFFF), so work done per address instead of per row would take
    // billions of steps.
    info.Uleb(1).Str("all.c").U32(0).U32(0xFFFFFFFF).U8(0);
    unit.Finish();
    line.U32(0).U16(2).U32(0);
    line.U8(2).U8(1).U8(uint8_t(-5)).U8(14).U8(10).Raw({0, 1, 1, 1, 1, 0, 0, 0, 1}).U8(0).Str("a.c").Uleb(0).Uleb(0).Uleb(0).U8(0);
    line.U8(0).Uleb(5).U8(2).U32(0xFFFFFFF0).U8(1).U8(0).Uleb(5).U8(2).U32(0x10).U8(3).Sleb(4).U8(1);
    line.U8(0).Uleb(1).U8(1);
    line.Patch32(0, uint32_t(line.Size() - 4));
    SectionSet s;
    s.abbrev = abbrev.data;
    s.info = info.data;
    s.line = line.data;
    auto r = ReaderFromSections(1, std::move(s));
    HostRecorder host;
    r->reader->PublishLines();
    // The rows arrive by rising address, the reverse of the order in the program, and under the
    // unit's name instead of the a.c of the file table.
    EXPECT_EQ(host.sourceLines, (std::vector<HostRecorder::SourceLine>{{"all.c", 5, 0x10}, {"all.c", 1, 0xFFFFFFF0}}));
    // A call stack in a function-less unit of that size, and the source address search.
    RegisterTarget target;
    target.regs[15] = 0x80000000;
    r->reader->BuildCallStack(&target, 63, 20);
    EXPECT_EQ(r->reader->GetFrameCount(), 1u);
}

TEST_F(DwarfMalformed, CallFrameStreamsAndStacksThatLoop) {
    // A stream of 100000 remember_state opcodes, and a return address that the frames never
    // change.
    Bytes abbrev, info, frame;
    AppendAbbrevTable(abbrev, {{1, dw::TAG_compile_unit, true, {{dw::AT_name, dw::FORM_string}, {dw::AT_low_pc, dw::FORM_addr}, {dw::AT_high_pc, dw::FORM_addr}}},
                               {2, dw::TAG_subprogram, false, {{dw::AT_name, dw::FORM_string}, {dw::AT_low_pc, dw::FORM_addr}, {dw::AT_high_pc, dw::FORM_addr}}}});
    UnitHeader unit(info, 0);
    info.Uleb(1).Str("loop.c").U32(0x100).U32(0x200);
    info.Uleb(2).Str("a").U32(0x100).U32(0x180).Uleb(2).Str("b").U32(0x180).U32(0x200).U8(0);
    unit.Finish();
    // The common entry puts the frame address at register 13 plus 0 and gives no rule for register
    // 14. Unwinding therefore changes neither the stack pointer nor the link register.
    frame.U32(0).U32(0xFFFFFFFF).U8(1).U8(0).Uleb(2).Sleb(-4).U8(14).Raw({0x0C, 13, 0});
    frame.Patch32(0, uint32_t(frame.Size() - 4));
    const size_t fde = frame.Size();
    // One entry covers 0x100 to 0x200, so both functions unwind by the same stream. Each 0x0A byte
    // saves a state that nothing ever restores.
    frame.U32(0).U32(0).U32(0x100).U32(0x100).Raw(std::vector<uint8_t>(100000, 0x0A));
    // The length leaves out its own four bytes: three words and 100000 opcodes make 100012.
    frame.Patch32(fde, uint32_t(frame.Size() - fde - 4));
    SectionSet s;
    s.abbrev = abbrev.data;
    s.info = info.data;
    s.frame = frame.data;
    auto r = ReaderFromSections(1, std::move(s));
    HostRecorder host;
    RegisterTarget target;
    target.regs[13] = 0x20001000;
    target.regs[14] = 0x181;  // a returns into b; LR is never saved
    target.regs[15] = 0x110;
    r->reader->BuildCallStack(&target, 0, 0xFFFFFFFF);
    // Both frames keep LR 0x181: b's next PC equals its own, the stack pointer unmoved.
    EXPECT_EQ(r->reader->GetFrameCount(), 2u);
}

}  // namespace
