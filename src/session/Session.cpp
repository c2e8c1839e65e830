#include "session/Session.h"

CDbgTarget* g_pDbgTarget = nullptr;
CDbgInfoManager* g_pDbgInfo = nullptr;
CDisasm* g_pDisasm = nullptr;

uint32_t g_CallStackFirst = kDefaultCallStackFirst;
uint32_t g_CallStackSecond = kDefaultCallStackSecond;
uint32_t g_FormatHex = 0;
uint32_t g_bBusy = 0;
uint32_t g_bStopRequested = 0;
