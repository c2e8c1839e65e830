#pragma once
// The family of simulator targets; it adds nothing to the debug-target interface.
#include "session/CDbgTarget.h"

class CArmulator : public CDbgTarget {};
