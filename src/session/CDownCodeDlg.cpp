/*
 * Collects the file type, file and start address of a download and remembers them in an INI file
 * in the project folder. OnInitDialog loads the last choices into members, Controls shows them,
 * and SetControlText, SelectItem and the browse button change them. OnOK copies them to the
 * request and saves them only after ValidateInput passes. A change of type is the exception: it
 * reaches the request at once, so it stays there even when the dialog is cancelled.
 */
#include "session/CDownCodeDlg.h"

#include "platform/Edition.h"

// Edition 1 has no download dialog.
#if TAVRIK_EDITION == 2

#include "platform/Paths.h"
#include "platform/Presenter.h"
#include "resources/DownCodeDialog.h"
#include "session/CIni.h"

namespace {

constexpr char kIniFile[] = "DbgDownCode.ini";
constexpr char kSection[] = "DownCode";
constexpr char kFileTypeKey[] = "FileType";
constexpr char kFileNameKey[] = "FileName";
constexpr char kStartAddressKey[] = "StartAddress";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

int Complain(const char* text) {
    return MessageBoxA(nullptr, text, kDownCodeMessageCaption, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

CDownCodeDlg::CDownCodeDlg(DOWNCODEREQUEST* request, const char* projectFolder) : m_request(request) {
    // The request is written through here and its pointer kept, so it must be non-null and outlive
    // the dialog.
    m_request->flag = 0;
    std::string folder = projectFolder != nullptr ? projectFolder : "";
    // An empty folder gets no separator, which leaves the bare file name as a relative path
    // instead of one at the drive root.
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
    m_iniPath = folder + kIniFile;
}

std::string CDownCodeDlg::Caption() const { return kDownCodeDialog.caption; }

std::vector<DialogControl> CDownCodeDlg::Controls() const {
    std::vector<DialogControl> controls = TemplateControls(kDownCodeDialog);
    for (DialogControl& control : controls) {
        switch (control.id) {
            case IDC_DOWNCODE_FILETYPE: control.selection = m_fileType; break;
            case IDC_DOWNCODE_STARTADDR:
                control.text = m_startText;
                control.enabled = m_startEnabled;
                break;
            case IDC_DOWNCODE_FILENAME: control.text = m_fileText; break;
            default: break;
        }
    }
    return controls;
}

void CDownCodeDlg::OnInitDialog() {
    m_fileType = 0;
    // Without a settings file the start address keeps its initial "0x0". With a file that lacks
    // the key it becomes empty, and ValidateInput then refuses it for a binary file.
    if (FileExists(m_iniPath.c_str())) {
        CIni ini(m_iniPath.c_str());
        uint32_t type = ini.GetUInt(kSection, kFileTypeKey, 0, 10);
        // A type the list does not hold (an edited file) falls back to the first.
        m_fileType = type < kDownCodeFileTypes ? static_cast<int>(type) : 0;
        m_fileText = ini.GetCString(kSection, kFileNameKey, "");
        m_startText = ini.GetCString(kSection, kStartAddressKey, "");
    }
    m_startEnabled = m_fileType == 0;
}

void CDownCodeDlg::SetControlText(int id, const std::string& text) {
    if (id == IDC_DOWNCODE_FILENAME) m_fileText = text;
    // Text for the disabled field is dropped, so the earlier address is still there when the user
    // returns to the binary type.
    if (id == IDC_DOWNCODE_STARTADDR && m_startEnabled) m_startText = text;
}

void CDownCodeDlg::SelectItem(int id, int index) {
    // m_fileType later indexes kDownCodeFilters, so an index outside the list must not get
    // through.
    if (id != IDC_DOWNCODE_FILETYPE || index < 0 || index >= kDownCodeFileTypes) return;
    m_fileType = index;
    OnSelChangeFileType();
}

int CDownCodeDlg::OnCommand(int id) {
    switch (id) {
        case IDOK: return OnOK();
        case IDCANCEL: return IDCANCEL;
        case IDC_DOWNCODE_BROWSE: OnBrowseFile(); return kDialogStaysOpen;
        default: return kDialogStaysOpen;
    }
}

void CDownCodeDlg::OnSelChangeFileType() {
    m_request->fileType = static_cast<uint32_t>(m_fileType);
    m_startEnabled = m_fileType == 0;
}

void CDownCodeDlg::OnBrowseFile() {
    FileDialogRequest request;
    request.filter = kDownCodeFilters[m_fileType];
    std::string path;
    if (CurrentPresenter()->ChooseFile(request, &path)) m_fileText = path;
}

bool CDownCodeDlg::ValidateInput() {
    // The comma operator discards the message box result and returns false.
    if (m_fileText.empty()) return Complain(kDownCodeNoFile), false;
    // The settings file holds one value per line.
    if (HasLineBreak(m_fileText)) return Complain(kDownCodeFileNameLineBreak), false;
    if (m_fileType == 0 && m_startText.empty()) return Complain(kDownCodeNoStartAddress), false;
    // A start address that is no number would load the file at 0, over the vector table.
    uint32_t address = 0;
    // Types other than binary skip the number check, but a line break is refused for them as well,
    // since OnOK saves the text whatever the type.
    if ((m_fileType == 0 && !ParseStartAddress(m_startText, &address)) || HasLineBreak(m_startText))
        return Complain(kDownCodeBadStartAddress), false;
    return true;
}

int CDownCodeDlg::OnOK() {
    if (!ValidateInput()) return kDialogStaysOpen;
    m_request->file = m_fileText;
    m_request->fileType = static_cast<uint32_t>(m_fileType);
    // Only the non-binary types get here with an empty address, because ValidateInput refuses it
    // for a binary file.
    if (m_startText.empty()) m_startText = "0x0";
    uint32_t address = 0;
    // Leftover text that is no number can pass validation for a non-binary type; the request then
    // gets 0, while the text itself is saved unchanged.
    m_request->startAddress = ParseStartAddress(m_startText, &address) ? address : 0;
    CIni ini(m_iniPath.c_str());
    ini.WriteUInt(kSection, kFileTypeKey, static_cast<uint32_t>(m_fileType), 10);
    ini.WriteString(kSection, kFileNameKey, m_fileText.c_str());
    ini.WriteString(kSection, kStartAddressKey, m_startText.c_str());
    return IDOK;
}

// Skips leading blanks, picks the base from the prefix, gathers digits, then requires that only
// blanks remain. The value is written only on success. "0x10" gives 16, "010" gives 8 and "10"
// gives 10, while "-1" fails because a sign is no digit.
bool CDownCodeDlg::ParseStartAddress(const std::string& text, uint32_t* value) {
    size_t i = 0, n = text.size();
    while (i < n && IsBlank(text[i])) ++i;
    uint32_t base = 10;
    if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    } else if (i < n && text[i] == '0') {
        // The leading zero is not skipped, so it counts as a digit and a lone "0" is a valid
        // address.
        base = 8;
    }
    uint64_t number = 0;
    size_t digits = 0;
    for (; i < n; ++i, ++digits) {
        char c = text[i];
        uint32_t digit;
        if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
        else break;
        // Hexadecimal letters are recognised in every base and turned down here, so "09" fails as
        // octal and "1F" fails as decimal.
        if (digit >= base) return false;
        number = number * base + digit;
        // Testing after each digit also keeps the 64-bit sum from wrapping, however long the text
        // is, as the number is below 2^32 before each multiplication.
        if (number > 0xFFFFFFFFull) return false;
    }
    while (i < n && IsBlank(text[i])) ++i;
    // A bare "0x" fails for want of digits, and "12 34" fails because the scan stops before the
    // end.
    if (digits == 0 || i != n) return false;
    *value = static_cast<uint32_t>(number);
    return true;
}

#endif
