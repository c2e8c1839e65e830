#pragma once
// "DownLoad code from file": the download dialog's template, file filters and messages.
#include "resources/DialogTemplate.h"

constexpr int IDD_DOWNCODE = 1001;
constexpr int IDC_DOWNCODE_FILETYPE = 1003;   // drop-down list, one entry per file type
constexpr int IDC_DOWNCODE_STARTADDR = 1004;
constexpr int IDC_DOWNCODE_FILENAME = 1005;
constexpr int IDC_DOWNCODE_BROWSE = 1006;

extern const DialogTemplate kDownCodeDialog;

// Open-file filters by file type (the combo-box index).
constexpr int kDownCodeFileTypes = 3;
extern const char* const kDownCodeFilters[kDownCodeFileTypes];

extern const char kDownCodeMessageCaption[];
extern const char kDownCodeNoFile[];
extern const char kDownCodeNoStartAddress[];
extern const char kDownCodeBadStartAddress[];
extern const char kDownCodeFileNameLineBreak[];
