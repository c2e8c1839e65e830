/*
 * Checks Windows-style path functions on a file system that separates with '/': resolving full
 * paths, reading and changing the current directory, and testing for files. Backslashes are
 * accepted on the way in and come out as '/'. The current directory belongs to the whole process,
 * so the tests that change it hold a CurrentDirectoryGuard while they do.
 */
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/TempDir.h"

namespace {

TEST(Paths, FullPathResolvesAgainstTheCurrentDirectory) {
    TempDir dir;
    // The current directory is reported with links resolved, so the expected prefix must be
    // canonical too, or a temporary folder reached through a link would not match.
    std::string base = std::filesystem::canonical(dir.Path()).string();
    CurrentDirectoryGuard guard;
    ASSERT_TRUE(SetCurrentDirectoryA(base.c_str()));
    // A ".." removes the name before it but cannot climb above the root, so "/../.." gives "/". A
    // trailing separator is kept and leaves no file part.
    struct {
        const char* in;
        std::string out;
        const char* filePart;
    } cases[] = {
        {"app.hex", base + "/app.hex", "app.hex"},
        {"sub\\app.hex", base + "/sub/app.hex", "app.hex"},
        {".\\a\\..\\b\\.\\c.bin", base + "/b/c.bin", "c.bin"},
        {"/x//y/../z", "/x/z", "z"},
        {"/../..", "/", nullptr},
        {"\\abs\\dir\\", "/abs/dir/", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        char buffer[MAX_PATH];
        // Starts out non-null, so the cases without a file part prove that the function sets it to
        // null.
        char* filePart = buffer;
        DWORD n = GetFullPathNameA(c.in, sizeof buffer, buffer, &filePart);
        EXPECT_EQ(n, c.out.size());
        EXPECT_EQ(std::string(buffer), c.out);
        if (c.filePart == nullptr) {
            EXPECT_EQ(filePart, nullptr);
        } else {
            ASSERT_NE(filePart, nullptr);
            EXPECT_STREQ(filePart, c.filePart);
        }
        EXPECT_EQ(FullPath(c.in), c.out);
    }
}

// A result at or above the size means the buffer was too small, and then it counts the terminator:
// "/abc" needs 5 bytes. On success the terminator is not counted, so "/ab" fits in 4 bytes and
// returns 3.
TEST(Paths, TooSmallBuffersGetTheSizeNeededAndStayUntouched) {
    char buffer[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(GetFullPathNameA("/abc", 4, buffer, nullptr), 5u);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(GetFullPathNameA("/abc", 5, nullptr, nullptr), 5u);
    EXPECT_EQ(GetFullPathNameA("/ab", 4, buffer, nullptr), 3u);
    EXPECT_STREQ(buffer, "/ab");
    EXPECT_EQ(GetFullPathNameA("", 4, buffer, nullptr), 0u);
    EXPECT_EQ(GetFullPathNameA(nullptr, 4, buffer, nullptr), 0u);

    std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(GetCurrentDirectoryA(0, nullptr), cwd.size() + 1);
    std::string text(cwd.size() + 1, '#');
    // One byte short of text plus terminator: the needed size comes back and the '#' stays.
    EXPECT_EQ(GetCurrentDirectoryA(static_cast<DWORD>(cwd.size()), text.data()), cwd.size() + 1);
    EXPECT_EQ(text[0], '#');
    EXPECT_EQ(GetCurrentDirectoryA(static_cast<DWORD>(text.size()), text.data()), cwd.size());
    EXPECT_EQ(std::string(text.c_str()), cwd);
}

TEST(Paths, CurrentDirectoryAcceptsBackslashesAndReportsFailure) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("sub"));
    std::string path = dir.File("sub");
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    CurrentDirectoryGuard guard;
    // The path has no '/' left, so entering the folder works only if the backslashes are converted
    // first.
    ASSERT_TRUE(SetCurrentDirectoryA(path.c_str()));
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(dir.File("sub")));
    EXPECT_FALSE(SetCurrentDirectoryA(dir.File("missing").c_str()));
    EXPECT_FALSE(SetCurrentDirectoryA(nullptr));
    EXPECT_FALSE(SetCurrentDirectoryA(""));
}

TEST(Paths, FileExistsForFilesOnly) {
    TempDir dir;
    std::string file = dir.Write("f.bin", "x");
    EXPECT_TRUE(FileExists(file.c_str()));
    std::string windowsPath = file;
    for (char& c : windowsPath) {
        if (c == '/') c = '\\';
    }
    EXPECT_TRUE(FileExists(windowsPath.c_str()));
    // A folder exists but does not count as a file.
    EXPECT_FALSE(FileExists(dir.Path().c_str()));
    EXPECT_FALSE(FileExists(dir.File("missing").c_str()));
    EXPECT_FALSE(FileExists(nullptr));
    EXPECT_FALSE(FileExists(""));
    EXPECT_EQ(NativePath("a\\b/c"), "a/b/c");
    EXPECT_EQ(NativePath(nullptr), "");
}

}  // namespace
