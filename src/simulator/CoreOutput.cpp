/*
 * Passes the text as an argument, so percent signs in it print as they are.
 */
#include "core/CoreOutput.h"

#include "session/HostInterface.h"

void PrintCoreMessage(const char* text) { PrintToOutputWindow("%s", text); }
