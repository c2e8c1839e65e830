#include <gtest/gtest.h>

#include <functional>

#include "core/Handlers.h"
#include "ThumbCode.h"

namespace {
using namespace thumb;

class Branches : public ::testing::Test, public ProgramCore {};

struct BranchCase {
    const char* name;
    uint32_t pc;
    Code code;
    std::function<void(CPUSTATE&)> setup;
    uint32_t pcAfter;
    uint32_t lrAfter;  // 0: LR unchanged
    int result;
};

TEST_F(Branches, TargetsAndLinks) {
    const uint32_t lr = 0x0ABC;
    auto none = [](CPUSTATE&) {};
    auto reg = [](uint32_t n, uint32_t v) { return [n, v](CPUSTATE& s) { s.R[n] = v; }; };
    const BranchCase cases[] = {
        {"B forward", 0x100, B(0x40), none, 0x144, 0, 1},
        {"B backward", 0x100, B(-0x10), none, 0xF4, 0, 1},
        {"B.W far", 0x100, Bw(0x1000), none, 0x1104, 0, 1},
        {"B.W backward", 0x2000, Bw(-0x1000), none, 0x1004, 0, 1},
        {"BNE taken", 0x100, Bcond(NE, 0x20), none, 0x124, 0, 1},
        {"BEQ not taken", 0x100, Bcond(EQ, 0x20), none, 0x102, 0, 0},
        {"BNE.W taken", 0x100, BcondW(NE, -0x80), none, 0x84, 0, 1},
        {"BL", 0x200, Bl(0x100), none, 0x304, 0x205, 2},
        {"BL backward", 0x800, Bl(-0x400), none, 0x404, 0x805, 2},
        {"BX odd", 0x100, Bx(3), reg(3, 0x301), 0x300, 0, 1},
        {"BX LR", 0x100, Bx(14), reg(14, 0x501), 0x500, 0, 1},
        {"BLX", 0x100, Blx(3), reg(3, 0x301), 0x300, 0x103, 2},
        {"BLX LR calls the old LR", 0x100, Blx(14), reg(14, 0x701), 0x700, 0x103, 2},
        {"CBZ taken", 0x100, Cbz(0, 8), reg(0, 0), 0x10C, 0, 1},
        {"CBZ not taken", 0x100, Cbz(0, 8), reg(0, 1), 0x102, 0, 0},
        {"CBNZ taken", 0x100, Cbz(7, 126, true), reg(7, 5), 0x182, 0, 1},
        {"CBNZ not taken", 0x100, Cbz(7, 126, true), reg(7, 0), 0x102, 0, 0},
    };
    for (const BranchCase& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.pc, c.code);
        s.R[14] = lr;
        s.Z = 0;
        c.setup(s);
        uint32_t lrBefore = s.R[14];
        EXPECT_EQ(Step(), c.result);
        EXPECT_EQ(s.R[15], c.pcAfter);
        EXPECT_EQ(s.R[14], c.lrAfter != 0 ? c.lrAfter : lrBefore);
        EXPECT_EQ(s.lastCycles, 1u);
        EXPECT_EQ(s.instructionWindow, map.ReadHalfword(c.pcAfter) | map.ReadHalfword(c.pcAfter + 2) << 16);
        EXPECT_EQ(nvic.PeekNextException(), kNoException);
    }
}

// An even target would leave Thumb state: UsageFault with PC on the branch itself.
TEST_F(Branches, ExchangeToAnEvenAddressFaults) {
    for (bool link : {false, true}) {
        SCOPED_TRACE(link ? "BLX" : "BX");
        nvic.Reset();
        EnableFaults();
        Start(0x100, link ? Blx(3) : Bx(3));
        s.R[3] = 0x300;
        s.R[14] = 0x0ABC;
        Step();
        EXPECT_EQ(s.IPSR, kExceptionUsageFault);
        EXPECT_EQ(StackedPc(), 0x100u);
        EXPECT_EQ(Word(s.MSP + 20), link ? 0x103u : 0x0ABCu);  // stacked LR
    }
}

