/*
 * Checks message queues that belong to single threads, and windows whose handlers run on the
 * thread that created them. One thread posts by thread id or sends to a window handle, while the
 * owner takes messages off with a loop, a pump or a pumping wait. Before posting to a second
 * thread, a test waits until that thread has published a flag, an id or a handle through an
 * atomic. What the other thread recorded is compared only after Join, so plain containers need no
 * further ordering there.
 */
#include "platform/MessageQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Thread.h"

namespace {

constexpr UINT kProgressMessage = 0x466;

// Checks the condition about once a millisecond and gives up after 20 seconds, so a condition that
// never holds fails the test instead of hanging it. The condition is tried before the clock, so
// one that already holds returns true without sleeping.
template <typename F>
bool Eventually(F condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        Sleep(1);
    }
    return true;
}

// The thread only sleeps and calls no queue function, so it has an id but no queue. mayFinish
// keeps it alive across the post, which shows that the missing queue, not an ended thread, makes
// the post fail. Id 0 is refused as well.
TEST(MessageQueue, PostingNeedsTheThreadsQueue) {
    std::atomic<bool> mayFinish{false};
    std::atomic<DWORD> id{0};
    JoinableThread thread([&] {
        id = GetCurrentThreadId();
        while (!mayFinish) Sleep(1);
    });
    ASSERT_TRUE(Eventually([&] { return id != 0; }));
    EXPECT_FALSE(PostThreadMessageA(id, WM_USER, 0, 0));  // no queue yet
    mayFinish = true;
    thread.Join();
    EXPECT_FALSE(PostThreadMessageA(0, WM_USER, 0, 0));
}

TEST(MessageQueue, LoopTakesPostedMessagesInOrderUntilQuit) {
    std::vector<MSG> taken;
    std::atomic<bool> ready{false};
    std::atomic<int> exitCode{-1};
    JoinableThread thread([&] {
        // The queue must exist before ready is set. Otherwise the first post below could arrive
        // too early and fail, as in the test above.
        EnsureMessageQueue();
        ready = true;
        exitCode = RunMessageLoop([&](const MSG& msg) {
            taken.push_back(msg);
            return true;
        });
    });
    ASSERT_TRUE(Eventually([&] { return ready.load(); }));
    EXPECT_TRUE(PostThreadMessageA(thread.Id(), kProgressMessage, 10, 0));
    EXPECT_TRUE(PostThreadMessageA(thread.Id(), kProgressMessage, 20, -1));
    // The quit message is posted last, so the loop first takes the two before it. Its wParam, 3,
    // becomes the result of RunMessageLoop, and it is not given to the callback, which is why
    // taken holds two messages and not three.
    EXPECT_TRUE(PostThreadMessageA(thread.Id(), WM_QUIT, 3, 0));
    thread.Join();
    EXPECT_EQ(exitCode, 3);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].message, kProgressMessage);
    EXPECT_EQ(taken[0].wParam, 10u);
    EXPECT_EQ(taken[1].wParam, 20u);
    EXPECT_EQ(taken[1].lParam, -1);
    // A message posted to a thread rather than to a window carries no window handle.
    EXPECT_EQ(taken[1].hwnd, nullptr);
    // The thread ended: its queue is gone.
    EXPECT_FALSE(PostThreadMessageA(thread.Id(), WM_QUIT, 0, 0));
}

TEST(MessageQueue, PeekLeavesOrRemovesAndPumpKeepsQuit) {
    MSG msg{};
    EXPECT_FALSE(PeekMessageA(&msg, PM_REMOVE));
    ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), WM_USER, 1, 0));
    // PM_NOREMOVE reports the message but leaves it queued, so the next call finds it again and
    // takes it off, and the third call finds nothing.
    EXPECT_TRUE(PeekMessageA(&msg, PM_NOREMOVE));
    EXPECT_TRUE(PeekMessageA(&msg, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 1u);
    EXPECT_FALSE(PeekMessageA(&msg, PM_REMOVE));

    ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), WM_USER, 2, 0));
    EXPECT_TRUE(PumpMessages());
    EXPECT_FALSE(PeekMessageA(&msg, PM_REMOVE));
    // PostQuitMessage queues the quit for the calling thread. PumpMessages returns false when it
    // meets it, but does not use it up, so an outer GetMessageA still ends with false and reads
    // exit code 5 from wParam.
    PostQuitMessage(5);
    EXPECT_FALSE(PumpMessages());
    EXPECT_FALSE(GetMessageA(&msg));  // still there for the loop
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 5u);
}

