#pragma once
// XDICONFIGINFO: the host's record behind ConfigXDI's third argument (byte offsets on i386).
#include <cstdint>

#include "session/HostRecords.h"

constexpr size_t kXdiPathSize = 260;
constexpr size_t kXdiOptionTextSize = 4096;

struct XDICONFIGINFO {
    char driverPath[kXdiPathSize];           // 0: the library ConfigXDI loads
    char optionText[kXdiOptionTextSize];     // 260: read by AGDI and JDI, written back by AGDI
    uint32_t agdiWord;                       // 4356: first word of the AGDI configuration record
    char** deviceTexts;                      // 4360: the device record's words 0 and 1
    char* projectFolder;                     // 4364
};
TAVRIK_CHECK_OFFSET(XDICONFIGINFO, optionText, 260);
TAVRIK_CHECK_OFFSET(XDICONFIGINFO, agdiWord, 4356);
TAVRIK_CHECK_OFFSET(XDICONFIGINFO, deviceTexts, 4360);
TAVRIK_CHECK_OFFSET(XDICONFIGINFO, projectFolder, 4364);
TAVRIK_CHECK_SIZE(XDICONFIGINFO, 4368);
