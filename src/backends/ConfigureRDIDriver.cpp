// The configuration of an RDI driver outside a session (ConfigXDI kind 0).
#include "backends/RdiRecords.h"
#include "platform/Presenter.h"

uint32_t ConfigureRDIDriver(HMODULE driver) {
    auto config = reinterpret_cast<PFN_WinRDI_Config>(GetProcAddress(driver, "WinRDI_Config"));
    if (config == nullptr) {
        MessageBoxA(nullptr, "It is not a valid RDI driver!", nullptr, MB_OK);
        return 0;
    }
    return config(0, 0);
}
