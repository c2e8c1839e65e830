/*
 * Pins the binary layout of records exchanged with the host: the function table is declared here,
 * and sizes and offsets of the peripheral records are checked against fixed numbers.
 */
#pragma once
// The host's table of virtual-register functions (DBGSTATUS word 10).
#include <cstdint>

#include "session/HostRecords.h"
#include "simulator/AgsiInterface.h"

// The position of each entry is its contract with the host; six pointers make 24 bytes at 4 bytes
// each.
struct VTRACCESSFUNCS {
    uint32_t (*define)(const char* name, uint32_t type, uint32_t value);   // 0
    uint32_t (*read)(uint32_t index, uint32_t* out);                        // 1
    uint32_t (*write)(uint32_t index, uint32_t value);                      // 2: low 8 bits only
    uint32_t (*setWatch)(uint32_t index, AGSICALLBACK callback, uint32_t kind);  // 3
    uint32_t (*find)(const char* name);                                      // 4: -1 when none
    uint32_t (*get)(uint32_t index, uint32_t* out);                          // 5
};
TAVRIK_CHECK_SIZE(VTRACCESSFUNCS, 24);
TAVRIK_CHECK_SIZE(PERIMENUITEM, 24);
// 6144 bytes hold 256 items of 24 bytes.
TAVRIK_CHECK_OFFSET(PERIMENUTABLE, count, 6144);
TAVRIK_CHECK_OFFSET(PERIMENUTABLE, text, 6148);
TAVRIK_CHECK_OFFSET(PERIMENUTABLE, entry, 6404);
TAVRIK_CHECK_SIZE(PERIMENUTABLE, 6408);
TAVRIK_CHECK_SIZE(PERIPHSTARTUP, 20);
TAVRIK_CHECK_OFFSET(PERIDIALOGDESC, update, 28);
