#pragma once
// The host window the driver writes its text to: a HOSTWINDOW whose procedure keeps every text
// by its wParam (12 output, 32 command) and optionally hands it on as it arrives.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Window.h"

namespace hoststandin {

struct WindowText {
    uint32_t message;
    uintptr_t wParam;
    std::string text;
};

class HostWindowRecorder {
public:
    using Echo = std::function<void(uintptr_t wParam, const std::string& text)>;

    HostWindowRecorder();
    HostWindowRecorder(const HostWindowRecorder&) = delete;
    HostWindowRecorder& operator=(const HostWindowRecorder&) = delete;

    HOSTWINDOW* handle() { return &window_; }
    // Called for each text as it arrives, on the sender's thread (the driver may write from its own
    // threads); calls are serialised.
    void SetEcho(Echo echo);

    std::vector<WindowText> Texts() const;
    // Everything sent with wParam, in order, concatenated.
    std::string Text(uintptr_t wParam) const;
    std::string OutputText() const { return Text(kOutputWindow); }
    std::string CommandText() const { return Text(kCommandWindow); }
    void Clear();

private:
    static intptr_t Procedure(HOSTWINDOW* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

    HOSTWINDOW window_;
    mutable std::mutex mutex_;
    std::vector<WindowText> texts_;
    std::mutex echoMutex_;  // serialises the echo and guards it
    Echo echo_;
};

// Splits driver text into display lines: "\r\n", "\n\r", "\r" and "\n" all end a line; empty lines
// are dropped.
std::vector<std::string> SplitDisplayLines(const std::string& text);

}  // namespace hoststandin
