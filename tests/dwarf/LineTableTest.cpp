// Line-number programs, the line queries and the publishing of lines, for the three kinds.
#include <gtest/gtest.h>

#include "DwarfTestSupport.h"

using namespace dwarftest;

namespace {

struct LineUnit {
    uint8_t minInst = 2;
    int8_t lineBase = -5;
    uint8_t lineRange = 14;
    uint8_t opcodeBase = 13;
    std::vector<uint8_t> lengths = {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1};
    std::vector<std::string> dirs = {"src"};
    std::vector<std::string> files = {"a.c", "b.h"};
    Bytes program;

    // Program helpers.
    LineUnit& SetAddress(uint32_t a) { return program.U8(0).Uleb(5).U8(2).U32(a), *this; }
    LineUnit& EndSequence() { return program.U8(0).Uleb(1).U8(1), *this; }
    LineUnit& Line(int32_t delta) { return program.U8(3).Sleb(delta), *this; }
    LineUnit& Pc(uint32_t n) { return program.U8(2).Uleb(n), *this; }
    LineUnit& Copy() { return program.U8(1), *this; }
    LineUnit& Special(uint32_t addressAdvance, int32_t lineAdvance) {
        return program.U8(uint32_t(lineAdvance - lineBase) + lineRange * addressAdvance + opcodeBase), *this;
    }
};

// Appends the unit; returns its offset.
size_t AppendLineUnit(Bytes& out, const LineUnit& u) {
    const size_t start = out.Size();
    out.U32(0).U16(2).U32(0);
    const size_t headerStart = out.Size();
    out.U8(u.minInst).U8(1).U8(uint8_t(u.lineBase)).U8(u.lineRange).U8(u.opcodeBase);
    for (size_t i = 0; i + 1 < u.opcodeBase; ++i) out.U8(i < u.lengths.size() ? u.lengths[i] : 0);
    for (const std::string& d : u.dirs) out.Str(d);
    out.U8(0);
    for (const std::string& f : u.files) out.Str(f).Uleb(1).Uleb(0).Uleb(0);
    out.U8(0);
    out.Patch32(start + 6, uint32_t(out.Size() - headerStart));
    out.Raw(u.program.data);
    out.Patch32(start, uint32_t(out.Size() - start - 4));
    return start;
}

std::unique_ptr<SectionReader> Lines(uint32_t kind, const Bytes& line) {
    SectionSet s;
    s.line = line.data;
    return ReaderFromSections(kind, std::move(s));
}

std::vector<std::pair<uint32_t, uint32_t>> RowsOf(CDwarfReader* r) {
    std::vector<std::pair<uint32_t, uint32_t>> rows;
    for (const DwarfLineRow& row : r->Lines().Rows()) rows.emplace_back(row.address, row.line);
    return rows;
}

using Rows = std::vector<std::pair<uint32_t, uint32_t>>;

TEST(DwarfLines, SequencesAndRowsAtOneAddress) {
    LineUnit u;
    u.SetAddress(0x100).Line(9).Copy();       // 0x100: 10
    u.Special(1, 1);                          // 0x102: 11
    u.Special(0, 2);                          // 0x102: 13, replaces
    u.Pc(1).Copy();                           // 0x104: 13
    u.Pc(1).EndSequence();                    // 0x106: 13 (nothing there yet)
    u.Special(0, 4);                          // new sequence from address 0, line 1: 0x000: 5
    u.SetAddress(0x104).Line(30).EndSequence();  // an end row never replaces 0x104
    Bytes line;
    AppendLineUnit(line, u);
    for (uint32_t kind : {1u, 3u, 4u}) {
        auto r = Lines(kind, line);
        const Rows expected = {{0x000, 5}, {0x100, 10}, {0x102, 13}, {0x104, 13}, {0x106, 13}};
        EXPECT_EQ(RowsOf(r->reader.get()), expected) << "kind " << kind;
        EXPECT_EQ(r->reader->GetLine(0x102), 13u);
        EXPECT_EQ(r->reader->GetLine(0x103), 0u);
    }
}

TEST(DwarfLines, NearestLineLooksAtMost58BytesDown) {
    LineUnit u;
    u.SetAddress(0x1000).Line(41).Copy().EndSequence();
    Bytes line;
    AppendLineUnit(line, u);
    auto r = Lines(1, line);
    EXPECT_EQ(r->reader->GetNearestLine(0x1000), 42u);
    EXPECT_EQ(r->reader->GetNearestLine(0x1000 + 58), 42u);
    EXPECT_EQ(r->reader->GetNearestLine(0x1000 + 60), 0u);
    EXPECT_EQ(r->reader->GetNearestLine(0x1000 + 57), 0u);  // odd distances never meet it
    EXPECT_EQ(r->reader->GetNearestLine(0x0FFE), 0u);

    // The same answers as 30 probes in steps of 2, which near 0 go on from the top of the
    // address space.
    LineUnit v;
    v.SetAddress(0x4).Copy().SetAddress(0x31).Line(1).Copy().SetAddress(0xFFFFFFF1).Line(1).Copy();
    v.SetAddress(0x90).Line(1).Copy().EndSequence();
    Bytes vb;
    AppendLineUnit(vb, v);
    auto w = Lines(1, vb);
    const CDwarfLineTable& t = w->reader->Lines();
    auto probes = [&](uint32_t a) {
        uint32_t line = 0;
        for (int i = 0; i < 30; ++i, a -= 2) {
            if (t.Find(a, &line)) return line;
            if (a == 0) break;
        }
        return 0u;
    };
    for (uint32_t a = 0; a < 0x200; ++a) ASSERT_EQ(t.GetNearestLine(a), probes(a)) << a;
    EXPECT_EQ(t.GetNearestLine(3), 3u);  // from 0xFFFFFFF1

    auto empty = Lines(1, Bytes());
    EXPECT_EQ(empty->reader->GetNearestLine(2), 0u);
    EXPECT_EQ(empty->reader->GetLine(0), 0u);
}

TEST(DwarfLines, FirstLineAddressSkipsStretchesWithoutRows) {
    LineUnit u;
    u.SetAddress(0x100).Line(9).Copy().SetAddress(0x40000).Line(1).Copy().Pc(1).EndSequence();
    Bytes line;
    AppendLineUnit(line, u);
    auto r = Lines(1, line);
    const CDwarfLineTable& t = r->reader->Lines();
    EXPECT_EQ(t.FirstLineAddress(0x100, 0x50000), 0x100u);
    EXPECT_EQ(t.FirstLineAddress(0x101, 0x50000), 0x102u);  // 0x102 finds 0x100's line
    EXPECT_EQ(t.FirstLineAddress(0x13A, 0x50000), 0x13Au);  // 58 bytes above the row
    EXPECT_EQ(t.FirstLineAddress(0x13B, 0x50000), 0x40000u);
    EXPECT_EQ(t.FirstLineAddress(0x13B, 0x30000), 0x30000u);  // none below the limit
    for (uint32_t a = 0xF0; a < 0x200; ++a) {  // the same answers as a walk in steps of 1
        uint32_t walk = a;
        while (walk < 0x400 && t.GetNearestLine(walk) == 0) ++walk;
        ASSERT_EQ(t.FirstLineAddress(a, 0x400), walk) << a;
    }
}

TEST(DwarfLines, PublishLinesReportsChangesAndFillsLineStarts) {
    LineUnit u;
    u.SetAddress(0x100).Line(9).Copy().Pc(1).Copy().Pc(1).Line(2).Copy().Pc(1).EndSequence();
    Bytes line, abbrev, info;
    AppendLineUnit(line, u);
    AppendAbbrevTable(abbrev, {{1, dw::TAG_compile_unit, true, {{dw::AT_name, dw::FORM_string}, {dw::AT_low_pc, dw::FORM_addr}, {dw::AT_high_pc, dw::FORM_addr}}}});
    UnitHeader unit(info, 0);
    info.Uleb(1).Str("unit.c").U32(0x100).U32(0x104).U8(0);
    unit.Finish();
    for (uint32_t kind : {1u, 3u, 4u}) {
        SectionSet s;
        s.abbrev = abbrev.data;
        s.info = info.data;
        s.line = line.data;
        auto r = ReaderFromSections(kind, std::move(s));
        HostRecorder host;
        r->reader->PublishLines();
        EXPECT_EQ(host.sourceLines, (std::vector<HostRecorder::SourceLine>{{"unit.c", 10, 0x100}, {"unit.c", 12, 0x104}}));
        EXPECT_EQ(r->reader->GetLineRange(0x100), 1u);
        EXPECT_EQ(r->reader->GetLineRange(0x102), kind == 3 ? 11u : 10u);
        EXPECT_EQ(r->reader->GetLineRange(0x104), 11u);
        EXPECT_EQ(r->reader->GetLineRange(0x106), 0u);  // beyond highPc
        // Again: the same calls, the same map.
        host.sourceLines.clear();
        r->reader->PublishLines();
        EXPECT_EQ(host.sourceLines.size(), 2u);
        EXPECT_EQ(r->reader->GetLineRange(0x104), 11u);
    }
}

TEST(DwarfLines, PublishLinesSkipsNegativeLinesInKindOne) {
    LineUnit u;
    u.SetAddress(0x100).Line(-3).Copy().Pc(1).Line(7).Copy().Pc(1).EndSequence();  // -2, then 5
    Bytes line, abbrev, info;
    AppendLineUnit(line, u);
    AppendAbbrevTable(abbrev, {{1, dw::TAG_compile_unit, true, {{dw::AT_name, dw::FORM_string}, {dw::AT_low_pc, dw::FORM_addr}, {dw::AT_high_pc, dw::FORM_addr}}}});
    UnitHeader unit(info, 0);
    info.Uleb(1).Str("n.c").U32(0x100).U32(0x102).U8(0);
    unit.Finish();
    for (uint32_t kind : {1u, 4u}) {
        SectionSet s;
        s.abbrev = abbrev.data;
        s.info = info.data;
        s.line = line.data;
        auto r = ReaderFromSections(kind, std::move(s));
        HostRecorder host;
        r->reader->PublishLines();
        std::vector<HostRecorder::SourceLine> expected = {{"n.c", 5, 0x102}};
        if (kind == 4) expected.insert(expected.begin(), {"n.c", uint32_t(-2), 0x100});
        EXPECT_EQ(host.sourceLines, expected) << kind;
    }
}

TEST(DwarfLines, PublishingStaysProportionalWhenUnitsOverlap) {
    // 2000 rows whose lines alternate, and 2000 units that all cover them: each unit alone would
    // report every row, so walking them all reports four million lines.
    constexpr uint32_t kRows = 2000, kUnits = 2000;
    LineUnit u;
    u.SetAddress(0x1000).Copy();
    for (uint32_t i = 1; i < kRows; ++i) u.Special(1, i % 2 != 0 ? 1 : -1);
    u.EndSequence();
    Bytes line, abbrev, info;
    AppendLineUnit(line, u);
    AppendAbbrevTable(abbrev, {{1, dw::TAG_compile_unit, true, {{dw::AT_name, dw::FORM_string}, {dw::AT_low_pc, dw::FORM_addr}, {dw::AT_high_pc, dw::FORM_addr}}}});
    for (uint32_t i = 0; i < kUnits; ++i) {
        UnitHeader unit(info, 0);
        info.Uleb(1).Str("u" + std::to_string(i) + ".c").U32(0x1000).U32(0x1000 + 2 * kRows).U8(0);
        unit.Finish();
    }
    SectionSet s;
    s.abbrev = abbrev.data;
    s.info = info.data;
    s.line = line.data;
    auto r = ReaderFromSections(1, std::move(s));
    ASSERT_EQ(r->reader->Model().units.size(), kUnits);
    HostRecorder host;
    r->reader->PublishLines();
    // The first unit is reported in full, line by line; the walk as a whole stays within a small
    // multiple of the rows.
    const char* first = r->reader->Model().units[0]->name;
    ASSERT_GE(host.sourceLines.size(), kRows);
    for (uint32_t i = 0; i < kRows; ++i)
        ASSERT_EQ(host.sourceLines[i], (HostRecorder::SourceLine{first, 1 + i % 2, 0x1000 + 2 * i})) << i;
    EXPECT_LT(host.sourceLines.size(), uint64_t(kRows) * kUnits / 16);
    EXPECT_EQ(r->reader->GetLineRange(0x1002), 2u);
}

TEST(DwarfLines, ExtendedAndStandardOpcodes) {
    LineUnit u;
    u.SetAddress(0x200);
    u.program.U8(0).Uleb(5).U8(0x80).U32(0xFFFFFFFF);        // unknown sub-opcode: 4 bytes skipped
    u.program.U8(0).Uleb(8).U8(3).Str("x.c").Uleb(0).Uleb(0).Uleb(0);  // define_file
    u.Copy();                                                 // 0x200: 1
    u.program.U8(9).U16(0x10);                                // fixed_advance_pc 0x10
    u.program.U8(5).Uleb(7).U8(6).U8(7).U8(4).Uleb(2);        // column, negate, basic block, file
    u.Copy();                                                 // 0x210: 1
    u.program.U8(8);                                          // const_add_pc: (255-13)/14 = 17 x 2
    u.Copy();                                                 // 0x232: 1
    u.program.U8(0).Uleb(9).U8(2).U32(0x300).U32(0);          // an 8-byte address: its low word
    u.Copy();
    u.EndSequence();
    Bytes line;
    AppendLineUnit(line, u);
    auto r = Lines(1, line);
    EXPECT_EQ(RowsOf(r->reader.get()), (Rows{{0x200, 1}, {0x210, 1}, {0x232, 1}, {0x300, 1}}));
}

TEST(DwarfLines, LineRangeZero) {
    LineUnit u;
    u.lineRange = 0;
    u.SetAddress(0x100).program.U8(20).U8(8);  // a special opcode, then const_add_pc
    u.Copy().EndSequence();
    Bytes line;
    AppendLineUnit(line, u);
    auto r = Lines(1, line);
    EXPECT_EQ(RowsOf(r->reader.get()), (Rows{{0x104, 2}, {0x108, 2}}));
}

TEST(DwarfLines, KindFourDecodesOpcodesTenToTwelve) {
    // A producer that declares opcodes 10 and 12 with more operands than kind 4 decodes: kinds 1
    // and 3 skip what the header declares, kind 4 reads the extra number as the next opcode
    // (0x02, advance_pc).
    LineUnit u;
    u.lengths = {0, 1, 1, 1, 1, 0, 0, 0, 1, 1, 0, 2};
    u.SetAddress(0x100).Copy();
    u.program.U8(10).U8(2).U8(1);
    u.Copy();
    u.program.U8(12).U8(5).U8(2).U8(1);
    u.Copy().EndSequence();
    Bytes line;
    AppendLineUnit(line, u);
    EXPECT_EQ(RowsOf(Lines(1, line)->reader.get()), (Rows{{0x100, 1}}));
    EXPECT_EQ(RowsOf(Lines(3, line)->reader.get()), (Rows{{0x100, 1}}));
    EXPECT_EQ(RowsOf(Lines(4, line)->reader.get()), (Rows{{0x100, 1}, {0x102, 1}, {0x104, 1}}));
}

TEST(DwarfLines, KindFourSkipsZeroBytesAndUnitsWithoutAProgram) {
    LineUnit empty;  // header and file table only, its length ending at the table's 0
    empty.files = {"h.h"};
    LineUnit real;
    real.SetAddress(0x100).Line(4).Copy().Pc(2).EndSequence();
    Bytes line;
    line.Zeros(4);
    AppendLineUnit(line, empty);
    line.Zeros(3 + 2);  // with the table's 0, four 0 bytes; then two of padding
    AppendLineUnit(line, real);
    EXPECT_EQ(RowsOf(Lines(4, line)->reader.get()), (Rows{{0x100, 5}, {0x104, 5}}));
    // Kind 1 reads the zeros as a unit header and loses its way.
    EXPECT_NE(RowsOf(Lines(1, line)->reader.get()), (Rows{{0x100, 5}, {0x104, 5}}));
}

TEST(DwarfLines, GuardsBeforeTheSectionEnd) {
    // The section ends with advance_pc, copy: kind 4 stops at an opcode in the last two bytes,
    // kind 3 where the byte after the opcode lies beyond the last four.
    LineUnit u;
    u.SetAddress(0x100).Copy().Pc(1).Copy();
    Bytes tail;
    AppendLineUnit(tail, u);
    EXPECT_EQ(RowsOf(Lines(1, tail)->reader.get()), (Rows{{0x100, 1}, {0x102, 1}}));
    EXPECT_EQ(RowsOf(Lines(4, tail)->reader.get()), (Rows{{0x100, 1}}));
    EXPECT_TRUE(RowsOf(Lines(3, tail)->reader.get()).empty());  // stops at the first copy

    // A final end of sequence: kind 3 never reaches it.
    LineUnit e;
    e.SetAddress(0x100).Copy().Pc(4).EndSequence();
    Bytes end;
    AppendLineUnit(end, e);
    EXPECT_EQ(RowsOf(Lines(1, end)->reader.get()), (Rows{{0x100, 1}, {0x108, 1}}));
    EXPECT_EQ(RowsOf(Lines(4, end)->reader.get()), (Rows{{0x100, 1}, {0x108, 1}}));
    EXPECT_EQ(RowsOf(Lines(3, end)->reader.get()), (Rows{{0x100, 1}}));
}

TEST(DwarfLines, AProgramNeverRunsIntoTheNextUnit) {
    LineUnit first;  // no end of sequence: the unit's end ends it
    first.SetAddress(0x100).Copy();
    LineUnit second;
    second.SetAddress(0x200).Line(6).Copy().Pc(1).EndSequence();
    Bytes line;
    AppendLineUnit(line, first);
    AppendLineUnit(line, second);
    for (uint32_t kind : {1u, 4u})
        EXPECT_EQ(RowsOf(Lines(kind, line)->reader.get()), (Rows{{0x100, 1}, {0x200, 7}, {0x202, 7}})) << kind;
    EXPECT_EQ(RowsOf(Lines(3, line)->reader.get()), (Rows{{0x100, 1}, {0x200, 7}}));  // last end row unread
}

TEST(DwarfLines, TinySectionsHoldNoUnit) {
    for (size_t n = 0; n <= 4; ++n) {
        Bytes line;
        line.Zeros(n);
        if (n > 0) line.data[0] = 0x40;
        EXPECT_TRUE(RowsOf(Lines(1, line)->reader.get()).empty());
    }
}

}  // namespace
