/*
 * Checks an INI file class against real files in a temporary folder: the exact text it writes, and
 * what it reads back as strings, numbers and defaults. Most tests go through one object that holds
 * the file's path, and read the file directly where the stored form matters. The number formatting
 * is also tested without a file, as it needs no object.
 */
#include "session/CIni.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "support/TempDir.h"

namespace {

class CIniTest : public testing::Test {
protected:
    TempDir dir;
    // The order of these members matters: the folder comes first, the path is built from it, and
    // the object takes the path.
    std::string file = dir.File("DbgDownCode.ini");
    CIni ini{file.c_str()};
};

TEST_F(CIniTest, WritesAndReadsBack) {
    EXPECT_NE(ini.WriteUInt("DownCode", "FileType", 2, 10), 0);
    EXPECT_NE(ini.WriteString("DownCode", "FileName", "C:\\prj\\app.hex"), 0);
    EXPECT_NE(ini.WriteString("DownCode", "StartAddress", "0x0"), 0);
    EXPECT_EQ(ini.GetUInt("DownCode", "FileType", 0, 10), 2u);
    EXPECT_EQ(ini.GetCString("DownCode", "FileName", ""), "C:\\prj\\app.hex");
    EXPECT_EQ(ini.GetCString("DownCode", "StartAddress", ""), "0x0");
    EXPECT_EQ(ini.GetCString("DownCode", "Missing", "x"), "x");
    EXPECT_EQ(TempDir::Read(file), "[DownCode]\nFileType=2\nFileName=C:\\prj\\app.hex\nStartAddress=0x0\n");
}

TEST_F(CIniTest, NullArgumentsOfWriteString) {
    // Without a section or a key there is nowhere to write, so the call fails with 0. A null value
    // is different, as the next lines show.
    EXPECT_EQ(ini.WriteString(nullptr, "k", "v"), 0);
    EXPECT_EQ(ini.WriteString("s", nullptr, "v"), 0);
    // A null value writes an empty one; it never deletes the key.
    ASSERT_NE(ini.WriteString("s", "k", "v"), 0);
    ASSERT_NE(ini.WriteString("s", "k", nullptr), 0);
    EXPECT_EQ(TempDir::Read(file), "[s]\nk=\n");
}

TEST_F(CIniTest, LongValuesAreReadWhole) {
    // The lengths lie on both sides of 512 and 1024, where a buffer of that size would just fill
    // up, and 3000 is well beyond.
    for (size_t length : {510u, 511u, 512u, 700u, 1023u, 1024u, 3000u}) {
        std::string value(length, 'v');
        // A different last character shows that the true end of the value arrived.
        value.back() = 'e';
        ASSERT_NE(ini.WriteString("S", "K", value.c_str()), 0);
        // The caller owns the returned array and must release it with delete[], which this pointer
        // does.
        std::unique_ptr<char[]> read(ini.GetAllocatedString("S", "K", nullptr));
        EXPECT_EQ(std::string(read.get()), value) << length;
    }
}

TEST_F(CIniTest, AllocatedStringDefaults) {
    struct {
        const char* section;
        const char* key;
        const char* defaultValue;
        const char* expected;
    } cases[] = {
        {"S", "missing", "x", "x"},
        {"S", "missing", nullptr, ""},
        {nullptr, "K", "dflt", "dflt"},
        {"S", nullptr, nullptr, ""},
    };
    // Even a null section, key or default yields a text that can be read and freed, not a null
    // pointer.
    for (const auto& c : cases) {
        std::unique_ptr<char[]> read(ini.GetAllocatedString(c.section, c.key, c.defaultValue));
        EXPECT_STREQ(read.get(), c.expected);
    }
}

TEST_F(CIniTest, GetStringCutsAndAlwaysEndsTheText) {
    ASSERT_NE(ini.WriteString("S", "K", "abcdef"), 0);
    // The size includes the end mark, so six letters need 7. A cut text reports the size, not the
    // letters copied: size 3 holds "ab" and gives 3. A result of 6 can therefore mean the whole
    // text or a cut at size 6.
    struct {
        uint32_t size;
        const char* expected;
        uint32_t result;
    } cases[] = {
        {16, "abcdef", 6},
        {7, "abcdef", 6},
        {6, "abcde", 6},  // cut: at most size reported
        {3, "ab", 3},
        {1, "", 1},
    };
    for (const auto& c : cases) {
        char buffer[20];
        // The fill turns buffer[size] into a guard that a write past the given size would change.
        // The largest size is 16, so the guard stays inside the 20 bytes.
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(ini.GetString("S", "K", buffer, c.size, ""), c.result) << c.size;
        EXPECT_STREQ(buffer, c.expected) << c.size;
        EXPECT_EQ(buffer[c.size], '#') << c.size;
    }
    char untouched = '#';
    EXPECT_EQ(ini.GetString("S", "K", &untouched, 0, ""), 0u);
    EXPECT_EQ(untouched, '#');
    // No buffer and size 0 ask for the length, 6 here. A real buffer with size 0 gives 0 and is
    // left alone.
    EXPECT_EQ(ini.GetString("S", "K", nullptr, 0, ""), 6u);
    char buffer[8] = "junk";
    EXPECT_EQ(ini.GetString("S", "missing", buffer, sizeof buffer, nullptr), 0u);
    EXPECT_STREQ(buffer, "");
}

TEST_F(CIniTest, ReadsNumbersInTheGivenBase) {
    dir.Write("DbgDownCode.ini", "[N]\nhex=ff\nbin=101\noct=17\ndec=123\nneg=-1\nbig=4294967296\nempty=\nspace=  42\nneg5=-5\nsignspace=- 5\nsigns=-+5\n");
    // The default 9 stands in for a missing key or an empty value, while a text without usable
    // digits gives 0. Negative numbers wrap to 32 bits: -5 becomes 0xFFFFFFFB.
    struct {
        const char* key;
        uint32_t base;
        uint32_t expected;
    } cases[] = {
        {"hex", 16, 255},  {"hex", 7, 0},  // 7 becomes 10: "ff" reads as 0
        {"bin", 2, 5},     {"oct", 8, 15}, {"dec", 10, 123}, {"dec", 0, 123},
        {"neg", 10, 0xFFFFFFFFu},          {"big", 10, 0xFFFFFFFFu},  // 32-bit reading saturates
        {"empty", 10, 9},  {"missing", 16, 9}, {"space", 10, 42},
        {"neg5", 10, 0xFFFFFFFBu},         {"signspace", 10, 0}, {"signs", 10, 0},  // digits follow the sign
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ini.GetUInt("N", c.key, 9, c.base), c.expected) << c.key << " base " << c.base;
    }
}

