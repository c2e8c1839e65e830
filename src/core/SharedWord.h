#pragma once
// A 32-bit word of the processor state that several threads read and write (the sleep state:
// the debugger thread, the sleep thread through the interrupt controller, peripheral threads).
// It reads and assigns like a plain word but every access is atomic, and it copies by value so
// that the record holding it stays copyable.
#include <atomic>
#include <cstdint>

class SharedWord {
public:
    constexpr SharedWord(uint32_t value = 0) noexcept : value_(value) {}
    SharedWord(const SharedWord& other) noexcept : value_(other.Load()) {}
    SharedWord& operator=(const SharedWord& other) noexcept {
        Store(other.Load());
        return *this;
    }
    SharedWord& operator=(uint32_t value) noexcept {
        Store(value);
        return *this;
    }
    operator uint32_t() const noexcept { return Load(); }

    uint32_t Load() const noexcept { return value_.load(std::memory_order_seq_cst); }
    void Store(uint32_t value) noexcept { value_.store(value, std::memory_order_seq_cst); }
    // Replaces expected by desired when the word holds expected; true when it did.
    bool Replace(uint32_t expected, uint32_t desired) noexcept {
        return value_.compare_exchange_strong(expected, desired, std::memory_order_seq_cst);
    }

private:
    std::atomic<uint32_t> value_;
};
static_assert(sizeof(SharedWord) == 4 && alignof(SharedWord) == 4, "SharedWord is one aligned word");
