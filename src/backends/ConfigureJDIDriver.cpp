// The configuration of a JDI driver outside a session (ConfigXDI kind 1).
#include <cstring>

#include "backends/JdiRecords.h"
#include "backends/XdiConfigInfo.h"
#include "platform/Presenter.h"
#include "session/HostInterface.h"

void ConfigureJDIDriver(HMODULE driver, uint32_t, XDICONFIGINFO* info) {
    auto getJdi = reinterpret_cast<PFN_GetJDI>(GetProcAddress(driver, "GetJDI"));
    if (getJdi == nullptr) {
        MessageBoxA(nullptr, "This is not a JDI implementation!", nullptr, MB_OK);
        return;
    }
    JDIFUNCS table;
    std::memset(&table, 0, sizeof table);
    table.hostWindow = g_HostInfo.window;
    table.hostMessage = g_HostInfo.message;
    table.outputSelector = static_cast<uint32_t>(kOutputWindow);
    getJdi(&table);
    // The host's text must stay terminated for the driver, whatever the host left in its field.
    if (info != nullptr && table.configure != nullptr) {
        info->optionText[sizeof info->optionText - 1] = '\0';
        table.configure(info->optionText);
    }
}
