// Loads and stores stepped on a simulated core (ROM at 0, RAM at 0x20000000, the system control
// space) with a recording double of the AGSI host's special-function registers.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/CoreAgsiHost.h"
#include "core/StepInstruction.h"
#include "platform/Edition.h"
#include "support/OutputCapture.h"
#include "support/SimulatedCore.h"

namespace {

constexpr uint32_t kRam = SimulatedCore::kRam;
constexpr uint32_t kCode = 0x200;
constexpr uint32_t kStack = kRam + 0x1000;

std::string Hex(uint32_t v) {
    char b[16];
    snprintf(b, sizeof b, "%X", v);
    return b;
}

// Special-function words by word address; every access is logged.
class SfrHostDouble final : public CoreAgsiHost {
public:
    uint32_t ReadSFRMemory(uint32_t address, uint32_t size, uint32_t fromDebugger) override {
        log.push_back("R " + Hex(address) + " " + std::to_string(size) + " " + std::to_string(fromDebugger));
        uint32_t v = words[address & ~3u] >> 8 * (address & 3u);
        return size == 1 ? v & 0xFF : size == 2 ? v & 0xFFFF : v;
    }
    int WriteSFRMemory(uint32_t address, uint32_t size, uint32_t value) override {
        log.push_back("W " + Hex(address) + " " + std::to_string(size) + " " + Hex(value));
        uint32_t shift = 8 * (address & 3u), lane = size == 4 ? ~0u : ((1u << 8 * size) - 1) << shift;
        uint32_t& w = words[address & ~3u];
        w = (w & ~lane) | ((value << shift) & lane);
        return 1;
    }
    bool HasPendingTimers() const override { return false; }
    void AdvanceTimers(uint32_t) override {}

    std::map<uint32_t, uint32_t> words;
    std::vector<std::string> log;
};

class LoadStore : public ::testing::Test {
protected:
    LoadStore() {
        s.pAgsiHost = &host;
        core.EnableFaults();
        core.StartThread(kCode, kStack);
    }

    // Halfwords in program order at kCode; PC is put back there.
    void Code(const std::vector<uint16_t>& halfwords, uint32_t at = kCode) {
        uint32_t a = at;
        for (uint16_t h : halfwords) {
            core.map.WriteBlock(a, &h, 2);
            a += 2;
        }
        s.R[15] = kCode;
        s.FetchInstructionWindow();
    }
    int Step() { return StepInstruction(s); }
    uint32_t Word(uint32_t address) {
        uint32_t v = 0, n = 4;
        core.map.ReadBlock(address, &v, &n);
        return v;
    }
    void SetWord(uint32_t address, uint32_t value) { core.map.WriteBlock(address, &value, 4); }
    uint8_t Byte(uint32_t address) {
        uint8_t v = 0;
        uint32_t n = 1;
        core.map.ReadBlock(address, &v, &n);
        return v;
    }
    // The core is in the UsageFault handler, entered from the instruction at kCode.
    void ExpectUsageFault(uint32_t stackedPc) {
        EXPECT_EQ(s.IPSR, kExceptionUsageFault);
        EXPECT_EQ(s.R[15], SimulatedCore::Handler(kExceptionUsageFault));
        EXPECT_EQ(Word(s.R[13] + 24), stackedPc);
    }

