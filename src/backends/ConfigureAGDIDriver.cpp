// The configuration of an AGDI driver outside a session (ConfigXDI kind 2).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backends/AgdiRecords.h"
#include "backends/AgentHelpers.h"
#include "backends/XdiConfigInfo.h"
#include "platform/Edition.h"
#include "platform/Presenter.h"

namespace {
constexpr uint32_t kCapProbeNew = 12, kCapConfigureNew = 11, kCapProbe = 2, kCapStartup = 109;
constexpr uint32_t kCapConfigure = 1, kCapConfigureAlt = 110;

// The driver's text back into the host's field, read no further than the copy's size.
void CopyBackOptionText(XDICONFIGINFO* info, const char* text, size_t size) {
    // The length is bounded first because a driver may leave its buffer unterminated. Longer text
    // is cut to leave room for the terminator in the host's field.
    const size_t n = BoundedLength(text, size);
    const size_t keep = n < sizeof info->optionText ? n : sizeof info->optionText - 1;
    std::memcpy(info->optionText, text, keep);
    info->optionText[keep] = '\0';
}
}  // namespace

// Lends the driver zeroed buffers and the shared startup record, lets it edit the options, and
// copies the resulting text into info. A mode other than 0 or 1, or a library without DllUv3Cap,
// leaves the text unchanged and shows no message.
void ConfigureAGDIDriver(HMODULE driver, uint32_t mode, XDICONFIGINFO* info) {
    if (driver == reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0xFFFFFFFFu)) || driver == nullptr) {
        MessageBoxA(nullptr, "Driver for AGDI could not be loaded!", nullptr, MB_OK);
        return;
    }
    if (info == nullptr) return;
    AGDICONFIGINFO config{};
    config.hostWord = info->agdiWord;
    config.driverPath = static_cast<char*>(std::calloc(1, kXdiPathSize));
    config.driver = driver;
    config.textSize = kAgdiConfigTextSize;
    // One zeroed byte more than the size told to the driver, so text filling the whole size still
    // ends in a zero.
    config.optionText = static_cast<char*>(std::calloc(1, kAgdiConfigTextSize + 1));
    config.buffer = static_cast<char*>(std::calloc(1, kXdiPathSize));
    if (config.driverPath && config.optionText && config.buffer) {
        // The precision keeps the read inside the host's field even when its text has no
        // terminator.
        std::snprintf(config.driverPath, kXdiPathSize, "%.*s", static_cast<int>(BoundedLength(info->driverPath, kXdiPathSize)),
                      info->driverPath);
        std::snprintf(config.optionText, kAgdiConfigTextSize, "%.*s",
                      static_cast<int>(BoundedLength(info->optionText, kXdiOptionTextSize)), info->optionText);

        AGDISTARTUPINFO& s = g_AgdiStartupInfo;
        // Saved before edition 2 overwrites it, because g_AgdiStartupInfo is shared with a running
        // session.
        char* const sessionFolder = s.projectFolder;
        if constexpr (kEdition == 2) {
            if (info->deviceTexts != nullptr) {
                CopyTextField(s.deviceName, info->deviceTexts[1]);
                CopyTextField(s.deviceText, info->deviceTexts[0]);
            }
            s.projectFolder = info->projectFolder;
            std::snprintf(s.optionText, sizeof s.optionText, "%.*s",
                          static_cast<int>(BoundedLength(info->optionText, kXdiOptionTextSize)), info->optionText);
        }

        auto cap = reinterpret_cast<PFN_DllUv3Cap>(GetProcAddress(driver, "DllUv3Cap"));
        if (cap != nullptr && (mode == 0 || mode == 1)) {
            // The answer 7 selects the newer call, which works on the startup record alone. The
            // edited text is therefore taken from s, not from config.
            if (kEdition == 2 && cap(kCapProbeNew, nullptr) == 7) {
                cap(kCapConfigureNew, &s);
                CopyBackOptionText(info, s.optionText, sizeof s.optionText);
            } else if (cap(kCapProbe, nullptr) == 7) {
                // The startup record goes first, so that the driver has it when the configure call
                // arrives.
                cap(kCapStartup, &s);
                cap(mode == 0 ? kCapConfigure : kCapConfigureAlt, &config);
                CopyBackOptionText(info, config.optionText, kAgdiConfigTextSize);
            } else {
                MessageBoxA(nullptr, "The DLL Driver is not for ARM Cortex-m3!!!", nullptr, MB_OK);
            }
        }
        // The host's folder is lent to the driver for this call only; a session's own copy comes back.
        s.projectFolder = sessionFolder;
    }
    // Reached after a failed allocation too; free accepts the null pointers.
    std::free(config.driverPath);
    std::free(config.optionText);
    std::free(config.buffer);
}
