// Symbols by name and by address through the loader, and the source file of an address.
#include <gtest/gtest.h>

#include "DwarfTestSupport.h"

using namespace dwarftest;

namespace {

// Writes an ELF image with five symbols to disk for each test and checks lookups through a reader
// in both directions, from name to value and from value to name. SetUp has to run before Open,
// which loads the path SetUp stored. A failed lookup has a fixed result, 0xFFFFFFFF for an address
// and 0 for a name, and must leave the caller's buffer as it was.
class DwarfSymbols : public LoaderSuite {
protected:
    void SetUp() override {
        LoaderSuite::SetUp();
        m_path = WriteFile("sym.elf", BuildElf({{".text", std::vector<uint8_t>(16, 0)}},
                                               {{"main", 0x131}, {"Counter", 0x20000000}, {"COUNTER", 0x20000004},
                                                {"none", 0xFFFFFFFF}, {"a_rather_long_name", 0x400}}));
    }
    std::unique_ptr<CDwarfReader> Open(uint32_t kind) {
        auto reader = NewReader(kind);
        reader->LoadFile(m_path.c_str());
        return reader;
    }
    std::string m_path;
};

TEST_F(DwarfSymbols, AddressByNameWithoutRegardToCase) {
    for (uint32_t kind : {1u, 3u, 4u}) {
        auto r = Open(kind);
        // Counter and COUNTER are separate symbols, yet every spelling yields the value of the
        // first, even the exact spelling of the second.
        for (const char* spelling : {"Counter", "COUNTER", "counter", "cOuNtEr"})
            EXPECT_EQ(r->GetSymbolAddress(spelling), 0x20000000u) << spelling;
        // Kind 4 clears bit 0, the Thumb bit, so 0x131 becomes 0x130; kinds 1 and 3 return the
        // stored value.
        EXPECT_EQ(r->GetSymbolAddress("main"), kind == 4 ? 0x130u : 0x131u);
        EXPECT_EQ(r->GetSymbolAddress("MAIN"), kind == 4 ? 0x130u : 0x131u);
        EXPECT_EQ(r->GetSymbolAddress("absent"), 0xFFFFFFFFu);
        // A prefix of a name is no match.
        EXPECT_EQ(r->GetSymbolAddress("mai"), 0xFFFFFFFFu);
        EXPECT_EQ(r->GetSymbolAddress(nullptr), 0xFFFFFFFFu);
    }
}

TEST_F(DwarfSymbols, NameByAddress) {
    auto r = Open(1);
    // The name has 18 characters: size 18 leaves no room for the terminator, so the symbol is
    // reported as found but nothing is copied, while 19 just fits.
    const std::string name = "a_rather_long_name";
    const struct {
        uint32_t address, size;
        int found;
        const char* text;  // the buffer afterwards
    } cases[] = {
        {0x400, uint32_t(name.size()), 1, "untouched"},
        {0x400, uint32_t(name.size()) + 1, 1, "a_rather_long_name"},
        {0x131, 16, 1, "main"},
        {0x130, 16, 0, "untouched"},       // a Thumb function is found by its stored value only
        {0x20000004, 16, 1, "COUNTER"},
        {0x12345678, 16, 0, "untouched"},
        {0xFFFFFFFF, 16, 0, "untouched"},  // a symbol whose value is all ones
    };
    for (const auto& c : cases) {
        char buffer[64] = "untouched";
        EXPECT_EQ(r->GetSymbolName(c.address, buffer, c.size), c.found) << std::hex << c.address;
        EXPECT_STREQ(buffer, c.text) << std::hex << c.address;
    }
    EXPECT_EQ(r->GetSymbolName(0x131, nullptr, 16), 1);
}

TEST_F(DwarfSymbols, NothingWithoutAFile) {
    auto r = NewReader(4);
    r->LoadFile(m_dir.File("missing.elf").c_str());
    char buffer[16] = "untouched";
    EXPECT_EQ(r->GetSymbolAddress("main"), 0xFFFFFFFFu);
    EXPECT_EQ(r->GetSymbolName(0x131, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "untouched");
    // With no file loaded the address comes back unchanged.
    EXPECT_EQ(r->TranslateTargetAddress(0x1234, 4), 0x1234u);
}

}  // namespace