    SimulatedCore core;
    CPUSTATE& s = core.s;
    SfrHostDouble host;
};

// --- single loads and stores: addressing, writeback, sizes ---

struct SingleCase {
    const char* name;
    std::vector<uint16_t> code;
    uint32_t r0, r2;          // base and index
    uint32_t expectR1;        // after a load
    uint32_t expectR0;        // base after writeback
};

TEST_F(LoadStore, SingleLoadAddressing) {
    for (uint32_t i = 0; i < 16; ++i) SetWord(kRam + 4 * i, 0x11111111u * i + 0x80000000u * (i & 1));
    const SingleCase cases[] = {
        {"ldr r1, [r0, r2]", {0x5881}, kRam + 4, 8, 0x33333333 + 0x80000000, kRam + 4},
        {"ldr r1, [r0, #-4]!", {0xF850, 0x1D04}, kRam + 8, 0, 0x11111111 + 0x80000000, kRam + 4},
        {"ldr r1, [r0], #8", {0xF850, 0x1B08}, kRam + 8, 0, 0x22222222, kRam + 16},
        {"ldr.w r1, [r0, r2, lsl #2]", {0xF850, 0x1022}, kRam, 3, 0x33333333 + 0x80000000, kRam},
        {"ldr.w r1, [r0, #4]", {0xF8D0, 0x1004}, kRam + 4, 0, 0x22222222, kRam + 4},
        {"ldrsb r1, [r0, r2]", {0x5681}, kRam + 4, 3, 0xFFFFFF91, kRam + 4},
        {"ldrsh r1, [r0, r2]", {0x5E81}, kRam + 4, 2, 0xFFFF9111, kRam + 4},
        {"ldrb r1, [r0, #1]", {0x7841}, kRam + 12, 0, 0x33, kRam + 12},
        {"ldrh r1, [r0, #2]", {0x8841}, kRam + 12, 0, 0xB333, kRam + 12},
        {"ldrsb.w r1, [r0, #1]", {0xF990, 0x1001}, kRam + 6, 0, 0xFFFFFF91, kRam + 6},
        {"ldrsh.w r1, [r0]", {0xF9B0, 0x1000}, kRam + 6, 0, 0xFFFF9111, kRam + 6},
        {"ldrt r1, [r0, #4]", {0xF850, 0x1E04}, kRam, 0, 0x91111111, kRam},
        {"ldrsht r1, [r0, #2]", {0xF930, 0x1E02}, kRam + 4, 0, 0xFFFF9111, kRam + 4},
        {"ldr r0, [r0], #4: the loaded value wins", {0xF850, 0x0B04}, kRam + 8, 0, 0, 0x22222222},
    };
    for (const SingleCase& c : cases) {
        Code(c.code);
        s.R[0] = c.r0;
        s.R[1] = 0xDEADBEEF;
        s.R[2] = c.r2;
        EXPECT_EQ(Step(), 0) << c.name;
        if (c.expectR1 != 0) {
            EXPECT_EQ(s.R[1], c.expectR1) << c.name;
        }
        EXPECT_EQ(s.R[0], c.expectR0) << c.name;
        EXPECT_EQ(s.R[15], kCode + 2 * c.code.size()) << c.name;
        EXPECT_EQ(s.lastCycles, 1u) << c.name;
    }
}

TEST_F(LoadStore, LiteralLoadsUseTheAlignedPc) {
    SetWord(0x208, 0xAABBCCDD);
    SetWord(0x20C, 0x12345678);
    // At 0x202: PC + 4 = 0x206, aligned 0x204, + 4 = 0x208.
    Code({0xBF00, 0x4901});  // nop; ldr r1, [pc, #4]
    Step();
    Step();
    EXPECT_EQ(s.R[1], 0xAABBCCDDu);
    // ldr.w r1, [pc, #-8] at 0x210: 0x214 - 8.
    Code({0xF85F, 0x1008}, 0x210);
    s.R[15] = 0x210;
    s.FetchInstructionWindow();
    Step();
    EXPECT_EQ(s.R[1], 0x12345678u);
    // ldrd r1, r2, [pc, #8] at 0x200: 0x204 + 8.
    Code({0xE9DF, 0x1202});
    Step();
    EXPECT_EQ(s.R[1], 0x12345678u);
    EXPECT_EQ(s.R[2], Word(0x210));
}

TEST_F(LoadStore, SingleStores) {
    struct Case {
        const char* name;
        std::vector<uint16_t> code;
        uint32_t address, expected;  // the word at address afterwards (it starts as 0x55555555)
        uint32_t expectR0;
    };
    constexpr uint32_t kB = kRam + 8;
    const Case cases[] = {
        {"str r1, [r0, #4]", {0x6041}, kB + 4, 0x8899AABB, kB},
        {"str r1, [r0, r2]", {0x5081}, kB + 8, 0x8899AABB, kB},
        {"strb r1, [r0, #1]", {0x7041}, kB, 0x5555BB55, kB},
        {"strh r1, [r0, #2]", {0x8041}, kB, 0xAABB5555, kB},
        {"strbt r1, [r0, #3]", {0xF800, 0x1E03}, kB, 0xBB555555, kB},
        {"str.w r1, [r0, #4]", {0xF8C0, 0x1004}, kB + 4, 0x8899AABB, kB},
        {"str r1, [r0, #-4]!", {0xF840, 0x1D04}, kB - 4, 0x8899AABB, kB - 4},
        {"str r1, [r0], #4", {0xF840, 0x1B04}, kB, 0x8899AABB, kB + 4},
    };
    for (const Case& c : cases) {
        for (uint32_t a = kRam; a < kRam + 32; a += 4) SetWord(a, 0x55555555);
        Code(c.code);
        s.R[0] = kB;
        s.R[1] = 0x8899AABB;
        s.R[2] = 8;
        EXPECT_EQ(Step(), 0) << c.name;
        EXPECT_EQ(Word(c.address), c.expected) << c.name;
        EXPECT_EQ(s.R[0], c.expectR0) << c.name;
    }
}

TEST_F(LoadStore, ProgramStoresIntoRomAreRefusedEveryTime) {
    // The load first makes the core remember the ROM bank for plain access; the stores after it
    // must still be refused, each with its message.
    OutputCapture out;
    SetWord(0x400, 0xCAFEF00D);
    Code({0x6802, 0x6001, 0x6001, 0x8001, 0x7001});  // ldr r2, [r0]; str r1, [r0] x2; strh; strb
    s.R[0] = 0x400;
    s.R[1] = 0x11223344;
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_EQ(s.R[2], 0xCAFEF00Du);
    EXPECT_EQ(Word(0x400), 0xCAFEF00Du);
    const std::string refused = "No Write permission in the Address 0x00000400 !" + std::string(kEdition == 2 ? "\n" : "");
    EXPECT_EQ(out.lines, std::vector<std::string>(4, refused));
}

TEST_F(LoadStore, MisalignedLoadsReadTheBytesTheyName) {
    // The ROM bank aligns its own word and halfword reads down; the core asks for the bytes.
    const uint8_t rom[] = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65};
    core.map.WriteBlock(0x400, rom, sizeof rom);
    core.map.WriteBlock(kRam + 0x400, rom, sizeof rom);
    struct Case {
        uint16_t code[2];
        uint32_t base, expected;
    };
    const Case cases[] = {
        {{0xF8D0, 0x1000}, 0x401, 0x54433221},        {{0xF8D0, 0x1000}, 0x403, 0x00655443},
        {{0xF8B0, 0x1000}, 0x401, 0x3221},            {{0xF8D0, 0x1000}, kRam + 0x402, 0x65544332},
        {{0xF9B0, 0x1000}, 0x403, 0x5443},            // ldrsh.w r1, [r0]
    };
    for (const Case& c : cases) {
        Code({c.code[0], c.code[1]});
        s.R[0] = c.base;
        Step();
        EXPECT_EQ(s.R[1], c.expected) << Hex(c.base);
    }
}

