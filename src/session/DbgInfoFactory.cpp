#include "session/DbgInfoFactory.h"

#if TAVRIK_EDITION == 2
#include "dbginfo/CGeneralDwarfSupp.h"
#include "session/HostInterface.h"

CDbgInfoManager* CreateDbgInfoManager(const char* debugFile, uint32_t compiler, CDbgTarget*) {
    if (!debugFile) return nullptr;
    auto* manager = new CGeneralDwarfSupp();
    manager->LoadFile(debugFile);
    if (compiler != 1) manager->SetSourcePath(g_HostInfo.projectFolder);
    return manager;
}
#endif