// The progress window's shape: a user-interface thread with one window, to which another thread
// sends text (waiting for it) and posts thread messages, then closes it and ends the thread.
TEST(MessageQueue, WindowOfAnotherThreadRunsItsHandlerOnItsOwnThread) {
    struct Seen {
        UINT message;
        uintptr_t wParam;
        std::string text;
        DWORD thread;
    };
    std::mutex mutex;
    std::vector<Seen> seen;
    std::atomic<HWND> window{nullptr};
    std::atomic<bool> exited{false};
    JoinableThread ui([&] {
        // The handler runs on the thread that made the window, while the test reads the results
        // from another one, hence the lock around seen.
        ThreadWindow dialog([&](UINT message, uintptr_t wParam, intptr_t lParam) -> intptr_t {
            std::string text;
            if (message == WM_COPYDATA) {
                auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
                // cbData counts the terminating NUL, so one is taken off: 21 bytes sent give 20
                // characters of text. The text is copied because the sender's buffer is only
                // borrowed for the length of the call.
                text.assign(static_cast<const char*>(data->lpData), data->cbData - 1);
            }
            std::lock_guard<std::mutex> lock(mutex);
            seen.push_back({message, wParam, text, GetCurrentThreadId()});
            return message == WM_COPYDATA ? 77 : 0;
        });
        window = dialog.Handle();
        // Every thread message goes to the dialog first.
        RunMessageLoop([&](const MSG& msg) {
            SendMessageA(dialog.Handle(), msg.message, msg.wParam, msg.lParam);
            return msg.hwnd == nullptr;
        });
        exited = true;
    });
    ASSERT_TRUE(Eventually([&] { return window.load() != nullptr; }));

    char text[] = "Init Debug Device...";
    COPYDATASTRUCT data{0, static_cast<DWORD>(std::strlen(text) + 1), text};
    // SendMessageA returns only after the handler has answered, so data and text can live on this
    // stack. The 77 shows that the handler's result travels back across threads. Since this call
    // is over before the two posts below, WM_COPYDATA is the first entry in seen.
    EXPECT_EQ(SendMessageA(window, WM_COPYDATA, 0, reinterpret_cast<intptr_t>(&data)), 77);
    EXPECT_TRUE(PostThreadMessageA(ui.Id(), kProgressMessage, 50, 0));
    EXPECT_TRUE(PostMessageA(window, WM_CLOSE, 0, 0));
    while (!PostThreadMessageA(ui.Id(), WM_QUIT, 0, 0)) Sleep(1);
    ui.Join();
    EXPECT_TRUE(exited);

    // The order of the first three entries is what matters, so further ones are allowed.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0].message, WM_COPYDATA);
    EXPECT_EQ(seen[0].text, "Init Debug Device...");
    EXPECT_EQ(seen[1].message, kProgressMessage);
    EXPECT_EQ(seen[1].wParam, 50u);
    EXPECT_EQ(seen[2].message, WM_CLOSE);
    for (const Seen& s : seen) EXPECT_EQ(s.thread, ui.Id());
    // The window and its thread are gone: posting to it fails.
    EXPECT_FALSE(PostMessageA(window, WM_CLOSE, 0, 0));
}