TEST_F(CIniTest, FormatsNumbers) {
    struct {
        uint32_t value;
        uint32_t base;
        const char* expected;
    } cases[] = {
        {5, 2, "101"}, {0, 2, "0"}, {1, 2, "1"}, {0xFFFFFFFFu, 2, "11111111111111111111111111111111"},
        {8, 8, "10"}, {255, 16, "FF"}, {255, 10, "255"}, {255, 3, "255"}, {0xFFFFFFFFu, 10, "4294967295"},
    };
    for (const auto& c : cases) {
        // Base 2 needs the most room: 32 digits and the end mark.
        char text[65];
        CIni::FormatUInt(c.value, text, c.base);
        EXPECT_STREQ(text, c.expected) << c.value << " base " << c.base;
    }
    char text[65];
    // The count is of digits, without the end mark. 0xF0 is 11110000, and its last three digits
    // are 000.
    CIni::FormatBinary(0xF0, text, 3);  // only the lowest digits fit
    EXPECT_STREQ(text, "000");
    CIni::FormatBinary(6, text, 0);
    EXPECT_STREQ(text, "");
    // Bases other than 2, 8 and 16 become 10, which is why 255 in base 3 reads "255" above.
    for (uint32_t base : {0u, 1u, 3u, 7u, 10u, 32u}) EXPECT_EQ(CIni::ValidateBase(base), 10u);
    for (uint32_t base : {2u, 8u, 16u}) EXPECT_EQ(CIni::ValidateBase(base), base);

    // The base is not stored with the number: the file holds just the digits, and a reader has to
    // know it.
    ASSERT_NE(ini.WriteUInt("S", "bits", 5, 2), 0);
    EXPECT_EQ(ini.GetCString("S", "bits", ""), "101");
}

TEST_F(CIniTest, PathCanBeReplacedOrDropped) {
    ASSERT_NE(ini.WriteString("S", "K", "first"), 0);
    std::string other = dir.File("other.ini");
    // Only later calls use the new path, so the key written to the first file is not found here.
    ini.SetPath(other.c_str());
    EXPECT_EQ(ini.GetCString("S", "K", "none"), "none");
    ASSERT_NE(ini.WriteString("S", "K", "second"), 0);
    EXPECT_EQ(TempDir::Read(other), "[S]\nK=second\n");
    // Without a path reads give the default and writes fail with 0.
    ini.SetPath(nullptr);
    EXPECT_EQ(ini.GetCString("S", "K", "none"), "none");
    EXPECT_EQ(ini.WriteString("S", "K", "v"), 0);
    CIni empty(nullptr);
    EXPECT_EQ(empty.GetUInt("S", "K", 3, 10), 3u);
}

}  // namespace
