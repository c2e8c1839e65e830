/*
 * Pins down reading and writing of INI files to the byte: the returned count, the contents of the
 * caller's buffer, and the whole file after a write. The table-driven reads pass buffers filled
 * with '#' that are larger than the size they state, so a write past that size or a missing
 * terminator shows. The write tests run several changes on one file in sequence, so each expected
 * text builds on the calls before it. Every test works in its own temporary folder.
 */
#include "platform/PrivateProfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace {

// Each line stands for one parsing rule: blanks around the name and value, matched and unmatched
// quotes, an empty value, a line without "=". FileType appears three times with the values 1, 2
// and 3, so the value read tells which line was found. The third sits in a second section whose
// name differs only in case.
const char* const kSample =
    "; settings\n"
    "[DownCode]\n"
    "FileType = 1\n"
    "FileName=C:\\prj\\app.hex\n"
    "  StartAddress  =  0x0   \n"
    "Quoted=\"  padded  \"\n"
    "Single='x'\n"
    "Half=\"open\n"
    "Empty=\n"
    "Bare\n"
    "FileType=2\n"
    "\n"
    "[Other]\n"
    "a=1\n"
    "[downcode]\n"
    "FileType=3\n";

// The buffer's bytes up to the result plus the terminator(s) that follow.
std::string Bytes(const char* buffer, DWORD count, DWORD extra) { return std::string(buffer, count + extra); }

// The size is the one passed to the call, and the result is the length of the text without its
// terminator.
struct ValueCase {
    const char* section;
    const char* key;
    const char* defaultValue;
    DWORD size;
    const char* expected;
    DWORD result;
};

TEST(PrivateProfile, ReadsValues) {
    TempDir dir;
    std::string file = dir.Write("a.ini", kSample);
    // The cut cases can be checked by hand: "C:\prj\app.hex" has 14 characters, size 7 leaves room
    // for the six of "C:\prj" and a NUL, and size 1 leaves room for the NUL alone. A default is
    // cut in the same way, so "default" in 4 bytes becomes "def".
    const ValueCase cases[] = {
        {"DownCode", "FileType", "d", 64, "1", 1},               // the first of duplicate keys
        {"downcode", "FILETYPE", "d", 64, "1", 1},               // names without regard to case
        {" DownCode ", " FileType ", "d", 64, "1", 1},           // given names are trimmed too
        {"DownCode", "FileName", "", 64, "C:\\prj\\app.hex", 14},
        {"DownCode", "StartAddress", "", 64, "0x0", 3},          // trimmed
        {"DownCode", "Quoted", "", 64, "  padded  ", 10},        // quotes removed, inside kept
        {"DownCode", "Single", "", 64, "x", 1},
        {"DownCode", "Half", "", 64, "\"open", 5},               // unmatched quote stays
        {"DownCode", "Empty", "d", 64, "", 0},                   // present but empty: not the default
        {"DownCode", "Bare", "d", 64, "", 0},                    // a line without "=" is a key
        {"DownCode", "Missing", "dflt", 64, "dflt", 4},
        {"DownCode", "Missing", "dflt  \t", 64, "dflt", 4},      // default's trailing blanks go
        {"DownCode", "Missing", nullptr, 64, "", 0},
        {"Nowhere", "FileType", "d", 64, "d", 1},
        {"Other", "a", "", 64, "1", 1},
        {"DownCode", "FileName", "", 7, "C:\\prj", 6},           // cut to size - 1
        {"DownCode", "FileName", "", 1, "", 0},
        {"DownCode", "Missing", "default", 4, "def", 3},
        {"DownCode", "; settings", "d", 64, "d", 1},            // comments are no keys
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key + " size " + std::to_string(c.size));
        // Eight spare bytes behind the stated size keep the check of buffer[c.size] inside the
        // vector.
        std::vector<char> buffer(c.size + 8, '#');
        DWORD n = GetPrivateProfileStringA(c.section, c.key, c.defaultValue, buffer.data(), c.size, file.c_str());
        EXPECT_EQ(n, c.result);
        EXPECT_EQ(Bytes(buffer.data(), n, 1), std::string(c.expected) + '\0');
        EXPECT_EQ(buffer[c.size], '#');  // nothing written past the size
    }
}

// A file that is absent, unnamed or a folder reads as if it had no entries, so the default is
// returned. With no buffer, or a buffer of size 0, there is nowhere to put even a terminator and
// the result is 0.
TEST(PrivateProfile, MissingFileGivesTheDefault) {
    TempDir dir;
    char buffer[16];
    EXPECT_EQ(GetPrivateProfileStringA("S", "K", "dflt", buffer, sizeof buffer, dir.File("none.ini").c_str()), 4u);
    EXPECT_STREQ(buffer, "dflt");
    EXPECT_EQ(GetPrivateProfileStringA("S", "K", "dflt", buffer, sizeof buffer, nullptr), 4u);
    EXPECT_EQ(GetPrivateProfileStringA("S", "K", "dflt", nullptr, 16, nullptr), 0u);
    EXPECT_EQ(GetPrivateProfileStringA("S", "K", "dflt", buffer, 0, nullptr), 0u);
    // A folder is no INI file.
    EXPECT_EQ(GetPrivateProfileStringA("S", "K", "dflt", buffer, sizeof buffer, dir.Path().c_str()), 4u);
}

