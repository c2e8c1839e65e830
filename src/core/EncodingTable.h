#pragma once
// The decoders' encoding rows and the index that finds the row of an instruction quickly.
// A row is one encoding as the architecture manual lists it: the bits that identify it
// (mask/value), the instruction number, how its operands are taken apart, the preset flags
// (form, U, P, W), the operand printer and a few rules about S, IT and ".W".
#include <cstdint>
#include <vector>

#include "core/DecodedInstr.h"

namespace encoding {

// Fills the operand fields (and may refine opcode or display) from the instruction bits.
using Extract = void (*)(DECODEDINSTR& d, uint32_t bits);

enum Rule : uint8_t {
    kNoAdvance = 1 << 0,   // leaves the IT-block state alone
    kSOutsideIt = 1 << 1,  // 16-bit: S outside an IT block; inside, the block's condition instead
    kSAlways = 1 << 2,     // S whatever the IT state
    kSBit20 = 1 << 3,      // 32-bit: S from hw1 bit 4
    kWide = 1 << 4,        // shown with ".W"
};

struct Encoding {
    uint32_t mask;
    uint32_t value;
    uint32_t opcode;
    Extract extract;
    uint32_t flags;
    uint8_t display;
    uint8_t rules;
};

// Buckets the rows by the key bits of the instruction: a bucket holds, in table order, every
// row that can match an instruction with that key, and ends with a row that matches anything,
// so a lookup tests a few rows and always finds one.
class EncodingIndex {
public:
    // key(bits) gives the bucket of an instruction; spread(key) gives the key bits back in their
    // instruction positions, keyMask those positions.
    EncodingIndex(std::vector<const Encoding*> rows, const Encoding* fallback, uint32_t bucketCount,
                  uint32_t keyMask, uint32_t (*spread)(uint32_t key)) {
        start_.reserve(bucketCount + 1);
        for (uint32_t k = 0; k < bucketCount; ++k) {
            start_.push_back(static_cast<uint32_t>(rows_.size()));
            uint32_t keyBits = spread(k);
            bool complete = false;  // a row matching every instruction of the bucket was added
            for (const Encoding* e : rows) {
                uint32_t m = e->mask & keyMask;
                if ((keyBits & m) != (e->value & m)) continue;
                rows_.push_back({e->mask, e->value, e});
                if ((e->mask & ~keyMask) == 0) {
                    complete = true;
                    break;
                }
            }
            if (!complete) rows_.push_back({0, 0, fallback});
        }
        start_.push_back(static_cast<uint32_t>(rows_.size()));
    }

    const Encoding& Find(uint32_t key, uint32_t bits) const {
        const Slot* p = rows_.data() + start_[key];
        while ((bits & p->mask) != p->value) ++p;
        return *p->row;
    }

private:
    // A row's bits beside it, so that rows that do not match are never fetched.
    struct Slot {
        uint32_t mask, value;
        const Encoding* row;
    };
    std::vector<uint32_t> start_;
    std::vector<Slot> rows_;
};

// Starts a decode: the record is cleared but for its IT-block state, which is dropped when the
// instruction is not the one the block expected next.
inline void BeginDecode(DECODEDINSTR& d, uint32_t address, uint32_t xpsr, uint32_t length) {
    d.address = address;
    d.xpsr = xpsr;
    d.opcode = d.op1 = d.op2 = d.op3 = d.rd = 0;
    d.flags = kCondNone << kCondShift;
    d.displayForm = 0;
    d.wide = 0;
    d.length = length;
    if (d.itLeft > 0 && address != d.nextAddress) {
        d.itLeft = 0;
        d.itElseMask = 0;
    }
}

constexpr uint32_t Bits(uint32_t v, unsigned hi, unsigned lo) {
    return v >> lo & ((2u << (hi - lo)) - 1u);
}

constexpr uint32_t SignExtend(uint32_t v, unsigned bits) {
    uint32_t m = 1u << (bits - 1);
    return ((v & ((m << 1) - 1u)) ^ m) - m;
}

}  // namespace encoding
