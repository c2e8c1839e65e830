#pragma once
// A bounds-checked reader over one range of section bytes.  Every read of the DWARF parsers goes
// through it: a read that does not fit fails, moves the cursor to the end of its range and leaves
// it failed, and answers 0, so a malformed record ends the parse of its own unit and nothing is
// ever read outside the range.  Offsets are 64-bit, so no length from the file can wrap them.
#include <cstdint>
#include <cstring>

#include "dwarf/Leb128.h"

class DwarfCursor {
public:
    DwarfCursor() = default;
    DwarfCursor(const uint8_t* data, uint64_t size, bool bigEndian = false)
        : m_data(data), m_size(data != nullptr ? size : 0), m_bigEndian(bigEndian) {}

    const uint8_t* Data() const { return m_data; }
    const uint8_t* Here() const { return m_data + m_offset; }
    uint64_t Size() const { return m_size; }
    uint64_t Offset() const { return m_offset; }
    uint64_t Remaining() const { return m_size - m_offset; }
    bool AtEnd() const { return m_offset >= m_size; }
    bool Ok() const { return !m_failed; }
    bool BigEndian() const { return m_bigEndian; }
    bool Has(uint64_t count) const { return count <= Remaining(); }

    void Fail() {
        m_failed = true;
        m_offset = m_size;
    }
    // An offset beyond the range fails the cursor.
    void Seek(uint64_t offset) {
        if (offset > m_size) Fail();
        else m_offset = offset;
    }
    bool Skip(uint64_t count) {
        if (!Has(count)) return Fail(), false;
        m_offset += count;
        return true;
    }
    uint8_t Peek() const { return AtEnd() ? 0 : m_data[m_offset]; }

    uint8_t U8() { return static_cast<uint8_t>(Unsigned(1)); }
    uint16_t U16() { return static_cast<uint16_t>(Unsigned(2)); }
    uint32_t U32() { return static_cast<uint32_t>(Unsigned(4)); }
    uint64_t U64() { return Unsigned(8); }
    // A number of 1 to 8 bytes in the range's byte order.
    uint64_t Unsigned(uint32_t bytes) {
        if (bytes == 0 || bytes > 8 || !Has(bytes)) return Fail(), 0;
        const uint8_t* p = m_data + m_offset;
        uint64_t value = 0;
        for (uint32_t i = 0; i < bytes; ++i) {
            const uint32_t shift = 8 * (m_bigEndian ? bytes - 1 - i : i);
            value |= uint64_t(p[i]) << shift;
        }
        m_offset += bytes;
        return value;
    }

    // LEB128 numbers read from at most maxLength bytes (and never past the range); an empty range
    // fails.  A longer number is cut after maxLength bytes, as the decoders define.
    uint64_t Uleb(uint64_t maxLength) {
        uint32_t used = 0;
        const uint64_t value = ReadUleb128(Here(), LebLimit(maxLength), &used);
        return Advance(used), value;
    }
    int64_t Sleb(uint64_t maxLength) {
        uint32_t used = 0;
        const int64_t value = ReadSleb128(Here(), LebLimit(maxLength), &used);
        return Advance(used), value;
    }

    // The NUL-terminated text at the cursor; the cursor moves past its NUL.  Text without a NUL
    // before the end of the range fails (null).
    const char* CString(uint64_t* length = nullptr) {
        if (AtEnd()) return Fail(), nullptr;
        const void* nul = std::memchr(Here(), 0, Remaining());
        if (nul == nullptr) return Fail(), nullptr;
        const char* text = reinterpret_cast<const char*>(Here());
        const uint64_t n = static_cast<const uint8_t*>(nul) - Here();
        if (length != nullptr) *length = n;
        m_offset += n + 1;
        return text;
    }

    // count bytes from the cursor (the cursor moves past them); null when they do not fit.
    const uint8_t* Bytes(uint64_t count) {
        if (!Has(count)) return Fail(), nullptr;
        const uint8_t* p = Here();
        m_offset += count;
        return p;
    }

    // A cursor over the next count bytes, same byte order; this one moves past them.  When they do
    // not fit, the new cursor covers what is left and this one fails.
    DwarfCursor Sub(uint64_t count) {
        const uint64_t n = Has(count) ? count : Remaining();
        DwarfCursor sub(Here(), n, m_bigEndian);
        if (n != count) Fail();
        else m_offset += n;
        return sub;
    }

private:
    uint32_t LebLimit(uint64_t maxLength) const {
        uint64_t n = maxLength < Remaining() ? maxLength : Remaining();
        return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
    }
    void Advance(uint32_t used) {
        if (used == 0) Fail();
        else m_offset += used;
    }

    const uint8_t* m_data = nullptr;
    uint64_t m_size = 0;
    uint64_t m_offset = 0;
    bool m_bigEndian = false;
    bool m_failed = false;
};
