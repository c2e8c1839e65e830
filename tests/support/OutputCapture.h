#pragma once
// Collects what the driver prints to the host's output window while it lives.
#include <string>
#include <vector>

#include "platform/Window.h"
#include "session/HostInterface.h"

class OutputCapture {
public:
    OutputCapture() : saved_(g_HostInfo) {
        current_ = this;
        g_HostInfo.window = &window_;
        g_HostInfo.message = 0x400;
    }
    ~OutputCapture() {
        g_HostInfo = saved_;
        current_ = nullptr;
    }
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    std::vector<std::string> lines;  // one entry per call, output window only

private:
    static intptr_t Receive(HOSTWINDOW*, uint32_t, uintptr_t wParam, intptr_t lParam) {
        if (current_ != nullptr && wParam == kOutputWindow)
            current_->lines.emplace_back(reinterpret_cast<const char*>(lParam));
        return 1;
    }
    static inline OutputCapture* current_ = nullptr;
    DBGHOSTINFO saved_;
    HOSTWINDOW window_{Receive, nullptr};
};
