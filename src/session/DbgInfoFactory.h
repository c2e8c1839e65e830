#pragma once
// Making the session's debug-information manager while entering debug.
#include <cstdint>

#include "platform/Edition.h"

class CDbgTarget;
class CDbgInfoManager;

#if TAVRIK_EDITION == 2
// Null for a null path; else a manager that has loaded the file (whatever the load's result) and,
// unless the compiler word is 1, was given the project folder as its source path.
CDbgInfoManager* CreateDbgInfoManager(const char* debugFile, uint32_t compiler, CDbgTarget* target);
#endif
