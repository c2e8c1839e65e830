// "Qind.dll": SFR descriptions per device.  "GetInterface" fills the caller's table; lookup hands out
// a descriptor built from the data file beside the library, release frees it.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "SfrDescriptions.h"
#include "session/SfrRecords.h"

namespace {

constexpr const char* kDataFile = "Qind.sfr";

// What one descriptor points to.
struct Storage {
    std::vector<std::unique_ptr<char[]>> texts;
    std::vector<char*> groups;
    std::vector<std::vector<char*>> lines;
    std::vector<char**> lineArrays;

    char* Keep(const std::string& s) {
        texts.emplace_back(new char[s.size() + 1]);
        std::memcpy(texts.back().get(), s.c_str(), s.size() + 1);
        return texts.back().get();
    }
};

// The descriptor comes first, so release finds its storage from the pointer it is given.  Nothing
// else keeps a handout: one the caller never releases is a leak the sanitizers see.
struct Handout {
    SFRLIBDESC descriptor;
    Storage* storage;
};
static_assert(std::is_standard_layout<Handout>::value, "the descriptor must start the handout");

std::string DataFilePath() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&DataFilePath), &info) || !info.dli_fname) return kDataFile;
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? kDataFile : path.substr(0, slash + 1) + kDataFile;
}

std::vector<qind::SfrDevice> ReadDevices() {
    std::string path = DataFilePath();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fprintf(stderr, "Qind: cannot open %s\n", path.c_str());
        return {};
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    std::vector<qind::SfrDevice> devices = qind::ParseSfrDescriptions(text.str(), &error);
    if (!error.empty()) fprintf(stderr, "Qind: %s: %s\n", path.c_str(), error.c_str());
    return devices;
}

SFRLIBDESC* Lookup(const char* device) {
    std::vector<qind::SfrDevice> devices = ReadDevices();
    const qind::SfrDevice* found = qind::FindDevice(devices, device);
    if (!found) return nullptr;

    auto* storage = new Storage;
    auto* h = new Handout{{}, storage};
    h->descriptor.device = storage->Keep(found->name);
    for (const qind::SfrGroup& g : found->groups) {
        storage->groups.push_back(storage->Keep(g.name));
        std::vector<char*> lines;
        for (const std::string& line : g.lines) lines.push_back(storage->Keep(line));
        lines.push_back(nullptr);
        storage->lines.push_back(std::move(lines));
    }
    storage->groups.push_back(nullptr);
    for (std::vector<char*>& lines : storage->lines) storage->lineArrays.push_back(lines.data());
    storage->lineArrays.push_back(nullptr);
    h->descriptor.groups = storage->groups.data();
    h->descriptor.lines = storage->lineArrays.data();
    return &h->descriptor;
}

// Frees a descriptor that lookup handed out; null is ignored.
void Release(SFRLIBDESC* descriptor) {
    if (!descriptor) return;
    auto* h = reinterpret_cast<Handout*>(descriptor);
    delete h->storage;
    delete h;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int GetInterface(SFRLIBFUNCS* functions) {
    if (!functions) return 0;
    functions->word[SfrLib::Release] = reinterpret_cast<DRVWORD>(&Release);
    functions->word[SfrLib::Lookup] = reinterpret_cast<DRVWORD>(&Lookup);
    return 1;
}
