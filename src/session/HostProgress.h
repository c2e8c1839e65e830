#pragma once
// Edition 1 shows progress through the host (service 3) while its host thread waits for a worker.
#include <cstdint>
#include <functional>

#include "platform/Event.h"
#include "session/HostRecords.h"

struct PROGRESSRECORD {
    uint32_t state;     // kProgressOpen, kProgressUpdate, kProgressClose
    uint32_t position;
    uint32_t zero;
    uint32_t range;     // 100
    const char* text;
};
TAVRIK_CHECK_OFFSET(PROGRESSRECORD, text, 16);
TAVRIK_CHECK_SIZE(PROGRESSRECORD, 20);

constexpr uint32_t kProgressOpen = 1;
constexpr uint32_t kProgressClose = 2;
constexpr uint32_t kProgressUpdate = 3;

// Hands the record to the host's service 3 with the state.
void SendHostProgress(PROGRESSRECORD& record, uint32_t state);

// Waits for the event in 100 ms slices, pumping the calling thread's messages.  With show, the
// host's progress display is opened at 0, set to 10, advanced by 10 per slice (0 again after 100)
// and closed at the end.  finished (when given) is asked after each slice and ends the wait too.
// The wait's result (WAIT_OBJECT_0 when the event was signalled).
DWORD WaitShowingHostProgress(Event& event, const char* text, bool show, const std::function<bool()>& finished = {});