// --- PC loads ---

TEST_F(LoadStore, LdrPc) {
    SetWord(kRam, 0x00000301);
    Code({0xF8D0, 0xF000});  // ldr.w pc, [r0]
    s.R[0] = kRam;
    EXPECT_EQ(Step(), 1);
    EXPECT_EQ(s.R[15], 0x300u);

    // Misaligned: UsageFault on the instruction itself, no writeback.
    Code({0xF850, 0xFB04});  // ldr pc, [r0], #4
    s.R[0] = kRam + 2;
    Step();
    EXPECT_EQ(s.R[0], kRam + 2);
    ExpectUsageFault(kCode);
}

TEST_F(LoadStore, LdrPcWithExcReturnReturnsFromTheException) {
    core.Enable(16);
    core.SetPriority(16, 0x40);
    Code({0xBF00, 0xBF00});
    core.nvic.RequestException(16);
    Step();  // the nop, then entry
    ASSERT_EQ(s.IPSR, 16u);
    SetWord(kRam + 0x800, kExcReturnThreadMsp);
    Code({0xF8D0, 0xF000}, SimulatedCore::Handler(16));  // ldr.w pc, [r0]
    s.R[15] = SimulatedCore::Handler(16);
    s.FetchInstructionWindow();
    s.R[0] = kRam + 0x800;
    Step();
    EXPECT_EQ(s.IPSR, 0u);
    EXPECT_EQ(s.handlerMode, 0u);
    EXPECT_EQ(s.R[15], kCode + 2);
    EXPECT_EQ(s.R[13], kStack);
}

