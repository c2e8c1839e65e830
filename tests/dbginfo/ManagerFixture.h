/*
 * Lets tests of the manager run against an in-memory target and recording host callbacks. SetUp
 * points the global host structure, driver function table and target at objects owned by the
 * fixture, so a manager is constructed after it has run. Text the manager sends to the output
 * window collects in g_output, while the other callbacks do nothing. TearDown detaches those
 * globals again, because they outlive each fixture object.
 */
#pragma once
// What the manager's tests share: a host that records window text and call-stack functions, and a
// target with registers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dbginfo/CGeneralDwarfSupp.h"
#include "session/HostInterface.h"
#include "session/Session.h"
#include "session/SfrMap.h"
#include "support/FakeTarget.h"

class RegisterTarget : public FakeTarget {
public:
    uint32_t registers[16] = {};
    int GetRegisterItem(uint32_t number, REGITEM* item) override {
        if (number >= 16) return 0;
        uint32_t v = registers[number];
        // The value is copied to its byte offset, which needs no aligned field. The rest of the
        // item stays as the caller left it.
        std::memcpy(reinterpret_cast<char*>(item) + offsetof(REGITEM, value), &v, 4);
        return 1;
    }
    int SetRegister(uint32_t number, const uint32_t* value) override {
        if (number >= 16) return 0;
        registers[number] = *value;
        return 1;
    }
};

namespace host {
inline std::vector<std::string> g_output;
inline intptr_t Window(HOSTWINDOW*, uint32_t, uintptr_t wParam, intptr_t lParam) {
    // The text is copied during the call, so the sender may release its buffer afterwards.
    if (wParam == kOutputWindow) g_output.emplace_back(reinterpret_cast<const char*>(lParam));
    return 0;
}
inline void AddLine(const char*, uint32_t) {}
inline int Clear() { return 0; }
inline void Show(uint32_t) {}
inline void Lines(const char*, uint32_t, uint32_t) {}
}  // namespace host

struct ManagerFixture : ::testing::Test {
    HOSTWINDOW window{host::Window, nullptr};
    RegisterTarget target;
    char projectFolder[64] = "C:\\work\\proj";

    void SetUp() override {
        host::g_output.clear();
        g_HostInfo = DBGHOSTINFO{};
        g_HostInfo.window = &window;
        g_HostInfo.projectFolder = projectFolder;
        g_DrvFuncs.word[Drv::HostAddCallStackLine] = reinterpret_cast<DRVWORD>(host::AddLine);
        g_DrvFuncs.word[Drv::HostClearCallStack] = reinterpret_cast<DRVWORD>(host::Clear);
        g_DrvFuncs.word[Drv::HostShowPosition] = reinterpret_cast<DRVWORD>(host::Show);
        g_DrvFuncs.word[Drv::HostSourceLines] = reinterpret_cast<DRVWORD>(host::Lines);
        g_pDbgTarget = &target;
        ClearSfrMap();
    }
    void TearDown() override {
        g_pDbgTarget = nullptr;
        g_HostInfo = DBGHOSTINFO{};
        // These are the same four slots SetUp fills; a slot added there needs clearing here too.
        for (uint32_t w : {Drv::HostAddCallStackLine, Drv::HostClearCallStack, Drv::HostShowPosition,
                           Drv::HostSourceLines})
            g_DrvFuncs.word[w] = nullptr;
        ClearSfrMap();
    }
    // A register line as the SFR library describes it.
    static void AddSfr(const char* name, uint32_t address) {
        // The address part takes 13 characters, so names up to 50 characters fit beside the
        // terminator.
        char line[64];
        std::snprintf(line, sizeof line, "%s (0x%08X)", name, address);
        ASSERT_TRUE(ParseSfrLine(line));
    }
    // The address is a plain offset into the target's memory, with no bounds check. Copying bytes
    // allows unaligned addresses.
    void PutWord(uint32_t address, uint32_t value) { std::memcpy(target.memory.data() + address, &value, 4); }
    uint32_t Word(uint32_t address) const {
        uint32_t v;
        std::memcpy(&v, target.memory.data() + address, 4);
        return v;
    }
};
