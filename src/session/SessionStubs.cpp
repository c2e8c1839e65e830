// Steps whose subsystems are not built yet: each answers "nothing there".  Whoever builds one of
// them removes its stand-in here.
#include "session/SessionSteps.h"

CDbgTarget* CreateHardwareTarget(uint32_t) { return nullptr; }
int ConfigureDriverByType(uint32_t, void*, uint32_t, XDICONFIGINFO*) { return 0; }
CDbgInfoManager* CreateDwarfReader(const char*, uint32_t, CDbgTarget*) { return nullptr; }
