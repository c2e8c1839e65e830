/*
 * Checks events, critical sections, atomic exchange and joinable threads, mostly by letting
 * several threads meet on one object. Where waiters are to be released, the test first polls
 * WaitingThreads until they are all blocked, because a pulse leaves nothing behind for a thread
 * that comes later. Waits with a timeout of 0 serve to probe the state without blocking. An
 * auto-reset event is changed by such a probe, because a successful wait uses up the signal.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>

#include "platform/CriticalSection.h"
#include "platform/Event.h"
#include "platform/Interlocked.h"
#include "platform/Thread.h"

namespace {

// Polls until the condition holds; false after a generous bound (a hang, not a slow machine).
template <typename F>
bool Eventually(F condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        Sleep(1);
    }
    return true;
}

TEST(Event, WaitOnUnsignalledEventTimesOut) {
    for (bool manual : {true, false}) {
        Event event(manual, false);
        EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT);
        EXPECT_EQ(event.Wait(20), WAIT_TIMEOUT);
        // A wait on a null event also reports WAIT_TIMEOUT.
        EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_TIMEOUT);
    }
}

TEST(Event, ManualResetStaysSignalledUntilReset) {
    Event event(true, true);
    EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0);
    // The second wait succeeds too, because waiting does not use up the signal of a manual-reset
    // event.
    EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0);
    EXPECT_TRUE(ResetEvent(&event));
    EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(&event));
    EXPECT_EQ(WaitForSingleObject(&event, 0), WAIT_OBJECT_0);
}

TEST(Event, AutoResetReleasesOneWaitAndResets) {
    Event event(false, true);
    EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT);
    event.Set();
    // IsSignalled only looks at the state, so the wait after it still finds the signal and is the
    // one that clears it.
    EXPECT_TRUE(event.IsSignalled());
    EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0);
    EXPECT_FALSE(event.IsSignalled());
}

TEST(Event, SetReleasesWaitersOnOtherThreads) {
    for (bool manual : {true, false}) {
        Event event(manual, false);
        std::atomic<int> released{0};
        std::vector<JoinableThread> waiters(3);
        for (auto& t : waiters) {
            t.Start([&] {
                if (event.Wait(INFINITE) == WAIT_OBJECT_0) ++released;
            });
        }
        ASSERT_TRUE(Eventually([&] { return event.WaitingThreads() == 3; }));
        if (manual) {
            event.Set();  // one Set releases them all
        } else {
            // One Set releases one waiter.
            ASSERT_TRUE(Eventually([&] {
                // Setting an event that is already signalled adds nothing, so two quick calls
                // could release just one waiter. The next Set therefore waits until the previous
                // signal has been taken, and this repeats until all three are released.
                if (!event.IsSignalled()) event.Set();
                return released == 3;
            }));
        }
        for (auto& t : waiters) t.Join();
        EXPECT_EQ(released, 3) << (manual ? "manual" : "auto");
    }
}

TEST(Event, PulseWithoutWaitersLeavesItUnsignalled) {
    for (bool manual : {true, false}) {
        // The event starts signalled, so this also shows that a pulse clears a signal that was
        // there before.
        Event event(manual, true);
        EXPECT_TRUE(PulseEvent(&event));
        EXPECT_FALSE(event.IsSignalled());
        EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT);
    }
}

TEST(Event, ManualPulseReleasesEveryWaiterThenResets) {
    Event event(true, false);
    std::atomic<int> released{0};
    std::vector<JoinableThread> waiters(2);
    for (auto& t : waiters) {
        t.Start([&] {
            if (event.Wait(INFINITE) == WAIT_OBJECT_0) ++released;
        });
    }
    // Both waiters must be blocked before the pulse. One that arrived later would find the event
    // unsignalled and wait forever.
    ASSERT_TRUE(Eventually([&] { return event.WaitingThreads() == 2; }));
    event.Pulse();
    for (auto& t : waiters) t.Join();
    EXPECT_EQ(released, 2);
    EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT);
}

TEST(Event, AutoPulseReleasesExactlyOneWaiter) {
    Event event(false, false);
    std::atomic<int> released{0};
    std::vector<JoinableThread> waiters(2);
    for (auto& t : waiters) {
        t.Start([&] {
            if (event.Wait(INFINITE) == WAIT_OBJECT_0) ++released;
        });
    }
    ASSERT_TRUE(Eventually([&] { return event.WaitingThreads() == 2; }));
    event.Pulse();
    ASSERT_TRUE(Eventually([&] { return released == 1; }));
    // The second waiter is still blocked and no signal is left over, so the pulse was used up by
    // the first.
    EXPECT_EQ(event.WaitingThreads(), 1);
    EXPECT_FALSE(event.IsSignalled());
    event.Set();  // lets the other one go
    for (auto& t : waiters) t.Join();
    EXPECT_EQ(released, 2);
}

TEST(Event, StopWaitsForThePulseOfARunThatEnds) {
    // A run loop pulses its event when it ends; the stopper sets the flag and waits for that pulse.
    Event ended(false, false);
    std::atomic<uint32_t> stop{0};
    JoinableThread run([&] {
        while (stop.load() == 0) Sleep(1);
        // The pulse must not come before the stopper is waiting, or it would be lost and the wait
        // below would run out its 20 seconds.
        ASSERT_TRUE(Eventually([&] { return ended.WaitingThreads() == 1; }));
        ended.Pulse();
    });
    // InterlockedExchange stores the new value and returns the old one: 0 on the way in, 1 when
    // the flag is taken back.
    EXPECT_EQ(InterlockedExchange(stop, 1u), 0u);
    EXPECT_EQ(ended.Wait(20000), WAIT_OBJECT_0);
    EXPECT_EQ(InterlockedExchange(stop, 0u), 1u);
}

TEST(Event, SameNameSharesOneEvent) {
    Event first(true, false, "VyxInitCM3DbgTarget");
    {
        Event second(false, true, "VyxInitCM3DbgTarget");  // opens the existing one: manual, unsignalled
        EXPECT_FALSE(second.IsSignalled());
        second.Set();
        EXPECT_EQ(first.Wait(0), WAIT_OBJECT_0);
        EXPECT_EQ(second.Wait(0), WAIT_OBJECT_0);  // manual: still signalled
    }
    // The first event is still signalled at this point, so the unsignalled state shows that a
    // different name, or no name, gets an event of its own.
    Event other(true, false, "Other");
    EXPECT_FALSE(other.IsSignalled());
    Event unnamed(true, false);
    EXPECT_FALSE(unnamed.IsSignalled());
}

TEST(Event, NameIsFreeAgainAfterItsLastEvent) {
    { Event once(true, true, "ShortLived"); }
    // If the signalled event had outlived its scope, this would open it and be signalled as well.
    Event again(true, false, "ShortLived");
    EXPECT_FALSE(again.IsSignalled());
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
    CriticalSection section;
    CriticalSectionLock outer(section);
    {
        CriticalSectionLock inner(section);
        // Starts as true, so a false afterwards can only come from TryEnter. The attempt has to
        // run on another thread, because the owner may enter again.
        std::atomic<bool> entered{true};
        JoinableThread other([&] { entered = section.TryEnter(); });
        other.Join();
        EXPECT_FALSE(entered);
    }
    std::atomic<bool> entered{true};
    JoinableThread other([&] { entered = section.TryEnter(); });
    other.Join();
    EXPECT_FALSE(entered);  // the outer hold still counts
}

TEST(CriticalSection, SerialisesUpdates) {
    CriticalSection section;
    // A plain integer on purpose: the lock alone protects it, and updates lost between threads
    // would leave it below 4 * 10000 = 40000.
    long counter = 0;
    std::vector<JoinableThread> threads(4);
    for (auto& t : threads) {
        t.Start([&] {
            for (int i = 0; i < 10000; ++i) {
                CriticalSectionLock lock(section);
                ++counter;
            }
        });
    }
    for (auto& t : threads) t.Join();
    EXPECT_EQ(counter, 40000);
}

TEST(Thread, IdIsKnownAtStartAndSeenByTheThread) {
    std::atomic<DWORD> seen{0};
    JoinableThread thread;
    EXPECT_EQ(thread.Id(), 0u);
    ASSERT_TRUE(thread.Start([&] { seen = GetCurrentThreadId(); }));
    // The id can be read as soon as Start returns, whether or not the thread has run yet. It is
    // copied here for the comparison after Join.
    DWORD id = thread.Id();
    EXPECT_NE(id, 0u);
    EXPECT_FALSE(thread.Start([] {}));  // not joined yet
    thread.Join();
    EXPECT_EQ(seen, id);
    EXPECT_NE(GetCurrentThreadId(), id);
    EXPECT_EQ(GetCurrentThreadId(), GetCurrentThreadId());
    EXPECT_TRUE(thread.Start([] {}));  // joined: may start again
}

TEST(Thread, DestructorJoins) {
    std::atomic<bool> done{false};
    {
        JoinableThread thread([&] {
            // The delay makes it likely that the thread is still running when the scope ends, so
            // done is true only if the destructor waits for it.
            Sleep(5);
            done = true;
        });
    }
    EXPECT_TRUE(done);
}

}  // namespace
