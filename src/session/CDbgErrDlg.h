#pragma once
// "Debugger fatal error": a missing or wrong debug file (or driver) before entering debug.
#include <cstdint>
#include <string>

#include "platform/Dialog.h"
#include "session/HostRecords.h"

class CDbgErrDlg : public Dialog {
public:
    static constexpr int IDD = 8001;
    static constexpr int kErrorText = 8004;
    static constexpr int kLocateDebugFile = 8005;
    static constexpr int kLocateDriver = 8003;
    static constexpr int kGroup = 8002;

    // Mask bits: 1 debug file missing, 2 driver missing, 4 not an ELF file.
    CDbgErrDlg(uint8_t mask, DBGPROJOPTIONS* options);

    std::string Caption() const override { return "Debugger fatal error"; }
    std::vector<DialogControl> Controls() const override;
    void OnInitDialog() override;
    int OnCommand(int id) override;

    const std::string& ErrorText() const { return m_text; }

private:
    // Copies a chosen path into a fixed host field and notifies the host; false when it does not fit.
    bool StorePath(const std::string& path, char* field, size_t size, PFN_PATHNOTIFY notify);
    int Locate(const char* filter, char* field, size_t size, PFN_PATHNOTIFY notify, int endCode);

    std::string m_text;
    std::string m_shownText;
    DBGPROJOPTIONS* m_options;
};