// --- multiple transfers ---

TEST_F(LoadStore, LoadMultipleWritebackAndBaseInList) {
    SetWord(kRam, 0xA0);
    SetWord(kRam + 4, 0xA4);
    Code({0xC803});  // ldm r0, {r0, r1}: 16-bit, the base is loaded
    s.R[0] = kRam;
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(s.R[0], 0xA0u);
    EXPECT_EQ(s.R[1], 0xA4u);
    EXPECT_EQ(s.lastCycles, 3u);

    Code({0xC905});  // ldm r1!, {r0, r2}
    s.R[1] = kRam;
    Step();
    EXPECT_EQ(s.R[1], kRam + 8);
    EXPECT_EQ(s.R[2], 0xA4u);

    SetWord(kRam + 8, 0x0401);
    Code({0xE890, 0x8006});  // ldm.w r0, {r1, r2, pc}
    s.R[0] = kRam;
    EXPECT_EQ(Step(), 1);
    EXPECT_EQ(s.R[15], 0x400u);
    EXPECT_EQ(s.lastCycles, 4u);

    Code({0xE910, 0x0006});  // ldmdb r0, {r1, r2}
    s.R[0] = kRam + 8;
    Step();
    EXPECT_EQ(s.R[1], 0xA0u);
    EXPECT_EQ(s.R[0], kRam + 8);
}

TEST_F(LoadStore, StoreMultiple) {
    Code({0xC003});  // stm r0!, {r0, r1}: the base is lowest, its old value is stored
    s.R[0] = kRam;
    s.R[1] = 0x11;
    Step();
    EXPECT_EQ(Word(kRam), kRam);
    EXPECT_EQ(Word(kRam + 4), 0x11u);
    EXPECT_EQ(s.R[0], kRam + 8);
    EXPECT_EQ(s.lastCycles, 3u);

    Code({0xE920, 0x0006});  // stmdb r0!, {r1, r2}
    s.R[0] = kRam + 0x20;
    s.R[2] = 0x22;
    Step();
    EXPECT_EQ(s.R[0], kRam + 0x18);
    EXPECT_EQ(Word(kRam + 0x18), 0x11u);
    EXPECT_EQ(Word(kRam + 0x1C), 0x22u);

    // A misaligned base stores nothing.
    Code({0xE8A0, 0x0006});  // stm.w r0!, {r1, r2}
    s.R[0] = kRam + 0x42;
    Step();
    EXPECT_EQ(Word(kRam + 0x40), 0u);
    EXPECT_EQ(Word(kRam + 0x44), 0u);
    EXPECT_EQ(s.R[0], kRam + 0x42);
    ExpectUsageFault(kCode);
}

TEST_F(LoadStore, PushAndPop) {
    Code({0xB510});  // push {r4, lr}
    s.R[4] = 0x44;
    s.R[14] = 0x0501;
    Step();
    EXPECT_EQ(s.R[13], kStack - 8);
    EXPECT_EQ(s.MSP, kStack - 8);
    EXPECT_EQ(Word(kStack - 8), 0x44u);
    EXPECT_EQ(Word(kStack - 4), 0x0501u);
    EXPECT_EQ(s.lastCycles, 3u);

    s.R[4] = 0;
    Code({0xBD10});  // pop {r4, pc}
    s.R[13] = s.MSP = 0x20000FF8;
    SetWord(0x20000FF8, 0x44);
    SetWord(0x20000FFC, 0x0501);
    EXPECT_EQ(Step(), 1);
    EXPECT_EQ(s.R[4], 0x44u);
    EXPECT_EQ(s.R[15], 0x500u);
    EXPECT_EQ(s.R[13], 0x20001000u);
    EXPECT_EQ(s.lastCycles, 3u);
}

