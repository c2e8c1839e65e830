#pragma once
// The interface between the driver and a peripheral-simulation library: the Agsi* functions the
// driver exports (a library imports them by name and never links against the driver), the entry
// the library exports ("AgsiEntry") and the records passed to it.  Plain C; a library includes
// this header with or without TAVRIK_EDITION (without it, edition 2's full list is declared).
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*AGSICALLBACK)(void);
typedef void (*AGSIMEMWATCH)(uint32_t address, uint32_t end, uint32_t access, uint32_t value);
typedef void (*AGSIEXECCALLBACK)(uint32_t pc, uint32_t oldPc);
typedef void (*AGSIACKCALLBACK)(uint32_t exception);

// Watch kinds.
#define AGSI_WATCH_READ 0u
#define AGSI_WATCH_WRITE 1u
#define AGSI_WATCH_BOTH 2u

// The library's dialog descriptor: word 7 is its update function (or null).
typedef struct PERIDIALOGDESC {
    uint32_t word[7];
    void (*update)(void);
} PERIDIALOGDESC;

// One menu item as the library defines it (24 bytes on i386): word 3 is 0xFFFFFFFF in a free
// slot of the driver's table; word 5 points to the item's dialog descriptor.
typedef struct PERIMENUITEM {
    uint32_t word0;
    uint32_t word1;
    uint32_t word2;
    uint32_t word3;
    uint32_t word4;
    PERIDIALOGDESC* dialog;
} PERIMENUITEM;

typedef uint32_t (*AGSIENTRY)(uint32_t code, void* argument);

#define PERIMENU_SLOTS 256
// The table handed to the host (6408 bytes on i386).
typedef struct PERIMENUTABLE {
    PERIMENUITEM items[PERIMENU_SLOTS];
    uint32_t count;
    char text[256];
    AGSIENTRY entry;
} PERIMENUTABLE;

// The record handed to AgsiEntry with code 1.
typedef struct PERIPHSTARTUP {
    uint32_t appWord;
    const char* projectFolder;
    const char* deviceName;
    const char* argument;
    uint32_t zero;
} PERIPHSTARTUP;

#define AGSI_ENTRY_START 1u
#define AGSI_ENTRY_RESET 3u

// The exports.
uint32_t AgsiDefineMenuItem(PERIMENUITEM* item);
void AgsiUpdateWindows(void);
void* AgsiHandleFocus(void* window);
uint32_t AgsiDefineSFR(const char* name, uint32_t address, uint32_t size, uint32_t value);
uint32_t AgsiDefineVTR(const char* name, uint32_t type, uint32_t value);
uint32_t AgsiSetWatchOnSFR(uint32_t address, AGSICALLBACK callback, uint32_t kind);
uint32_t AgsiSetWatchOnVTR(uint32_t index, AGSICALLBACK callback, uint32_t kind);
uint32_t AgsiSetWatchOnMemory(uint32_t start, uint32_t end, AGSIMEMWATCH callback, uint32_t kind);
uint32_t AgsiWriteSFR(uint32_t address, uint32_t value, uint32_t mask);
uint32_t AgsiReadSFR(uint32_t address, uint32_t* out, uint32_t mask);
uint32_t AgsiWriteVTR(uint32_t index, uint32_t value);
uint32_t AgsiReadVTR(uint32_t index, uint32_t* out);
uint32_t AgsiReadMemory(uint32_t address, uint32_t length, void* buffer);
uint32_t AgsiWriteMemory(uint32_t address, uint32_t length, const void* buffer);
uint32_t AgsiCreateTimer(AGSICALLBACK callback);
uint32_t AgsiSetTimer(uint32_t handle, uint32_t cycles);
uint32_t AgsiRegisterExecCallBack(AGSIEXECCALLBACK callback);
#if !defined(TAVRIK_EDITION) || TAVRIK_EDITION == 2
void AgsiStopTimer(uint32_t handle);
uint32_t AgsiTriggerInterrupt(uint32_t exception, AGSIACKCALLBACK acknowledge);
void AgsiTriggerEvent(uint32_t flag);
#else
uint32_t AgsiTriggerInterrupt(uint32_t exception);
#endif
uint32_t AgsiIsSleeping(void);
uint32_t AgsiEnterSleep(void);
uint32_t AgsiExitSleep(void);
uint32_t AgsiIsSimulatorAccess(void);
uint64_t AgsiGetStates(void);
uint32_t AgsiGetProgramCounter(void);
uint32_t AgsiGetOldProgramCounter(void);
void AgsiSetProgramCounter(uint32_t address);
uint32_t AgsiIsInInterrupt(void);
void AgsiStopSimulator(void);
void AgsiTriggerReset(void);
uint32_t AgsiGetExternalClockRate(void);
intptr_t AgsiMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Exports with a fixed answer.
uint32_t AgsiGetSymbolByName(const char* name);
uint32_t AgsiGetSymbolByValue(uint32_t value);
uint32_t AgsiGetLastMemoryAddress(void);
uint32_t AgsiPaFunc(void);
uint32_t AgsiCreateUserFrame(void);
uint32_t AgsiGetCodeAttribute(uint32_t address);
uint32_t AgsiGetInternalClockRate(void);
uint32_t AgsiGetTargetKey(uint32_t key);
uint32_t AgsiSetTargetKey(uint32_t key, uint32_t value);
uint32_t AgsiMemAttr(uint32_t address, uint32_t length, uint32_t attributes);
uint32_t AgsiReadCodeCover(uint32_t address);
uint32_t AgsiSetClocksPerState(uint32_t clocks);
uint32_t AgsiSetExternalClockRate(uint32_t rate);
uint32_t AgsiSetSFRReadValue(uint32_t value);
uint32_t AgsiDeclareInterrupt(void);
double AgsiGetClockFactor(void);
void AgsiGetClock(void);
void AgsiGetLogicalClockFactor(void);
void AgsiGetPhysicalClockRate(void);
void AgsiGetOrvelInterface(void);
void AgsiSetCPIs(void);
void AgsiSetStates(void);

#ifdef __cplusplus
}
#endif
