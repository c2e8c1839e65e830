// Steps whose subsystems are not built yet: each answers "nothing there".  Whoever builds one of
// them removes its stand-in here.
#include "session/SessionSteps.h"
