// The Agsi* exports: what a peripheral library calls back into the driver.  They act on the one
// AGSI host, the session's target and the host record.
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/Edition.h"
#include "session/CDbgTarget.h"
#include "session/Exports.h"
#include "session/HostInterface.h"
#include "session/Session.h"
#include "simulator/AgsiInterface.h"
#include "simulator/CPeriManager.h"
#include "simulator/CSimCM3Device.h"

namespace {
// CM3Sim hands this same instance to its CPU state, so what a library defines here is what the
// simulated core works with.
CSimCM3Device& Host() { return CSimCM3Device::Instance(); }

// Before GetInterface or without project options this is false, so the exports answer their
// "no simulator" values.
bool Simulator() { return IsSimulatorSelected(); }

// Access size from the address alone: 4k gives 4, 4k + 2 gives 1, an odd address gives 2.
uint32_t SfrAccessSize(uint32_t address) {
    if ((address & 3) == 0) return 4;
    if ((address & 3) == 2) return 1;
    return 2;
}

// This page holds the Cortex-M core's own registers, such as NVIC and SysTick, so the SFR exports
// send it to the target and not to the AGSI host.
bool InSystemControlSpace(uint32_t address) { return address >= 0xE000E000u && address <= 0xE000EFFFu; }

// Clears the whole word first because a read of 1 or 2 bytes asks for only part of it.
bool ReadThroughTarget(uint32_t address, uint32_t size, uint32_t* value) {
    *value = 0;
    if (!g_pDbgTarget) return false;
    return g_pDbgTarget->ReadMemory(value, address, size) != 0;
}
}  // namespace

// C linkage keeps the names unmangled and default visibility exports them; a library finds these
// functions by name.
#define AGSI_EXPORT extern "C" __attribute__((visibility("default")))

AGSI_EXPORT uint32_t AgsiDefineMenuItem(PERIMENUITEM* item) {
    if (!g_HostInfo.periMenu) return 0;
    CPeriManager::Instance().AddMenuItem(item);
    return 1;
}

AGSI_EXPORT void AgsiUpdateWindows(void) { CPeriManager::Instance().UpdateWindows(); }

// Returns the window of the call before, null the first time, so a caller can restore the focus by
// passing the result back.
AGSI_EXPORT void* AgsiHandleFocus(void* window) {
    // There is no window system behind the host stand-in: the focus stays where it is.
    static void* focus = nullptr;
    void* previous = focus;
    focus = window;
    return previous;
}

AGSI_EXPORT uint32_t AgsiDefineSFR(const char*, uint32_t address, uint32_t size, uint32_t value) {
    // Addresses below the Cortex-M peripheral region are refused with 0 even without a simulator;
    // from there up, a missing simulator answers 1 and defines nothing.
    if (address < 0x40000000u) return 0;
    if (!Simulator()) return 1;
    // Edition 1 ignores the library's initial value and passes 0 to the host.
    if constexpr (kEdition == 1) value = 0;
    return static_cast<uint32_t>(Host().DefineSFR(address, size, value));
}

AGSI_EXPORT uint32_t AgsiDefineVTR(const char* name, uint32_t type, uint32_t value) {
    if (!Simulator()) return 0;
    // The host takes value before type, the reverse of this export's order.
    return Host().DefineVTR(name, value, type);
}

AGSI_EXPORT uint32_t AgsiSetWatchOnSFR(uint32_t address, AGSICALLBACK callback, uint32_t kind) {
    if (!Simulator()) return 1;
    return static_cast<uint32_t>(Host().SetWatchOnSFR(address, 0, callback, kind));
}

AGSI_EXPORT uint32_t AgsiSetWatchOnVTR(uint32_t index, AGSICALLBACK callback, uint32_t kind) {
    if (!Simulator()) return 1;
    return static_cast<uint32_t>(Host().SetWatchOnVTR(index, callback, kind));
}

