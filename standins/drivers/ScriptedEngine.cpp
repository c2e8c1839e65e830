// The scripted engine: sparse memory that is all readable and writable, the core registers, and a
// step that understands just enough Thumb to move the PC as a program would: BL, BLX and BX with a
// register, the unconditional branch and everything else as a plain instruction of its size.
#include <array>
#include <atomic>
#include <cstring>
#include <unordered_map>

#include "Engine.h"

namespace fakeboard {

// The stop flag is tested before a step and the breakpoints after it, so a run that starts on a
// breakpoint steps off it first and stops there only on coming back. A limit of 0 answers
// StepLimit without a step.
StopReason Engine::Run(const std::set<uint32_t>& breakpoints, const std::atomic<bool>& stop, uint64_t limit) {
    for (uint64_t n = 0; n < limit; ++n) {
        if (stop.load()) return StopReason::StopRequest;
        if (!Step()) return StopReason::Fault;
        if (breakpoints.count(Reg(kPC)) != 0) return StopReason::Breakpoint;
    }
    return StopReason::StepLimit;
}

namespace {

constexpr uint32_t kPage = 4096;

class ScriptedEngine : public Engine {
public:
    ScriptedEngine() { ResetCore(); }

    // An address in a page that was never written reads as zero, and the read does not create the
    // page.
    bool Read(uint32_t address, void* data, uint32_t length) override {
        auto* out = static_cast<uint8_t*>(data);
        for (uint32_t i = 0; i < length; ++i) {
            const uint32_t a = address + i;
            auto it = pages_.find(a / kPage);
            out[i] = it == pages_.end() ? 0 : it->second[a % kPage];
        }
        return true;
    }
    bool Write(uint32_t address, const void* data, uint32_t length) override {
        const auto* in = static_cast<const uint8_t*>(data);
        for (uint32_t i = 0; i < length; ++i) {
            const uint32_t a = address + i;
            // Indexing the map creates a missing page filled with zeros, so its untouched bytes
            // still read as before.
            auto& page = pages_[a / kPage];
            page[a % kPage] = in[i];
        }
        return true;
    }
    uint32_t Reg(uint32_t reg) override {
        // kSP is only an alias: bit 1 of CONTROL picks the process or the main stack pointer, and
        // SetReg follows the same choice.
        if (reg == kSP) return (regs_[kCONTROL] & 2) ? regs_[kPSP] : regs_[kMSP];
        return reg == kXPSR ? xpsr_ : reg < 22 ? regs_[reg] : 0;
    }
    void SetReg(uint32_t reg, uint32_t value) override {
        if (reg == kSP) reg = (regs_[kCONTROL] & 2) ? kPSP : kMSP;
        if (reg == kXPSR) xpsr_ = value;
        else if (reg < 22) regs_[reg] = value;
    }
    // Memory and the executed count survive a reset.
    void ResetCore() override {
        regs_.fill(0);
        xpsr_ = 0x01000000u;
    }
    uint64_t Executed() const override { return executed_.load(std::memory_order_relaxed); }

    bool Step() override {
        const uint32_t pc = regs_[kPC] & ~1u;
        uint8_t b[4] = {};
        Read(pc, b, 4);
        const uint32_t first = b[0] | (b[1] << 8);
        const uint32_t second = b[2] | (b[3] << 8);
        executed_.fetch_add(1, std::memory_order_relaxed);
        if (first >= 0xE800) {
            if ((first & 0xF800) == 0xF000 && (second & 0xD000) == 0xD000) {  // BL
                const uint32_t s = (first >> 10) & 1, j1 = (second >> 13) & 1, j2 = (second >> 11) & 1;
                // J1 and J2 are stored relative to the sign bit. For F7FF FFFE, s, j1 and j2 are
                // all 1, so i1 and i2 are 1 and the offset extends to 0xFFFFFFFC, or -4: a branch
                // to itself.
                const uint32_t i1 = (~(j1 ^ s)) & 1, i2 = (~(j2 ^ s)) & 1;
                uint32_t offset = (s << 24) | (i1 << 23) | (i2 << 22) | ((first & 0x3FF) << 12) | ((second & 0x7FF) << 1);
                if (s) offset |= 0xFE000000u;
                // Bit 0 marks a Thumb return address; BX masks it off again.
                regs_[kLR] = (pc + 4) | 1;
                regs_[kPC] = pc + 4 + offset;
            } else {
                regs_[kPC] = pc + 4;
            }
            return true;
        }
        if ((first & 0xFF87) == 0x4780) {  // BLX Rm
            // The target is read before LR changes, so BLX LR goes to the old LR.
            const uint32_t target = Reg((first >> 3) & 0xF);
            regs_[kLR] = (pc + 2) | 1;
            regs_[kPC] = target & ~1u;
        } else if ((first & 0xFF87) == 0x4700) {  // BX Rm
            regs_[kPC] = Reg((first >> 3) & 0xF) & ~1u;
        } else if ((first & 0xF800) == 0xE000) {  // B
            uint32_t offset = (first & 0x7FF) << 1;
            // After the shift, bit 11 is the sign: E7FE gives 0xFFC, which extends to -4.
            if (offset & 0x800) offset |= 0xFFFFF000u;
            regs_[kPC] = pc + 4 + offset;
        } else {
            // Conditional branches and pops into PC end up here too, so they are never taken.
            regs_[kPC] = pc + 2;
        }
        return true;
    }

private:
    std::unordered_map<uint32_t, std::array<uint8_t, kPage>> pages_;
    std::array<uint32_t, 22> regs_{};
    uint32_t xpsr_ = 0x01000000u;
    std::atomic<uint64_t> executed_{0};
};

}  // namespace

std::unique_ptr<Engine> NewScriptedEngine() { return std::make_unique<ScriptedEngine>(); }

}  // namespace fakeboard
