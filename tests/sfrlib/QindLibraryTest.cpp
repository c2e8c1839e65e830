/*
 * Loads the built Qind.dll at run time and checks the descriptors it hands out. The fixture opens
 * the library before each test, asks GetInterface for its function table and takes the lookup and
 * release pointers from it. A test then looks devices up by name, walks the null-ended lists and
 * gives each descriptor back. Release has to come before TearDown, because the function's code
 * leaves with the library.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

#include "session/SfrRecords.h"

namespace {

struct QindLibrary : ::testing::Test {
    void* module = nullptr;
    SFRLIBFUNCS functions{};
    PFN_SFRLIBLOOKUP lookup = nullptr;
    PFN_SFRLIBRELEASE release = nullptr;

    void SetUp() override {
        const std::string path = std::string(TAVRIK_BINARY_DIR) + "/lib/Qind.dll";
        module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
        auto getInterface = reinterpret_cast<PFN_SFRLIBGETINTERFACE>(dlsym(module, "GetInterface"));
        ASSERT_NE(getInterface, nullptr);
        // A null table has to be refused with 0 rather than written through.
        EXPECT_EQ(getInterface(nullptr), 0);
        ASSERT_NE(getInterface(&functions), 0);
        lookup = reinterpret_cast<PFN_SFRLIBLOOKUP>(functions.word[SfrLib::Lookup]);
        release = reinterpret_cast<PFN_SFRLIBRELEASE>(functions.word[SfrLib::Release]);
        ASSERT_NE(lookup, nullptr);
        ASSERT_NE(release, nullptr);
    }
    void TearDown() override {
        // TearDown also runs after a fatal failure in SetUp, so module may still be null here when
        // dlopen failed.
        if (module) dlclose(module);
    }
};

TEST_F(QindLibrary, ServesTheSampleDevice) {
    SFRLIBDESC* d = lookup("TVK3M100");
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->device, "TVK3M100");
    std::vector<std::string> groups;
    size_t lines = 0;
    bool scs = false, peripheral = false;
    // The two arrays run in parallel: lines[g] belongs to groups[g], and each list ends at its own
    // null. The outer lines array is null-ended too, which is checked after the loop.
    for (size_t g = 0; d->groups[g]; ++g) {
        groups.emplace_back(d->groups[g]);
        ASSERT_NE(d->lines[g], nullptr);
        for (size_t i = 0; d->lines[g][i]; ++i, ++lines) {
            std::string line = d->lines[g][i];
            scs |= line.find("(0xE000E") != std::string::npos;
            peripheral |= line.find("(0x4000") != std::string::npos;
        }
    }
    EXPECT_EQ(d->lines[groups.size()], nullptr);
    EXPECT_EQ(groups.size(), 5u);
    EXPECT_EQ(groups[0], "<io_cpu>System Control");
    EXPECT_GT(lines, 10u);
    EXPECT_TRUE(scs);
    EXPECT_TRUE(peripheral);
    release(d);
}

TEST_F(QindLibrary, LookupAndRelease) {
    EXPECT_EQ(lookup("NOSUCH"), nullptr);
    EXPECT_EQ(lookup(nullptr), nullptr);
    release(nullptr);
    SFRLIBDESC* empty = lookup("tvk3m000");
    ASSERT_NE(empty, nullptr);
    // A known device without groups still gets a descriptor, with a list that starts at its null.
    // Only an unknown or null name gives a null descriptor.
    EXPECT_EQ(empty->groups[0], nullptr);
    // Two descriptors live side by side; each release frees only its own (the sanitizer build
    // reports anything left).
    SFRLIBDESC* a = lookup("TVK3M100");
    SFRLIBDESC* b = lookup("TVK3M200");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    release(a);
    // Reading b after a is gone shows that the two share no storage.
    EXPECT_STREQ(b->groups[0], "<io_cpu>UART1");
    release(b);
    release(empty);
}

}  // namespace
