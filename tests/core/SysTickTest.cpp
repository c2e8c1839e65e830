#include <gtest/gtest.h>

#include "core/SysTick.h"
#include "simulator/CMembankMap.h"
#include "ThumbCode.h"

namespace {

class SysTick : public ::testing::Test, public ProgramCore {
protected:
    void Set(uint32_t ctrl, uint32_t load, uint32_t val) {
        SetWord(kSysTickCtrl, ctrl);
        SetWord(kSysTickLoad, load);
        SetWord(kSysTickVal, val);
    }
    bool Requested() { return nvic.IsPending(kExceptionSysTick) != 0; }
};

struct TickCase {
    const char* name;
    uint32_t ctrl, load, val, cycles;
    uint32_t valAfter;
    bool requested;
    bool countFlag;
};

TEST_F(SysTick, Ticks) {
    const TickCase cases[] = {
        {"counts down", 3, 99, 10, 3, 7, false, false},
        {"reaches zero: reload and request", 3, 99, 1, 1, 99, true, true},
        {"passes zero: no carry", 3, 99, 1, 3, 99, true, true},
        {"exactly the remaining cycles", 3, 99, 3, 3, 99, true, true},
        {"without TICKINT only reloads", 1, 99, 1, 1, 99, false, true},
        {"VAL 0 loads LOAD, nothing else", 3, 99, 0, 1, 99, false, false},
        {"disabled", 2, 99, 5, 1, 5, false, false},
        {"disabled, VAL 0", 0, 99, 0, 1, 0, false, false},
        {"LOAD above 24 bits reloads 24 bits", 1, 0x12345678, 1, 1, 0x345678, false, true},
        {"VAL above 24 bits counts in 24 bits", 1, 99, 0xFF000005, 2, 3, false, false},
        {"LOAD 0 stays at 0", 3, 0, 1, 1, 0, true, true},
    };
    for (const TickCase& c : cases) {
        SCOPED_TRACE(c.name);
        nvic.ClearPending(kExceptionSysTick);
        Set(c.ctrl, c.load, c.val);
        TickSysTick(s, c.cycles);
        EXPECT_EQ(Word(kSysTickVal), c.valAfter);
        EXPECT_EQ(Requested(), c.requested);
        EXPECT_EQ((Word(kSysTickCtrl) & kSysTickCountFlag) != 0, c.countFlag);
        EXPECT_EQ(Word(kSysTickCtrl) & ~kSysTickCountFlag, c.ctrl);
    }
}

TEST_F(SysTick, CountFlagIsClearedByTheProgramNotByTheDebugger) {
    Set(1, 4, 1);
    TickSysTick(s, 1);
    uint32_t seen = 0, length = 4;
    ASSERT_EQ(map.ReadBlock(kSysTickCtrl, &seen, &length), 1);
    EXPECT_EQ(seen, kSysTickCountFlag | 1);
    EXPECT_EQ(map.ReadWord(kSysTickCtrl), kSysTickCountFlag | 1);  // the program sees it once
    EXPECT_EQ(map.ReadWord(kSysTickCtrl), 1u);

    // A byte read of the flag's byte clears it too.
    TickSysTick(s, 4);
    EXPECT_EQ(map.ReadByte(kSysTickCtrl + 2), 1u);
    EXPECT_EQ(map.ReadWord(kSysTickCtrl), 1u);
    // Reads of other registers leave it.
    TickSysTick(s, 4);
    map.ReadWord(kSysTickVal);
    map.ReadWord(kSysTickLoad);
    EXPECT_EQ(Word(kSysTickCtrl), kSysTickCountFlag | 1);
}

TEST_F(SysTick, ProgramWrites) {
    Set(1, 4, 1);
    TickSysTick(s, 1);
    // COUNTFLAG cannot be written: neither set nor cleared by a store to CTRL.
    map.WriteWord(kSysTickCtrl, 3);
    EXPECT_EQ(Word(kSysTickCtrl), kSysTickCountFlag | 3);
    map.WriteWord(kSysTickCtrl, 0);
    map.ReadWord(kSysTickCtrl);
    map.WriteWord(kSysTickCtrl, kSysTickCountFlag | 1);
    EXPECT_EQ(Word(kSysTickCtrl), 1u);

    // A store to VAL clears COUNTFLAG.
    TickSysTick(s, 4);
    ASSERT_NE(Word(kSysTickCtrl) & kSysTickCountFlag, 0u);
    map.WriteHalfword(kSysTickVal, 1234);
    EXPECT_EQ(Word(kSysTickVal), 1234u);
    EXPECT_EQ(Word(kSysTickCtrl), 1u);

    // LOAD keeps 24 bits, whatever the width of the store.
    map.WriteWord(kSysTickLoad, 0xFFFFFFFF);
    EXPECT_EQ(Word(kSysTickLoad), 0xFFFFFFu);
    map.WriteByte(kSysTickLoad + 3, 0xAB);
    EXPECT_EQ(Word(kSysTickLoad), 0xFFFFFFu);

    // The debugger writes the words as they are.
    uint32_t val = 77;
    map.WriteBlock(kSysTickVal, &val, 4);
    EXPECT_EQ(Word(kSysTickVal), 77u);
}

// Through the step: each executed instruction counts, and the request is taken at the end of
// the step that wrapped.
TEST_F(SysTick, InterruptThroughTheStep) {
    thumb::Code loop;
    for (int i = 0; i < 16; ++i) loop.push_back(0xBF00);
    Start(0x100, loop);
    Set(3, 9, 5);
    Steps(4);
    EXPECT_EQ(Word(kSysTickVal), 1u);
    EXPECT_EQ(s.IPSR, 0u);
    Step();
    EXPECT_EQ(s.IPSR, kExceptionSysTick);
    EXPECT_EQ(s.R[15], Handler(kExceptionSysTick));
    EXPECT_EQ(StackedPc(), 0x10Au);
    EXPECT_EQ(Word(kSysTickVal), 9u);
}

TEST_F(SysTick, MaskedRequestWaitsForCpsie) {
    Start(0x100, thumb::Join({thumb::Cps(true, true, false), thumb::Nop(), thumb::Nop(), thumb::Cps(false, true, false),
                              thumb::Nop()}));
    Set(3, 9, 2);
    Steps(3);  // CPSID i, then the wrap
    EXPECT_TRUE(Requested());
    EXPECT_EQ(s.IPSR, 0u);
    Step();  // CPSIE i
    EXPECT_EQ(s.IPSR, kExceptionSysTick);
    EXPECT_EQ(StackedPc(), 0x108u);
}

// SysTick keeps the host address of its words between instructions: it must follow the store
// when the bank is cleared into a fresh one, and find a bank added after the reset.
TEST(SysTickStore, FollowsTheBanks) {
    CMembankMap map;
    CNVIC nvic{&map, kNvicIser, kNvicIspr, kNvicIpr, kNvicIabr};
    map.SetInterruptController(&nvic);
    CPUSTATE s;
    ResetCpuState(s, &nvic, &map);
    nvic.pState = &s;
    auto set = [&](uint32_t address, uint32_t value) { map.WriteBlock(address, &value, 4); };
    auto val = [&] { return map.ReadRegister(kSysTickVal); };

    TickSysTick(s, 1);  // nothing mapped yet
    ASSERT_TRUE(map.AddBank(0xE0000000, 0x100000, kBankSystem));  // large: cleared into a fresh store
    set(kSysTickCtrl, 1);
    set(kSysTickVal, 10);
    TickSysTick(s, 1);
    EXPECT_EQ(val(), 9u);
    map.ClearBanks();
    set(kSysTickCtrl, 1);
    set(kSysTickVal, 5);
    TickSysTick(s, 1);
    EXPECT_EQ(val(), 4u);
}

}  // namespace