TEST_F(Branches, TableBranches) {
    // TBB [PC, R1] at 0x400: the table follows the instruction at 0x404.
    Start(0x400, Tbb(15, 1));
    const uint8_t bytes[] = {1, 2, 0x30, 0xFF};
    map.WriteBlock(0x404, bytes, 4);
    s.R[1] = 2;
    EXPECT_EQ(Step(), 1);
    EXPECT_EQ(s.R[15], 0x404u + 2 * 0x30);
    s.R[15] = 0x400;
    s.R[1] = 3;
    Step();
    EXPECT_EQ(s.R[15], 0x404u + 2 * 0xFF);

    // TBH [R2, R1, LSL #1] with the table in RAM.
    Start(0x400, Tbh(2, 1));
    const uint16_t halves[] = {0x10, 0x1234, 0x7000};
    map.WriteBlock(kRam + 0x100, halves, sizeof halves);
    s.R[2] = kRam + 0x100;
    s.R[1] = 1;
    EXPECT_EQ(Step(), 1);
    EXPECT_EQ(s.R[15], 0x404u + 2 * 0x1234);
    s.R[15] = 0x400;
    s.R[1] = 2;
    Step();
    EXPECT_EQ(s.R[15], 0x404u + 2 * 0x7000);  // offsets are unsigned
    EXPECT_EQ(nvic.PeekNextException(), kNoException);
}

TEST_F(Branches, SvcRequestsSvCallAndReturnsPastIt) {
    Start(0x100, Join({Svc(7), Nop()}));
    EXPECT_EQ(Step(), 2);
    EXPECT_EQ(s.IPSR, kExceptionSvCall);
    EXPECT_EQ(StackedPc(), 0x102u);
    EXPECT_EQ(s.R[15], Handler(kExceptionSvCall));
}

// Conditions: the flags NZCV as bits 3-0 of f.
bool Holds(uint32_t cond, uint32_t f) {
    bool n = f & 8, z = f & 4, c = f & 2, v = f & 1;
    switch (cond) {
    case EQ: return z;
    case NE: return !z;
    case CS: return c;
    case CC: return !c;
    case MI: return n;
    case PL: return !n;
    case VS: return v;
    case VC: return !v;
    case HI: return c && !z;
    case LS: return !c || z;
    case GE: return n == v;
    case LT: return n != v;
    case GT: return !z && n == v;
    case LE: return z || n != v;
    default: return true;
    }
}

// Blocks are made mostly of MRS (which shows whether it ran and which flags it saw), MSR APSR
// (which writes the flags inside a block) and MOVS of the value the register already holds (so
// that only the S rule of the block can change the flags).
class ItBlocks : public ::testing::Test, public ProgramCore {
protected:
    static constexpr uint32_t kApsr = 0;
    static constexpr uint32_t kUntouched = 0xDEAD;
    void SetFlags(uint32_t f) {
        s.N = f >> 3 & 1;
        s.Z = f >> 2 & 1;
        s.C = f >> 1 & 1;
        s.V = f & 1;
    }
    uint32_t Flags() const { return s.N << 3 | s.Z << 2 | s.C << 1 | s.V; }
    void Untouch(uint32_t from, uint32_t to) {
        for (uint32_t r = from; r <= to; ++r) s.R[r] = kUntouched;
    }
};

TEST_F(ItBlocks, ItStateOfTheExamples) {
    const struct {
        const char* name;
        uint32_t cond, mask, itstate;
    } cases[] = {{"IT NE", NE, 0x8, 0x18}, {"ITE NE", NE, 0x4, 0x14}, {"ITT EQ", EQ, 0x4, 0x04}, {"ITE EQ", EQ, 0xC, 0x0C}};
    for (const auto& c : cases) {
        Start(0x100, It(c.cond, c.mask));
        EXPECT_EQ(Step(), 0);
        EXPECT_EQ(s.ITSTATE, c.itstate) << c.name;
        EXPECT_EQ(s.R[15], 0x102u);
    }
}

