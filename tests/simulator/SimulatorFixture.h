#pragma once
// A simulator target with the host records it reads: project and target options, a device with
// the firmware's "CPU" line, a clock, and a program served by the fake loader.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FakeProgramLoader.h"
#include "core/SystemRegisters.h"
#include "simulator/CM3Sim.h"
#include "support/OutputCapture.h"

namespace simtest {

constexpr uint32_t kStackTop = 0x20001000;
constexpr uint32_t kCode = 0x100;
constexpr char kDefaultCpuLine[] = "CPU IROM(0x00000000-0x0003FFFF) IRAM(0x20000000-0x2000FFFF)";

// Thumb encodings the tests assemble by hand.
constexpr uint16_t kBSelf = 0xE7FE;   // b .
constexpr uint16_t kBxLr = 0x4770;    // bx lr
constexpr uint16_t kNop = 0xBF00;     // nop
// bl from the address to target (both even, within 4 MiB).
inline std::pair<uint16_t, uint16_t> Bl(uint32_t from, uint32_t to) {
    const int32_t offset = static_cast<int32_t>(to - (from + 4));
    const uint32_t imm = static_cast<uint32_t>(offset) >> 1;
    const uint32_t s = offset < 0 ? 1 : 0;
    const uint32_t i1 = imm >> 22 & 1, i2 = imm >> 21 & 1;
    const uint32_t j1 = (i1 ^ 1) ^ s, j2 = (i2 ^ 1) ^ s;
    return {static_cast<uint16_t>(0xF000 | s << 10 | (imm >> 11 & 0x3FF)),
            static_cast<uint16_t>(0xD000 | j1 << 13 | j2 << 11 | (imm & 0x7FF))};
}

// A flash program: vector table at 0 (SP, reset at kCode), then the image's code.
inline FakeProgram FlashProgram(const Image& code, bool littleEndian = true) {
    Image image(littleEndian);
    image.Put32(0, kStackTop).Put32(4, kCode | 1);
    image.bytes.resize(std::max<size_t>(image.bytes.size(), code.bytes.size()));
    for (size_t i = 8; i < code.bytes.size(); ++i) image.bytes[i] = code.bytes[i];
    FakeProgram p;
    p.littleEndian = littleEndian;
    p.segments.push_back({kSegmentLoadable, 0, image.bytes, false});
    return p;
}

// BL to a function that returns at once, then a loop at done.
//   0x100 bl 0x200; 0x104 b . (done); 0x200 bx lr
struct CallProgram {
    static constexpr uint32_t kCall = kCode, kDone = kCode + 4, kCallee = 0x200;
    static FakeProgram Make() {
        auto bl = Bl(kCall, kCallee);
        Image code;
        code.Code(kCall, {bl.first, bl.second, kBSelf}).Code(kCallee, {kBxLr});
        return FlashProgram(code);
    }
};

class SimulatorTest : public ::testing::Test {
protected:
    SimulatorTest() {
        target_ = std::make_unique<DBGTARGETOPTIONS>();
        std::memset(target_.get(), 0, sizeof *target_);
        std::memset(&project_, 0, sizeof project_);
        project_.simulator = 1;
        project_.targetOptions = target_.get();
        SetCpuLine(kDefaultCpuLine);
        info_.clockMHz = 10.0;
        info_.device = &device_;
        info_.projOptions = &project_;
        sim_ = std::make_unique<CM3Sim>();
    }

    // A new target with the same host records.
    void Restart() {
        sim_ = std::make_unique<CM3Sim>();
        out_.lines.clear();
    }
    void SetCpuLine(const std::string& line) { SetDeviceLines({line}); }
    void SetDeviceLines(std::vector<std::string> lines) {
        lines_ = std::move(lines);
        pointers_.clear();
        for (std::string& l : lines_) pointers_.push_back(l.data());
        pointers_.push_back(nullptr);
        device_.lines = pointers_.data();
    }
    void WithoutTargetOptions() { project_.targetOptions = nullptr; }
    DBGTARGETOPTIONS& Target() { return *target_; }

    int Start(const FakeProgram& program, const char* path = "program.elf") {
        loader_.Add(path, program);
        std::snprintf(project_.debugFile, sizeof project_.debugFile, "%s", path);
        return sim_->Initialize(&info_);
    }

    uint32_t Word(uint32_t address) {
        uint32_t value = 0xDEADBEEF;
        return sim_->ReadMemory(&value, address, 4) ? value : 0xDEADBEEF;
    }
    void PutWord(uint32_t address, uint32_t value) { ASSERT_TRUE(sim_->WriteMemory(&value, address, 4)); }

    std::string Text(uint32_t number) {
        REGITEM item{};
        std::memset(item.text, 'x', sizeof item.text);
        sim_->GetRegisterItem(number, &item);
        return std::string(item.text, strnlen(item.text, sizeof item.text));
    }
    REGITEM Item(uint32_t number) {
        REGITEM item{};
        item.changed = 0xEE;
        sim_->GetRegisterItem(number, &item);
        return item;
    }
    static uint32_t ValueOf(const REGITEM& item) {
        uint32_t v;
        std::memcpy(&v, &item.value, sizeof v);
        return v;
    }

    OutputCapture out_;
    FakeProgramLoader loader_;
    DBGPROJOPTIONS project_{};
    std::unique_ptr<DBGTARGETOPTIONS> target_;
    DEVICERECORD device_{};
    std::vector<std::string> lines_;
    std::vector<char*> pointers_;
    DBGHOSTINFO info_{};
    std::unique_ptr<CM3Sim> sim_;
};

inline HOSTBREAKPOINT Breakpoint(uint32_t address, uint32_t flags = kBreakActive) {
    HOSTBREAKPOINT bp;
    std::memset(&bp, 0, sizeof bp);
    bp.flags = flags;
    bp.address = address;
    return bp;
}

}  // namespace simtest
