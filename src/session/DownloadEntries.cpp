// Download entries: the dialog (entry 1) and the direct downloads of an application or a binary
// file (entries 20 and 21).
#include "platform/Edition.h"
#include "platform/Event.h"
#include "platform/Paths.h"
#include "platform/Thread.h"
#include "session/CDbgTarget.h"
#include "session/CQuorbelApp.h"
#include "session/DownloadJob.h"
#include "session/DriverEntries.h"
#include "session/HostInterface.h"
#include "session/HostProgress.h"
#include "session/Session.h"

#if TAVRIK_EDITION == 2
#include "platform/Dialog.h"
#include "session/CDownCodeDlg.h"
#endif

namespace {

// Edition 1: the job runs on a worker while this thread waits, pumping its messages and showing
// progress through the host unless a caller's display is already up.
void RunJobOnWorker(DOWNLOADJOB& job, const char* text) {
    Event done(true, false);
    JoinableThread worker([&] {
        RunDownloadJob(&job);
        SetEvent(&done);
    });
    DWORD wait = WaitShowingHostProgress(done, text, g_bBusy == 0);
    if (wait != WAIT_OBJECT_0) PrintToOutputWindow("unknown error:%u", wait);
    worker.Join();
}

intptr_t Download(const char* path, uint32_t address, uint32_t isBinary) {
    if (path == nullptr || g_pDbgTarget == nullptr) return 0;
    char full[MAX_PATH];
    DWORD length = GetFullPathNameA(path, MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH || !FileExists(full)) return 0;
    DOWNLOADJOB job{full, address, isBinary, 0};
    if constexpr (kEdition == 2) {
        // Under the dialog the caller's progress window is already up.
        bool ownWindow = g_bBusy == 0;
        if (ownWindow) TheApp().ShowProgress(1);
        RunDownloadJob(&job);
        if (ownWindow) TheApp().ShowProgress(0);
    } else {
        RunJobOnWorker(job, isBinary ? "DownLoad Binary File..." : "DownLoad Application...");
    }
    if (job.result) {
        if (isBinary) PrintToOutputWindow("DownLoad Binary File %s OK...\r\n", path);
        else PrintToOutputWindow("DownLoad Application %s OK...\r\n", path);
    }
    return HostU32(job.result);
}

}  // namespace

void DrvDownloadCode() {
#if TAVRIK_EDITION == 2
    DOWNCODEREQUEST request;
    CDownCodeDlg dialog(&request, g_HostInfo.projectFolder);
    if (dialog.DoModal() != IDOK) return;
    g_bBusy = 1;
    TheApp().ShowProgress(1);
    if (request.fileType == kDownCodeHex || request.fileType == kDownCodeElf)
        DrvDownloadApplication(request.file.c_str());
    else
        DrvDownloadBinaryFile(request.file.c_str(), request.startAddress);
    TheApp().ShowProgress(0);
    g_bBusy = 0;
#endif
}

intptr_t DrvDownloadApplication(const char* path) { return Download(path, 0, 0); }

intptr_t DrvDownloadBinaryFile(const char* path, uint32_t address) { return Download(path, address, 1); }