AGSI_EXPORT uint32_t AgsiSetWatchOnMemory(uint32_t start, uint32_t end, AGSIMEMWATCH callback, uint32_t kind) {
    // No simulator answers 0 here, while the SFR and VTR watches answer 1.
    if (!Simulator()) return 0;
    return static_cast<uint32_t>(Host().SetWatchOnMemory(start, end, callback, kind));
}

// Read-modify-write: the bits under mask are cleared and value, unshifted, is ORed in. At a word
// address, old 0x1234 with mask 0xFF and value 0x56 writes 0x1256. If the read fails, nothing is
// written and the result is 0.
AGSI_EXPORT uint32_t AgsiWriteSFR(uint32_t address, uint32_t value, uint32_t mask) {
    uint32_t size = SfrAccessSize(address);
    uint32_t old = 0;
    if (Simulator() && !InSystemControlSpace(address)) {
        if (!Host().ReadSFR(address, size, &old)) return 0;
        return static_cast<uint32_t>(Host().WriteSFR(address, size, (old & ~mask) | value));
    }
    if (!ReadThroughTarget(address, size, &old)) return 0;
    uint32_t updated = (old & ~mask) | value;
    // ReadThroughTarget has already failed on a null target, so the pointer needs no second test.
    return g_pDbgTarget->WriteMemory(&updated, address, size) ? 1u : 0u;
}

// A target must exist even when the value comes from the AGSI host. The masked bits are not
// shifted down: 0x1234 with mask 0xFF00 gives 0x1200.
AGSI_EXPORT uint32_t AgsiReadSFR(uint32_t address, uint32_t* out, uint32_t mask) {
    if (!g_pDbgTarget || !out) return 0;
    uint32_t size = SfrAccessSize(address);
    uint32_t value = 0;
    int result;
    if (Simulator() && !InSystemControlSpace(address)) {
        result = Host().ReadSFR(address, size, &value);
        // Drops whatever a failed read left, so *out becomes 0; only the result tells this from a
        // register that holds 0.
        if (!result) value = 0;
    } else {
        result = ReadThroughTarget(address, size, &value) ? 1 : 0;
    }
    *out = value & mask;
    return static_cast<uint32_t>(result);
}

AGSI_EXPORT uint32_t AgsiWriteVTR(uint32_t index, uint32_t value) {
    if (Simulator()) Host().WriteVTR(index, value);
    return 1;
}

// Without a simulator *out is not written, although the answer is still 1.
AGSI_EXPORT uint32_t AgsiReadVTR(uint32_t index, uint32_t* out) {
    if (Simulator() && out) Host().ReadVTR(index, out);
    return 1;
}

// Goes to the current target whether or not it is a simulator; note that the target takes the
// buffer first.
AGSI_EXPORT uint32_t AgsiReadMemory(uint32_t address, uint32_t length, void* buffer) {
    if (!g_pDbgTarget || !buffer) return 0;
    return g_pDbgTarget->ReadMemory(buffer, address, length) ? 1u : 0u;
}

AGSI_EXPORT uint32_t AgsiWriteMemory(uint32_t address, uint32_t length, const void* buffer) {
    if (!g_pDbgTarget || !buffer) return 0;
    return g_pDbgTarget->WriteMemory(buffer, address, length) ? 1u : 0u;
}

AGSI_EXPORT uint32_t AgsiCreateTimer(AGSICALLBACK callback) {
    // Stands in place of a handle; AgsiSetTimer ignores it while there is still no simulator.
    if (!Simulator()) return 0xFFFFFFFFu;
    return Host().CreateTimer(callback);
}

AGSI_EXPORT uint32_t AgsiSetTimer(uint32_t handle, uint32_t cycles) {
    if (!Simulator()) return 1;
    return static_cast<uint32_t>(Host().SetTimer(handle, cycles));
}

