#pragma once
// Interlocked exchange on a word shared between threads (stop flags and the like).
#include <atomic>

// Stores the value and returns the previous one, as one atomic step.
template <typename T>
T InterlockedExchange(std::atomic<T>& target, T value) {
    return target.exchange(value, std::memory_order_acq_rel);
}
