// The session's factory of disassemblers.
#include "disasm/CM3Disasm.h"
#include "session/SessionSteps.h"

CDisasm* NewM3Disassembler() { return new CM3Disasm(); }

void DeleteDisassembler(CDisasm* disasm) { delete disasm; }