// Registers the callback without testing for a simulator, unlike the timer exports.
AGSI_EXPORT uint32_t AgsiRegisterExecCallBack(AGSIEXECCALLBACK callback) {
    Host().RegisterExecCallBack(callback);
    return 1;
}

#if TAVRIK_EDITION == 2
AGSI_EXPORT void AgsiStopTimer(uint32_t handle) {
    if (Simulator()) Host().StopTimer(handle);
}

AGSI_EXPORT uint32_t AgsiTriggerInterrupt(uint32_t exception, AGSIACKCALLBACK acknowledge) {
    // The range is that of exception numbers, not interrupt numbers: on Cortex-M external
    // interrupt 0 is exception 16.
    if (!Simulator() || exception < 1 || exception > 255) return 0;
    return static_cast<uint32_t>(Host().TriggerInterrupt(g_pDbgTarget, exception, acknowledge));
}

AGSI_EXPORT void AgsiTriggerEvent(uint32_t flag) {
    if (Simulator()) CSimCM3Device::TriggerEvent(g_pDbgTarget, flag);
}
#else
AGSI_EXPORT uint32_t AgsiTriggerInterrupt(uint32_t exception) {
    if (!Simulator() || exception < 1 || exception > 255) return 0;
    return static_cast<uint32_t>(Host().TriggerInterrupt(g_pDbgTarget, exception));
}
#endif

AGSI_EXPORT uint32_t AgsiIsSleeping(void) {
    return Simulator() ? static_cast<uint32_t>(CSimCM3Device::IsSleeping(g_pDbgTarget)) : 0;
}

AGSI_EXPORT uint32_t AgsiEnterSleep(void) {
    return Simulator() ? static_cast<uint32_t>(CSimCM3Device::EnterSleep(g_pDbgTarget)) : 0;
}

AGSI_EXPORT uint32_t AgsiExitSleep(void) {
    return Simulator() ? static_cast<uint32_t>(CSimCM3Device::ExitSleep(g_pDbgTarget)) : 0;
}

AGSI_EXPORT uint32_t AgsiIsSimulatorAccess(void) {
    return g_HostInfo.projOptions ? g_HostInfo.projOptions->simulator : 0;
}

// On CM3Sim this is the CPU state's instructionCount.
AGSI_EXPORT uint64_t AgsiGetStates(void) { return g_pDbgTarget ? g_pDbgTarget->GetCycleCount() : 0; }

AGSI_EXPORT uint32_t AgsiGetProgramCounter(void) {
    // 0xFFFFFFFF cannot be mistaken for a real PC, since Thumb instructions lie at even addresses.
    return g_pDbgTarget ? g_pDbgTarget->GetProgramCounter() : 0xFFFFFFFFu;
}

AGSI_EXPORT uint32_t AgsiGetOldProgramCounter(void) { return AgsiGetProgramCounter(); }

AGSI_EXPORT void AgsiSetProgramCounter(uint32_t address) {
    // Clears the Thumb bit that function addresses carry: 0x08000101 becomes 0x08000100.
    if (g_pDbgTarget) g_pDbgTarget->SetProgramCounter(address & ~1u);
}

AGSI_EXPORT uint32_t AgsiIsInInterrupt(void) {
    if (!g_pDbgTarget) return 0;
    REGITEM item{};
    if (!g_pDbgTarget->GetRegisterItem(256, &item)) return 0;
    uint32_t xpsr;
    // Copied bytewise because value sits at offset 57 of the packed record and is not aligned.
    std::memcpy(&xpsr, reinterpret_cast<const uint8_t*>(&item) + offsetof(REGITEM, value), sizeof xpsr);
    // The low nine bits of xPSR hold the active exception number, 0 in thread mode: 0x61000003
    // gives 3, hence 1, and 0x61000000 gives 0.
    return (xpsr & 0x1FF) != 0 ? 1u : 0u;
}

AGSI_EXPORT void AgsiStopSimulator(void) {
    // On CM3Sim this raises a flag that the run loop tests. Edition 1 then also waits for the
    // command to end, except when called on the thread that runs it, as from a library callback.
    if (g_pDbgTarget) g_pDbgTarget->Stop();
}

