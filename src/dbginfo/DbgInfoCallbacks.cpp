/*
 * Lets the debug-information library reach memory and registers through g_pDbgTarget, which each
 * function looks up anew, so a replaced target is used from the next call on.
 */
#include "dbginfo/DbgInfoCallbacks.h"

#include <cstring>

#include "session/CDbgTarget.h"
#include "session/Session.h"

#if TAVRIK_EDITION == 2

DBGINFOCALLBACKS g_DbgInfoCallbacks = {};

int ReadTargetMemory(void* buffer, uint32_t address, uint32_t length) {
    return g_pDbgTarget ? g_pDbgTarget->ReadMemory(buffer, address, length) : 0;
}

int WriteTargetMemory(const void* buffer, uint32_t address, uint32_t length) {
    return g_pDbgTarget ? g_pDbgTarget->WriteMemory(buffer, address, length) : 0;
}

int SetTargetRegister(uint32_t number, uint32_t value) {
    uint32_t copy = value;
    return g_pDbgTarget ? g_pDbgTarget->SetRegister(number, &copy) : 0;
}

int GetTargetRegister(uint32_t number, uint32_t* value) {
    if (!g_pDbgTarget) return 0;
    REGITEM item;
    std::memset(&item, 0, sizeof item);
    // The register is fetched before value is tested, so a null value still costs a fetch and then
    // answers 0.
    if (!g_pDbgTarget->GetRegisterItem(number, &item) || value == nullptr) return 0;
    std::memcpy(value, reinterpret_cast<const char*>(&item) + offsetof(REGITEM, value), 4);
    return 1;
}
#endif