// --- exclusives ---

TEST_F(LoadStore, ExclusiveMonitor) {
    struct Case {
        const char* name;
        uint16_t between[2];  // one instruction between LDREX and STREX (0 when none)
        uint32_t status;      // what the STREX reports
    };
    const Case cases[] = {
        {"nothing between", {0xBF00, 0}, 0},
        {"a store elsewhere", {0x601A, 0}, 1},  // str r2, [r3]
        {"a push", {0xB402, 0}, 0},            // push {r1}
        {"clrex", {0xF3BF, 0x8F2F}, 1},
        {"strd", {0xE9C3, 0x1200}, 1},         // strd r1, r2, [r3]
    };
    for (const Case& c : cases) {
        SetWord(kRam, 7);
        std::vector<uint16_t> code = {0xE850, 0x1F00};  // ldrex r1, [r0]
        code.push_back(c.between[0]);
        if (c.between[1]) code.push_back(c.between[1]);
        code.insert(code.end(), {0xE840, 0x1400});  // strex r4, r1, [r0]
        Code(code);
        s.R[0] = kRam;
        s.R[3] = kRam + 0x100;
        s.R[13] = s.MSP = kStack;
        for (int i = 0; i < 3; ++i) Step();
        EXPECT_EQ(s.R[1], 7u) << c.name;
        EXPECT_EQ(s.R[4], c.status) << c.name;
    }
    // A successful store-exclusive closes the monitor: a second one fails.
    Code({0xE850, 0x1F00, 0xE840, 0x1400, 0xE840, 0x1400});
    s.R[0] = kRam;
    Step();
    Step();
    EXPECT_EQ(s.R[4], 0u);
    Step();
    EXPECT_EQ(s.R[4], 1u);
}

TEST_F(LoadStore, ExclusiveAroundAnInterrupt) {
    core.Enable(16);
    core.SetPriority(16, 0x40);
    // The handler opens the monitor itself, so only the return can close it again.
    Code({0xE850, 0x1F00, 0x4770}, SimulatedCore::Handler(16));  // ldrex r1, [r0]; bx lr
    Code({0xE850, 0x1F00, 0xBF00, 0xE840, 0x1400});              // ldrex; nop; strex
    s.R[0] = kRam;
    Step();
    core.nvic.RequestException(16);
    Step();  // nop, then entry
    ASSERT_EQ(s.IPSR, 16u);
    Step();
    EXPECT_EQ(s.exclusiveClosed, 0u);
    Step();  // bx lr: return
    ASSERT_EQ(s.R[15], kCode + 6);
    s.R[1] = 9;
    Step();
    EXPECT_EQ(s.R[4], 1u);
    EXPECT_EQ(Word(kRam), 0u);
}

TEST_F(LoadStore, ExclusiveSizesAndAlignment) {
    SetWord(kRam, 0xA1B2C3D4);
    Code({0xE8D0, 0x1F5F, 0xE8C0, 0x1F54});  // ldrexh r1, [r0]; strexh r4, r1, [r0]
    s.R[0] = kRam + 2;
    Step();
    EXPECT_EQ(s.R[1], 0xA1B2u);
    s.R[1] = 0x1234;
    Step();
    EXPECT_EQ(s.R[4], 0u);
    EXPECT_EQ(Word(kRam), 0x1234C3D4u);

    Code({0xE8D0, 0x1F4F, 0xE8C0, 0x1F44});  // ldrexb r1, [r0]; strexb r4, r1, [r0]
    s.R[0] = kRam + 1;
    Step();
    EXPECT_EQ(s.R[1], 0xC3u);
    s.R[1] = 0x1FF;
    Step();
    EXPECT_EQ(Word(kRam), 0x1234FFD4u);

    Code({0xE8D0, 0x1F5F});  // ldrexh at an odd address
    s.R[0] = kRam + 1;
    s.R[1] = 0xEE;
    Step();
    EXPECT_EQ(s.R[1], 0xEEu);
    ExpectUsageFault(kCode);
}

