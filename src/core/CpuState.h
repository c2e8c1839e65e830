#pragma once
// CPUSTATE: the architectural and model state of the simulated Cortex-M3, with the rules by which
// R13 and R15 are written and the xPSR word is composed.  Handlers work on the fields directly;
// no lock (one aligned word per field).
#include <cstdint>

#include "core/CoreMemory.h"
#include "core/DecodedInstr.h"
#include "core/RegisterMemory.h"
#include "core/SharedWord.h"

class CNVIC;
class CoreAgsiHost;
class CSleepThread;
class DecodeCache;

// EXC_RETURN values: return to handler mode / thread mode on MSP / thread mode on PSP.
constexpr uint32_t kExcReturnHandler = 0xFFFFFFF1;
constexpr uint32_t kExcReturnThreadMsp = 0xFFFFFFF9;
constexpr uint32_t kExcReturnThreadPsp = 0xFFFFFFFD;

constexpr bool IsExcReturn(uint32_t value) {
    return value == kExcReturnHandler || value == kExcReturnThreadMsp || value == kExcReturnThreadPsp;
}
// Bit 0 of a PC write is dropped, except that EXC_RETURN values are kept whole.
constexpr uint32_t PcWriteValue(uint32_t value) { return IsExcReturn(value) ? value : value & ~1u; }

constexpr uint32_t kExceptionUsageFault = 6;

struct CPUSTATE {
    CNVIC* pNvic;
    uint32_t R[16];        // R13 = selected stack pointer, R14 = LR, R15 = address of this instruction
    uint32_t MSP;
    uint32_t PSP;
    uint32_t N, Z, C, V, Q;  // each exactly 0 or 1
    uint32_t IPSR;         // bits 8:0
    uint32_t T;
    uint32_t ITSTATE;      // bits 7:0, 0 outside an IT block
    uint32_t PRIMASK;
    uint32_t FAULTMASK;
    uint32_t BASEPRI;
    uint32_t SPSEL;        // CONTROL bit 1: R13 is PSP
    uint32_t nPRIV;        // CONTROL bit 0: thread mode unprivileged
    uint32_t lastCycles;
    uint32_t handlerMode;
    DECODEDINSTR decoded;
    CoreMemory* pMemoryMap;
    uint32_t instructionWindow;  // halfword at PC in bits 15:0, at PC + 2 in bits 31:16
    uint64_t instructionCount;
    SharedWord sleepState;  // 0 running, 1 peripheral request, 2 WFI, 3 WFE (read and written by other threads)
    uint32_t carryOut;
    uint32_t overflowOut;
    uint32_t exclusiveClosed;
    // Model state beyond the record above.
    uint32_t pcWritten;        // set by every PC write; the step clears it before each handler
    uint32_t windowAddress;    // PC the window was fetched for; the step refetches on a mismatch
    CoreAgsiHost* pAgsiHost;   // peripheral timers charged per instruction (may be null)
    DecodeCache* pDecodeCache;  // decoded instructions by address (may be null)
    DirectSpan fetchSpan;      // plain memory the step fetches from without a call
    DirectSpan dataSpans[2];   // plain memory loads read without a call (code and data, say)
    uint32_t dataSpanNext;     // the one a miss replaces
    RegisterMemory* pRegisters;  // side-effect-free access to the system registers (SysTick), may be null
    uint8_t* pSysTickWords;     // SysTick's CTRL, LOAD and VAL in host memory, as pRegisters gave them
    uint32_t sysTickGeneration;  // the direct-span generation pSysTickWords was found in
    SharedWord eventRegister;  // set by SEV and exception entry and return, consumed by WFE
    CSleepThread* pSleep = nullptr;  // runs SysTick and the timers while the core sleeps (may be null)
    uint32_t itInstructionAddress;  // the last instruction run inside an IT block ...
    uint32_t itOfInstruction;       // ... and the IT state it started in

