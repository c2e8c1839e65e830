// Files that are not what they claim: each either fails to load with a message or loads and
// answers every question without reading out of bounds (the sanitizer build watches).
#include <gelf.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include "BrevanFixture.h"

namespace {

// A file that cannot be opened gives an empty vector rather than an error, so the first test
// checks that the original is not empty.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string WriteTemp(const std::string& name, const std::vector<uint8_t>& bytes) {
    // Test programs may run side by side: each its own names.
    std::string path = ::testing::TempDir() + "/" + std::to_string(getpid()) + "-" + name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is handed to a loader.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// File offset and size of each named section.
std::map<std::string, std::pair<size_t, size_t>> Sections(std::vector<uint8_t>& bytes) {
    // Finds where to damage a file. The buffer is taken as non-const because elf_memory works
    // directly on it, so callers wanting the bytes unchanged pass a copy.
    std::map<std::string, std::pair<size_t, size_t>> sections;
    elf_version(EV_CURRENT);
    Elf* elf = elf_memory(reinterpret_cast<char*>(bytes.data()), bytes.size());
    size_t strings = 0;
    elf_getshdrstrndx(elf, &strings);
    Elf_Scn* scn = nullptr;
    while ((scn = elf_nextscn(elf, scn)) != nullptr) {
        GElf_Shdr sh;
        gelf_getshdr(scn, &sh);
        // The name is copied into the map key before elf_end. If two sections share a name, the
        // later one stays.
        if (const char* name = elf_strptr(elf, strings, sh.sh_name)) sections[name] = {sh.sh_offset, sh.sh_size};
    }
    elf_end(elf);
    return sections;
}

// Separates making a damaged file from questioning the manager about it. A test changes a copy of
// the original bytes, and Exercise writes, loads and removes it. Ask accepts either outcome of the
// load, so the tests need not predict which damage is fatal.
class Malformed : public BrevanFixture {
protected:
    std::vector<uint8_t> original = ReadAll(Firmware("clang-O0"));

    // Writes the bytes to a file, loads it and asks everything, then removes the file.
    void Exercise(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = WriteTemp(name, bytes);
        // A failed ASSERT inside Ask returns only from Ask, so the file is still removed below.
        Ask(path);
        std::remove(path.c_str());
    }
    // A failed load must have said why.
    void Ask(const std::string& path) {
        // Cleared first, so that the single message counted below belongs to this load.
        brevanhost::g_output.clear();
        manager.reset(CreateDbgInfoManager(path.c_str(), 0, &target));
        ASSERT_NE(manager, nullptr);
        if (!manager->IsLoaded()) {
            ASSERT_EQ(brevanhost::g_output.size(), 1u);
            EXPECT_EQ(brevanhost::g_output[0].rfind("Cannot load debug information from", 0), 0u);
            return;
        }
        // The answers are ignored on purpose: with damaged tables no particular value is right,
        // and only surviving the lookups matters.
        for (uint32_t a = 0; a < 0x900; a += 2) {
            manager->GetLine(a);
            manager->GetNearestLine(a);
            manager->GetSourceFile(a);
        }
        manager->PublishLines();
        manager->GetSymbolAddress("main");
        char name[32];
        manager->GetSymbolName(0x6ca, name, sizeof name);
        // Each stop gets its registers set again before the stack is built, so one program
        // counter's walk does not depend on the one before. Bit 0 of the link register value 0x6e1
        // is the Thumb bit.
        for (uint32_t pc : {0x6b0u, 0x654u, 0x6cau, 0x100u}) {
            uint32_t sp = 0x2000FF00, lr = 0x6e1;
            target.SetRegister(13, &sp);
            target.SetRegister(14, &lr);
            target.SetProgramCounter(pc);
            manager->BuildCallStack(&target, 63, 20);
            manager->SelectFrame(&target, 2);
            manager->GetReturnAddress();
            for (const char* v : {"v", "n", "sum", "calls", "squares", "grid", "current", "status", "box"}) {
                // Damage may hide a variable, so null is an accepted answer. An item that is found
                // is formatted as well, to make the manager follow its type and location, and then
                // freed while the manager still exists.
                if (VYXIVARITEM* item = manager->GetVariable(&target, v, 0)) {
                    manager->FormatValue(&target, item, 1);
                    manager->FreeItem(item);
                }
            }
            manager->GetLocals(&target, 0);
        }
        // Destroying the manager here puts its cleanup after damaged input inside the exercise
        // too.
        manager.reset();
    }
};

}  // namespace

