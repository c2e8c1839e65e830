/*
 * Creates a new simulator target for kKindSimulator and returns null for other kinds.
 */
#include "session/SessionSteps.h"
#include "simulator/CM3Sim.h"

CDbgTarget* CreateSimulatorTarget(uint32_t kind) {
    return kind == kKindSimulator ? new CM3Sim() : nullptr;
}
