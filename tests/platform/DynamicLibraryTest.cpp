/*
 * Checks the platform layer's Windows-style library calls against small probe libraries built
 * beside the test program. The free functions are exercised first: lookup by bare name, by path
 * and beside a given folder, then the failures. DynamicLibrary, the owning wrapper, follows with
 * moving, releasing and loading again. The last test links two libraries through the global symbol
 * scope, where the order of loading decides the result.
 */
#include "platform/DynamicLibrary.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TempDir.h"

namespace {

// The test program plays the driver: its folder is where bare names are looked up.
const std::string kLibDir = PLATFORM_TEST_DIR;

using ValueFunction = int (*)();

TEST(DynamicLibrary, BareNameIsFoundBesideTheDriver) {
    EXPECT_EQ(OwnModuleDirectory(), std::filesystem::canonical(kLibDir).string());
    HMODULE module = LoadLibraryA("PlatformProbe.dll");
    ASSERT_NE(module, nullptr) << LastLoadError();
    auto value = reinterpret_cast<ValueFunction>(GetProcAddress(module, "PlatformProbeValue"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value(), 42);
    EXPECT_EQ(GetProcAddress(module, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetProcAddress(module, nullptr), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
}

TEST(DynamicLibrary, BareNameIsNeverTakenFromTheCurrentDirectory) {
    TempDir dir;
    // The copy gets a name that does not exist beside the test program; PlatformProbe.dll itself
    // would be found there and hide a wrong lookup.
    std::filesystem::copy_file(kLibDir + "/PlatformProbe.dll", dir.File("OnlyHere.dll"));
    // Declared after dir, so it is destroyed before the folder that becomes the current directory.
    CurrentDirectoryGuard guard;
    std::filesystem::current_path(dir.Path());
    EXPECT_EQ(LoadLibraryA("OnlyHere.dll"), nullptr);
    EXPECT_FALSE(LastLoadError().empty());
    // With a folder in the name it is a path like any other.
    HMODULE module = LoadLibraryA(".\\OnlyHere.dll");
    ASSERT_NE(module, nullptr) << LastLoadError();
    EXPECT_TRUE(FreeLibrary(module));
}

TEST(DynamicLibrary, BackslashesInPathsBecomeSlashes) {
    std::string path = kLibDir + "/PlatformProbe.dll";
    // The leading slash is turned too. To Linux a backslash is an ordinary file name character, so
    // the path opens only if the loader converts it.
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    HMODULE module = LoadLibraryA(path.c_str());
    ASSERT_NE(module, nullptr) << LastLoadError();
    EXPECT_TRUE(FreeLibrary(module));
}

TEST(DynamicLibrary, LoadsBesideAGivenFolder) {
    TempDir dir;
    std::filesystem::copy_file(kLibDir + "/PlatformProbe.dll", dir.File("Copy.dll"));
    HMODULE module = LoadLibraryBeside(dir.Path().c_str(), "Copy.dll");
    ASSERT_NE(module, nullptr) << LastLoadError();
    // Looks up the file that holds the function's address, which shows that the copy was loaded
    // and not the original beside the program.
    EXPECT_EQ(ModulePathOf(reinterpret_cast<const void*>(GetProcAddress(module, "PlatformProbeValue"))),
              std::filesystem::canonical(dir.File("Copy.dll")).string());
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(LoadLibraryBeside(nullptr, "Copy.dll"), nullptr);
}

TEST(DynamicLibrary, FailuresGiveNull) {
    // dlopen itself answers a null or empty name with a handle to the main program, so both cases
    // need a refusal of their own.
    EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
    EXPECT_EQ(LoadLibraryA(""), nullptr);
    EXPECT_EQ(LoadLibraryA("NoSuchLibrary.dll"), nullptr);
    EXPECT_EQ(LoadLibraryA("/no/such/folder/Lib.dll"), nullptr);
    EXPECT_FALSE(FreeLibrary(nullptr));
    EXPECT_EQ(GetProcAddress(nullptr, "PlatformProbeValue"), nullptr);
}

TEST(DynamicLibrary, OwnerFreesOnceAndMoves) {
    DynamicLibrary library("PlatformProbe.dll");
    ASSERT_TRUE(library);
    EXPECT_EQ(library.Function<ValueFunction>("PlatformProbeValue")(), 42);
    DynamicLibrary moved(std::move(library));
    EXPECT_FALSE(library);
    ASSERT_TRUE(moved);
    // The first Reset has a library to free and returns true; the second finds none and returns
    // false. The emptied owner can still load again, even after a failed Load.
    EXPECT_TRUE(moved.Reset());
    EXPECT_FALSE(moved.Reset());
    EXPECT_FALSE(moved.Load("NoSuchLibrary.dll"));
    EXPECT_TRUE(moved.Load("PlatformProbe.dll"));
}

TEST(DynamicLibrary, ExportsMadeGlobalServeLibrariesLoadedLater) {
    DynamicLibrary exporter("PlatformExporter.dll");
    ASSERT_TRUE(exporter) << LastLoadError();
    // Loaded locally, the exporter's symbols are out of the importer's reach.
    EXPECT_EQ(LoadLibraryA("PlatformImporter.dll"), nullptr);
    EXPECT_NE(LastLoadError().find("PlatformExporterValue"), std::string::npos) << LastLoadError();

    // Any address inside the module identifies it. The importer is loaded again only after this,
    // because its undefined symbol is resolved from the global scope at load time.
    ASSERT_TRUE(MakeModuleExportsGlobal(reinterpret_cast<const void*>(exporter.Symbol("PlatformExporterValue"))));
    DynamicLibrary importer("PlatformImporter.dll");
    ASSERT_TRUE(importer) << LastLoadError();
    EXPECT_EQ(importer.Function<ValueFunction>("PlatformImporterValue")(), 42);
    // The program's own exports are global already.
    EXPECT_TRUE(MakeOwnExportsGlobal());
}

}  // namespace
