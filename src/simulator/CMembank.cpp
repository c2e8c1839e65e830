/*
 * Holds the bytes of one simulated memory range in a zero-filled heap store and serves word,
 * halfword, byte and block accesses to it. An address becomes an offset from the bank's start;
 * accesses that fit copy directly, and words or halfwords that do not fit go through the block
 * functions, which shorten them. Words and halfwords are converted to the target's byte order on
 * the way, while blocks are copied as they are. Allocate must succeed before the bank has
 * contents, and replacing the store also invalidates the direct spans.
 */
#include "simulator/CMembank.h"

#include <cstdint>
#include <cstring>

#include "core/DirectSpan.h"
#include "platform/Edition.h"
#include "session/HostInterface.h"

namespace {
// Stores at least this large are replaced by fresh zero pages on a clear instead of written over.
constexpr uint64_t kFreshStoreSize = 1u << 20;

// The sum is widened because a size near 4 GiB would wrap in 32 bits. Even a size of 0 asks for
// three bytes. The memory comes from calloc, so its owner must release it with free.
uint8_t* AllocateStore(uint32_t size) {
    uint64_t bytes = uint64_t{size} + 3;  // three spare bytes past the end
    if (bytes > SIZE_MAX) return nullptr;
    return static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
}
}  // namespace

// The body runs before the members are destroyed, so the spans are dropped while the store still
// exists.
CMembank::~CMembank() { InvalidateDirectSpans(); }

void CMembank::Refused(uint32_t address) const {
    if constexpr (kEdition == 2)
        PrintToOutputWindow("No Write permission in the Address 0x%08X !\n", address);
    else
        PrintToOutputWindow("No Write permission in the Address 0x%08X !", address);
}

// An access wholly inside the bank copies directly; one that runs past its end takes the block
// path, which cuts it.

int CMembank::WriteWord(uint32_t address, uint32_t value) {
    // The read-only check sits in the word, halfword and byte writes; WriteBlock has none, so a
    // block can fill a read-only bank.
    if (attribute_ == kBankReadOnly) {
        Refused(address);
        return 0;
    }
    uint32_t image = Order32(value);
    // In a bank at 0x20000000, address 0x20000006 is rounded down to offset 4. An address below
    // the start wraps to a large offset, which the size test then rejects or the block path
    // handles.
    uint32_t offset = (address & ~3u) - start_;
    // Subtracting from the size avoids offset + 4, which could wrap.
    if (offset < size_ && size_ - offset >= 4) {
        std::memcpy(data_.get() + offset, &image, 4);
        return 1;
    }
    return WriteBlock(address & ~3u, &image, 4);
}

int CMembank::ReadWord(uint32_t address, uint32_t* out) {
    // The preset matters when the block read is cut short: the bytes past the end read as 0, and
    // the result is 0 because fewer than four arrived.
    uint32_t image = 0;
    uint32_t offset = (address & ~3u) - start_;
    if (offset < size_ && size_ - offset >= 4) {
        std::memcpy(&image, data_.get() + offset, 4);
        *out = Order32(image);
        return 1;
    }
    uint32_t length = 4;
    ReadBlock(address & ~3u, &image, &length);
    *out = Order32(image);
    return length == 4;
}

int CMembank::WriteHalfword(uint32_t address, uint32_t value) {
    if (attribute_ == kBankReadOnly) {
        Refused(address);
        return 0;
    }
    uint16_t image = Order16(static_cast<uint16_t>(value));
    uint32_t offset = (address & ~1u) - start_;
    if (offset < size_ && size_ - offset >= 2) {
        std::memcpy(data_.get() + offset, &image, 2);
        return 1;
    }
    return WriteBlock(address & ~1u, &image, 2);
}

int CMembank::ReadHalfword(uint32_t address, uint16_t* out) {
    uint16_t image = 0;
    uint32_t offset = (address & ~1u) - start_;
    if (offset < size_ && size_ - offset >= 2) {
        std::memcpy(&image, data_.get() + offset, 2);
        *out = Order16(image);
        return 1;
    }
    uint32_t length = 2;
    ReadBlock(address & ~1u, &image, &length);
    *out = Order16(image);
    return length == 2;
}

int CMembank::WriteByte(uint32_t address, uint32_t value) {
    if (attribute_ == kBankReadOnly) {
        Refused(address);
        return 0;
    }
    uint32_t offset = address - start_;
    if (offset >= size_) return 0;
    data_[offset] = static_cast<uint8_t>(value);
    return 1;
}

int CMembank::ReadByte(uint32_t address, uint8_t* out) {
    uint32_t offset = address - start_;
    if (offset >= size_) return 0;
    *out = data_[offset];
    return 1;
}

int CMembank::ReadBlock(uint32_t address, void* buffer, uint32_t* length) {
    uint32_t offset = 0, cut = 0;
    if (length == nullptr) return 0;
    // A null buffer is accepted when there is nothing to copy. On failure the length is zeroed so
    // the caller sees that no byte arrived.
    if (!Span(address, *length, &offset, &cut) || (buffer == nullptr && cut != 0)) {
        *length = 0;
        return 0;
    }
    if (cut != 0) std::memcpy(buffer, data_.get() + offset, cut);
    *length = cut;
    return 1;
}

int CMembank::WriteBlock(uint32_t address, const void* buffer, uint32_t length) {
    uint32_t offset = 0, cut = 0;
    if (!Span(address, length, &offset, &cut) || (buffer == nullptr && cut != 0)) return 0;
    if (cut != 0) std::memcpy(data_.get() + offset, buffer, cut);
    return 1;
}

int CMembank::Allocate(uint32_t start, uint32_t size, uint32_t attribute) {
    uint32_t base = start & ~3u;
    if (uint64_t{base} + size > (uint64_t{1} << 32)) {
        PrintToOutputWindow("Memory range 0x%08X + 0x%08X passes the end of the address space !\n",
                            start, size);
        return 0;
    }
    // The new store is obtained before the old one is released, so a failed allocation leaves the
    // bank as it was.
    uint8_t* store = AllocateStore(size);
    if (store == nullptr) {
        PrintToOutputWindow("Not enough memory for the range 0x%08X + 0x%08X !\n", start, size);
        return 0;
    }
    data_.reset(store);
    InvalidateDirectSpans();
    start_ = base;
    size_ = size;
    attribute_ = attribute;
    return 1;
}

void CMembank::Clear() {
    if (!data_) {
        if (size_ != 0) data_.reset(AllocateStore(size_));
        InvalidateDirectSpans();
        return;
    }
    if (size_ >= kFreshStoreSize) {
        // If no fresh store can be had, control falls through to the memset, so the clear still
        // happens.
        if (uint8_t* fresh = AllocateStore(size_)) {
            data_.reset(fresh);
            InvalidateDirectSpans();
            return;
        }
    }
    // The three spare bytes are cleared too, as in a fresh store.
    std::memset(data_.get(), 0, size_t{size_} + 3);
}
