#pragma once
// The steps of entering and leaving debug that other subsystems provide, and the factories.
#include <cstdint>
#include <functional>

#include "platform/Edition.h"
#include "session/HostRecords.h"

class CDbgTarget;
class CDbgInfoManager;
class CDisasm;

// Back-end kinds handed to the factories.
constexpr uint32_t kKindNone = 0;
constexpr uint32_t kKindSimulator = 3;
constexpr uint32_t kKindRDI = 4;
constexpr uint32_t kKindJDI = 5;
constexpr uint32_t kKindAGDI = 6;

// Factories of the back-ends (simulator: kind 3; hardware: 4, 5, 6); null for any other kind.
CDbgTarget* CreateSimulatorTarget(uint32_t kind);
CDbgTarget* CreateHardwareTarget(uint32_t kind);
// The session's factories.
CDbgTarget* CreateDbgTarget(uint32_t kind, uint32_t simulator);
CDbgInfoManager* CreateDbgInfoManager(const char* debugFile, uint32_t compilerWord, CDbgTarget* target);
CDisasm* CreateDisassembler(uint32_t kind);
// A new disassembler of the Cortex-M3 (null until one exists).
CDisasm* NewM3Disassembler();
void DeleteDisassembler(CDisasm* disasm);
// A new Brevan-backed debug-information manager (edition 2).
CDbgInfoManager* NewGeneralDwarfSupp();

// Register window (host service 1) and register symbols (host service 10).
void SendRegisterWindow();
void AddRegisterSymbols();
void RemoveRegisterSymbols();
// The callback handed to the host's SFR-name service.
void LoadSfrNames(const char* deviceName, char*** linesOut, char*** groupsOut);
// The peripheral library of the device (last step of entering debug) and its reset.
void LoadPeripherals();
void ResetPeripherals();
// Runs the AGSI host's execution callbacks once with the current PC (when any are registered).
void CallExecCallBacks(CDbgTarget* target);

// Driver configuration outside a session: kinds 0 RDI, 1 JDI, 2 AGDI.
struct XDICONFIGINFO;
void ConfigureDriverByType(uint32_t kind, void* module, uint32_t argument, XDICONFIGINFO* info);
// ConfigXDI's dispatch on the loaded library: kinds 0-2 go to ConfigureDriverByType, others do nothing.
void ConfigureDriverLibrary(uint32_t kind, void* module, uint32_t argument, XDICONFIGINFO* info);

// Run control's source-line step (1 into calls, 0 over them) and the command line.
int StepSourceLine(uint32_t into);
intptr_t ExecuteCommandLine(const char* line);

// Entering debug's own steps.
int CheckDebugFiles();
intptr_t InitDebugSession(uint32_t* kind);
uint32_t SelectBackendKind();

// The end of an edition-1 target's Reset: runs the target options' init script (edition 2: nothing).
void RunInitScriptOnReset(CDbgTarget* target);
// The same without the message: 0 when a named script failed, else 1 (the hardware agents report
// the failure through their own error report).
int RunTargetInitScript(CDbgTarget* target);

// Edition 1's reader factory by compiler kind.
CDbgInfoManager* CreateDwarfReader(const char* path, uint32_t kind, CDbgTarget* target);

// Factories a test can put in place of the real ones (empty: the real ones).
struct SessionFactoryOverrides {
    std::function<CDbgTarget*(uint32_t kind, uint32_t simulator)> target;
    std::function<CDbgInfoManager*(const char* debugFile)> manager;
};
SessionFactoryOverrides& FactoryOverrides();
