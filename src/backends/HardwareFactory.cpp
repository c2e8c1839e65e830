// The back-end factory of the hardware agents and the driver-configuration dispatch of ConfigXDI.
#include <new>

#include "backends/AgdiRecords.h"
#include "backends/CAGDIAgent.h"
#include "backends/CJDIAgent.h"
#include "backends/CRDIAgent.h"
#include "backends/JdiRecords.h"
#include "backends/RdiRecords.h"
#include "session/SessionSteps.h"

// Null means either an unknown kind or no memory, so the caller must test the result. It also owns
// the new object. Construction does not start a session; that is left to Initialize.
CDbgTarget* CreateHardwareTarget(uint32_t kind) {
    switch (kind) {
        case kKindRDI: return new (std::nothrow) CRDIAgent;
        case kKindJDI: return new (std::nothrow) CJDIAgent;
        case kKindAGDI: return new (std::nothrow) CAGDIAgent;
        default: return nullptr;
    }
}

// Unknown kinds are ignored, and the RDI driver's return value is dropped.
void ConfigureDriverByType(uint32_t kind, void* module, uint32_t argument, XDICONFIGINFO* info) {
    switch (kind) {
        case 0: ConfigureRDIDriver(module); break;
        case 1: ConfigureJDIDriver(module, argument, info); break;
        case 2: ConfigureAGDIDriver(module, argument, info); break;
        default: break;
    }
}
