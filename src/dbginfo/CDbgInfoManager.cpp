/*
 * Supplies the out-of-line destructor and, in edition 2, two do-nothing defaults.
 */
#include "dbginfo/CDbgInfoManager.h"

CDbgInfoManager::~CDbgInfoManager() = default;

#if TAVRIK_EDITION == 2
void CDbgInfoManager::Notify(uint32_t) {}
void CDbgInfoManager::SetSourcePath(const char*) {}
#endif
