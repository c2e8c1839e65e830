#pragma once
// Dialog templates as data: a dialog's caption and controls as the resource script lays them out;
// the dialog classes fill in their controls' state.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/Dialog.h"

constexpr int IDC_STATIC = -1;

struct DialogItemTemplate {
    int id;
    ControlKind kind;
    const char* text;
    const char* const* items = nullptr;  // combo-box entries
    size_t itemCount = 0;
};

struct DialogTemplate {
    int id;
    const char* caption;
    const DialogItemTemplate* items;
    size_t itemCount;
};

// The template's controls with their texts and entries, nothing selected, all enabled.
inline std::vector<DialogControl> TemplateControls(const DialogTemplate& dialog) {
    std::vector<DialogControl> controls;
    controls.reserve(dialog.itemCount);
    for (size_t i = 0; i < dialog.itemCount; ++i) {
        const DialogItemTemplate& item = dialog.items[i];
        controls.emplace_back(item.id, item.kind, item.text != nullptr ? item.text : "",
                              std::vector<std::string>(item.items, item.items + item.itemCount));
    }
    return controls;
}
