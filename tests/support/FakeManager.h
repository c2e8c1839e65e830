/*
 * Answers line, symbol and return-address queries from public fields that a test fills in, and
 * logs the calls that load a file, publish lines, build the call stack or set a source path. The
 * remaining overrides give fixed answers and leave no trace in calls. The edition macro selects
 * the last group because the base class declares different signatures in each edition.
 */
#pragma once
// A scripted debug-information manager: lines by address, symbols by name, a call log.
#include <map>
#include <string>
#include <vector>

#include "dbginfo/CDbgInfoManager.h"

class FakeManager : public CDbgInfoManager {
public:
    std::map<uint32_t, uint32_t> lines;         // address -> line (nearest searches backwards)
    std::map<std::string, uint32_t> symbols;
    RETURNADDRESS returnAddress{0, 0};
    bool loaded = true;
    std::vector<std::string> calls;

    void LoadFile(const char* path) override { calls.push_back(std::string("LoadFile ") + path); }
    void AttachFile(uint32_t) override {}
    int IsLoaded() override { return loaded; }
    // upper_bound finds the first key above the address, and the step back gives the last one at
    // or below it. With lines at 0x100 and 0x108, address 0x104 gets the line of 0x100, while 0xFC
    // has nothing before it and gets 0.
    uint32_t GetNearestLine(uint32_t address) override {
        auto it = lines.upper_bound(address);
        if (it == lines.begin()) return 0;
        return (--it)->second;
    }
    // Exact matches only; 0 means no line starts here.
    uint32_t GetLine(uint32_t address) override {
        auto it = lines.find(address);
        return it == lines.end() ? 0 : it->second;
    }
    const char* GetSourceFile(uint32_t) override { return "main.c"; }
    void PublishLines() override { calls.push_back("PublishLines"); }
    uint32_t GetLineRange(uint32_t address) override { return GetLine(address); }
    void BuildCallStack(CDbgTarget*, uint32_t first, uint32_t second) override {
        // Both numbers are logged in decimal, so 0x100 appears as 256.
        calls.push_back("BuildCallStack " + std::to_string(first) + " " + std::to_string(second));
    }
    void SelectFrame(CDbgTarget*, uint32_t) override {}
    uint32_t GetFrameCount() override { return 1; }
    RETURNADDRESS GetReturnAddress() override { return returnAddress; }
    // All ones marks an unknown name, which leaves 0 usable as a real symbol address.
    uint32_t GetSymbolAddress(const char* name) override {
        auto it = symbols.find(name);
        return it == symbols.end() ? 0xFFFFFFFFu : it->second;
    }
    int GetSymbolName(uint32_t, char*, uint32_t) override { return 0; }
#if TAVRIK_EDITION == 2
    VYXIVARITEM* GetVariable(CDbgTarget*, const char*, uint32_t) override { return nullptr; }
    int FormatValue(CDbgTarget*, VYXIVARITEM*, uint32_t) override { return 1; }
    void* GetLocals(CDbgTarget*, uint32_t) override { return nullptr; }
    int SetValue(CDbgTarget*, const char*, void*) override { return 0; }
    void FreeItem(VYXIVARITEM*) override {}
    int IsFunctionChanged(uint32_t) override { return 0; }
    void SetSourcePath(const char* folder) override { calls.push_back(std::string("SetSourcePath ") + folder); }
#else
    DWVARITEM* GetVariable(CDbgTarget*, const char*) override { return nullptr; }
    int FormatValue(CDbgTarget*, DWVARITEM*, uint32_t) override { return 1; }
    void* GetLocals(CDbgTarget*) override { return nullptr; }
    void SetValue(CDbgTarget*, const char*, DWVARLOCATION*) override {}
    int IsFunctionChanged() override { return 0; }
#endif
};
