/*
 * Reads and writes words and halfwords of a RAM bank at any byte alignment, using memcpy when the
 * whole access fits and the block routines otherwise. Values pass through Order32 or Order16 in
 * both directions, and both writes return 0 on a read-only bank.
 */
#include "simulator/CRAMMembank.h"

#include <cstring>

CRAMMembank::~CRAMMembank() = default;

// The common case, an access wholly inside the bank, copies directly; an access that runs past
// the end takes the block path, which cuts it.

int CRAMMembank::WriteWord(uint32_t address, uint32_t value) {
    if (attribute_ == kBankReadOnly) return 0;
    uint32_t image = Order32(value);
    uint32_t offset = address - start_;
    // Testing offset first keeps the subtraction from wrapping. With size_ 16, offset 12 copies
    // directly and offset 13 goes to WriteBlock.
    if (offset < size_ && size_ - offset >= 4) {
        std::memcpy(data_.get() + offset, &image, 4);
        return 1;
    }
    return WriteBlock(address, &image, 4);
}

int CRAMMembank::ReadWord(uint32_t address, uint32_t* out) {
    uint32_t image = 0;
    uint32_t offset = address - start_;
    if (offset < size_ && size_ - offset >= 4) {
        std::memcpy(&image, data_.get() + offset, 4);
        *out = Order32(image);
        return 1;
    }
    // ReadBlock takes length by pointer; the read counts as complete only if it still holds 4
    // afterwards, yet *out is written either way.
    uint32_t length = 4;
    ReadBlock(address, &image, &length);
    *out = Order32(image);
    return length == 4;
}

int CRAMMembank::WriteHalfword(uint32_t address, uint32_t value) {
    if (attribute_ == kBankReadOnly) return 0;
    uint16_t image = Order16(static_cast<uint16_t>(value));
    uint32_t offset = address - start_;
    if (offset < size_ && size_ - offset >= 2) {
        std::memcpy(data_.get() + offset, &image, 2);
        return 1;
    }
    return WriteBlock(address, &image, 2);
}

int CRAMMembank::ReadHalfword(uint32_t address, uint16_t* out) {
    uint16_t image = 0;
    uint32_t offset = address - start_;
    if (offset < size_ && size_ - offset >= 2) {
        std::memcpy(&image, data_.get() + offset, 2);
        *out = Order16(image);
        return 1;
    }
    uint32_t length = 2;
    ReadBlock(address, &image, &length);
    *out = Order16(image);
    return length == 2;
}
