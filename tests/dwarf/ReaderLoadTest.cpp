// The factory, loading a program file's sections through the loader, and what readers share.
#include <gtest/gtest.h>

#include <algorithm>

#include "DwarfTestSupport.h"
#include "platform/ScriptedPresenter.h"
#include "session/SessionSteps.h"

using namespace dwarftest;

namespace {

// A small program's DWARF in either byte order: unit "<name>" [0x100, 0x200) named through
// .debug_str, a function f, two line rows, one FDE.
struct SmallDwarf {
    // Tests address these by index, so the order set at the end of the constructor matters:
    // abbreviations, info, strings, lines, frames.
    std::vector<ElfSection> sections;
    // The base moves every address together, so two programs can be given ranges that do not
    // overlap. Only info, lines and frames take the byte order; the abbreviations and strings are
    // built from single bytes and read the same either way.
    explicit SmallDwarf(bool bigEndian = false, const std::string& name = "file.c", uint32_t base = 0x100) {
        Bytes abbrev;
        AppendAbbrevTable(abbrev, {
            {1, dw::TAG_compile_unit, true, {{dw::AT_name, dw::FORM_strp}, {dw::AT_low_pc, dw::FORM_addr}, {dw::AT_high_pc, dw::FORM_addr}}},
            {2, dw::TAG_subprogram, false, {{dw::AT_name, dw::FORM_string}, {dw::AT_low_pc, dw::FORM_addr}, {dw::AT_high_pc, dw::FORM_data4}}},
        });
        Bytes str;
        // The leading "x" and its zero take two bytes, which puts the unit name at offset 2, the
        // value the unit entry refers to. A reader that ignored the offset would report "x".
        str.Str("x").Str(name);
        Bytes info(bigEndian);
        UnitHeader unit(info, 0);
        info.Uleb(1).U32(2).U32(base).U32(base + 0x100);
        info.Uleb(2).Str("f").U32(base).U32(base + 0x40);
        // Ends the children of the unit entry.
        info.U8(0);
        unit.Finish();
        Bytes line(bigEndian);
        line.U32(0).U16(2).U32(0);
        const size_t header = line.Size();
        line.U8(2).U8(1).U8(uint8_t(-5)).U8(14).U8(10).Raw({0, 1, 1, 1, 1, 0, 0, 0, 1}).U8(0).Str("a.c").Uleb(0).Uleb(0).Uleb(0).U8(0);
        // The header length sits at offset 6, behind the four-byte unit length and the two-byte
        // version, and counts from the byte after itself. It has to be patched before the program
        // is appended, or the opcodes would count as header.
        line.Patch32(6, uint32_t(line.Size() - header));
        line.U8(0).Uleb(5).U8(2).U32(base).U8(3).Sleb(6).U8(1);  // base: 7
        // Opcode 9 adds its 16-bit operand to the address without scaling, and the operand follows
        // the file's byte order, so a big-endian file tests that read too.
        line.U8(9).U16(0x10).U8(3).Sleb(1).U8(1);                  // base + 0x10: 8
        line.U8(2).Uleb(8).U8(0).Uleb(1).U8(1);
        // The total length can be set only now that the program is complete; it excludes its own
        // four bytes.
        line.Patch32(0, uint32_t(line.Size() - 4));
        Bytes frame(bigEndian);
        frame.U32(0).U32(0xFFFFFFFF).U8(1).U8(0).Uleb(2).Sleb(-4).U8(14).Raw({0x0C, 13, 0});
        frame.Patch32(0, uint32_t(frame.Size() - 4));
        // Twelve is the size of the three words that follow. The entry has no instructions of its
        // own and covers the same 0x40 bytes as f.
        frame.U32(12).U32(0).U32(base).U32(0x40);
        sections = {{".debug_abbrev", abbrev.data}, {".debug_info", info.data}, {".debug_str", str.data},
                    {".debug_line", line.data}, {".debug_frame", frame.data}};
    }
    // Changes this object and returns it, so calls can be chained. A name that is not there
    // changes nothing, so a misspelt one would leave the test with the plain program.
    SmallDwarf& Rename(const std::string& from, const std::string& to) {
        for (ElfSection& s : sections)
            if (s.name == from) s.name = to;
        return *this;
    }
    // Later sections move up, so indexes into the list are no longer those of the constructor.
    SmallDwarf& Drop(const std::string& name) {
        sections.erase(std::remove_if(sections.begin(), sections.end(), [&](const ElfSection& s) { return s.name == name; }),
                       sections.end());
        return *this;
    }
};

class DwarfReaderLoad : public LoaderSuite {};

TEST_F(DwarfReaderLoad, FactoryByKind) {
    auto presenter = std::make_shared<ScriptedPresenter>();
    ScopedPresenter scoped(presenter);
    for (uint32_t kind : {0u, 2u, 5u}) {
        // The log is emptied for each kind, so the count of one box below holds for that kind
        // alone.
        presenter->ClearLog();
        EXPECT_EQ(CreateDwarfReader("any.elf", kind, nullptr), nullptr);
        const auto boxes = presenter->Shows(ScriptedPresenter::Kind::MessageBox);
        ASSERT_EQ(boxes.size(), 1u) << kind;
        // The text is compared as it stands, spelling included, so correcting the message in the
        // reader breaks this test.
        EXPECT_EQ(boxes[0].text,
                  "the Compiler your use,may not support now,you will cann't see the debug infromation when debug");
        EXPECT_EQ(boxes[0].type, MB_OK);
    }
    presenter->ClearLog();
    // A null path gives null without a message even for kind 2, which the loop above showed to
    // raise one. The path must be checked before the kind.
    EXPECT_EQ(CreateDwarfReader(nullptr, 2, nullptr), nullptr);
    EXPECT_EQ(CreateDwarfReader(nullptr, 1, nullptr), nullptr);
    EXPECT_TRUE(presenter->Log().empty());

    const std::string path = WriteFile("p.elf", BuildElf(SmallDwarf().sections, {}));
    for (uint32_t kind : {1u, 3u, 4u}) {
        // The caller owns what the factory returns.
        std::unique_ptr<CDbgInfoManager> m(CreateDwarfReader(path.c_str(), kind, nullptr));
        ASSERT_NE(m, nullptr);
        auto* reader = dynamic_cast<CDwarfReader*>(m.get());
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->Rules().kind, kind);
        EXPECT_EQ(m->IsLoaded(), 1);
        EXPECT_STREQ(m->GetSourceFile(0x150), "file.c");
        EXPECT_EQ(m->GetLine(0x110), 8u);
        // A supported kind with a file that cannot be opened still yields an object. Callers must
        // ask IsLoaded, as a non-null result does not mean there is data; the queries then answer
        // null or 0.
        std::unique_ptr<CDbgInfoManager> missing(CreateDwarfReader(m_dir.File("none.elf").c_str(), kind, nullptr));
        ASSERT_NE(missing, nullptr);
        EXPECT_EQ(missing->IsLoaded(), 0);
        EXPECT_EQ(missing->GetSourceFile(0x150), nullptr);
        EXPECT_EQ(missing->GetNearestLine(0x110), 0u);
    }
    EXPECT_TRUE(presenter->Log().empty());
    // The session's factory makes its manager here.
    std::unique_ptr<CDbgInfoManager> session(CreateDbgInfoManager(path.c_str(), 4, nullptr));
    auto* reader = dynamic_cast<CDwarfReader*>(session.get());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->Rules().kind, 4u);
    EXPECT_EQ(reader->IsLoaded(), 1);
}

