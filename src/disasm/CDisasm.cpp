/*
 * Gives CDisasm its virtual destructor, through which DeleteDisassembler destroys the concrete
 * object.
 */
#include "disasm/CDisasm.h"

CDisasm::~CDisasm() = default;
