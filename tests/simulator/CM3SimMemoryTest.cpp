// The debugger's memory accesses to the simulator and instruction sizes.
#include <array>

#include "SimulatorFixture.h"
#include "simulator/CSimCM3Device.h"

using namespace simtest;

namespace {

TEST_F(SimulatorTest, MemoryAccessesGoThroughTheBanksWithoutFaults) {
    ASSERT_EQ(Start(CallProgram::Make()), 1);
    uint32_t word = 0;
    EXPECT_EQ(sim_->ReadMemory(nullptr, 0, 4), 0);
    EXPECT_EQ(sim_->WriteMemory(nullptr, 0x20000000, 4), 0);
    EXPECT_EQ(sim_->ReadMemory(&word, 0x30000000, 4), 0);
    EXPECT_EQ(sim_->WriteMemory(&word, 0x30000000, 4), 0);
    // Flash takes debugger writes.
    word = 0xCAFEF00D;
    EXPECT_EQ(sim_->WriteMemory(&word, 0x1000, 4), 1);
    EXPECT_EQ(Word(0x1000), 0xCAFEF00Du);
    // A read past the end of a bank fills what the bank holds and leaves the rest.
    std::array<uint8_t, 8> bytes;
    bytes.fill(0xEE);
    PutWord(0x2000FFFC, 0x04030201);
    EXPECT_EQ(sim_->ReadMemory(bytes.data(), 0x2000FFFC, 8), 1);
    EXPECT_EQ(bytes, (std::array<uint8_t, 8>{1, 2, 3, 4, 0xEE, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(sim_->InterruptController().PeekNextException(), kNoException);
    EXPECT_TRUE(out_.lines.empty());
}

TEST_F(SimulatorTest, PeripheralAddressesWithoutSfrs) {
    ASSERT_EQ(Start(CallProgram::Make()), 1);
    std::array<uint8_t, 8> bytes;
    bytes.fill(0xEE);
    uint32_t word = 5;
    if (kEdition == 2) {
        // The SFR layer answers the first four bytes.
        EXPECT_EQ(sim_->ReadMemory(bytes.data(), 0x40010000, 8), 1);
        EXPECT_EQ(bytes, (std::array<uint8_t, 8>{0, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE}));
        EXPECT_EQ(sim_->WriteMemory(&word, 0x40010000, 4), 0);
    } else {
        // Edition 1 has only the banks, and none there.
        EXPECT_EQ(sim_->ReadMemory(bytes.data(), 0x40010000, 8), 0);
        EXPECT_EQ(sim_->WriteMemory(&word, 0x40010000, 4), 0);
    }
}

#if TAVRIK_EDITION == 2
TEST_F(SimulatorTest, PeripheralAddressesReachTheSfrsWithoutWatches) {
    ASSERT_EQ(Start(CallProgram::Make()), 1);
    CSimCM3Device& device = CSimCM3Device::Instance();
    static int watched = 0;
    ASSERT_EQ(device.DefineSFR(0x40020000, 4, 0x11223344), 1);
    device.SetWatchOnSFR(0x40020000, 0, [] { ++watched; }, 2);
    uint32_t value = 0;
    EXPECT_EQ(sim_->ReadMemory(&value, 0x40020000, 4), 1);
    EXPECT_EQ(value, 0x11223344u);
    EXPECT_EQ(watched, 0);  // a debugger read calls no watch
    value = 0xA5;
    EXPECT_EQ(sim_->WriteMemory(&value, 0x40020000, 1), 1);
    EXPECT_EQ(watched, 1);  // a write fires it
    uint32_t stored = 0;
    ASSERT_EQ(device.ReadSFR(0x40020000, 4, &stored), 1);
    EXPECT_EQ(stored, 0x112233A5u);
    // Writing no bytes stores nothing and fires nothing.
    EXPECT_EQ(sim_->WriteMemory(&value, 0x40020000, 0), 1);
    EXPECT_EQ(watched, 1);
    ASSERT_EQ(device.ReadSFR(0x40020000, 4, &stored), 1);
    EXPECT_EQ(stored, 0x112233A5u);
}
#endif

TEST_F(SimulatorTest, AWriteOverTheCurrentInstructionIsSeenByTheNextStep) {
    ASSERT_EQ(Start(CallProgram::Make()), 1);
    sim_->SetProgramCounter(CallProgram::kDone);
    sim_->Step(1);  // b . : the window now holds it
    ASSERT_EQ(sim_->GetProgramCounter(), CallProgram::kDone);
    const uint16_t nopW[2] = {0xF3AF, 0x8000};
    ASSERT_EQ(sim_->WriteMemory(nopW, CallProgram::kDone, 4), 1);
    sim_->Step(1);
    EXPECT_EQ(sim_->GetProgramCounter(), CallProgram::kDone + 4);
}

TEST_F(SimulatorTest, InstructionSizesComeFromTheFirstHalfword) {
    Image code;
    code.Code(kCode, {kNop, 0xF000, 0xF800, 0xE7FF, 0xE800, 0x0000});
    ASSERT_EQ(Start(FlashProgram(code)), 1);
    struct { uint32_t address, start, size; } const cases[] = {
        {0x100, 0x100, 2}, {0x102, 0x102, 4}, {0x103, 0x102, 4}, {0x106, 0x106, 2}, {0x108, 0x108, 4},
    };
    for (const auto& c : cases) {
        INSTRSPAN span{0xFFFFFFFFu, 0xFFFFFFFFu};
        sim_->GetInstructionSize(c.address, &span);
        EXPECT_EQ(span.start, c.start) << std::hex << c.address;
        EXPECT_EQ(span.size, c.size) << std::hex << c.address;
    }
    // Where no memory is there is no answer, and no fault.
    INSTRSPAN span{0xFFFFFFFFu, 0xFFFFFFFFu};
    sim_->GetInstructionSize(0x90000000, &span);
    EXPECT_EQ(span.start, 0xFFFFFFFFu);
    sim_->GetInstructionSize(0, nullptr);
    EXPECT_EQ(sim_->InterruptController().PeekNextException(), kNoException);
}

TEST_F(SimulatorTest, CallSizesAreReadFromTargetMemory) {
    Image code;
    code.Code(kCode, {0xF000, 0xF800, 0x4788, 0x4770});
    ASSERT_EQ(Start(FlashProgram(code)), 1);
    EXPECT_EQ(sim_->GetCallInstructionSize(0x100), 4u);
    EXPECT_EQ(sim_->GetCallInstructionSize(0x104), 2u);
    EXPECT_EQ(sim_->GetCallInstructionSize(0x106), 0u);
}

}  // namespace
