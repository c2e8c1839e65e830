// Real DWARF 2 files: the committed clang firmware, a three-unit program built here, and the
// hand-written kind-4 program, checked against llvm-dwarfdump, llvm-readelf and llvm-addr2line.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "DwarfTestSupport.h"

using namespace dwarftest;

namespace {

// The ELF is committed, so tests may use fixed code addresses in it, such as 0x6CA for main.
// Rebuilding it can move them.
const char kSample[] = "out/clang-O0-dwarf2/sample.elf";

class DwarfFirmware : public LoaderSuite {
protected:
    std::unique_ptr<CDwarfReader> Open(uint32_t kind, const std::string& path) {
        // Nothing is asserted about the load here; a test that depends on it checks IsLoaded or
        // the contents of the model.
        auto reader = NewReader(kind);
        reader->LoadFile(path.c_str());
        return reader;
    }
    // Empty when the fixture isn't built, so callers test the path before they open it.
    static std::string Units() { return FixturePath("units.elf"); }
    static std::string Kind4() { return FixturePath("kind4.elf"); }
};

// The map the oracle's rows give: a row replaces what its address had, an end-of-sequence row
// is kept only where nothing was.
std::map<uint32_t, uint32_t> OracleMap(const std::vector<OracleRow>& rows, size_t count) {
    std::map<uint32_t, uint32_t> map;
    for (size_t i = 0; i < count; ++i) {
        if (rows[i].endSequence) map.emplace(rows[i].address, rows[i].line);
        else map[rows[i].address] = rows[i].line;
    }
    return map;
}

TEST_F(DwarfFirmware, LineMapsMatchTheLineTables) {
    for (const std::string& path : {FirmwarePath(kSample), Units()}) {
        if (path.empty()) continue;
        const std::vector<OracleRow> rows = OracleLineRows(path);
        // Guards against a passing test that compared next to nothing, as when the tool gave no
        // output.
        ASSERT_GT(rows.size(), 20u) << path;
        for (uint32_t kind : {1u, 3u, 4u}) {
            auto r = Open(kind, path);
            std::map<uint32_t, uint32_t> got;
            // Where several rows share an address, the last one in stored order wins, as in
            // OracleMap.
            for (const DwarfLineRow& row : r->Lines().Rows()) got[row.address] = row.line;
            // Kind 3 stops short of the section's last end of sequence.
            const size_t count = kind == 3 && rows.back().endSequence ? rows.size() - 1 : rows.size();
            EXPECT_EQ(got, OracleMap(rows, count)) << path << " kind " << kind;
        }
    }
}

TEST_F(DwarfFirmware, SymbolsMatchTheSymbolTable) {
    const std::string path = FirmwarePath(kSample);
    const auto symbols = OracleSymbols(path);
    ASSERT_GT(symbols.size(), 50u);
    // Names are looked up without regard to case, so the expected values are keyed by their
    // lower-case form.
    auto lower = [](std::string s) {
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    std::map<std::string, uint32_t> firstByName;
    std::map<uint32_t, std::set<std::string>> namesByValue;
    std::map<uint32_t, std::string> firstByValue;
    for (const auto& s : symbols) {
        // emplace keeps the first symbol in table order: with "Foo" at 0x100 and a later "foo" at
        // 0x200, both names are expected to give 0x100. firstByValue settles shared addresses the
        // same way.
        firstByName.emplace(lower(s.first), s.second);
        namesByValue[s.second].insert(s.first);
        firstByValue.emplace(s.second, s.first);
    }
    for (uint32_t kind : {1u, 4u}) {
        auto r = Open(kind, path);
        for (const auto& s : symbols) {
            if (s.first.empty()) continue;
            const uint32_t expected = firstByName.at(lower(s.first));
            // Kind 4 clears the two low bits, not just the Thumb bit: 0x6CB becomes 0x6C8.
            EXPECT_EQ(r->GetSymbolAddress(s.first.c_str()), kind == 4 ? expected & ~3u : expected) << s.first;
        }
        for (const auto& v : firstByValue) {
            // Emptied for each address, so a name left from the previous lookup can't pass for
            // this one.
            char buffer[128] = "";
            ASSERT_EQ(r->GetSymbolName(v.first, buffer, sizeof buffer), v.first != 0xFFFFFFFF ? 1 : 0);
            EXPECT_EQ(buffer, v.second) << std::hex << v.first;
        }
    }
    auto r = Open(1, path);
    EXPECT_EQ(r->GetSymbolAddress("main") & ~1u, firstByName.at("main") & ~1u);
    // An unknown name gives 0xFFFFFFFF, the same value for which GetSymbolName is expected to
    // return 0 above.
    EXPECT_EQ(r->GetSymbolAddress("no_such_symbol"), 0xFFFFFFFFu);
}

TEST_F(DwarfFirmware, SourceFilesMatchAddr2line) {
    const std::string path = FirmwarePath(kSample);
    auto r = Open(1, path);
    const auto rows = OracleLineRows(path);
    std::ostringstream addresses;
    std::vector<uint32_t> asked;
    // Every seventh row is enough of a sample and keeps the command line short. asked holds the
    // addresses in the order they are passed, which is the order of the answers.
    for (size_t i = 0; i < rows.size(); i += 7) {
        addresses << " 0x" << std::hex << rows[i].address;
        asked.push_back(rows[i].address);
    }
    std::istringstream answers(RunTool(std::string(DWARF_LLVM_ADDR2LINE) + " -e '" + path + "'" + addresses.str()));
    std::string answer;
    size_t compared = 0;
    for (uint32_t address : asked) {
        // The answer is read before anything can skip this address; otherwise answers and
        // addresses would drift apart.
        ASSERT_TRUE(std::getline(answers, answer));
        // The last colon separates the line number, so a colon within the path does no harm.
        const std::string file = answer.substr(0, answer.rfind(':'));
        const char* unit = r->GetSourceFile(address);
        // The length test comes first because size() - 2 would wrap around for a shorter text.
        // GetSourceFile names the unit, so an address whose line comes from a header can't match
        // and is passed over.
        if (file.size() < 2 || file.compare(file.size() - 2, 2, ".c") != 0) continue;  // a header's line
        ASSERT_NE(unit, nullptr) << std::hex << address;
        // The tool's paths start with the compilation directory "./", the unit's name doesn't.
        EXPECT_EQ("./" + std::string(unit), file) << std::hex << address;
        ++compared;
    }
    // Ensures that the skipped header lines didn't leave the loop with almost nothing compared.
    EXPECT_GT(compared, 10u);
    EXPECT_EQ(r->GetSourceFile(0xFFFFFF00), nullptr);
}

TEST_F(DwarfFirmware, PublishedLinesOfTheSample) {
    for (uint32_t kind : {1u, 3u, 4u}) {
        auto r = Open(kind, FirmwarePath(kSample));
        ASSERT_EQ(r->IsLoaded(), 1);
        // Has to be in place before PublishLines, which reports the lines to it.
        HostRecorder host;
        r->PublishLines();
        ASSERT_GT(host.sourceLines.size(), 30u);
        std::set<std::string> unitNames;
        for (const DWCOMPUNIT* u : r->Model().units) unitNames.insert(u->name);
        // Kept per file, since lines of different units may follow each other with equal numbers.
        std::map<std::string, uint32_t> lastLine;
        for (const auto& l : host.sourceLines) {
            EXPECT_EQ(r->GetLine(l.address), l.line);
            EXPECT_EQ(unitNames.count(l.file), 1u) << l.file;
            auto it = lastLine.find(l.file);
            if (it != lastLine.end()) {
                EXPECT_NE(it->second, l.line);  // only changes are reported
            }
            lastLine[l.file] = l.line;
            EXPECT_NE(r->GetLineRange(l.address), 0u);
        }
        EXPECT_EQ(lastLine.count("firmware/src/sample.c"), 1u);
    }
}

TEST_F(DwarfFirmware, TheSampleModel) {
    auto r = Open(1, FirmwarePath(kSample));
    // A reference into the reader: r has to outlive m and the entries found through it.
    const CDwarfModel& m = r->Model();
    std::set<std::string> names;
    for (const DWCOMPUNIT* u : m.units) names.insert(u->name);
    EXPECT_EQ(names, (std::set<std::string>{"firmware/src/startup.c", "firmware/src/runtime.c",
                                            "firmware/src/sample.c", "firmware/src/sample_shapes.c"}));
    // The unit is found by a code address first, then the function within that unit by the same
    // address.
    const DWCOMPUNIT* sample = m.FindCompUnit(0x6CA);
    ASSERT_NE(sample, nullptr);
    const DWDIE* main = sample->FindCompUnitFunction(0x6CA);
    ASSERT_NE(main, nullptr);
    EXPECT_STREQ(main->name, "main");
    // The locals of main are its children; a nested block shadows n.
    ASSERT_NE(main->FindChild("n"), nullptr);
    EXPECT_EQ(main->FindChild("n")->tag, uint32_t(dw::TAG_variable));
    EXPECT_EQ(main->FindChild("current"), nullptr);  // a global, not main's
    const DWDIE* current = sample->FindVariable("current");
    ASSERT_NE(current, nullptr);
    // No parent means an entry at the top level of its unit, not one nested in a function.
    EXPECT_EQ(current->parent, nullptr);
    std::string type;
    r->BuildTypeName(r->ResolveTypeRef(current), type);
    // BuildTypeName leaves a space after the star, and it is part of the expected text.
    EXPECT_EQ(type, "struct shape* ");
    r->BuildTypeName(r->ResolveTypeRef(sample->FindVariable("grid")), type);
    EXPECT_EQ(type, "unsigned char  ");  // a typedef of a scalar shows the scalar, then the array's space
    const DWDIE* square = sample->FindCompUnitFunction(0x6B0);
    ASSERT_NE(square, nullptr);
    EXPECT_STREQ(square->name, "square");
}

TEST_F(DwarfFirmware, HeaderUnitsAreLinkedIntoTheCodeUnits) {
    const std::string path = Units();
    if (path.empty()) GTEST_SKIP() << "fixture not built";
    for (uint32_t kind : {1u, 3u, 4u}) {
        auto r = Open(kind, path);
        const CDwarfModel& m = r->Model();
        ASSERT_EQ(m.units.size(), 2u);
        // A unit made from a header, with data but no code, is kept apart from the two code units.
        ASSERT_EQ(m.dataUnits.size(), 1u);
        EXPECT_STREQ(m.dataUnits[0]->name, "fixtures/units_defs.h");
        EXPECT_STREQ(m.units[0]->name, "fixtures/units_main.c");
        EXPECT_STREQ(m.units[1]->name, "fixtures/units_helper.c");
        for (const DWCOMPUNIT* u : m.units) {
            // The search starts from a code unit but must end in the header's unit. The location
            // attribute shows that the entry found has storage and isn't a mere declaration.
            const DWDIE* counter = m.FindLinkedVariable(u, "counter");
            ASSERT_NE(counter, nullptr);
            EXPECT_EQ(counter->unit, m.dataUnits[0]);
            EXPECT_NE(counter->FindAttribute(dw::AT_location), nullptr);
        }
        // Neither code unit has a variable of that name of its own.
        EXPECT_EQ(m.units[0]->FindVariable("counter"), nullptr);
        EXPECT_EQ(m.units[1]->FindVariable("counter"), nullptr);
    }
    // clang's DW_FORM_ref4 is unit-relative, as kind 1 reads it.
    auto r = Open(1, path);
    const DWCOMPUNIT* helperUnit = r->Model().units.at(1);
    // lowPc serves as helper's address, which works because helper is the first function in its
    // unit.
    const DWDIE* helper = helperUnit->FindCompUnitFunction(helperUnit->lowPc);
    ASSERT_NE(helper, nullptr);
    std::string type;
    r->BuildTypeName(r->ResolveTypeRef(helper->FindChild("p")), type);
    EXPECT_EQ(type, "struct pair const* ");
}

TEST_F(DwarfFirmware, KindFourPeculiarities) {
    const std::string path = Kind4();
    if (path.empty()) GTEST_SKIP() << "fixture not built";
    auto r = Open(4, path);
    const CDwarfModel& m = r->Model();
    ASSERT_EQ(m.units.size(), 1u);
    ASSERT_EQ(m.dataUnits.size(), 1u);
    EXPECT_STREQ(m.units[0]->name, "kinds.c");
    const DWCOMPUNIT* unit = m.units[0];
    ASSERT_EQ(unit->functions.size(), 2u);  // the nested compile-unit entry is passed over
    EXPECT_EQ(r->GetSymbolAddress("outer"), 0x104u);
    const std::vector<std::pair<uint32_t, uint32_t>> expectedRows = {
        {0x100, 10}, {0x102, 11}, {0x104, 20}, {0x106, 21}, {0x108, 22}, {0x10C, 23}, {0x10E, 23}};
    std::vector<std::pair<uint32_t, uint32_t>> rows;
    for (const DwarfLineRow& row : r->Lines().Rows()) rows.emplace_back(row.address, row.line);
    EXPECT_EQ(rows, expectedRows);

    // Stopped in inner, called from outer, whose caller lies outside the program.
    HostRecorder host;
    RegisterTarget target;
    // inner is stopped at its entry, so its return address is still in LR: 0x10D, which is 0x10C
    // in outer plus the Thumb bit.
    target.regs[13] = 0x20000FF8;
    target.regs[14] = 0x10D;
    target.regs[15] = 0x100;
    // What outer saved: r7 at CFA - 8 and LR at CFA - 4, with the CFA at 0x20000FF8 + 8 =
    // 0x20001000. The saved LR of 1 is address 0 without its Thumb bit; no function lies there, so
    // the stack ends after two frames.
    target.Put32(0x20000FF8, 0x77);
    target.Put32(0x20000FFC, 0x1);
    r->BuildCallStack(&target, 63, 20);
    ASSERT_EQ(host.callStackLines.size(), 2u);
    EXPECT_EQ(host.callStackLines[0].first, "kinds.c!  int inner(int v) nexti: 0x100    Line Number: 10");
    EXPECT_EQ(host.callStackLines[1].first, "kinds.c!  int outer(int x) nexti: 0x10c    Line Number: 23");
    EXPECT_EQ(r->CallStack()[1].cfa, 0x20001000u);  // SP + 8: the factored offset 2 x 4
    EXPECT_EQ(r->CallStack()[1].registers[7], 0x77u);

    // The other kinds find no table at that offset (no entry with code 1 heads one), and kind 1
    // reads the line section's padding as a unit.
    for (uint32_t kind : {1u, 3u}) {
        auto other = Open(kind, path);
        EXPECT_TRUE(other->Model().units.empty()) << kind;
    }
    std::vector<std::pair<uint32_t, uint32_t>> kind1Rows;
    auto kind1 = Open(1, path);
    for (const DwarfLineRow& row : kind1->Lines().Rows()) kind1Rows.emplace_back(row.address, row.line);
    // Only a difference is asserted, as the rows that kind 1 makes out of the padding have no
    // meaning of their own.
    EXPECT_NE(kind1Rows, expectedRows);
}

}  // namespace