TEST(PrivateProfile, ReadsCrLfFilesAndBackslashPaths) {
    TempDir dir;
    std::string file = dir.Write("crlf.ini", "[S]\r\nK=v\r\n");
    std::string windowsPath = file;
    for (char& c : windowsPath) {
        if (c == '/') c = '\\';
    }
    char buffer[16];
    // The length 1 shows that the carriage return is not taken as part of the value.
    EXPECT_EQ(GetPrivateProfileStringA("S", "K", "", buffer, sizeof buffer, windowsPath.c_str()), 1u);
    EXPECT_STREQ(buffer, "v");
}

// The expected bytes contain NULs, so they are built as strings with an explicit length, since a
// plain literal would end at the first one. A list is its items, each followed by a NUL, and one
// more NUL at the end.
struct ListCase {
    const char* section;  // null: section names
    DWORD size;
    std::string expected;  // the bytes up to and with the list's end
    DWORD result;
};

TEST(PrivateProfile, ListsSectionsKeysAndEntries) {
    TempDir dir;
    std::string file = dir.Write("a.ini", "[A]\nx=1\n y = 2 \n=z\n[B]\n[C]\nk\n");
    // Three names of one letter take 6 bytes and the closing NUL makes 7. The result leaves that
    // last NUL out, so a full list returns 6. In 5 bytes the list is cut after "B", two NULs
    // follow, and the result is 5 - 2 = 3.
    const ListCase names[] = {
        {nullptr, 64, std::string("A\0B\0C\0\0", 7), 6},
        {nullptr, 7, std::string("A\0B\0C\0\0", 7), 6},   // exactly fits
        {nullptr, 6, std::string("A\0B\0\0\0", 6), 4},    // last name cut, two NULs, size - 2
        {nullptr, 5, std::string("A\0B\0\0", 5), 3},
        {nullptr, 2, std::string("\0\0", 2), 0},
        {nullptr, 1, std::string("\0", 1), 0},
    };
    for (const ListCase& c : names) {
        SCOPED_TRACE("section names, size " + std::to_string(c.size));
        std::vector<char> buffer(c.size + 4, '#');
        // Without a section the call lists section names.
        EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "d", buffer.data(), c.size, file.c_str()), c.result);
        EXPECT_EQ(std::string(buffer.data(), c.expected.size()), c.expected);
        EXPECT_EQ(buffer[c.size], '#');
    }
    // The entry "=z" contributes an empty name, which is a NUL by itself: "x", "y" and the empty
    // name take 2 + 2 + 1 = 5 bytes.
    const ListCase keys[] = {
        {"A", 64, std::string("x\0y\0\0\0", 6), 5},  // "=z" has an empty key
        {"a", 3, std::string("x\0\0", 3), 1},
        {"B", 64, std::string("\0\0", 2), 0},
        {"C", 64, std::string("k\0\0", 3), 2},
        {"Missing", 64, std::string("\0\0", 2), 0},
    };
    for (const ListCase& c : keys) {
        SCOPED_TRACE(std::string("keys of ") + c.section + ", size " + std::to_string(c.size));
        std::vector<char> buffer(c.size + 4, '#');
        // Without a key the call lists the section's keys. The default "d" plays no part here: an
        // empty or missing section gives an empty list and the result 0.
        EXPECT_EQ(GetPrivateProfileStringA(c.section, nullptr, "d", buffer.data(), c.size, file.c_str()), c.result);
        EXPECT_EQ(std::string(buffer.data(), c.expected.size()), c.expected);
    }
    // Entries come back with the blanks around name and value removed, so " y = 2 " is listed as
    // "y=2", and a line without "=" is listed as it is. The full list takes 4 + 4 + 3 = 11 bytes.
    // In 10 bytes only the first 8 remain, followed by two NULs. A null section gives an empty
    // list here, not the section names.
    const ListCase entries[] = {
        {"A", 64, std::string("x=1\0y=2\0=z\0\0", 12), 11},
        {"A", 10, std::string("x=1\0y=2\0\0\0", 10), 8},  // cut: size - 2
        {"C", 64, std::string("k\0\0", 3), 2},
        {"B", 64, std::string("\0\0", 2), 0},
        {nullptr, 64, std::string("\0\0", 2), 0},
    };
    for (const ListCase& c : entries) {
        SCOPED_TRACE(std::string("entries of ") + (c.section ? c.section : "(null)") + ", size " + std::to_string(c.size));
        std::vector<char> buffer(c.size + 4, '#');
        EXPECT_EQ(GetPrivateProfileSectionA(c.section, buffer.data(), c.size, file.c_str()), c.result);
        EXPECT_EQ(std::string(buffer.data(), c.expected.size()), c.expected);
        EXPECT_EQ(buffer[c.size], '#');
    }
}

