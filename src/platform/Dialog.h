#pragma once
// A dialog holds its controls' state and handlers; a presenter shows it (see Presenter.h).
#include <string>
#include <utility>
#include <vector>

#include "platform/Types.h"

// Answers of message boxes and dialogs.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// A command handler's answer when the dialog stays open.
constexpr int kDialogStaysOpen = -1;

enum class ControlKind { Text, Edit, ComboBox, Button, Group, Progress };

struct DialogControl {
    DialogControl() = default;
    DialogControl(int id, ControlKind kind, std::string text, std::vector<std::string> items = {},
                  int selection = -1, bool enabled = true)
        : id(id), kind(kind), text(std::move(text)), items(std::move(items)), selection(selection), enabled(enabled) {}

    int id = 0;
    ControlKind kind = ControlKind::Text;
    std::string text;                // label, edit text or button caption
    std::vector<std::string> items;  // combo-box entries
    int selection = -1;              // selected combo-box entry
    bool enabled = true;
};

class Dialog {
public:
    virtual ~Dialog() = default;

    virtual std::string Caption() const = 0;
    // The controls as they stand now, for the presenter to show.
    virtual std::vector<DialogControl> Controls() const = 0;
    virtual void OnInitDialog() {}
    // The user changed an edit's text or picked a combo-box entry.
    virtual void SetControlText(int id, const std::string& text) {
        (void)id;
        (void)text;
    }
    virtual void SelectItem(int id, int index) {
        (void)id;
        (void)index;
    }
    // A button was pressed: the code that ends the dialog, or kDialogStaysOpen.
    virtual int OnCommand(int id) = 0;
    // The command that closing the dialog without a choice stands for.
    virtual int CancelCommand() const { return IDCANCEL; }

    // Shows the dialog through the current presenter and returns its end code.
    int DoModal();
};
