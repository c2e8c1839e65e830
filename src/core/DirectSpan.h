#pragma once
// A run of host bytes that holds target memory [start, start + size) in the host's byte order and
// may be read without any access rule: what the step reads instructions (and the SysTick control
// word) from without a call per access.  A span stays valid while the process-wide generation is
// unchanged; whoever adds, removes or reallocates simulated memory advances it.
#include <atomic>
#include <cstdint>
#include <cstring>

struct DirectSpan {
    const uint8_t* bytes = nullptr;
    // The same bytes where the program may also store plainly (memory it may write, whose
    // aligned word, halfword and byte stores are plain copies); null where stores follow rules.
    uint8_t* writable = nullptr;
    uint32_t start = 0;
    uint32_t size = 0;        // 0 when there is no span
    uint32_t generation = 0;  // the generation it was found in (0 is never current)

    // width at least 1.  One compare: the sum cannot wrap in 64 bits.
    bool Holds(uint32_t address, uint32_t width) const {
        return uint64_t{address - start} + width <= size;
    }
    uint32_t Halfword(uint32_t address) const {
        uint16_t v;
        std::memcpy(&v, bytes + (address - start), 2);
        return v;
    }
    void Store(uint32_t address, uint32_t width, uint32_t value) const {
        uint8_t* p = writable + (address - start);
        if (width == 4) {
            std::memcpy(p, &value, 4);
        } else if (width == 2) {
            uint16_t v = static_cast<uint16_t>(value);
            std::memcpy(p, &v, 2);
        } else {
            *p = static_cast<uint8_t>(value);
        }
    }
    uint32_t Word(uint32_t address) const {
        uint32_t v;
        std::memcpy(&v, bytes + (address - start), 4);
        return v;
    }
};

inline std::atomic<uint32_t> g_directSpanGeneration{1};

inline uint32_t DirectSpanGeneration() { return g_directSpanGeneration.load(std::memory_order_acquire); }
inline void InvalidateDirectSpans() { g_directSpanGeneration.fetch_add(1, std::memory_order_acq_rel); }
