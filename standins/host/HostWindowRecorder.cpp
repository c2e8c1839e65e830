/*
 * Stores the text sent to a host window and can forward it to an echo. The static procedure finds
 * its recorder through the window's context pointer, appends a copy of the text, then calls the
 * echo with that copy. The list and the echo each have their own mutex.
 */
#include "HostWindowRecorder.h"

namespace hoststandin {

HostWindowRecorder::HostWindowRecorder() : window_{&HostWindowRecorder::Procedure, this} {}

void HostWindowRecorder::SetEcho(Echo echo) {
    std::lock_guard<std::mutex> lock(echoMutex_);
    echo_ = std::move(echo);
}

intptr_t HostWindowRecorder::Procedure(HOSTWINDOW* window, uint32_t message, uintptr_t wParam,
                                       intptr_t lParam) {
    auto* self = static_cast<HostWindowRecorder*>(window->context);
    const char* text = reinterpret_cast<const char*>(lParam);
    // A null text is recorded as an empty string, so the message still leaves an entry.
    std::string copy = text ? text : "";
    // The echo runs outside the record lock so that it may read the recorder.
    std::lock_guard<std::mutex> echoLock(self->echoMutex_);
    {
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->texts_.push_back({message, wParam, copy});
    }
    // echoMutex_ is still held here and is not recursive, so an echo must not call SetEcho.
    if (self->echo_) self->echo_(wParam, copy);
    return 1;
}

std::vector<WindowText> HostWindowRecorder::Texts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
}

std::string HostWindowRecorder::Text(uintptr_t wParam) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string all;
    for (const WindowText& t : texts_) {
        if (t.wParam == wParam) all += t.text;
    }
    return all;
}

void HostWindowRecorder::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    texts_.clear();
}

std::vector<std::string> SplitDisplayLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            // For "a\r\nb" the '\r' stores "a" and the '\n' finds an empty line, so nothing is
            // added.
            if (!line.empty()) lines.push_back(std::move(line));
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

}  // namespace hoststandin
