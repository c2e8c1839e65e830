#pragma once
// A small host for session tests: a service function and an output window that record what the
// driver sends, and a target with registers.  The fixture installs them in the session's copy of
// the host record and resets the session's globals after each test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "session/HostInterface.h"
#include "session/Session.h"
#include "support/FakeTarget.h"

// FakeTarget with a register file; a register read fills the item as the back-ends do.
class RegisterTarget : public FakeTarget {
public:
    std::map<uint32_t, uint32_t> registers;
    bool failRegisterReads = false;
    bool failMemoryReads = false;
    std::vector<std::pair<uint32_t, uint32_t>> registerWrites;
    std::vector<uint32_t> registerReads;

    int GetRegisterItem(uint32_t number, REGITEM* item) override {
        registerReads.push_back(number);
        if (failRegisterReads) {
            item->value = 0xBADBADu;  // what a half-done read may leave
            return 0;
        }
        uint32_t v = registers[number];
        std::memset(item->text, 0, sizeof item->text);
        snprintf(item->text, sizeof item->text, "0x%08X", v);
        item->value = v;
        return 1;
    }
    int SetRegister(uint32_t number, const uint32_t* value) override {
        registers[number] = *value;
        registerWrites.emplace_back(number, *value);
        return 1;
    }
    int ReadMemory(void* buffer, uint32_t address, uint32_t length) override {
        if (failMemoryReads) {
            std::memset(buffer, 0xEE, length);  // what a half-done read may leave
            return 0;
        }
        return FakeTarget::ReadMemory(buffer, address, length);
    }
};

struct TestHost {
    struct ServiceCall {
        uint32_t code;
        void* argument;
    };
    std::vector<ServiceCall> services;
    std::vector<std::string> output;
    // Stored by service 10 into the driver's pointer; when false the host leaves it alone.
    void* symbolTable = nullptr;
    bool answersSymbols = true;

    static TestHost*& Current() {
        static TestHost* current = nullptr;
        return current;
    }
    static int Service(uint32_t code, void* argument) {
        TestHost* h = Current();
        if (!h) return 0;
        h->services.push_back({code, argument});
        if (code == kServiceRegisterSymbols && argument && h->answersSymbols)
            *static_cast<void**>(argument) = h->symbolTable;
        return 1;
    }
    static intptr_t Window(HOSTWINDOW*, uint32_t, uintptr_t wParam, intptr_t text) {
        if (TestHost* h = Current(); h && wParam == kOutputWindow)
            h->output.emplace_back(reinterpret_cast<const char*>(text));
        return 1;
    }
};

struct SessionTest : ::testing::Test {
    TestHost host;
    HOSTWINDOW window{TestHost::Window, nullptr};
    DBGSTATUS status{};
    DBGPROJOPTIONS options{};
    RegisterTarget target;

    void SetUp() override {
        TestHost::Current() = &host;
        g_HostInfo = DBGHOSTINFO{};
        g_HostInfo.window = &window;
        g_HostInfo.status = &status;
        g_HostInfo.projOptions = &options;
        g_HostInfo.service = TestHost::Service;
        options.simulator = 1;
    }
    void TearDown() override {
        g_pDbgTarget = nullptr;
        g_pDbgInfo = nullptr;
        g_bBusy = 0;
        g_HostInfo = DBGHOSTINFO{};
        TestHost::Current() = nullptr;
    }
    void UseTarget() { g_pDbgTarget = &target; }
};
