/*
 * Owns the thread behind the progress window and forwards text and percentages to it. ShowProgress
 * creates and closes that thread, and the setters do nothing while there is none, which is always
 * so in edition 1. The free functions at the end reach the one shared object through TheApp.
 */
#include "session/CQuorbelApp.h"

#include <algorithm>
#include <cstring>

#include "platform/Edition.h"
#include "platform/MessageQueue.h"
#include "platform/Thread.h"
#include "session/CUIThread.h"

CQuorbelApp::CQuorbelApp() = default;

CQuorbelApp::~CQuorbelApp() {
    if (m_pProgressThread) m_pProgressThread->Close();
}

CQuorbelApp& TheApp() {
    static CQuorbelApp app;
    return app;
}

void CQuorbelApp::ShowProgress(uint32_t show) {
    if constexpr (kEdition == 1) return;  // edition 1 shows progress through the host
    if (show) {
        if (m_pProgressThread) return;
        // Cleared before Start, so a cancel set once the new thread runs cannot be wiped here.
        m_bCancelled = 0;
        m_pProgressThread = std::make_unique<CUIThread>(*this);
        m_pProgressThread->Start();
        // A window that never comes up is given up on; entering debug goes on without it.
        for (uint32_t waited = 0; !m_pProgressThread->IsReady() && !m_pProgressThread->HasExited() &&
                                  waited < kProgressReadyTimeoutMs;
             ++waited)
            Sleep(1);
    } else if (m_pProgressThread) {
        // Moving the pointer out first leaves the member null during Close, so a setter called
        // meanwhile on this thread returns early.
        std::unique_ptr<CUIThread> thread = std::move(m_pProgressThread);
        thread->Close();
    }
}

void CQuorbelApp::SetProgressText(const char* text) {
    if (!m_pProgressThread || !m_pProgressThread->IsReady() || !text) return;
    m_pProgressThread->SendText(text);
}

void CQuorbelApp::SetProgressPercent(int percent) {
    if (!m_pProgressThread) return;
    // Only the upper end is limited; a negative percentage is passed on as it is.
    m_pProgressThread->PostPercent(std::min(percent, 100));
}

void CQuorbelApp::SetProgressRatio(uint32_t done, int total) {
    if (total == 0 || !m_pProgressThread) return;
    // In 64 bits: done x 100 passes 32 bits from about 43 million on.
    int64_t ratio = static_cast<int64_t>(done) * 100 / total;
    // The limit is applied in 64 bits, before the cast to int could lose high bits of a large
    // ratio.
    m_pProgressThread->PostPercent(static_cast<int>(std::min<int64_t>(ratio, 100)));
}

void ReportProgressText(const char* text) { TheApp().SetProgressText(text); }
void ReportProgressPercent(int percent) { TheApp().SetProgressPercent(percent); }
void ReportProgressRatio(uint32_t done, int total) { TheApp().SetProgressRatio(done, total); }
bool IsCancelRequested() { return TheApp().m_bCancelled.load() != 0; }
