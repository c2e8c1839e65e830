#pragma once
// Shared by the loader tests: the bound loader, temporary files, a synthetic ELF image that the
// malformed cases patch, and readelf's view of a real file as an independent oracle.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "session/FileLoader.h"

namespace loadertest {

std::string LibraryFolder();  // where "VyxBFL.dll" is built
std::string FixturePath(const char* name);  // "" when the fixture was not built
std::string WriteTempFile(const std::string& name, const std::vector<uint8_t>& bytes);

// Binds g_FileLoader to the built library for the whole suite.
class BoundLoaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
};

// A small ELF32 ARM image: two loadable segments (code in flash, data with its load address in
// flash), sections null, .text, .data, .symtab, .strtab, .shstrtab, symbols main and counter.
struct SyntheticElf {
    explicit SyntheticElf(bool littleEndian);
    bool littleEndian;
    std::vector<uint8_t> bytes;

    static constexpr uint32_t kPhoff = 52;
    static constexpr uint32_t kTextOffset = 116, kTextSize = 16;
    static constexpr uint32_t kDataOffset = 132, kDataSize = 8;
    static constexpr uint32_t kSymtabOffset = 140;
    static constexpr uint32_t kStrtabOffset = 188, kStrtabSize = 14;
    static constexpr uint32_t kShstrtabOffset = 202;
    uint32_t shoff = 0;
    static constexpr uint32_t kSectionCount = 6;
    static constexpr uint32_t kEntry = 0x08000001;

    size_t Segment(uint32_t i) const { return kPhoff + 32 * i; }
    size_t Section(uint32_t i) const { return shoff + 40 * i; }
    size_t Symbol(uint32_t i) const { return kSymtabOffset + 16 * i; }
    void Put16(size_t offset, uint16_t value);
    void Put32(size_t offset, uint32_t value);
};

struct OracleSection { uint32_t index; std::string name; uint32_t offset, size; };
struct OracleSegment { bool load; uint32_t offset, paddr, fileSize; };
struct OracleSymbol { uint32_t value; std::string name; };
struct ReadelfView {
    bool toolFound = false;
    bool valid = false;  // the output parsed
    uint32_t entry = 0;
    std::vector<OracleSection> sections;
    std::vector<OracleSegment> segments;
    std::vector<OracleSymbol> symbols;
};
// toolFound == false when readelf is not on this machine.
ReadelfView RunReadelf(const std::string& path);

// Calls every loader operation on every index (and past the last) and checks the invariants that
// hold for any file: names end, lengths match, reads stay inside the file.
void ExerciseHandle(const FILELOADERFUNCS& loader, LOADERHANDLE handle, uint64_t fileSize);

}  // namespace loadertest
