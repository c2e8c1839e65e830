// The engine on the project's own processor core is not built into the stand-in yet.
#include "Engine.h"

namespace fakeboard {

std::unique_ptr<Engine> NewCoreEngine() { return nullptr; }

}  // namespace fakeboard