TEST_F(Malformed, FilesThatCannotBeReadSayWhy) {
    ASSERT_FALSE(original.empty());
    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {
        {::testing::TempDir() + "/missing.elf", "the file cannot be opened"},
        {WriteTemp("text.elf", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}), "not an ELF file"},
        {WriteTemp("empty.elf", {}), "not an ELF file"},
    };
    for (const Case& c : cases) {
        brevanhost::g_output.clear();
        manager.reset(CreateDbgInfoManager(c.path.c_str(), 0, &target));
        EXPECT_FALSE(manager->IsLoaded()) << c.path;
        ASSERT_EQ(brevanhost::g_output.size(), 1u) << c.path;
        EXPECT_NE(brevanhost::g_output[0].find(c.reason), std::string::npos) << brevanhost::g_output[0];
    }
    // Removing waits until every case has loaded. The missing file is in the list as well; its
    // failed removal is ignored.
    for (const Case& c : cases) std::remove(c.path.c_str());
    // Without debug sections (their names changed): no debug information.
    std::vector<uint8_t> bytes = original;
    auto sections = Sections(bytes);
    auto [offset, size] = sections.at(".shstrtab");
    // Changes .debug_info to .xebug_info, for example. The length stays the same, so every offset
    // in the file remains valid and only the lookup by name fails. The bound keeps the seven-byte
    // comparison inside the section.
    for (size_t i = offset; i + 7 <= offset + size; ++i)
        if (std::memcmp(&bytes[i], ".debug_", 7) == 0) bytes[i + 1] = 'x';
    brevanhost::g_output.clear();
    std::string nodebug = WriteTemp("nodebug.elf", bytes);
    manager.reset(CreateDbgInfoManager(nodebug.c_str(), 0, &target));
    std::remove(nodebug.c_str());
    EXPECT_FALSE(manager->IsLoaded());
    ASSERT_EQ(brevanhost::g_output.size(), 1u);
    EXPECT_NE(brevanhost::g_output[0].find("no debug information"), std::string::npos) << brevanhost::g_output[0];
    // Something still says what the manager does without a file.
    EXPECT_EQ(manager->GetFrameCount(), 1u);
}

TEST_F(Malformed, DamagedSectionsNeverCrash) {
    // The target gets the intact firmware, so memory reads during the questions return real
    // contents and only the debug file is damaged.
    ASSERT_TRUE(target.Load(Firmware("clang-O0")));
    std::vector<uint8_t> scratch = original;
    auto sections = Sections(scratch);
    const char* names[] = {".debug_info", ".debug_abbrev", ".debug_line", ".debug_frame", ".debug_str_offsets",
                           ".debug_addr", ".debug_str", ".debug_line_str", ".symtab", ".strtab"};
    int n = 0;
    for (const char* name : names) {
        auto it = sections.find(name);
        ASSERT_NE(it, sections.end()) << name;
        auto [offset, size] = it->second;
        // Filled with 0xFF, zeros or 0x7F at its start and in its middle.
        for (size_t at : {size_t(0), size / 2}) {
            for (uint8_t fill : {uint8_t(0xFF), uint8_t(0x00), uint8_t(0x7F)}) {
                std::vector<uint8_t> bytes = original;
                // The fill is at most 64 bytes and stops at the section's end: a 100-byte section
                // filled from 50 gets 50 bytes. Neighbouring sections stay whole, so a failure
                // points to the named one.
                std::memset(&bytes[offset + at], fill, std::min<size_t>(size - at, 64));
                SCOPED_TRACE(std::string(name) + " filled at " + std::to_string(at));
                Exercise("damaged" + std::to_string(n++) + ".elf", bytes);
            }
        }
    }
    // 52 bytes is exactly a 32-bit ELF header, whose tables then lie beyond the end of the file.
    // The other cuts fall inside the contents or near the end.
    for (size_t cut : {size_t(52), original.size() / 3, original.size() / 2, original.size() - 100}) {
        std::vector<uint8_t> bytes(original.begin(), original.begin() + long(cut));
        SCOPED_TRACE("cut at " + std::to_string(cut));
        Exercise("cut" + std::to_string(cut) + ".elf", bytes);
    }
}

TEST_F(Malformed, RandomDamageInTheDebugSectionsNeverCrashes) {
    ASSERT_TRUE(target.Load(Firmware("clang-O0")));
    std::vector<uint8_t> scratch = original;
    auto sections = Sections(scratch);
    std::vector<std::pair<size_t, size_t>> debug;
    for (auto& [name, range] : sections)
        if (name.rfind(".debug_", 0) == 0) debug.push_back(range);
    // The fixed seed gives the same damage on every run, so the round number in a failure is
    // enough to repeat it.
    std::mt19937 random(12345);
    for (int round = 0; round < 60; ++round) {
        std::vector<uint8_t> bytes = original;
        for (int k = 0; k < 8; ++k) {
            // Picks a section first and then a byte in it, so small sections are hit as often as
            // large ones. The remainder keeps the write inside the section; empty ones are
            // skipped, as a remainder by zero is undefined.
            auto [offset, size] = debug[random() % debug.size()];
            if (size) bytes[offset + random() % size] = uint8_t(random());
        }
        SCOPED_TRACE("round " + std::to_string(round));
        Exercise("random.elf", bytes);
    }
}
