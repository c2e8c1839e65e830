#pragma once
// Window text: the host's window handle is a procedure plus its context.
#include <cstdint>

struct HOSTWINDOW {
    intptr_t (*procedure)(HOSTWINDOW* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    void* context;
};
using HWND = HOSTWINDOW*;

// wParam values of driver text.
constexpr uintptr_t kOutputWindow = 12;
constexpr uintptr_t kCommandWindow = 32;

// Calls the window's procedure; 0 for a null handle or a handle without a procedure.
inline intptr_t SendMessageA(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (window == nullptr || window->procedure == nullptr) return 0;
    return window->procedure(window, message, wParam, lParam);
}
