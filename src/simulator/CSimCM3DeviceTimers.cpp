// Cycle timers of the AGSI host: a difference list, soonest first, under the critical section.
#include "simulator/CSimCM3Device.h"

uint32_t CSimCM3Device::CreateTimer(AgsiCallback callback) {
    std::lock_guard<std::mutex> guard(containers_);
    timerCallbacks_.push_back(callback);
    return static_cast<uint32_t>(timerCallbacks_.size() - 1);
}

AgsiCallback CSimCM3Device::TimerCallback(uint32_t handle) {
    std::lock_guard<std::mutex> guard(containers_);
    return handle < timerCallbacks_.size() ? timerCallbacks_[handle] : nullptr;
}

int CSimCM3Device::SetTimer(uint32_t handle, uint32_t cycles) {
    {
        std::lock_guard<std::mutex> guard(containers_);
        if (handle >= timerCallbacks_.size()) return 0;
    }
    CriticalSectionLock hold(lock_);
    // Set from a timer callback, 0 cycles would expire again in the same pass, and a callback
    // that re-arms itself so would never let the pass end: it means the next cycle.
    uint32_t rest = cycles == 0 && dispatching_ != 0 ? 1 : cycles;
    auto at = pending_.begin();
    for (; at != pending_.end(); ++at) {
        if (at->count >= rest) {
            at->count -= rest;
            break;
        }
        rest -= at->count;
    }
    pending_.insert(at, PENDINGTIMER{handle, rest});
    PublishPending();
    return 1;
}

#if TAVRIK_EDITION == 2
void CSimCM3Device::StopTimer(uint32_t handle) {
    CriticalSectionLock hold(lock_);
    for (auto at = pending_.begin(); at != pending_.end(); ++at) {
        if (at->timer != handle) continue;
        if (at + 1 != pending_.end()) (at + 1)->count += at->count;
        pending_.erase(at);
        break;
    }
    PublishPending();
}
#endif

void CSimCM3Device::AdvanceTimers(uint32_t cycles) {
    uint32_t rest = cycles;
    for (;;) {
        CriticalSectionLock hold(lock_);
        if (pending_.empty()) return;
        PENDINGTIMER& first = pending_.front();
        if (rest < first.count) {
            first.count -= rest;
            return;
        }
        rest -= first.count;
        // The first entry and those due on the same cycle expire together, in list order.  They
        // leave the list before any callback runs, so what a callback sets is placed among the
        // entries left.
        size_t due = 1;
        while (due < pending_.size() && pending_[due].count == 0) ++due;
        uint32_t inlineTimers[8];
        std::vector<uint32_t> manyTimers;
        uint32_t* timers = inlineTimers;
        if (due > 8) {
            manyTimers.resize(due);
            timers = manyTimers.data();
        }
        for (size_t i = 0; i < due; ++i) timers[i] = pending_[i].timer;
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(due));
        PublishPending();
        ++dispatching_;
        for (size_t i = 0; i < due; ++i)
            if (AgsiCallback callback = TimerCallback(timers[i])) callback();
        --dispatching_;
        if (rest == 0) return;
        // The lock is given up between passes so another thread may set or stop timers.
    }
}
