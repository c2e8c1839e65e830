/*
 * Makes the DWARF manager in edition 2; edition 1 gets null here.
 */
#include "session/DbgInfoFactory.h"

#if TAVRIK_EDITION == 2
#include "dbginfo/CGeneralDwarfSupp.h"

CDbgInfoManager* NewGeneralDwarfSupp() { return new CGeneralDwarfSupp(); }
#else
CDbgInfoManager* NewGeneralDwarfSupp() { return nullptr; }
#endif
