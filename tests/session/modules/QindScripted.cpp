// A "Qind.dll" whose answers the test scripts.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "QindScript.h"
#include "session/SfrRecords.h"

namespace {

QindScript g_Script;

// Keeps the descriptor and its pointer arrays alive together. The character pointers lead into the
// strings of g_Script itself, so a test must not change the script's groups or lines while a
// descriptor is outstanding.
struct Handout {
    SFRLIBDESC descriptor{};
    std::vector<std::string> texts;
    std::vector<char*> groups;
    std::vector<std::vector<char*>> lines;
    std::vector<char**> lineArrays;
};

std::map<SFRLIBDESC*, std::unique_ptr<struct Handout>>& Handouts();

char* Text(const std::string& s) { return const_cast<char*>(s.c_str()); }

SFRLIBDESC* Lookup(const char* device) {
    g_Script.devices.emplace_back(device ? device : "(null)");
    if (!g_Script.describe) return nullptr;
    auto owned = std::make_unique<Handout>();
    Handout* h = owned.get();
    for (size_t g = 0; g < g_Script.groups.size(); ++g) {
        h->groups.push_back(Text(g_Script.groups[g]));
        std::vector<char*> lines;
        if (g < g_Script.lines.size())
            for (const std::string& line : g_Script.lines[g]) lines.push_back(Text(line));
        // The null ends the group's list. A group with no entry in g_Script.lines gets a list
        // holding only this null.
        lines.push_back(nullptr);
        h->lines.push_back(std::move(lines));
    }
    h->groups.push_back(nullptr);
    for (auto& l : h->lines) h->lineArrays.push_back(l.data());
    h->descriptor.device = "scripted";
    h->descriptor.groups = g_Script.nullGroups ? nullptr : h->groups.data();
    h->descriptor.lines = g_Script.nullLines ? nullptr : h->lineArrays.data();
    ++g_Script.outstanding;
    // Moving the unique_ptr does not move the Handout, so h and the address used as key stay
    // valid. Release finds the object again by that address.
    Handouts()[&h->descriptor] = std::move(owned);
    return &h->descriptor;
}

void Release(SFRLIBDESC* d) {
    // Counts every call, even for a null or unknown pointer, while outstanding drops only when a
    // descriptor was really erased. Releasing one descriptor twice gives released 2 but lowers
    // outstanding once.
    ++g_Script.released;
    if (Handouts().erase(d)) --g_Script.outstanding;
}

std::map<SFRLIBDESC*, std::unique_ptr<Handout>>& Handouts() {
    static std::map<SFRLIBDESC*, std::unique_ptr<Handout>> handouts;
    return handouts;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) QindScript* QindScriptState() { return &g_Script; }

extern "C" __attribute__((visibility("default"))) int GetInterface(SFRLIBFUNCS* f) {
    // A scripted 0 leaves the caller's table untouched.
    if (g_Script.interfaceResult == 0) return 0;
    f->word[SfrLib::Release] = reinterpret_cast<DRVWORD>(&Release);
    if (g_Script.fillLookup) f->word[SfrLib::Lookup] = reinterpret_cast<DRVWORD>(&Lookup);
    return g_Script.interfaceResult;
}
