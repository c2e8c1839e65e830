// The RDI driver's text output, sent to the host's output window.
#include <cstdio>

#include "backends/RdiRecords.h"
#include "session/HostInterface.h"

namespace {
constexpr size_t kDriverTextSize = 4096;
}

void PrintRDIDebugText(void*, const char* format, va_list arguments) {
    if (format == nullptr) return;
    // The format comes with the driver's own arguments: this is the interface's printf.
    char text[kDriverTextSize];
    if (vsnprintf(text, sizeof text, format, arguments) < 0) return;
    text[kDriverTextSize - 1] = '\0';
    SendMessageA(g_HostInfo.window, g_HostInfo.message, kOutputWindow, reinterpret_cast<intptr_t>(text));
}
