#pragma once
// The instruction handlers of the execution table.  Each takes the processor state and the
// decoded instruction and returns a result code (below).  A handler sets lastCycles, writes its
// destination through the state's register rules (a PC write raises pcWritten) and requests its
// faults from the interrupt controller; the step takes them afterwards.
#include <cstdint>

#include "core/CpuState.h"
#include "core/DecodedInstr.h"
#include "core/OpcodeId.h"

// Result codes.
constexpr int kExecDone = 0;            // PC advances past the instruction
constexpr int kExecBranch = 1;          // the handler wrote PC
constexpr int kExecCall = 2;            // SVC requested (the step also reports BL and BLX so)
constexpr int kExecBadBitField = -1;    // lsb + width above 32: nothing done, PC advances
constexpr int kExecDivideByZero = -2;   // UsageFault requested, PC advances
constexpr int kExecUnalignedPcLoad = -3;  // UsageFault requested, PC stays on the instruction

using ExecHandler = int (*)(CPUSTATE& state, const DECODEDINSTR& d);

// Indexed by OpcodeId 0-107.
extern const ExecHandler ExecutionTable[kExecutableOpcodeCount];

// Data processing.
int ExecAdd(CPUSTATE& state, const DECODEDINSTR& d);
int ExecAddw(CPUSTATE& state, const DECODEDINSTR& d);
int ExecSub(CPUSTATE& state, const DECODEDINSTR& d);
int ExecSubw(CPUSTATE& state, const DECODEDINSTR& d);
int ExecAdc(CPUSTATE& state, const DECODEDINSTR& d);
int ExecSbc(CPUSTATE& state, const DECODEDINSTR& d);
int ExecRsb(CPUSTATE& state, const DECODEDINSTR& d);
int ExecCmp(CPUSTATE& state, const DECODEDINSTR& d);
int ExecCmn(CPUSTATE& state, const DECODEDINSTR& d);
int ExecTst(CPUSTATE& state, const DECODEDINSTR& d);
int ExecTeq(CPUSTATE& state, const DECODEDINSTR& d);
int ExecAnd(CPUSTATE& state, const DECODEDINSTR& d);
int ExecOrr(CPUSTATE& state, const DECODEDINSTR& d);
int ExecEor(CPUSTATE& state, const DECODEDINSTR& d);
int ExecBic(CPUSTATE& state, const DECODEDINSTR& d);
int ExecOrn(CPUSTATE& state, const DECODEDINSTR& d);
int ExecMov(CPUSTATE& state, const DECODEDINSTR& d);
int ExecMvn(CPUSTATE& state, const DECODEDINSTR& d);
int ExecMovw(CPUSTATE& state, const DECODEDINSTR& d);
int ExecMovt(CPUSTATE& state, const DECODEDINSTR& d);
int ExecAdr(CPUSTATE& state, const DECODEDINSTR& d);
int ExecLsl(CPUSTATE& state, const DECODEDINSTR& d);
int ExecLsr(CPUSTATE& state, const DECODEDINSTR& d);
int ExecAsr(CPUSTATE& state, const DECODEDINSTR& d);
int ExecRor(CPUSTATE& state, const DECODEDINSTR& d);
int ExecRrx(CPUSTATE& state, const DECODEDINSTR& d);
int ExecMul(CPUSTATE& state, const DECODEDINSTR& d);
int ExecMla(CPUSTATE& state, const DECODEDINSTR& d);
int ExecMls(CPUSTATE& state, const DECODEDINSTR& d);
int ExecSmull(CPUSTATE& state, const DECODEDINSTR& d);
int ExecUmull(CPUSTATE& state, const DECODEDINSTR& d);
int ExecSmlal(CPUSTATE& state, const DECODEDINSTR& d);
int ExecUmlal(CPUSTATE& state, const DECODEDINSTR& d);
int ExecDivide(CPUSTATE& state, const DECODEDINSTR& d);
int ExecClz(CPUSTATE& state, const DECODEDINSTR& d);
int ExecRbit(CPUSTATE& state, const DECODEDINSTR& d);
int ExecRev(CPUSTATE& state, const DECODEDINSTR& d);
int ExecRev16(CPUSTATE& state, const DECODEDINSTR& d);
int ExecRevsh(CPUSTATE& state, const DECODEDINSTR& d);
int ExecSxth(CPUSTATE& state, const DECODEDINSTR& d);
int ExecSxtb(CPUSTATE& state, const DECODEDINSTR& d);
int ExecUxth(CPUSTATE& state, const DECODEDINSTR& d);
int ExecUxtb(CPUSTATE& state, const DECODEDINSTR& d);
int ExecBfc(CPUSTATE& state, const DECODEDINSTR& d);
int ExecBfi(CPUSTATE& state, const DECODEDINSTR& d);
int ExecUbfx(CPUSTATE& state, const DECODEDINSTR& d);
int ExecSbfx(CPUSTATE& state, const DECODEDINSTR& d);
int ExecSsat(CPUSTATE& state, const DECODEDINSTR& d);
int ExecUsat(CPUSTATE& state, const DECODEDINSTR& d);

