#pragma once
// Sessions over the real "Brevan.dll" (copied beside the test program) on the committed firmware,
// run in Unicorn; the host's call-stack, position and source-line functions record their calls.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "UnicornTarget.h"
#include "dbginfo/CGeneralDwarfSupp.h"
#include "dbginfo/VyxiVarItem.h"
#include "session/DbgInfoFactory.h"
#include "session/HostInterface.h"
#include "session/Session.h"

namespace brevanhost {
struct SourceLine {
    std::string file;
    uint32_t line;
    uint32_t address;
};
inline std::vector<std::pair<std::string, uint32_t>> g_stack;
inline std::vector<uint32_t> g_shown;
inline std::vector<SourceLine> g_lines;
inline std::vector<std::string> g_output;
inline int g_clears = 0;
inline void AddLine(const char* text, uint32_t frame) { g_stack.emplace_back(text, frame); }
inline int Clear() {
    ++g_clears;
    g_stack.clear();
    return 0;
}
inline void Show(uint32_t address) { g_shown.push_back(address); }
inline void Lines(const char* file, uint32_t line, uint32_t address) { g_lines.push_back({file, line, address}); }
inline intptr_t Window(HOSTWINDOW*, uint32_t, uintptr_t wParam, intptr_t lParam) {
    if (wParam == kOutputWindow) g_output.emplace_back(reinterpret_cast<const char*>(lParam));
    return 0;
}
}  // namespace brevanhost

inline std::string Firmware(const char* config, const char* program = "sample") {
    return std::string(TAVRIK_SOURCE_DIR) + "/firmware/out/" + config + "/" + program + ".elf";
}

// The standard output of a command; empty when it cannot run.
inline std::string CommandOutput(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
    return out;
}

inline bool HaveTool(const char* tool) {
    return !CommandOutput(std::string("command -v ") + tool + " 2>/dev/null").empty();
}

struct BrevanFixture : ::testing::Test {
    HOSTWINDOW window{brevanhost::Window, nullptr};
    UnicornTarget target;
    std::unique_ptr<CDbgInfoManager> manager;
    std::string projectFolder = TAVRIK_SOURCE_DIR;

    void SetUp() override {
        brevanhost::g_stack.clear();
        brevanhost::g_shown.clear();
        brevanhost::g_lines.clear();
        brevanhost::g_output.clear();
        brevanhost::g_clears = 0;
        g_HostInfo = DBGHOSTINFO{};
        g_HostInfo.window = &window;
        g_HostInfo.projectFolder = projectFolder.data();
        g_DrvFuncs.word[Drv::HostAddCallStackLine] = reinterpret_cast<DRVWORD>(brevanhost::AddLine);
        g_DrvFuncs.word[Drv::HostClearCallStack] = reinterpret_cast<DRVWORD>(brevanhost::Clear);
        g_DrvFuncs.word[Drv::HostShowPosition] = reinterpret_cast<DRVWORD>(brevanhost::Show);
        g_DrvFuncs.word[Drv::HostSourceLines] = reinterpret_cast<DRVWORD>(brevanhost::Lines);
        g_pDbgTarget = &target;
    }
    void TearDown() override {
        if (g_pDbgInfo == manager.get()) g_pDbgInfo = nullptr;
        manager.reset();
        g_pDbgTarget = nullptr;
        g_HostInfo = DBGHOSTINFO{};
        for (uint32_t w : {Drv::HostAddCallStackLine, Drv::HostClearCallStack, Drv::HostShowPosition,
                           Drv::HostSourceLines})
            g_DrvFuncs.word[w] = nullptr;
    }

    // Loads the file into the target and the manager (as entering debug does).
    bool Open(const std::string& path) {
        if (!target.Load(path)) return false;
        manager.reset(CreateDbgInfoManager(path.c_str(), 0, &target));
        return manager && manager->IsLoaded();
    }
    uint32_t Symbol(const char* name) { return manager->GetSymbolAddress(name); }
    // Runs from the reset handler to the address.
    bool RunTo(uint32_t address) { return target.RunFromTo(Symbol("Reset_Handler"), address); }
    // The first address after the function's first line-table row that starts another line (the
    // end of the prologue).
    uint32_t BodyOf(const char* function) {
        uint32_t start = Symbol(function);
        uint32_t first = manager->GetLine(start);
        for (uint32_t a = start + 2; a < start + 64; a += 2) {
            uint32_t line = manager->GetLine(a);
            if (line && line != first) return a;
        }
        return start;
    }
};

// An item's child by name; null when there is none.
inline VYXIVARITEM* Child(VYXIVARITEM* item, const char* name) {
    for (VYXIVARNODE* n = item ? item->children.head : nullptr; n; n = n->next)
        if (std::string(n->item->name) == name) return n->item;
    return nullptr;
}
inline std::vector<VYXIVARITEM*> Children(const VYXIVARLIST& list) {
    std::vector<VYXIVARITEM*> items;
    for (VYXIVARNODE* n = list.head; n; n = n->next) items.push_back(n->item);
    return items;
}
