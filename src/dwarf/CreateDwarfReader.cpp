// Edition 1's factory of debug-information readers, by the compiler kind of the project.
#include "dwarf/CDwarfSuppKind1.h"
#include "dwarf/CDwarfSuppKind3.h"
#include "dwarf/CDwarfSuppKind4.h"
#include "platform/Presenter.h"
#include "session/SessionSteps.h"

namespace {
const char kUnsupportedCompilerText[] =
    "the Compiler your use,may not support now,you will cann't see the debug infromation when debug";
}

CDbgInfoManager* CreateDwarfReader(const char* path, uint32_t kind, CDbgTarget* target) {
    if (path == nullptr) return nullptr;
    CDwarfReader* reader = nullptr;
    switch (kind) {
        case 1: reader = new CDwarfSuppKind1(target); break;
        case 3: reader = new CDwarfSuppKind3(target); break;
        case 4: reader = new CDwarfSuppKind4(target); break;
        default:
            MessageBoxA(nullptr, kUnsupportedCompilerText, nullptr, MB_OK);
            return nullptr;
    }
    reader->LoadFile(path);  // a reader that found nothing answers IsLoaded with 0
    return reader;
}
