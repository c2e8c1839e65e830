/*
 * Composes a numbered error text from a bit mask and lets the user point the project at another
 * debug file or driver. The constructor builds the text once, and OnInitDialog copies it to the
 * member that Controls shows, so the error text is blank before then. OnCommand sends both locate
 * buttons through Locate, which asks the presenter for a path and has StorePath write it straight
 * into the project options. With null options the locate buttons do nothing, while Retry and Quit
 * still work.
 */
#include "session/CDbgErrDlg.h"

#include <cstdio>
#include <cstring>

#include "platform/Edition.h"
#include "platform/Presenter.h"
#include "session/HostInterface.h"

CDbgErrDlg::CDbgErrDlg(uint8_t mask, DBGPROJOPTIONS* options) : m_options(options) {
    struct Item { uint8_t bit; const char* text; };
    static const Item kItemsE2[] = {
        {1, "Debug symbol file not found!\n\r"},
        {2, "Debug driver not found!\r\n"},
        {4, "Debug File is not a appliction file(ELF File)\r\n"},
    };
    static const Item kItemsE1[] = {
        {1, "Debug symbol file not found!\n\r"},
        {2, "Debug driver not found!\n\r"},
    };
    const Item* items = kEdition == 2 ? kItemsE2 : kItemsE1;
    size_t count = kEdition == 2 ? 3 : 2;
    int number = 1;
    for (size_t i = 0; i < count; ++i) {
        // The number advances only for bits that are set, so in edition 2 mask 5 lists the symbol
        // file as (1) and the ELF complaint as (2). Edition 1 has no entry for bit 4 and would
        // show no text for it alone.
        if (!(mask & items[i].bit)) continue;
        char prefix[16];
        snprintf(prefix, sizeof prefix, "(%d) ", number++);
        m_text += prefix;
        m_text += items[i].text;
    }
}

std::vector<DialogControl> CDbgErrDlg::Controls() const {
    std::vector<DialogControl> c;
    c.push_back({kGroup, ControlKind::Group, "Fatal Error(s)", {}, -1, true});
    c.push_back({kErrorText, ControlKind::Text, m_shownText, {}, -1, true});
    c.push_back({kLocateDebugFile, ControlKind::Button, "Locate Debug File", {}, -1, true});
    c.push_back({kLocateDriver, ControlKind::Button, "Locate Driver", {}, -1, true});
    c.push_back({IDOK, ControlKind::Button, "Retry", {}, -1, true});
    c.push_back({IDCANCEL, ControlKind::Button, "Quit", {}, -1, true});
    return c;
}

void CDbgErrDlg::OnInitDialog() { m_shownText = m_text; }

bool CDbgErrDlg::StorePath(const std::string& path, char* field, size_t size, PFN_PATHNOTIFY notify) {
    // Equality is refused too, because the terminating NUL needs a byte: a field of 8 bytes takes
    // at most 7 characters.
    if (path.size() >= size) {
        MessageBoxA(nullptr, "The chosen path is too long for the project.", "Debugger fatal error", MB_OK);
        return false;
    }
    memcpy(field, path.c_str(), path.size() + 1);
    // The callback gets the project field itself, not the chosen string, so the copy has to come
    // first.
    if (notify) notify(field);
    return true;
}

int CDbgErrDlg::Locate(const char* filter, char* field, size_t size, PFN_PATHNOTIFY notify, int endCode) {
    FileDialogRequest request;
    request.filter = filter;
    request.defaultExtension = ".*";
    std::string path;
    // Cancelling the file dialog or getting an empty path leaves the field as it was.
    if (!CurrentPresenter()->ChooseFile(request, &path) || path.empty()) return kDialogStaysOpen;
    if (!m_options || !StorePath(path, field, size, notify)) return kDialogStaysOpen;
    return endCode;
}

int CDbgErrDlg::OnCommand(int id) {
    DBGTARGETOPTIONS* target = TargetOptions(m_options);
    switch (id) {
    case kLocateDebugFile:
        if (!m_options) return kDialogStaysOpen;
        // A stored debug file closes the dialog with IDOK, just as Retry does. A stored driver
        // keeps it open, so the debug file can still be chosen afterwards.
        return Locate("Debug Files (*.elf)|*.elf|All Files (*.*)|*.*|", m_options->debugFile,
                      sizeof m_options->debugFile, target ? target->debugFileChanged : nullptr, IDOK);
    case kLocateDriver:
        if (!m_options) return kDialogStaysOpen;
        return Locate("Debug Files (*.dll)|*.dll|All Files (*.*)|*.*|", m_options->driverPath,
                      sizeof m_options->driverPath, target ? target->driverPathChanged : nullptr,
                      kDialogStaysOpen);
    case IDOK:
        return IDOK;
    case IDCANCEL:
        return IDCANCEL;
    default:
        return kDialogStaysOpen;
    }
}
