/*
 * Sends progress records to the host's service and keeps one record up to date while a wait runs.
 */
#include "session/HostProgress.h"

#include "platform/MessageQueue.h"
#include "session/HostInterface.h"

void SendHostProgress(PROGRESSRECORD& record, uint32_t state) {
    record.state = state;
    if (g_HostInfo.service) g_HostInfo.service(kServiceProgress, &record);
}

DWORD WaitShowingHostProgress(Event& event, const char* text, bool show, const std::function<bool()>& finished) {
    PROGRESSRECORD record{0, 0, 0, 100, text};
    if (show) {
        SendHostProgress(record, kProgressOpen);
        record.position = 10;
        SendHostProgress(record, kProgressUpdate);
    }
    DWORD result = WaitPumpingMessages(event, 100, [&] {
        if (show) {
            // From 10 the slices show 20, 30 up to 100, then 0 and 10 again.
            record.position = record.position + 10 > 100 ? 0 : record.position + 10;
            SendHostProgress(record, kProgressUpdate);
        }
        // An empty finished yields false, so it never ends the wait.
        return finished && finished();
    });
    if (show) SendHostProgress(record, kProgressClose);
    return result;
}
