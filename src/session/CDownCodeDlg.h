#pragma once
// "DownLoad code from file" (edition 2): file type, start address and file of a download; the
// last choices are kept in "DbgDownCode.ini" in the project folder.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Dialog.h"

// Filled by the dialog.
struct DOWNCODEREQUEST {
    uint32_t fileType = 0;      // 0 binary, 1 Intel HEX, 2 ELF/AXF (the combo-box index)
    uint32_t startAddress = 0;  // binary files only
    std::string file;
    uint32_t flag = 0;
};

constexpr uint32_t kDownCodeBinary = 0;
constexpr uint32_t kDownCodeHex = 1;
constexpr uint32_t kDownCodeElf = 2;

class CDownCodeDlg : public Dialog {
public:
    CDownCodeDlg(DOWNCODEREQUEST* request, const char* projectFolder);

    std::string Caption() const override;
    std::vector<DialogControl> Controls() const override;
    void OnInitDialog() override;
    void SetControlText(int id, const std::string& text) override;
    void SelectItem(int id, int index) override;
    int OnCommand(int id) override;

    void OnSelChangeFileType();
    void OnBrowseFile();
    // False (after a message box) when the dialog must stay open.
    bool ValidateInput();
    int OnOK();

    const std::string& IniPath() const { return m_iniPath; }
    // A start address as "%i" reads it (decimal, 0x hexadecimal, 0 octal), but only when the
    // whole text (blanks aside) is one unsigned number of at most 32 bits.
    static bool ParseStartAddress(const std::string& text, uint32_t* value);

private:
    DOWNCODEREQUEST* m_request;
    std::string m_iniPath;
    std::string m_fileText;
    std::string m_startText = "0x0";
    int m_fileType = 0;
    bool m_startEnabled = true;
};