    // Rn; R15 reads as the instruction's address + 4.
    uint32_t ReadCoreRegister(uint32_t n) const { return n == 15 ? R[15] + 4 : R[n & 15]; }

    void WriteCoreRegister(uint32_t n, uint32_t value) {
        n &= 15;
        if (n == 13) {
            R[13] = value;
            (SPSEL ? PSP : MSP) = value;
        } else if (n == 15) {
            // Also the debugger's way to move PC: an IT block is not resumed elsewhere.
            R[15] = PcWriteValue(value);
            pcWritten = 1;
            ITSTATE = 0;
        } else {
            R[n] = value;
        }
    }

    void WriteBranchTarget(uint32_t target) {
        R[15] = PcWriteValue(target);
        pcWritten = 1;
    }

    // BX/BLX: a target with bit 0 clear would leave Thumb state, which the core cannot.  Then PC is
    // left unchanged and false is returned: the caller requests kExceptionUsageFault from pNvic
    // (the state does not call the controller itself, so it stays usable without one).
    [[nodiscard]] bool WriteExchangeTarget(uint32_t target) {
        if ((target & 1u) == 0) return false;
        WriteBranchTarget(target);
        return true;
    }

    // The IT state the instruction at PC started in, before the step moved it on: what a fault
    // that returns to the instruction stacks, so that it runs again as part of its block.
    uint32_t ItStateOfCurrentInstruction() const {
        return itInstructionAddress == R[15] ? itOfInstruction : ITSTATE;
    }

    // N Z C V Q in bits 31-27, ITSTATE[1:0] in 26:25, T in 24, ITSTATE[7:2] in 15:10, IPSR in 8:0.
    uint32_t ComposeXpsr() const {
        return N << 31 | Z << 30 | C << 29 | V << 28 | Q << 27 | (ITSTATE & 3u) << 25 | (T & 1u) << 24 |
               (ITSTATE & 0xFCu) << 8 | (IPSR & 0x1FFu);
    }

    // The inverse of ComposeXpsr: every field it reads is set from the word.
    void DecomposeXpsr(uint32_t xpsr) {
        N = xpsr >> 31 & 1;
        Z = xpsr >> 30 & 1;
        C = xpsr >> 29 & 1;
        V = xpsr >> 28 & 1;
        Q = xpsr >> 27 & 1;
        ITSTATE = (xpsr >> 25 & 3u) | (xpsr >> 8 & 0xFCu);
        T = xpsr >> 24 & 1;
        IPSR = xpsr & 0x1FFu;
    }

    // Reads the two halfwords at PC and PC + 2 through the memory map.
    void FetchInstructionWindow() {
        windowAddress = R[15];
        uint32_t first = pMemoryMap->ReadHalfword(R[15]) & 0xFFFFu;
        instructionWindow = first | FetchAheadHalfword(R[15] + 2) << 16;
    }

    // The second halfword of a window is read ahead of need: it belongs to the instruction only
    // when the first halfword starts a 32-bit one.  So a 16-bit instruction that ends its memory
    // does not fault: where no memory holds the halfword it reads 0 without a fault and the
    // window is marked to be fetched again before the next step, which faults an instruction
    // that needs the halfword.
    uint32_t FetchAheadHalfword(uint32_t address) {
        if (!pMemoryMap->IsMapped(address)) {
            windowAddress = 1;  // no PC is odd
            return 0;
        }
        return pMemoryMap->ReadHalfword(address) & 0xFFFFu;
    }
};

// The state of a freshly created or reset core: every field 0, LR 0xFFFFFFFF, Thumb, the exclusive
// monitor closed, the decoder record initialised, the controller, memory map, AGSI host and decode
// cache attached, the window marked as not fetched.  PC, SP and the window are the target's to load from the vector table.
// An attached sleep thread is stopped first and stays attached.
void ResetCpuState(CPUSTATE& state, CNVIC* nvic, CoreMemory* memory, CoreAgsiHost* agsiHost = nullptr,
                   DecodeCache* decodeCache = nullptr);
