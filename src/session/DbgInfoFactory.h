#pragma once
// Making the session's debug-information manager while entering debug (CreateDbgInfoManager).
#include "session/SessionSteps.h"
