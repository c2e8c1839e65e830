#pragma once
// What executes on the fake board: the scripted engine (a flat memory and a handful of
// instructions it understands) or the project's own processor core.
#include <atomic>
#include <cstdint>
#include <memory>
#include <set>

#include "BoardControl.h"

namespace fakeboard {

enum class StopReason { Breakpoint, StopRequest, StepLimit, Fault };

class Engine {
public:
    virtual ~Engine() = default;
    virtual bool Read(uint32_t address, void* data, uint32_t length) = 0;
    virtual bool Write(uint32_t address, const void* data, uint32_t length) = 0;
    virtual uint32_t Reg(uint32_t reg) = 0;
    virtual void SetReg(uint32_t reg, uint32_t value) = 0;
    // One instruction; false when the core could not execute it.
    virtual bool Step() = 0;
    // Core registers after a reset (memory stays).
    virtual void ResetCore() = 0;
    virtual uint64_t Executed() const = 0;

    // Steps until the PC reaches one of breakpoints (after at least one step), a stop is
    // requested or limit instructions ran.
    StopReason Run(const std::set<uint32_t>& breakpoints, const std::atomic<bool>& stop, uint64_t limit);
};

std::unique_ptr<Engine> NewScriptedEngine();
// Null when the core engine is not built into this stand-in.
std::unique_ptr<Engine> NewCoreEngine();

}  // namespace fakeboard