// Loads and stores.
int ExecStr(CPUSTATE& state, const DECODEDINSTR& d);
int ExecStrh(CPUSTATE& state, const DECODEDINSTR& d);
int ExecStrb(CPUSTATE& state, const DECODEDINSTR& d);
int ExecLdrsb(CPUSTATE& state, const DECODEDINSTR& d);
int ExecLdr(CPUSTATE& state, const DECODEDINSTR& d);
int ExecLdrh(CPUSTATE& state, const DECODEDINSTR& d);
int ExecLdrb(CPUSTATE& state, const DECODEDINSTR& d);
int ExecLdrsh(CPUSTATE& state, const DECODEDINSTR& d);
int ExecPush(CPUSTATE& state, const DECODEDINSTR& d);
int ExecPop(CPUSTATE& state, const DECODEDINSTR& d);
int ExecStmia(CPUSTATE& state, const DECODEDINSTR& d);
int ExecLdmia(CPUSTATE& state, const DECODEDINSTR& d);
int ExecLdrex(CPUSTATE& state, const DECODEDINSTR& d);
int ExecStrex(CPUSTATE& state, const DECODEDINSTR& d);
int ExecLdrexb(CPUSTATE& state, const DECODEDINSTR& d);
int ExecLdrexh(CPUSTATE& state, const DECODEDINSTR& d);
int ExecStrexb(CPUSTATE& state, const DECODEDINSTR& d);
int ExecStrexh(CPUSTATE& state, const DECODEDINSTR& d);
int ExecLdrd(CPUSTATE& state, const DECODEDINSTR& d);
int ExecStrd(CPUSTATE& state, const DECODEDINSTR& d);
int ExecLdmdb(CPUSTATE& state, const DECODEDINSTR& d);
int ExecStmdb(CPUSTATE& state, const DECODEDINSTR& d);
int ExecLdrbt(CPUSTATE& state, const DECODEDINSTR& d);
int ExecLdrht(CPUSTATE& state, const DECODEDINSTR& d);
int ExecLdrsbt(CPUSTATE& state, const DECODEDINSTR& d);
int ExecLdrsht(CPUSTATE& state, const DECODEDINSTR& d);
int ExecLdrt(CPUSTATE& state, const DECODEDINSTR& d);
int ExecStrt(CPUSTATE& state, const DECODEDINSTR& d);
int ExecStrbt(CPUSTATE& state, const DECODEDINSTR& d);
int ExecStrht(CPUSTATE& state, const DECODEDINSTR& d);
// CLREX: closes the exclusive monitor.
int ExecClrex(CPUSTATE& state, const DECODEDINSTR& d);

// Branches, system instructions and hints.  ExecUndefined serves UNDEF and UNPRE; ExecNop serves
// NOP, YIELD, DBG, DSB, DMB, ISB and the preload hints PLD and PLI.
int ExecUndefined(CPUSTATE& state, const DECODEDINSTR& d);
int ExecNop(CPUSTATE& state, const DECODEDINSTR& d);
int ExecB(CPUSTATE& state, const DECODEDINSTR& d);
int ExecBx(CPUSTATE& state, const DECODEDINSTR& d);
int ExecBlx(CPUSTATE& state, const DECODEDINSTR& d);
int ExecCbz(CPUSTATE& state, const DECODEDINSTR& d);
int ExecCbnz(CPUSTATE& state, const DECODEDINSTR& d);
int ExecTbb(CPUSTATE& state, const DECODEDINSTR& d);
int ExecTbh(CPUSTATE& state, const DECODEDINSTR& d);
int ExecBl(CPUSTATE& state, const DECODEDINSTR& d);
int ExecIt(CPUSTATE& state, const DECODEDINSTR& d);
int ExecCps(CPUSTATE& state, const DECODEDINSTR& d);
int ExecMsr(CPUSTATE& state, const DECODEDINSTR& d);
int ExecMrs(CPUSTATE& state, const DECODEDINSTR& d);
int ExecSvc(CPUSTATE& state, const DECODEDINSTR& d);
int ExecWfi(CPUSTATE& state, const DECODEDINSTR& d);
int ExecWfe(CPUSTATE& state, const DECODEDINSTR& d);
int ExecSev(CPUSTATE& state, const DECODEDINSTR& d);
int ExecBkpt(CPUSTATE& state, const DECODEDINSTR& d);
