// Edition 2 never compiles or runs the init script after a reset.
#include "session/SessionSteps.h"

#if TAVRIK_EDITION == 2
void RunInitScriptOnReset(CDbgTarget*) {}
int RunTargetInitScript(CDbgTarget*) { return 1; }
#endif
