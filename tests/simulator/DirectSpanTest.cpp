// The spans of plain memory the core reads instructions from without a call.
#include <gtest/gtest.h>

#include <cstring>

#include "core/SystemRegisters.h"
#include "simulator/CMembankMap.h"

namespace {

TEST(DirectSpan, CoversThePlainBankUpToTheSystemRegisters) {
    CMembankMap map;
    map.AddBank(0, 0x10000, kBankReadOnly);
    map.AddBank(0x20000000, 0x8000, kBankRam);
    map.AddBank(kScsBase, kScsSize, kBankSystem);

    // The span starts at the bank's start, not at the address asked for.
    DirectSpan rom = map.FindDirectSpan(0x1234);
    EXPECT_EQ(rom.start, 0u);
    EXPECT_EQ(rom.size, 0x10000u);
    // The stamp a holder compares with the current generation to learn whether its span may still
    // be used.
    EXPECT_EQ(rom.generation, DirectSpanGeneration());
    uint16_t insn = 0xBF00;
    map.WriteBlock(0x1234, &insn, 2);
    EXPECT_EQ(rom.Halfword(0x1234), 0xBF00u) << "the span reads the bank's own bytes";
    EXPECT_EQ(rom.writable, nullptr) << "program stores into read-only memory are refused";

    // The last halfword of the bank, which ends at 0x20008000. Holds takes the access length into
    // account, so two bytes at 0x20007FFF do not fit.
    DirectSpan ram = map.FindDirectSpan(0x20007FFE);
    EXPECT_TRUE(ram.Holds(0x20007FFE, 2));
    EXPECT_FALSE(ram.Holds(0x20007FFF, 2));
    EXPECT_FALSE(ram.Holds(0x1FFFFFFE, 2));
    ASSERT_NE(ram.writable, nullptr);
    ram.Store(0x20007FFC, 4, 0x12345678);
    // A byte store replaces the lowest byte alone: 0x12345678 becomes 0x123456AB.
    ram.Store(0x20007FFC, 1, 0xAB);
    EXPECT_EQ(map.ReadWord(0x20007FFC), 0x123456ABu) << "stores through the span land in the bank";

    // In the system bank the span is cut just before SysTick's first register, although the bank
    // goes on.
    DirectSpan scs = map.FindDirectSpan(kScsBase + 4);
    EXPECT_EQ(scs.start, kScsBase);
    EXPECT_EQ(scs.size, kSysTickCtrl - kScsBase);
    EXPECT_EQ(map.FindDirectSpan(kSysTickCtrl).size, 0u) << "SysTick's registers follow rules";
    EXPECT_EQ(map.FindDirectSpan(kNvicIser).size, 0u) << "controller registers follow rules";
    EXPECT_EQ(map.FindDirectSpan(0x30000000).size, 0u) << "unmapped";
}

TEST(DirectSpan, NoneWhereBanksOverlapOrTheOrderIsSwapped) {
    CMembankMap map;
    map.AddBank(0x20000000, 0x1000, kBankRam);
    map.AddBank(0x20000800, 0x1000, kBankRam);
    // This address lies in the first bank alone, yet one overlap elsewhere in the bank is enough
    // to deny it a span.
    EXPECT_EQ(map.FindDirectSpan(0x20000100).size, 0u);
    CMembankMap big;
    big.SetLittleEndian(0);
    big.AddBank(0, 0x1000, kBankReadOnly);
    EXPECT_EQ(big.FindDirectSpan(0).size, 0u);
}

TEST(DirectSpan, GenerationMovesWhenMemoryChanges) {
    CMembankMap map;
    map.AddBank(0x20000000, 0x100000, kBankRam);  // large enough to get fresh pages on a clear
    // The stamp is read again after each change, so that each check sees its own step.
    uint32_t g = map.FindDirectSpan(0x20000000).generation;
    map.AddBank(0x30000000, 0x1000, kBankRam);
    EXPECT_NE(DirectSpanGeneration(), g);
    g = DirectSpanGeneration();
    map.ClearBanks();
    EXPECT_NE(DirectSpanGeneration(), g);
    g = DirectSpanGeneration();
    { CMembankMap other; other.AddBank(0, 0x100, kBankRam); }
    // The generation is shared by all maps: a change in another map moves it too.
    EXPECT_NE(DirectSpanGeneration(), g) << "a bank freed";
}

}  // namespace