AGSI_EXPORT void AgsiTriggerReset(void) {
    if (!g_pDbgTarget) return;
    g_pDbgTarget->Reset();
    // Follows the target's reset, so the peripheral side restarts against a core that has already
    // been reset.
    if constexpr (kEdition == 2) CPeriManager::Instance().Reset();
}

AGSI_EXPORT uint32_t AgsiGetExternalClockRate(void) {
    // Whole hertz, the fraction dropped.  The product of a decimal clock in MHz may land a hair
    // below the integer it stands for (0.0157 x 10^6 = 15699.999...); that hair is not a hertz.
    double hz = std::floor(g_HostInfo.clockMHz * 1000000.0 + 1e-6);
    // The negated test also catches a NaN clock, which would pass a plain hz <= 0.
    if (!(hz > 0)) return 0;
    // Converting a double beyond the uint32_t range is undefined, so 5000 MHz, for example,
    // saturates here.
    if (hz >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(hz);
}

// Longer text is cut to 2047 characters. The buffer lives on the stack, so its pointer is good
// only until this function returns.
AGSI_EXPORT intptr_t AgsiMessage(const char* format, ...) {
    if (!format) return 0;
    char text[2048];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // After a formatting error the buffer's contents cannot be relied on, so an empty text is
    // sent.
    if (n < 0) text[0] = '\0';
    return SendMessageA(g_HostInfo.window, g_HostInfo.message, kOutputWindow, reinterpret_cast<intptr_t>(text));
}

// Exports with a fixed answer.
AGSI_EXPORT uint32_t AgsiGetSymbolByName(const char*) { return 0xFFFFFFFFu; }
AGSI_EXPORT uint32_t AgsiGetSymbolByValue(uint32_t) { return 0xFFFFFFFFu; }
AGSI_EXPORT uint32_t AgsiGetLastMemoryAddress(void) { return 0xFFFFFFFFu; }
AGSI_EXPORT uint32_t AgsiPaFunc(void) { return 0; }
AGSI_EXPORT uint32_t AgsiCreateUserFrame(void) { return 0; }
AGSI_EXPORT uint32_t AgsiGetCodeAttribute(uint32_t) { return 0; }
AGSI_EXPORT uint32_t AgsiGetInternalClockRate(void) { return 0; }
AGSI_EXPORT uint32_t AgsiGetTargetKey(uint32_t) { return 0; }
AGSI_EXPORT uint32_t AgsiSetTargetKey(uint32_t, uint32_t) { return 0; }
AGSI_EXPORT uint32_t AgsiMemAttr(uint32_t, uint32_t, uint32_t) { return 0; }
AGSI_EXPORT uint32_t AgsiReadCodeCover(uint32_t) { return 0; }
AGSI_EXPORT uint32_t AgsiSetClocksPerState(uint32_t) { return 0; }
AGSI_EXPORT uint32_t AgsiSetExternalClockRate(uint32_t) { return 0; }
AGSI_EXPORT uint32_t AgsiSetSFRReadValue(uint32_t) { return 0; }
// Answers 1 but records nothing.
AGSI_EXPORT uint32_t AgsiDeclareInterrupt(void) { return 1; }
AGSI_EXPORT double AgsiGetClockFactor(void) { return 0.0; }
// The empty exports give a library that imports these names something to bind to; calling them
// changes nothing.
AGSI_EXPORT void AgsiGetClock(void) {}
AGSI_EXPORT void AgsiGetLogicalClockFactor(void) {}
AGSI_EXPORT void AgsiGetPhysicalClockRate(void) {}
AGSI_EXPORT void AgsiGetOrvelInterface(void) {}
AGSI_EXPORT void AgsiSetCPIs(void) {}
AGSI_EXPORT void AgsiSetStates(void) {}
