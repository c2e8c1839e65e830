// The step runs the most frequent instruction forms itself rather than through the execution
// table.  For each such form, and for the neighbouring forms that must not be taken for it, a
// step leaves the state that the instruction's handler leaves together with the step's flag
// rule (ExecuteInstruction on a fresh decode), on two cores loaded alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "core/Decoder.h"
#include "core/Handlers.h"
#include "core/StepInstruction.h"
#include "support/SimulatedCore.h"

namespace {

constexpr uint32_t kCode = 0x200;
constexpr uint32_t kRamBytes = 0x1000;  // compared after every step

struct Form {
    const char* text;
    std::vector<uint16_t> code;
    uint32_t at = kCode;
};

struct Setup {
    uint32_t nzcv;   // in bits 3:0
    uint32_t spsel;  // thread mode on the process stack
    uint32_t seed;
};

void Load(SimulatedCore& c, const Form& f, const Setup& u) {
    uint32_t a = f.at;
    for (uint16_t h : f.code) {
        c.map.WriteBlock(a, &h, 2);
        a += 2;
    }
    for (uint32_t i = 0; i < kRamBytes; i += 4) {
        uint32_t v = (i * 2654435761u) ^ u.seed;
        c.map.WriteBlock(SimulatedCore::kRam + i, &v, 4);
    }
    CPUSTATE& s = c.s;
    // Low registers point into the compared RAM; the high ones hold plain values.
    for (uint32_t r = 0; r < 8; ++r) s.R[r] = SimulatedCore::kRam + 0x80 * r + ((u.seed >> r) & 3u) * 4;
    for (uint32_t r = 8; r < 13; ++r) s.R[r] = u.seed * (r + 1) ^ 0x80000001u;
    s.R[14] = 0x1235;
    s.MSP = SimulatedCore::kRam + 0xC00;
    s.PSP = SimulatedCore::kRam + 0xE00;
    s.SPSEL = u.spsel;
    s.R[13] = u.spsel ? s.PSP : s.MSP;
    s.N = u.nzcv >> 3 & 1;
    s.Z = u.nzcv >> 2 & 1;
    s.C = u.nzcv >> 1 & 1;
    s.V = u.nzcv & 1;
    s.FAULTMASK = 1;  // a requested fault stays pending on both cores
    s.R[15] = f.at;
    s.FetchInstructionWindow();
}

std::vector<uint8_t> Ram(SimulatedCore& c) {
    std::vector<uint8_t> bytes(kRamBytes);
    uint32_t n = kRamBytes;
    c.map.ReadBlock(SimulatedCore::kRam, bytes.data(), &n);
    return bytes;
}

// One step of f on a fresh core against its handler on another; false after the first difference.
bool StepMatchesHandler(const Form& f, const Setup& u) {
    SimulatedCore stepped, handled;
    Load(stepped, f, u);
    Load(handled, f, u);
    CPUSTATE& a = stepped.s;
    CPUSTATE& b = handled.s;

    const int stepResult = StepInstruction(a);
    DECODEDINSTR d;
    InitDecodedInstr(d);
    DecodeInstruction(d, b.R[15], b.instructionWindow, b.ComposeXpsr());
    b.pcWritten = 0;
    int result = kExecDone;
    if (ConditionPassed(b, InstrCondition(d)))
        result = ExecuteInstruction(b, d);
    else
        b.lastCycles = 1;  // a skipped instruction takes its cycle
    const bool branched = result == kExecBranch || b.pcWritten != 0;
    const uint32_t pc = branched ? b.R[15] : f.at + d.length;

    const char* t = f.text;
    bool same = true;
    auto expect = [&](const char* what, uint32_t mine, uint32_t theirs) {
        EXPECT_EQ(mine, theirs) << t << ": " << what << " (NZCV " << u.nzcv << ", SPSEL " << u.spsel << ", seed "
                                << u.seed << ")";
        same = same && mine == theirs;
    };
    for (uint32_t r = 0; r < 15; ++r) expect(("R" + std::to_string(r)).c_str(), a.R[r], b.R[r]);
    expect("PC", a.R[15], pc);
    expect("MSP", a.MSP, b.MSP);
    expect("PSP", a.PSP, b.PSP);
    expect("N", a.N, b.N);
    expect("Z", a.Z, b.Z);
    expect("C", a.C, b.C);
    expect("V", a.V, b.V);
    expect("Q", a.Q, b.Q);
    expect("cycles", a.lastCycles, b.lastCycles);
    expect("branch", stepResult == kExecBranch || stepResult == kExecCall, branched);
    // A branch fetches at its target, which may fault where the handler alone does not.
    if (!branched) expect("pending", stepped.nvic.PeekNextException(), handled.nvic.PeekNextException());
    EXPECT_TRUE(Ram(stepped) == Ram(handled)) << t << ": RAM differs";
    return same && Ram(stepped) == Ram(handled);
}

const Form kForms[] = {
    // Add and subtract: register, 3- and 8-bit immediates, SP, high registers.
    {"adds r0, r1, r2", {0x1888}},
    {"adds r1, r2, #3", {0x1CD1}},
    {"adds r3, #200", {0x33C8}},
    {"subs r4, r5, r6", {0x1BAC}},
    {"subs r5, #1", {0x3D01}},
    {"add r2, sp, #16", {0xAA04}},
    {"add sp, #16", {0xB004}},
    {"sub sp, #8", {0xB082}},
    {"add r1, r8", {0x4441}},
    {"add sp, r1", {0x448D}},
    {"add r1, pc", {0x4479}},
    {"adds.w r0, r1, #1", {0xF111, 0x0001}},
    {"add.w r2, sp, #4", {0xF10D, 0x0204}},
    {"add.w r0, r1, r2, lsl #2", {0xEB01, 0x0082}},
    {"subs.w r3, r4, r5", {0xEBB4, 0x0305}},
    // Compares.
    {"cmp r1, #5", {0x2905}},
    {"cmp r2, r3", {0x429A}},
    {"cmp r8, r1", {0x4588}},
    {"cmp.w r1, #0x1000", {0xF5B1, 0x5F80}},
    {"cmp.w r1, r2, lsl #1", {0xEBB1, 0x0F42}},
    // Moves: the modified immediate's carry, SP and high registers, MOVW and MOVT.
    {"movs r0, #0", {0x2000}},
    {"movs r1, #0x80", {0x2180}},
    {"movs r2, r3", {0x001A}},
    {"mov sp, r7", {0x46BD}},
    {"mov r8, r2", {0x4690}},
    {"mov r0, pc", {0x4678}},
    {"movs.w r0, #0x80000000", {0xF05F, 0x4000}},
    {"movs.w r0, #0x55", {0xF05F, 0x0055}},
    {"mov.w r1, #0x55", {0xF04F, 0x0155}},
    {"movw r3, #0x1234", {0xF241, 0x2334}},
    {"movt r3, #0xABCD", {0xF6CA, 0x33CD}},
    // Logical and shifts.
    {"ands r0, r1", {0x4008}},
    {"eors r2, r3", {0x405A}},
    {"orrs r4, r5", {0x432C}},
    {"bics r6, r7", {0x43BE}},
    {"lsls r0, r1, #3", {0x00C8}},
    {"lsrs r2, r3, #1", {0x085A}},
    {"lsrs r2, r3, #32", {0x081A}},
    {"asrs r4, r5, #31", {0x17EC}},
    {"lsls r0, r1", {0x4088}},
    // Loads and stores: immediate, SP, literal (word-aligned and not), register offsets.
    {"ldr r0, [r1, #4]", {0x6848}},
    {"str r2, [r3, #8]", {0x609A}},
    {"ldrb r4, [r5, #3]", {0x78EC}},
    {"strb r6, [r7, #1]", {0x707E}},
    {"ldrh r0, [r1, #2]", {0x8848}},
    {"strh r2, [r3, #6]", {0x80DA}},
    {"ldr r1, [sp, #8]", {0x9902}},
    {"str r1, [sp, #4]", {0x9101}},
    {"ldr r2, [pc, #4]", {0x4A01}},
    {"ldr r2, [pc, #4] at 0x202", {0x4A01}, kCode + 2},
    {"ldr r0, [r1, r2]", {0x5888}},
    {"str r3, [r4, r5]", {0x5163}},
    {"ldrb r0, [r1, r2]", {0x5C88}},
    {"strh r0, [r1, r2]", {0x5288}},
    {"ldrsb r0, [r1, r2]", {0x5688}},
    {"ldr.w r0, [r1, #0x10]", {0xF8D1, 0x0010}},
    {"ldr.w r0, [r1, #-4]", {0xF851, 0x0C04}},
    {"ldr.w r0, [r1], #4", {0xF851, 0x0B04}},
    {"ldr.w r0, [r1, #4]!", {0xF851, 0x0F04}},
    {"ldr.w r0, [pc, #8]", {0xF8DF, 0x0008}},
    {"str.w r2, [r3, #0x20]", {0xF8C3, 0x2020}},
    {"ldr.w r0, [r1, r2, lsl #2]", {0xF851, 0x0022}},
    // Branches, IT, PUSH and POP.
    {"b .+6", {0xE001}},
    {"bne .+6", {0xD101}},
    {"bl .+0x100", {0xF000, 0xF87E}},
    {"it ne", {0xBF18}},
    {"push {r4, lr}", {0xB510}},
    {"pop {r4, r5}", {0xBC30}},
    {"pop {r4, pc}", {0xBD10}},
};

// Every flag set that selects a different carry or condition, both stacks, two memory images;
// a form stops at its first difference.
bool FormMatchesEverywhere(const Form& f) {
    for (uint32_t nzcv : {0x0u, 0xFu, 0x2u, 0x5u, 0xAu})
        for (uint32_t spsel = 0; spsel < 2; ++spsel)
            for (uint32_t seed : {1u, 0x9E3779B9u})
                if (!StepMatchesHandler(f, {nzcv, spsel, seed})) return false;
    return true;
}

TEST(StepForms, EachFormLeavesWhatItsHandlerLeaves) {
    for (const Form& f : kForms) EXPECT_TRUE(FormMatchesEverywhere(f)) << f.text;
}

// Operand values that reach the edges of the adder, the shifter and the bit-band alias.
TEST(StepForms, EdgeOperandsLeaveWhatTheHandlerLeaves) {
    struct Case {
        const char* text;
        std::vector<uint16_t> code;
        uint32_t r1, r2;
    };
    const Case cases[] = {
        {"adds r0, r1, r2: carry and overflow", {0x1888}, 0x7FFFFFFF, 0x80000001},
        {"adds r0, r1, r2: signed overflow", {0x1888}, 0x7FFFFFFF, 1},
        {"subs r0, r1, r2: zero", {0x1A88}, 0x12345678, 0x12345678},
        {"subs r0, r1, r2: borrow", {0x1A88}, 0, 1},
        {"cmp r1, r2: overflow", {0x4291}, 0x80000000, 1},
        {"lsrs r0, r1, #32: carry from bit 31", {0x0808}, 0x80000000, 0},
        {"asrs r0, r1, #32: sign fill", {0x1008}, 0x80000000, 0},
        {"ldr r0, [r1]: misaligned bit-band word", {0x6808}, 0x22000002, 0},
        {"str r2, [r1]: misaligned bit-band word", {0x600A}, 0x22000006, 0},
        {"ldr r0, [r1]: bit-band alias", {0x6808}, 0x22000004, 0},
        {"strb r2, [r1]: bit-band alias", {0x700A}, 0x22000008, 1},
        {"ldr r0, [r1]: unmapped", {0x6808}, 0x30000000, 0},
        {"ldr r0, [r1]: misaligned RAM word", {0x6808}, SimulatedCore::kRam + 0x41, 0},
        {"strh r2, [r1]: misaligned RAM halfword", {0x800A}, SimulatedCore::kRam + 0x43, 0xBEEF},
        {"str r2, [r1]: into ROM", {0x600A}, 0x100, 0x55},
    };
    for (const Case& c : cases) {
        for (uint32_t nzcv : {0x0u, 0xFu}) {
            SimulatedCore stepped, handled;
            const Form f{c.text, c.code};
            Load(stepped, f, {nzcv, 0, 7});
            Load(handled, f, {nzcv, 0, 7});
            for (CPUSTATE* s : {&stepped.s, &handled.s}) {
                s->R[1] = c.r1;
                s->R[2] = c.r2;
            }
            StepInstruction(stepped.s);
            DECODEDINSTR d;
            InitDecodedInstr(d);
            DecodeInstruction(d, handled.s.R[15], handled.s.instructionWindow, handled.s.ComposeXpsr());
            ExecuteInstruction(handled.s, d);
            EXPECT_EQ(stepped.s.R[0], handled.s.R[0]) << c.text;
            EXPECT_EQ(stepped.s.ComposeXpsr() & 0xF8000000u, handled.s.ComposeXpsr() & 0xF8000000u) << c.text;
            EXPECT_EQ(stepped.nvic.PeekNextException(), handled.nvic.PeekNextException()) << c.text;
            EXPECT_TRUE(Ram(stepped) == Ram(handled)) << c.text;
            uint32_t mine = 0, theirs = 0, n = 4;
            stepped.map.ReadBlock(0x100, &mine, &n);
            n = 4;
            handled.map.ReadBlock(0x100, &theirs, &n);
            EXPECT_EQ(mine, theirs) << c.text << ": ROM";
        }
    }
}

}  // namespace