// Every condition with every mask and every flag combination: position p runs when its
// condition (firstcond, or its inverse at an else position) holds.
TEST_F(ItBlocks, EveryMaskAndCondition) {
    for (uint32_t first = 0; first <= AL; ++first) {
        for (uint32_t mask = 1; mask < 16; ++mask) {
            uint32_t count = (mask & 1) ? 4 : (mask & 2) ? 3 : (mask & 4) ? 2 : 1;
            if (first == AL && count > 1) continue;  // unpredictable
            Code code = It(first, mask);
            for (uint32_t p = 0; p < count; ++p) code = Join({code, Mrs(p + 1, kApsr)});
            code = Join({code, MovsImm(5, 0)});  // after the block: always, and sets the flags
            for (uint32_t f = 0; f < 16; ++f) {
                SCOPED_TRACE(testing::Message() << "cond " << first << " mask " << mask << " flags " << f);
                Start(0x100, code);
                Untouch(1, 4);
                s.R[5] = 0;
                SetFlags(f);
                Step();
                EXPECT_EQ(s.ITSTATE, first << 4 | mask);
                Steps(count);
                for (uint32_t p = 0; p < count; ++p) {
                    uint32_t cond = p == 0 || ((mask >> (4 - p) & 1) == (first & 1)) ? first : first ^ 1;
                    EXPECT_EQ(s.R[p + 1], Holds(cond, f) ? f << 28 : kUntouched) << "position " << p;
                }
                EXPECT_EQ(s.ITSTATE, 0u);
                Step();
                EXPECT_EQ(s.R[15], 0x100u + 2 + 4 * count + 2);
                EXPECT_EQ(Flags(), 4 | (f & 3));  // MOVS #0 after the block: N 0, Z 1
            }
        }
    }
}

// A 16-bit flag-setting instruction inside a block sets no flags; the same after it does.
TEST_F(ItBlocks, NoFlagsFromSixteenBitInstructionsInside) {
    Start(0x100, Join({It(EQ, 0x4), MovsImm(1, 0), MovsImm(2, 0), MovsImm(3, 0)}));
    s.R[1] = s.R[2] = s.R[3] = 0;
    SetFlags(0xC);  // N and Z
    Steps(3);
    EXPECT_EQ(Flags(), 0xCu);
    Step();
    EXPECT_EQ(Flags(), 0x4u);
}

// A flag write inside the block decides the positions after it.
TEST_F(ItBlocks, FlagsWrittenInsideTheBlock) {
    for (uint32_t r0 : {0x40000000u, 0u}) {
        SCOPED_TRACE(r0);
        // ITTE EQ: MSREQ APSR, R0; MRSEQ R1, APSR; MRSNE R2, APSR
        Start(0x100, Join({It(EQ, 0x6), Msr(kApsr, 0), Mrs(1, kApsr), Mrs(2, kApsr)}));
        SetFlags(0x4);
        s.R[0] = r0;
        Untouch(1, 2);
        Steps(4);
        EXPECT_EQ(s.R[1], r0 ? r0 : kUntouched);
        EXPECT_EQ(s.R[2], r0 ? kUntouched : 0u);
        EXPECT_EQ(s.R[15], 0x10Eu);
    }
}

// The same with a compare inside the block.
TEST_F(ItBlocks, CompareInsideTheBlock) {
    for (uint32_t r0 : {5u, 4u}) {
        SCOPED_TRACE(r0);
        // ITTE EQ: CMPEQ R0, #5; MRSEQ R1, APSR; MRSNE R2, APSR
        Start(0x100, Join({It(EQ, 0x6), CmpImm(0, 5), Mrs(1, kApsr), Mrs(2, kApsr)}));
        SetFlags(0x4);
        s.R[0] = r0;
        Untouch(1, 2);
        Steps(4);
        EXPECT_EQ(s.R[1], r0 == 5 ? 0x60000000u : kUntouched);  // 5 - 5: Z and C
        EXPECT_EQ(s.R[2], r0 == 5 ? kUntouched : 0x80000000u);  // 4 - 5: N, a borrow
    }
}

