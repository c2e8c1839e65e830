#pragma once
// The fake board of one driver library: the engine, the breakpoints the driver holds, the call
// trace, the injected faults and the answers tests chose.
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "BoardControl.h"
#include "Engine.h"

namespace fakeboard {

class Board : public BoardControl {
public:
    static Board& Instance();

    // BoardControl.
    void Reset() override;
    void UseEngine(EngineKind kind) override;
    std::vector<BoardCall> Trace() const override;
    std::vector<BoardCall> Calls(const std::string& name) const override;
    void ClearTrace() override;
    void AddFault(const Fault& fault) override;
    void ShortTransfer(const std::string& name, uint32_t bytes, int times) override;
    void OnCall(const std::string& name, std::function<void()> hook) override;
    void SetNumber(const std::string& key, uint64_t value) override;
    void SetText(const std::string& key, const std::string& text) override;
    std::string Noted(const std::string& key) const override;
    void WriteMemory(uint32_t address, const void* data, uint32_t length) override;
    void ReadMemory(uint32_t address, void* data, uint32_t length) override;
    uint32_t Register(uint32_t reg) override;
    void SetRegister(uint32_t reg, uint32_t value) override;
    std::vector<uint32_t> Breakpoints() const override;
    uint64_t InstructionsExecuted() const override;

    // The driver side.  Enter records the call and runs its hook; true when a fault stands in for
    // the call (its result in *result, *scribble whether to spoil the outputs first).
    bool Enter(const char* name, std::initializer_list<uint64_t> args, uint64_t* result, bool* scribble = nullptr);
    // The byte count a short transfer of the entry moves, or false.
    bool ShortBytes(const char* name, uint32_t* bytes);
    uint64_t Number(const std::string& key, uint64_t fallback) const;
    std::string Text(const std::string& key, const std::string& fallback) const;
    bool HasText(const std::string& key) const;
    void Note(const std::string& key, const std::string& text);

    Engine& Core() { return *engine_; }
    uint32_t AddBreakpoint(uint32_t address);
    bool RemoveBreakpoint(uint32_t handle);
    bool HasBreakpointAt(uint32_t address) const;
    // The handle of the breakpoint at the address, or 0.
    uint32_t BreakpointHandleAt(uint32_t address) const;
    uint32_t AddWatchpoint(uint32_t address);
    bool RemoveWatchpoint(uint32_t handle);
    // Runs until a breakpoint (when breakpoints is set), a stop request or the step limit.
    StopReason Run(bool breakpoints);
    StopReason RunTo(uint32_t address);
    bool StepOne();
    void RequestStop() { stop_ = true; }

private:
    Board();

    mutable std::recursive_mutex mutex_;
    std::unique_ptr<Engine> engine_;
    std::vector<BoardCall> trace_;
    std::vector<Fault> faults_;
    std::map<std::string, int> seen_;
    struct Short {
        uint32_t bytes;
        int times;
    };
    std::map<std::string, Short> shorts_;
    std::multimap<std::string, std::function<void()>> hooks_;
    std::map<std::string, uint64_t> numbers_;
    std::map<std::string, std::string> texts_;
    std::map<std::string, std::string> notes_;
    std::map<uint32_t, uint32_t> breakpoints_;  // handle -> address
    std::map<uint32_t, uint32_t> watchpoints_;
    uint32_t nextHandle_ = 1;
    std::atomic<bool> stop_{false};
};

}  // namespace fakeboard