TEST(PrivateProfile, ReadsIntegers) {
    TempDir dir;
    std::string file = dir.Write("n.ini", "[N]\na=42\nb= -7\nc=12abc\nd=abc\ne=\nf=+5\ng=4294967297\n");
    // The number at the start of the value counts and the rest is ignored, so "12abc" gives 12 and
    // "abc" gives 0. An empty value is treated like a missing key and gives the default 99. Larger
    // numbers wrap at 32 bits: 4294967297 is 2^32 + 1 and gives 1.
    struct {
        const char* key;
        UINT expected;
    } cases[] = {
        {"a", 42}, {"b", static_cast<UINT>(-7)}, {"c", 12}, {"d", 0}, {"e", 99}, {"f", 5}, {"g", 1}, {"missing", 99},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetPrivateProfileIntA("N", c.key, 99, file.c_str()), c.expected) << c.key;
    }
}

TEST(PrivateProfile, WritesCreateReplaceAndDelete) {
    TempDir dir;
    std::string file = dir.File("w.ini");
    EXPECT_TRUE(WritePrivateProfileStringA("DownCode", "FileType", "0", file.c_str()));
    EXPECT_EQ(TempDir::Read(file), "[DownCode]\nFileType=0\n");
    EXPECT_TRUE(WritePrivateProfileStringA("downcode", "FileName", "a.hex", file.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringA("Other", "k", "v", file.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringA("DOWNCODE", "filetype", "2", file.c_str()));  // keeps its spelling
    // Existing names are matched without regard to case and replaced in place. A new key goes to
    // the end of its section, and a new section is set off by a blank line.
    EXPECT_EQ(TempDir::Read(file), "[DownCode]\nFileType=2\nFileName=a.hex\n\n[Other]\nk=v\n");

    // A null value deletes the key, and a null key further down deletes the whole section with the
    // blank line after it. Deleting something that is not there counts as success.
    EXPECT_TRUE(WritePrivateProfileStringA("DownCode", "FileName", nullptr, file.c_str()));
    EXPECT_EQ(TempDir::Read(file), "[DownCode]\nFileType=2\n\n[Other]\nk=v\n");
    EXPECT_TRUE(WritePrivateProfileStringA("DownCode", "Missing", nullptr, file.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringA("DownCode", nullptr, nullptr, file.c_str()));
    EXPECT_EQ(TempDir::Read(file), "[Other]\nk=v\n");
    EXPECT_TRUE(WritePrivateProfileStringA("Gone", nullptr, nullptr, file.c_str()));

    EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "k", "v", file.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "v", nullptr));
    // Folders on the way to the file are not created, so the write fails.
    EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "v", dir.File("no/such/dir/x.ini").c_str()));
    // Text that would break the line structure is refused and changes nothing.
    EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "two\nlines", file.c_str()));
    // Written as it is, this would read back as key "a" with the value "b=v". In the same way the
    // "]" in the next section name would end the header early.
    EXPECT_FALSE(WritePrivateProfileStringA("S", "a=b", "v", file.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA("S]x", "k", "v", file.c_str()));
    EXPECT_EQ(TempDir::Read(file), "[Other]\nk=v\n");
    // Deleting in a missing file creates nothing.
    EXPECT_TRUE(WritePrivateProfileStringA("S", "k", nullptr, dir.File("never.ini").c_str()));
    EXPECT_FALSE(std::filesystem::exists(dir.File("never.ini")));
}

TEST(PrivateProfile, WritingKeepsEverythingElse) {
    TempDir dir;
    const std::string before =
        "; top comment\r\n[A]\r\nx = 1 ; not a comment\r\n\r\n[B]\r\n; b's comment\r\ny=2\r\n\r\n[C]\r\nz=3\r\n";
    // The file uses CRLF throughout. The added line must end the same way and go after y=2, before
    // the blank line that separates [B] from [C].
    std::string file = dir.Write("k.ini", before);
    // The mode is set explicitly so that the check below can tell whether the write preserved it
    // or left the file with default permissions.
    chmod(file.c_str(), 0640);
    EXPECT_TRUE(WritePrivateProfileStringA("B", "new", "n", file.c_str()));
    EXPECT_EQ(TempDir::Read(file),
              "; top comment\r\n[A]\r\nx = 1 ; not a comment\r\n\r\n[B]\r\n; b's comment\r\ny=2\r\nnew=n\r\n\r\n"
              "[C]\r\nz=3\r\n");
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);
    char buffer[32];
    GetPrivateProfileStringA("A", "x", "", buffer, sizeof buffer, file.c_str());
    // A semicolon starts a comment only at the beginning of a line; after a value it belongs to
    // the value.
    EXPECT_STREQ(buffer, "1 ; not a comment");
}

TEST(PrivateProfile, WritesThroughALinkToItsTarget) {
    TempDir dir;
    std::string target = dir.Write("real.ini", "[S]\nk=1\n");
    std::string link = dir.File("link.ini");
    std::filesystem::create_symlink(target, link);
    EXPECT_TRUE(WritePrivateProfileStringA("S", "k", "2", link.c_str()));
    // The link must still be a link and the new value must be in the target. Putting a new file in
    // the link's place would leave the old text in real.ini.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(TempDir::Read(target), "[S]\nk=2\n");
}

}  // namespace