TEST_F(ItBlocks, BranchLastInTheBlock) {
    for (uint32_t z : {1u, 0u}) {
        SCOPED_TRACE(z);
        // ITE EQ: MRSEQ R1, APSR; BNE +0x20
        Start(0x100, Join({It(EQ, 0xC), Mrs(1, kApsr), B(0x20)}));
        s.Z = z;
        Untouch(1, 1);
        EXPECT_EQ(Step(), 0);
        Step();
        EXPECT_EQ(Step(), z ? 0 : 1);
        EXPECT_EQ(s.R[1], z ? 0x40000000u : kUntouched);
        EXPECT_EQ(s.R[15], z ? 0x108u : 0x106u + 4 + 0x20);
        EXPECT_EQ(s.ITSTATE, 0u);
    }
    for (uint32_t z : {0u, 1u}) {
        SCOPED_TRACE(z);
        // ITT NE: MRSNE R1, APSR; B.W +0x100; and IT NE: BXNE LR
        Start(0x100, Join({It(NE, 0xC), Mrs(1, kApsr), Bw(0x100), It(NE, 0x8), Bx(14), Nop()}));
        s.Z = z;
        s.R[14] = 0x301;
        Steps(3);
        EXPECT_EQ(s.R[15], z ? 0x10Au : 0x10Au + 0x100);
        EXPECT_EQ(s.ITSTATE, 0u);
        if (!z) continue;
        Steps(2);
        EXPECT_EQ(s.R[15], 0x10Eu);  // BX skipped
    }
}

TEST_F(ItBlocks, ConsecutiveBlocks) {
    // IT EQ: MRSEQ R1; IT NE: MRSNE R2; MRS R3
    Start(0x100, Join({It(EQ, 0x8), Mrs(1, kApsr), It(NE, 0x8), Mrs(2, kApsr), Mrs(3, kApsr)}));
    SetFlags(0x4);
    Untouch(1, 3);
    Steps(5);
    EXPECT_EQ(s.R[1], 0x40000000u);
    EXPECT_EQ(s.R[2], kUntouched);
    EXPECT_EQ(s.R[3], 0x40000000u);
    EXPECT_EQ(s.ITSTATE, 0u);
}

// An interrupt after the first instructions of a block: the frame holds the block's state, the
// handler runs outside it (and clears Z), and the return resumes the block.
TEST_F(ItBlocks, InterruptInsideTheBlock) {
    // ITTE EQ: MRSEQ R1; MRSEQ R2; MRSNE R3; then MRS R4
    Start(0x100, Join({It(EQ, 0x6), Mrs(1, kApsr), Mrs(2, kApsr), Mrs(3, kApsr), Mrs(4, kApsr)}));
    Put(Handler(16), Join({Msr(kApsr, 0), Mrs(6, kApsr), Bx(14)}));
    Enable(16);
    SetFlags(0x4);
    s.R[0] = 0;
    Untouch(1, 6);
    Steps(2);  // IT, MRSEQ R1
    nvic.RequestException(16);
    Step();  // MRSEQ R2, then the entry
    ASSERT_EQ(s.IPSR, 16u);
    EXPECT_EQ(s.ITSTATE, 0u);
    EXPECT_EQ(StackedPc(), 0x10Au);
    uint32_t xpsr = StackedXpsr();
    // The IT state of the last position: condition NE, one instruction left.
    EXPECT_EQ((xpsr >> 25 & 3) | (xpsr >> 8 & 0xFC), 0x18u) << std::hex << xpsr;
    Steps(3);  // MSR, MRS R6 outside any block, BX LR
    EXPECT_EQ(s.R[6], 0u);
    EXPECT_EQ(s.IPSR, 0u);
    EXPECT_EQ(s.R[15], 0x10Au);
    Steps(2);
    EXPECT_EQ(s.R[1], 0x40000000u);
    EXPECT_EQ(s.R[2], 0x40000000u);
    EXPECT_EQ(s.R[3], kUntouched);  // the else position still skipped with the restored Z
    EXPECT_EQ(s.R[4], 0x40000000u);
    EXPECT_EQ(s.ITSTATE, 0u);
}

}  // namespace
