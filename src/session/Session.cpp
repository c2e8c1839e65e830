/*
 * Holds the session's shared globals and counts the run commands in flight, so that a caller can
 * wait until none is left. Each RunCommandScope raises the count for its lifetime, and the last
 * one to end wakes the waiter.
 */
#include "session/Session.h"

CDbgTarget* g_pDbgTarget = nullptr;
CDbgInfoManager* g_pDbgInfo = nullptr;
CDisasm* g_pDisasm = nullptr;

uint32_t g_CallStackFirst = kDefaultCallStackFirst;
uint32_t g_CallStackSecond = kDefaultCallStackSecond;
uint32_t g_FormatHex = 0;
uint32_t g_bBusy = 0;
std::atomic<uint32_t> g_bStopRequested{0};

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "session/CDbgTarget.h"

namespace {
std::mutex g_runMutex;
std::condition_variable g_runIdle;
int g_runCommands = 0;
}  // namespace

RunCommandScope::RunCommandScope() {
    std::lock_guard<std::mutex> lock(g_runMutex);
    ++g_runCommands;
}

RunCommandScope::~RunCommandScope() {
    std::lock_guard<std::mutex> lock(g_runMutex);
    if (--g_runCommands == 0) g_runIdle.notify_all();
}

void StopAndWaitForRunCommands() {
    std::unique_lock<std::mutex> lock(g_runMutex);
    while (g_runCommands > 0) {
        // A stop can race with the start of a run: ask again until the command has returned.
        if (g_pDbgTarget) {
            // Stop runs without the lock, because a finishing command needs the same mutex to
            // lower the count.
            lock.unlock();
            g_pDbgTarget->Stop();
            lock.lock();
        }
        g_runIdle.wait_for(lock, std::chrono::milliseconds(20));
    }
}
