#pragma once
// The register display of the JDI and RDI agents: each item reads its register fresh from the
// driver and is marked changed against the snapshot the last UpdateRegisters took.
#include <cstdint>
#include <functional>
#include <string>

#include "session/TargetRecords.h"

struct CoreRegisterSnapshot {
    uint32_t r[16] = {};   // R0-R14, PC
    uint32_t xpsr = 0;
    uint32_t msp = 0;
    uint32_t psp = 0;
    uint32_t primask = 0;
    uint32_t faultmask = 0;
    uint32_t basepri = 0;
    uint32_t control = 0;
};

// The snapshot's value of a register that a driver reads: 0-15, MSP, PSP, FAULTMASK, PRIMASK,
// CONTROL, BASEPRI (the session's numbers) or xPSR.
uint32_t SnapshotValue(const CoreRegisterSnapshot& snapshot, uint32_t reg);

// The IT state held in xPSR bits 15-10 and 26-25, and its display text ("Disable", "ITTE NE").
uint8_t ITStateOf(uint32_t xpsr);
std::string ITStateText(uint8_t it);

// Reads one register (one of those SnapshotValue knows) from the driver; false when it failed.
using RegisterReader = std::function<bool(uint32_t reg, uint32_t* value)>;

// Fills item for the register number: 0 for a null item or a failed read (the item then shows
// nothing), else 1.
int FillRegisterDisplayItem(uint32_t number, REGITEM* item, const CoreRegisterSnapshot& snapshot,
                            const RegisterReader& read);