// A sender must not stay blocked when the window's thread ends without handling the message. The
// handler would answer 1 and answer starts at -1, so the final 0 shows both that SendMessageA
// returned and that the handler did not supply the result.
TEST(MessageQueue, SenderIsReleasedWhenTheOwnerEnds) {
    std::atomic<HWND> window{nullptr};
    std::atomic<intptr_t> answer{-1};
    JoinableThread sender;
    // The owner never handles its messages: it ends once the message is waiting.
    JoinableThread owner([&] {
        ThreadWindow w([](UINT, uintptr_t, intptr_t) -> intptr_t { return 1; });
        window = w.Handle();
        while (GetQueueStatus(QS_SENDMESSAGE) == 0) Sleep(1);
        // A message sent from another thread is reported under QS_SENDMESSAGE only and does not
        // count as a posted one.
        EXPECT_EQ(GetQueueStatus(QS_POSTMESSAGE), 0u);
    });
    ASSERT_TRUE(Eventually([&] { return window.load() != nullptr; }));
    sender.Start([&] { answer = SendMessageA(window, WM_USER, 0, 0); });
    owner.Join();
    sender.Join();
    EXPECT_EQ(answer, 0);
}

// The window belongs to the test's thread, so its handler can run only while that thread pumps
// inside the wait. The worker sets the event after it has seen handledOn change. A wait that
// merely blocked would therefore leave the posted message unhandled.
TEST(MessageQueue, PumpingWaitHandlesMessagesUntilTheEventIsSet) {
    Event done(true, false);
    std::atomic<DWORD> handledOn{0};
    ThreadWindow window([&](UINT message, uintptr_t, intptr_t) -> intptr_t {
        if (message == WM_USER) handledOn = GetCurrentThreadId();
        return 0;
    });
    HWND handle = window.Handle();
    JoinableThread worker([&] {
        PostMessageA(handle, WM_USER, 0, 0);
        Eventually([&] { return handledOn != 0; });
        done.Set();
    });
    int slices = 0;
    EXPECT_EQ(WaitPumpingMessages(done, 5, [&] {
                  ++slices;
                  return false;
              }),
              WAIT_OBJECT_0);
    worker.Join();
    EXPECT_EQ(handledOn, GetCurrentThreadId());
    EXPECT_GE(slices, 1);
}

TEST(MessageQueue, PumpingWaitEndsWhenTheSliceCallbackSaysSo) {
    Event never(true, false);
    int slices = 0;
    // The callback says stop on its third call, and the wait then reports WAIT_TIMEOUT because the
    // event was never set.
    EXPECT_EQ(WaitPumpingMessages(never, 1, [&] { return ++slices == 3; }), WAIT_TIMEOUT);
    EXPECT_EQ(slices, 3);
    Event already(true, true);
    // An event that is already set wins over a callback that would end the wait.
    EXPECT_EQ(WaitPumpingMessages(already, 100, [] { return true; }), WAIT_OBJECT_0);
}

TEST(MessageQueue, SentMessagesAreHandledDuringThePumpingWait) {
    Event done(true, false);
    std::atomic<intptr_t> answer{0};
    ThreadWindow window([&](UINT message, uintptr_t wParam, intptr_t) -> intptr_t {
        // Doubling wParam makes each route to the handler recognisable: 21 gives 42 from the
        // worker, 4 gives 8 when sent on the own thread, and 5 gives 10 through DispatchMessageA.
        return message == WM_USER ? static_cast<intptr_t>(wParam) * 2 : 0;
    });
    HWND handle = window.Handle();
    JoinableThread worker([&] {
        answer = SendMessageA(handle, WM_USER, 21, 0);
        done.Set();
    });
    // No slice callback is given, so here the event alone ends the wait. The worker can set it
    // only after its SendMessageA was answered by this thread.
    EXPECT_EQ(WaitPumpingMessages(done, 5, {}), WAIT_OBJECT_0);
    worker.Join();
    EXPECT_EQ(answer, 42);
    // On its own thread a window's handler runs at once.
    EXPECT_EQ(SendMessageA(handle, WM_USER, 4, 0), 8);
    MSG posted{handle, WM_USER, 5, 0};
    EXPECT_EQ(DispatchMessageA(&posted), 10);
    // Without a window handle there is no handler to call, so dispatching yields 0.
    MSG threadMessage{nullptr, WM_USER, 5, 0};
    EXPECT_EQ(DispatchMessageA(&threadMessage), 0);
}

}  // namespace
