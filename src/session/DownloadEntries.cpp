// Download entries.
#include "session/CDbgTarget.h"
#include "session/DriverEntries.h"
#include "session/Session.h"

void DrvDownloadCode() {}

intptr_t DrvDownloadApplication(const char* path) {
    if (!g_pDbgTarget || !path) return 0;
    return g_pDbgTarget->DownloadFile(path) ? 1 : 0;
}

intptr_t DrvDownloadBinaryFile(const char*, uint32_t) { return 0; }