TEST_F(LoadStore, MisalignedLoadExclusiveFaults) {
    Code({0xE850, 0x1F00});  // ldrex r1, [r0]
    s.R[0] = kRam + 2;
    s.R[1] = 0xEE;
    Step();
    EXPECT_EQ(s.R[1], 0xEEu);
    ExpectUsageFault(kCode);
}

TEST_F(LoadStore, MisalignedStoreExclusiveFaults) {
    Code({0xE850, 0x1F00, 0xE840, 0x1400});  // ldrex r1, [r0]; strex r4, r1, [r0]
    s.R[0] = kRam;
    Step();
    s.R[0] = kRam + 2;
    s.R[4] = 0xEE;
    Step();
    EXPECT_EQ(s.R[4], 0xEEu);
    EXPECT_EQ(Word(kRam), 0u);
    ExpectUsageFault(kCode + 4);
}

// --- dual ---

TEST_F(LoadStore, Dual) {
    SetWord(kRam + 8, 0x88);
    SetWord(kRam + 12, 0xCC);
    Code({0xE9F0, 0x1202});  // ldrd r1, r2, [r0, #8]!
    s.R[0] = kRam;
    Step();
    EXPECT_EQ(s.R[1], 0x88u);
    EXPECT_EQ(s.R[2], 0xCCu);
    EXPECT_EQ(s.R[0], kRam + 8);

    Code({0xE860, 0x1202});  // strd r1, r2, [r0], #-8
    s.R[0] = kRam + 0x20;
    Step();
    EXPECT_EQ(Word(kRam + 0x20), 0x88u);
    EXPECT_EQ(Word(kRam + 0x24), 0xCCu);
    EXPECT_EQ(s.R[0], kRam + 0x18);

    // No alignment check: a misaligned base reads the bytes it names.
    Code({0xE9D0, 0x1200});  // ldrd r1, r2, [r0]
    s.R[0] = kRam + 10;
    Step();
    EXPECT_EQ(s.R[1], 0x00CC0000u);
    EXPECT_EQ(s.R[2], 0u);
}

// --- bit-band aliases ---

TEST_F(LoadStore, SramBitBand) {
    struct Case {
        uint32_t alias, value, expectedByte;  // the byte at 0x20000000 starts as 0x81
    };
    const Case cases[] = {{0x22000004, 1, 0x83}, {0x2200001C, 0, 0x01}, {0x22000000, 0, 0x80},
                          {0x22000008, 3, 0x85}};
    for (const Case& c : cases) {
        core.map.WriteBlock(kRam, "\x81", 1);
        Code({0x6001});  // str r1, [r0]
        s.R[0] = c.alias;
        s.R[1] = c.value;
        Step();
        EXPECT_EQ(Byte(kRam), c.expectedByte) << Hex(c.alias);
    }
    // One byte further every 32 alias bytes; halfword and byte forms act on the bit too.
    core.map.WriteBlock(kRam + 3, "\x40", 1);
    Code({0x6801});  // ldr r1, [r0]
    s.R[0] = 0x22000078;
    Step();
    EXPECT_EQ(s.R[1], 1u);
    Code({0x7001});  // strb r1, [r0]
    s.R[0] = 0x22000064;
    s.R[1] = 1;
    Step();
    EXPECT_EQ(Byte(kRam + 3), 0x42u);
    EXPECT_TRUE(host.log.empty());
}

TEST_F(LoadStore, MisalignedSramBitBandWordFaults) {
    Code({0x6801});  // ldr r1, [r0]
    s.R[0] = 0x22000006;
    s.R[1] = 0xEE;
    Step();
    EXPECT_EQ(s.R[1], 0xEEu);
    ExpectUsageFault(kCode);
}

