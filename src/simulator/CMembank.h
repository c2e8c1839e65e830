#pragma once
// One contiguous range of simulated memory: a byte image in the target's byte order.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

// Bank attributes.
enum : uint32_t {
    kBankSystem = 0,    // system control space
    kBankRam = 1,       // IRAM and user regions marked as RAM
    kBankUser = 2,      // user regions not marked as RAM
    kBankReadOnly = 3,  // IROM: simulated writes refused
};

constexpr bool kHostLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

class CMembank {
public:
    explicit CMembank(uint32_t littleEndian) : CMembank(littleEndian, ~3u, ~1u) {}
    CMembank(const CMembank&) = delete;
    CMembank& operator=(const CMembank&) = delete;

    // Slot order is part of the design; keep it.
    virtual ~CMembank();                                                          // 0
    virtual int WriteWord(uint32_t address, uint32_t value);                      // 1
    virtual int ReadWord(uint32_t address, uint32_t* out);                        // 2
    virtual int WriteHalfword(uint32_t address, uint32_t value);                  // 3
    virtual int ReadHalfword(uint32_t address, uint16_t* out);                    // 4
    virtual int WriteByte(uint32_t address, uint32_t value);                      // 5
    virtual int ReadByte(uint32_t address, uint8_t* out);                         // 6
    virtual int ReadBlock(uint32_t address, void* buffer, uint32_t* length);      // 7
    virtual int WriteBlock(uint32_t address, const void* buffer, uint32_t length);  // 8
    // 1 when the store was allocated; 0 (with a message) for a range past the top of the
    // address space or a store that cannot be allocated.
    virtual int Allocate(uint32_t start, uint32_t size, uint32_t attribute);     // 9

    uint32_t Start() const { return start_; }
    uint32_t Size() const { return size_; }
    uint32_t Attribute() const { return attribute_; }
    uint32_t IsLittleEndian() const { return littleEndian_; }
    // The store is read and written as plain bytes (FastRead and FastWrite serve it).
    bool IsDirect() const { return direct_; }
    uint8_t* Data() { return data_.get(); }
    const uint8_t* Data() const { return data_.get(); }
    // start <= address < start + size.  One unsigned compare suffices because Allocate never
    // accepts a bank that passes the top of the address space.
    bool Contains(uint32_t address) const { return address - start_ < size_; }
    // Zero the whole store (allocating one when there is none).
    void Clear();
    // The store when the bank's accesses are plain reads of it in the host's byte order, else
    // null (a class with accessors of its own, a swapped byte order, no store).
    const uint8_t* DirectBytes() const { return direct_ && !Swapped() ? data_.get() : nullptr; }

    // The word, halfword and byte accessors of this class and of CRAMMembank without the
    // virtual call, for accesses wholly inside the bank; false sends the caller to the virtual
    // accessor (an access past the end, a refused write, a class with accessors of its own).
    bool FastRead(uint32_t address, uint32_t width, uint32_t* value) const {
        uint32_t offset = (address & AlignMask(width)) - start_;
        if (!direct_ || offset >= size_ || size_ - offset < width) return false;
        const uint8_t* p = data_.get() + offset;
        if (width == 4) {
            uint32_t v;
            std::memcpy(&v, p, 4);
            *value = Order32(v);
        } else if (width == 2) {
            uint16_t v;
            std::memcpy(&v, p, 2);
            *value = Order16(v);
        } else {
            *value = *p;
        }
        return true;
    }
    bool FastWrite(uint32_t address, uint32_t width, uint32_t value) {
        uint32_t offset = (address & AlignMask(width)) - start_;
        if (!direct_ || attribute_ == kBankReadOnly || offset >= size_ || size_ - offset < width) return false;
        uint8_t* p = data_.get() + offset;
        if (width == 4) {
            uint32_t v = Order32(value);
            std::memcpy(p, &v, 4);
        } else if (width == 2) {
            uint16_t v = Order16(static_cast<uint16_t>(value));
            std::memcpy(p, &v, 2);
        } else {
            *p = static_cast<uint8_t>(value);
        }
        return true;
    }

protected:
    // wordMask and halfwordMask: how word and halfword addresses are aligned (~0 for none).
    CMembank(uint32_t littleEndian, uint32_t wordMask, uint32_t halfwordMask)
        : littleEndian_(littleEndian), wordMask_(wordMask), halfwordMask_(halfwordMask) {}
    // A class that overrides the accessors clears this, so that FastRead and FastWrite defer.
    void SetDirectAccess(bool direct) { direct_ = direct; }
    uint32_t AlignMask(uint32_t width) const {
        return width == 4 ? wordMask_ : width == 2 ? halfwordMask_ : ~0u;
    }

    // The part of [address, address + length) inside the bank, as an offset and a cut length;
    // false when address is outside.  Computed so that nothing wraps.
    bool Span(uint32_t address, uint32_t length, uint32_t* offset, uint32_t* cut) const {
        if (!Contains(address) || !data_) return false;
        *offset = address - start_;
        uint32_t room = size_ - *offset;
        *cut = length < room ? length : room;
        return true;
    }
    // Host value <-> the bank's byte image (the conversion is its own inverse).
    bool Swapped() const { return (littleEndian_ != 0) != kHostLittleEndian; }
    uint32_t Order32(uint32_t v) const { return Swapped() ? __builtin_bswap32(v) : v; }
    uint16_t Order16(uint16_t v) const { return Swapped() ? __builtin_bswap16(v) : v; }
    void Refused(uint32_t address) const;

    struct FreeStore {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    uint32_t start_ = 0;
    uint32_t size_ = 0;
    uint32_t attribute_ = 0;
    uint32_t littleEndian_ = 1;
    uint32_t wordMask_;
    uint32_t halfwordMask_;
    bool direct_ = true;
    std::unique_ptr<uint8_t[], FreeStore> data_;
};

// Attributes 0, 2 and 3 give a CMembank, 1 a CRAMMembank; any other attribute (and, in edition 1,
// attribute 2) or a range that cannot be allocated gives none.
std::unique_ptr<CMembank> CreateMembank(uint32_t start, uint32_t size, uint32_t attribute,
                                        uint32_t littleEndian);