TEST_F(DwarfReaderLoad, SectionsInAnyOrder) {
    const SmallDwarf d;
    // next_permutation visits every order only from a sorted start. From here it gives all 120 and
    // returns false when it wraps round.
    std::vector<size_t> order = {0, 1, 2, 3, 4};
    do {
        std::vector<ElfSection> sections;
        for (size_t i : order) sections.push_back(d.sections[i]);
        auto reader = NewReader(1);
        reader->LoadFile(WriteFile("o.elf", BuildElf(sections, {})).c_str());
        ASSERT_EQ(reader->IsLoaded(), 1);
        ASSERT_EQ(reader->Model().units.size(), 1u);
        // The name is an offset into .debug_str, so it comes out right only if the units are
        // parsed after all sections are in place, even when the strings come last in the file.
        EXPECT_STREQ(reader->Model().units[0]->name, "file.c");
        EXPECT_EQ(reader->Frames().FdeCount(), 1u);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(DwarfReaderLoad, SlotsByTheTwoCharactersAfterThePrefix) {
    // The first two characters after ".debug_" select the slot, and case counts. So ".debug_ab"
    // and ".debug_inlined" serve as abbreviations and info, while ".debug_a" is one character
    // short. The loaded state follows the abbreviations alone; units need both sections.
    const struct {
        const char* abbrevName;
        const char* infoName;
        bool loaded;
        bool units;
    } cases[] = {
        {".debug_abbrev", ".debug_info", true, true},
        {".debug_ab", ".debug_inlined", true, true},
        {".debug_abbrev", ".DEBUG_INFO", true, false},
        {".DEBUG_ABBREV", ".debug_info", false, false},
        {".debug_a", ".debug_info", false, false},
        {".debug_", ".debug_info", false, false},
    };
    for (const auto& c : cases) {
        SmallDwarf d;
        d.Rename(".debug_abbrev", c.abbrevName).Rename(".debug_info", c.infoName);
        auto reader = NewReader(1);
        reader->LoadFile(WriteFile("s.elf", BuildElf(d.sections, {})).c_str());
        EXPECT_EQ(reader->IsLoaded(), c.loaded ? 1 : 0) << c.abbrevName;
        EXPECT_EQ(reader->Model().units.size(), c.units ? 1u : 0u) << c.abbrevName << " " << c.infoName;
        EXPECT_EQ(reader->GetLine(0x100), 7u);  // the line programs are read whatever else is there
    }
    // Of two sections with the same slot the one with the lower index stays.
    SmallDwarf first, second(false, "second.c");
    std::vector<ElfSection> sections = first.sections;
    // Index 2 is the string section. Appended at the end, it has the higher index, and its new
    // name begins with "st" just as ".debug_str" does.
    sections.push_back(second.sections[2]);  // another .debug_str
    sections.back().name = ".debug_strings";
    auto reader = NewReader(1);
    reader->LoadFile(WriteFile("d.elf", BuildElf(sections, {})).c_str());
    // Both string sections have a name at offset 2, so "second.c" would appear here if the later
    // section had replaced the first.
    EXPECT_STREQ(reader->Model().units.at(0)->name, "file.c");
}

TEST_F(DwarfReaderLoad, WithoutAbbreviationsOnlyLinesAndFramesAreRead) {
    SmallDwarf d;
    d.Drop(".debug_abbrev");
    auto reader = NewReader(4);
    reader->LoadFile(WriteFile("n.elf", BuildElf(d.sections, {})).c_str());
    EXPECT_EQ(reader->IsLoaded(), 0);
    // The info section is still in the file, but its entries cannot be decoded without the
    // abbreviations.
    EXPECT_TRUE(reader->Model().units.empty());
    EXPECT_EQ(reader->GetLine(0x110), 8u);
    EXPECT_EQ(reader->Frames().FdeCount(), 1u);
}

TEST_F(DwarfReaderLoad, ASectionThatCannotBeReadStaysWithoutData) {
    SmallDwarf d;
    for (ElfSection& s : d.sections)
        if (s.name == ".debug_line") {
            s.type = 8;  // NOBITS, larger than the file: the loader cannot read it
            s.size = 0x100000;
        }
    auto reader = NewReader(1);
    reader->LoadFile(WriteFile("b.elf", BuildElf(d.sections, {})).c_str());
    // The slot keeps the section's record although its data is null, so a non-null Section does
    // not mean there are bytes to read. The failure stays with this slot: lines answer 0 and the
    // units still load.
    EXPECT_NE(reader->Section(kSlotLine), nullptr);
    EXPECT_EQ(reader->SectionData(kSlotLine), nullptr);
    EXPECT_EQ(reader->GetLine(0x110), 0u);
    EXPECT_EQ(reader->Model().units.size(), 1u);
}

TEST_F(DwarfReaderLoad, BigEndianFilesAreReadInTheirByteOrder) {
    auto reader = NewReader(1);
    // The flag has to be given twice, once for the DWARF contents and once for the ELF file around
    // them; the two must agree.
    reader->LoadFile(WriteFile("be.elf", BuildElf(SmallDwarf(true).sections, {}, true)).c_str());
    EXPECT_TRUE(reader->BigEndian());
    ASSERT_EQ(reader->Model().units.size(), 1u);
    const DWCOMPUNIT* u = reader->Model().units[0];
    EXPECT_STREQ(u->name, "file.c");
    EXPECT_EQ(u->lowPc, 0x100u);
    EXPECT_EQ(u->highPc, 0x200u);
    // The function covers 0x100 to 0x140, so 0x120 lies inside it.
    EXPECT_STREQ(u->FindCompUnitFunction(0x120)->name, "f");
    EXPECT_EQ(reader->GetLine(0x100), 7u);
    EXPECT_EQ(reader->GetLine(0x110), 8u);
    EXPECT_NE(reader->Frames().FindFde(0x120), nullptr);
}

TEST_F(DwarfReaderLoad, AttachFileAndLoadingAgain) {
    const std::string a = WriteFile("a.elf", BuildElf(SmallDwarf(false, "a.c").sections, {}));
    // The second program starts at 0x1000, so any answer at 0x100 after it is loaded could only
    // come from the first.
    const std::string b = WriteFile("b.elf", BuildElf(SmallDwarf(false, "b.c", 0x1000).sections, {}));
    auto reader = NewReader(3);
    const LOADERHANDLE handle = g_FileLoader.open(a.c_str());
    ASSERT_FALSE(IsLoaderFailure(handle));
    // From here on the reader looks after the handle, and the test does not close it.
    reader->AttachFile(uint32_t(handle));
    EXPECT_EQ(reader->FileHandle(), handle);
    EXPECT_STREQ(reader->GetSourceFile(0x100), "a.c");
    // The handle it holds, attached again: still open, the same model read anew.
    reader->AttachFile(uint32_t(handle));
    EXPECT_EQ(reader->FileHandle(), handle);
    EXPECT_STREQ(reader->GetSourceFile(0x100), "a.c");
    EXPECT_EQ(reader->GetLine(0x110), 8u);
    // Loading again replaces the model: nothing of the first file is left.
    reader->LoadFile(b.c_str());
    EXPECT_EQ(reader->GetSourceFile(0x100), nullptr);
    EXPECT_STREQ(reader->GetSourceFile(0x1000), "b.c");
    EXPECT_EQ(reader->Model().UnitCount(), 1u);
    EXPECT_EQ(reader->GetLine(0x110), 0u);
    // The first handle was closed when the second file was opened.
    FILELOADERHEADER info{};
    // 77 is a marker that no real byte order flag would have. If it is still there after the call,
    // the loader filled in nothing, which shows the handle is closed.
    info.littleEndian = 77;
    g_FileLoader.info(handle, &info);
    EXPECT_EQ(info.littleEndian, 77u);
    // All ones: the open file is closed and nothing is loaded.
    reader->AttachFile(0xFFFFFFFFu);
    EXPECT_EQ(reader->IsLoaded(), 0);
    EXPECT_TRUE(IsLoaderFailure(reader->FileHandle()));
    EXPECT_EQ(reader->GetSourceFile(0x1000), nullptr);
}

TEST_F(DwarfReaderLoad, ReadersShareNothing) {
    const std::string a = WriteFile("a.elf", BuildElf(SmallDwarf(false, "a.c").sections, {}));
    const std::string b = WriteFile("b.elf", BuildElf(SmallDwarf(false, "b.c", 0x1000).sections, {}));
    HostRecorder host;
    {
        // The inner scope destroys the first reader before the second is made, so state kept
        // outside the objects would be the only way for its data to survive.
        auto first = NewReader(3);
        first->LoadFile(a.c_str());
        first->PublishLines();
        first->GetSourceFile(0x100);  // fills kind 3's unit cache
        // Shows that the address does have a range in the first reader; without this the zero
        // expected of the second would prove little.
        EXPECT_NE(first->GetLineRange(0x100), 0u);
    }
    auto second = NewReader(3);
    second->LoadFile(b.c_str());
    EXPECT_EQ(second->GetSourceFile(0x100), nullptr);
    EXPECT_EQ(second->GetLineRange(0x100), 0u);
    EXPECT_EQ(second->GetLine(0x100), 0u);
    EXPECT_STREQ(second->GetSourceFile(0x1000), "b.c");
}

TEST_F(DwarfReaderLoad, ADestroyedReaderThatLoadedNothingClosesNothing) {
    auto reader = NewReader(1);
    reader->LoadFile(m_dir.File("missing.elf").c_str());
    EXPECT_TRUE(IsLoaderFailure(reader->FileHandle()));
    EXPECT_EQ(reader->FileInfo(), nullptr);
    for (uint32_t slot = 0; slot < kDwarfSectionSlots; ++slot) EXPECT_EQ(reader->Section(slot), nullptr);
    // Destroyed here on purpose, while the loader's functions are still in place.
    reader.reset();
    // Without a loader at all nothing is opened either.
    const FILELOADERFUNCS saved = g_FileLoader;
    g_FileLoader = {};
    auto unbound = NewReader(4);
    unbound->LoadFile("whatever.elf");
    EXPECT_EQ(unbound->IsLoaded(), 0);
    // Destroyed before the table is restored, so the destructor also runs with no close function
    // to call.
    unbound.reset();
    g_FileLoader = saved;
}

}  // namespace