TEST_F(LoadStore, PeripheralBitBand) {
    host.words[0x40000000] = 0x00000208;
    Code({0x6801});  // ldr r1, [r0]
    s.R[0] = 0x4200000C;
    Step();
    EXPECT_EQ(s.R[1], 1u);  // bit 3, byte 0
    Code({0x6801});
    s.R[0] = 0x42000024;
    Step();
    EXPECT_EQ(s.R[1], 1u);  // bit 1 of byte 1
    Code({0x6001});         // str r1, [r0]
    s.R[0] = 0x42000028;
    s.R[1] = 1;
    Step();
    EXPECT_EQ(host.words[0x40000000], 0x00000608u);
    if (kEdition == 2) {
        EXPECT_EQ(host.log, (std::vector<std::string>{"R 40000000 4 0", "R 40000000 4 0", "R 40000000 4 1",
                                                      "W 40000000 4 608"}));
    } else {
        // Edition 1 reaches the byte that holds the bit.
        EXPECT_EQ(host.log, (std::vector<std::string>{"R 40000000 1 0", "R 40000001 1 0", "R 40000001 1 1",
                                                      "W 40000001 1 6"}));
    }
}

// --- SFR areas versus the memory map ---

TEST_F(LoadStore, SfrAreasAndTheSystemControlSpace) {
    host.words[0x40001000] = 0x80F1;
    struct Case {
        const char* name;
        std::vector<uint16_t> code;
        uint32_t address, value;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"str to the NVIC", {0x6001}, 0xE000E100, 0x4, {"W E000E100 4 4"}},
        {"str to ICSR", {0x6001}, 0xE000ED04, 0, {"W E000ED04 4 0"}},
        {"str outside the system control space", {0x6001}, 0xE0001000, 0x77, {"W E0001000 4 77"}},
        {"strh to a peripheral", {0x8001}, 0x40001002, 0x12345, {"W 40001002 2 2345"}},
        {"strb to a peripheral", {0x7001}, 0x5FFFFFFF, 0x1AB, {"W 5FFFFFFF 1 AB"}},
        {"ldr from a peripheral", {0x6801}, 0x40001000, 0, {"R 40001000 4 0"}},
        {"ldrsb from a peripheral", {0x5681}, 0x40001000, 0, {"R 40001000 1 0"}},
        {"ldr from the NVIC", {0x6801}, 0xE000E100, 0, {}},
        {"ldr outside the system control space", {0x6801}, 0xE0001000, 0, {"R E0001000 4 0"}},
        {"ldrd from a peripheral", {0xE9D0, 0x1200}, 0x40001000, 0, {"R 40001000 4 0", "R 40001004 4 0"}},
        {"ldrt from a peripheral", {0xF850, 0x1E00}, 0x40001000, 0, {"R 40001000 4 0"}},
    };
    for (const Case& c : cases) {
        host.log.clear();
        Code(c.code);
        s.R[0] = c.address;
        s.R[1] = c.value;
        s.R[2] = 0;
        Step();
        EXPECT_EQ(host.log, c.log) << c.name;
    }
    EXPECT_EQ(Word(0xE000E100), 0x4u);  // the map got the NVIC store too
    EXPECT_EQ(s.R[1], host.words[0x40001000]);  // the ldrt
}

TEST_F(LoadStore, SignedLoadFromAPeripheralIsSignExtended) {
    host.words[0x40001000] = 0x80F1;
    Code({0xF990, 0x1001});  // ldrsb.w r1, [r0, #1]
    s.R[0] = 0x40001000;
    Step();
    EXPECT_EQ(s.R[1], 0xFFFFFF80u);
    Code({0xF9B0, 0x1000});  // ldrsh.w r1, [r0]
    Step();
    EXPECT_EQ(s.R[1], 0xFFFF80F1u);
}

TEST_F(LoadStore, WithoutAHostPeripheralsReadZero) {
    s.pAgsiHost = nullptr;
    Code({0x6801, 0x6001});  // ldr r1, [r0]; str r1, [r0]
    s.R[0] = 0x40001000;
    s.R[1] = 0xEE;
    Step();
    Step();
    EXPECT_EQ(s.R[1], 0u);
    EXPECT_EQ(s.IPSR, 0u);  // no fault
}

}  // namespace
