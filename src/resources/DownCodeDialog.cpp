/*
 * Holds the download dialog as constant data: its controls, caption, file filters and message
 * texts.
 */
#include "resources/DownCodeDialog.h"

#include "platform/Edition.h"

// Edition 1 has no download dialog.
#if TAVRIK_EDITION == 2

namespace {

// The combo-box index links this list to kDownCodeFilters, so both must keep the same order: index
// 1 is Intel Hex here and *.hex there.
const char* const kFileTypes[kDownCodeFileTypes] = {"Binary File", "Intel Hex File", "Debug File(axf,elf)"};

const DialogItemTemplate kItems[] = {
    {IDC_STATIC, ControlKind::Text, "File Type:"},
    {IDC_DOWNCODE_FILETYPE, ControlKind::ComboBox, "", kFileTypes, kDownCodeFileTypes},
    {IDC_STATIC, ControlKind::Text, "Start Addr:"},
    {IDC_DOWNCODE_STARTADDR, ControlKind::Edit, ""},
    {IDC_STATIC, ControlKind::Text, "Select File:"},
    {IDC_DOWNCODE_FILENAME, ControlKind::Edit, ""},
    {IDC_DOWNCODE_BROWSE, ControlKind::Button, "..."},
    {IDOK, ControlKind::Button, "OK"},
    {IDCANCEL, ControlKind::Button, "Cancel"},
};

}  // namespace

// The header's extern declaration gives this const object external linkage; without the include it
// would be local to this file.
const DialogTemplate kDownCodeDialog = {IDD_DOWNCODE, "DownLoad code from file", kItems, sizeof kItems / sizeof kItems[0]};

// Each filter is a run of label|pattern| pairs, closed by one more bar.
const char* const kDownCodeFilters[kDownCodeFileTypes] = {
    "Binary File (*.bin)|*.bin;|All Files (*.*)|*.*||",
    "Hex File (*.hex)|*.hex;|All Files (*.*)|*.*||",
    "Elf File (*.elf,*.axf)|*.elf;*axf;|All Files (*.*)|*.*||",
};

const char kDownCodeMessageCaption[] = "Pelmora";
const char kDownCodeNoFile[] = "You have not select file!";
const char kDownCodeNoStartAddress[] = "The start address is empty!";
const char kDownCodeBadStartAddress[] = "The start address is not a number!";
const char kDownCodeFileNameLineBreak[] = "The file name must not contain a line break!";

#endif
