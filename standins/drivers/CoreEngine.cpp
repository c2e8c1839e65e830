// The engine on the project's own processor core: the core's state and interrupt controller over
// the simulator's bank map, with flash, RAM, a peripheral window and the system control space
// laid out as the sample device has them, so the committed firmware runs as on a board.
#include <atomic>
#include <cstring>

#include "Engine.h"
#include "core/CNVIC.h"
#include "core/CpuState.h"
#include "core/StepInstruction.h"
#include "core/SystemRegisters.h"
#include "simulator/CMembankMap.h"

namespace fakeboard {

namespace {

constexpr uint32_t kFlashSize = 0x40000;
constexpr uint32_t kRam = 0x20000000;
constexpr uint32_t kRamSize = 0x10000;
constexpr uint32_t kPeripherals = 0x40000000;
constexpr uint32_t kPeripheralSize = 0x100000;

class CoreEngine : public Engine {
public:
    CoreEngine() {
        map_.AddBank(0, kFlashSize, kBankReadOnly);
        map_.AddBank(kRam, kRamSize, kBankRam);
        map_.AddBank(kPeripherals, kPeripheralSize, kBankRam);
        map_.AddBank(kScsBase, kScsSize, kBankSystem);
        map_.SetInterruptController(&nvic_);
        ResetCpuState(state_, &nvic_, &map_);
        nvic_.pState = &state_;
    }
    ~CoreEngine() override { nvic_.pState = nullptr; }

    bool Read(uint32_t address, void* data, uint32_t length) override {
        uint32_t got = length;
        return length == 0 || (map_.ReadBlock(address, data, &got) && got == length);
    }
    bool Write(uint32_t address, const void* data, uint32_t length) override {
        // A probe writes flash as it writes RAM; the bank map's block write takes both.
        return length == 0 || map_.WriteBlock(address, data, length) != 0;
    }

    uint32_t Reg(uint32_t reg) override {
        const CPUSTATE& s = state_;
        if (reg <= kLR) return s.R[reg];
        switch (reg) {
            case kPC: return s.R[15];
            case kMSP: return s.MSP;
            case kPSP: return s.PSP;
            case kFAULTMASK: return s.FAULTMASK;
            case kPRIMASK: return s.PRIMASK;
            case kCONTROL: return s.nPRIV | s.SPSEL << 1;
            case kBASEPRI: return s.BASEPRI;
            case kXPSR: return s.ComposeXpsr();
            default: return 0;
        }
    }

    void SetReg(uint32_t reg, uint32_t value) override {
        CPUSTATE& s = state_;
        if (reg <= kLR) {
            s.WriteCoreRegister(reg, value);
            return;
        }
        switch (reg) {
            case kPC:
                s.WriteCoreRegister(15, value);
                s.FetchInstructionWindow();
                break;
            case kMSP:
                s.MSP = value;
                if (!s.SPSEL) s.R[13] = value;
                break;
            case kPSP:
                s.PSP = value;
                if (s.SPSEL) s.R[13] = value;
                break;
            case kFAULTMASK: s.FAULTMASK = value & 1; break;
            case kPRIMASK: s.PRIMASK = value & 1; break;
            case kBASEPRI: s.BASEPRI = value & 0xFF; break;
            case kCONTROL:
                s.nPRIV = value & 1;
                s.SPSEL = (value >> 1) & 1;
                s.R[13] = s.SPSEL ? s.PSP : s.MSP;
                break;
            case kXPSR: s.DecomposeXpsr(value); break;
            default: break;
        }
    }

    bool Step() override {
        // A sleeping core waits for an event that this board never sends: it counts as stopped.
        if (state_.sleepState != 0) return false;
        executed_.fetch_add(1, std::memory_order_relaxed);
        return StepInstruction(state_) >= 0;
    }

    void ResetCore() override {
        ResetCpuState(state_, &nvic_, &map_);
        nvic_.pState = &state_;
    }

    uint64_t Executed() const override { return executed_.load(std::memory_order_relaxed); }

private:
    CMembankMap map_;
    CNVIC nvic_{&map_, kNvicIser, kNvicIspr, kNvicIpr, kNvicIabr};
    CPUSTATE state_{};
    std::atomic<uint64_t> executed_{0};
};

}  // namespace

std::unique_ptr<Engine> NewCoreEngine() { return std::make_unique<CoreEngine>(); }

}  // namespace fakeboard
