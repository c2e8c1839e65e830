#pragma once
// The library's application object: it owns the progress window's thread (edition 2) and offers
// the progress helpers that the session and the hardware back-ends call.
#include <atomic>
#include <cstdint>
#include <memory>

class CUIThread;

class CQuorbelApp {
public:
    CQuorbelApp();
    ~CQuorbelApp();

    // 1: open the progress window on its own thread; 0: close it and wait for the thread.
    void ShowProgress(uint32_t show);
    void SetProgressText(const char* text);
    void SetProgressPercent(int percent);
    void SetProgressRatio(uint32_t done, int total);

    std::atomic<uint8_t> m_bCancelled{0};

private:
    std::unique_ptr<CUIThread> m_pProgressThread;
};

CQuorbelApp& TheApp();

void ReportProgressText(const char* text);
void ReportProgressPercent(int percent);
void ReportProgressRatio(uint32_t done, int total);
bool IsCancelRequested();

// How long opening the window may take before entering debug goes on without it.
constexpr uint32_t kProgressReadyTimeoutMs = 5000;
// Thread message that carries the percentage.
constexpr uint32_t kProgressMessage = 0x466;
