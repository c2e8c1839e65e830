/*
 * Turns the text of an Intel HEX stream into sorted runs of contiguous bytes, and those into a
 * download list for the target. Characters come through a buffered source that counts lines. The
 * parser checks a record before it moves the base address or adds data to the open run, so a bad
 * record changes neither. The first error ends the parse, and the caller's blocks are filled only
 * once an end-of-file record has been reached.
 */
#include "session/IntelHex.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/Paths.h"

namespace {

// Characters of the stream in chunks, counting lines as they go by.
class HexSource {
public:
    explicit HexSource(FILE* file) : m_file(file) {}

    // The next character, or EOF.
    int Get() {
        if (m_pos == m_length && !Fill()) return EOF;
        char c = m_buffer[m_pos++];
        if (c == '\n') ++m_line;
        // The cast keeps a 0xFF byte, returned as 255, apart from the negative EOF.
        return static_cast<unsigned char>(c);
    }
    // Exactly n characters into out; false when the stream ends first.
    bool Read(char* out, size_t n) {
        while (n > 0) {
            if (m_pos == m_length && !Fill()) return false;
            size_t take = std::min(n, m_length - m_pos);
            std::memcpy(out, m_buffer + m_pos, take);
            // Newlines inside the copied text count too, so the line number stays right when a
            // broken record runs over a line end.
            for (size_t i = 0; i < take; ++i) m_line += out[i] == '\n';
            m_pos += take;
            out += take;
            n -= take;
        }
        return true;
    }
    uint32_t Line() const { return m_line; }

private:
    bool Fill() {
        m_pos = 0;
        m_length = m_file != nullptr ? std::fread(m_buffer, 1, sizeof m_buffer, m_file) : 0;
        return m_length > 0;
    }

    FILE* m_file;
    char m_buffer[16384];
    size_t m_pos = 0;
    size_t m_length = 0;
    uint32_t m_line = 1;
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Both characters must have passed IsHexText, because HexDigit's -1 is not checked here. "3A"
// gives 3 << 4 | 10 = 0x3A.
uint8_t HexByte(const char* text) { return static_cast<uint8_t>(HexDigit(text[0]) << 4 | HexDigit(text[1])); }

constexpr uint8_t kData = 0, kEndOfFile = 1, kSegment = 2, kStartSegment = 3, kLinear = 4, kStartLinear = 5;

// The byte count each record type allows (-1: any).
int AllowedCount(uint8_t type) {
    static const int counts[] = {-1, 0, 2, 4, 2, 4};
    // The index is not range-checked, so Record must reject types above 5 before it asks.
    return counts[type];
}

class HexParser {
public:
    HexParser(FILE* file, HexReadResult* result) : m_source(file), m_result(result) {}

    bool Run(std::vector<HEXBLOCK>* blocks) {
        int first = m_source.Get();
        m_result->startsLikeHex = first == ':';
        for (int c = first;; c = m_source.Get()) {
            if (c == EOF) return Fail(HexError::NoEndRecord);
            // Whatever stands between records is skipped, line ends and other text alike; only a
            // ':' starts a record.
            if (c != ':') continue;
            m_recordLine = m_source.Line();
            bool end = false;
            if (!Record(&end)) return false;
            if (end) break;
        }
        // The last run is still open when the end record arrives and would be lost without this.
        Keep();
        // Runs with the same start address keep their file order. Overlapping runs are not merged.
        std::stable_sort(m_blocks.begin(), m_blocks.end(), CompareHexBlocks);
        *blocks = std::move(m_blocks);
        return true;
    }

private:
    bool Fail(HexError error) {
        m_result->error = error;
        // A missing end record has no line of its own, so the line where the text ran out is
        // reported; the other errors name the line of the record's ':'.
        m_result->line = error == HexError::NoEndRecord ? m_source.Line() : m_recordLine;
        return false;
    }

    // One record after its ':'; the record holds count data bytes and a checksum byte after the
    // 8-digit header.
    bool Record(bool* end) {
        // Fits the longest record: 8 header characters, then 255 data bytes and the checksum at
        // two characters each, 520 in all.
        char text[8 + 2 * 256];
        // Ten characters are the header and the pair after it, which is the first data byte, or
        // the checksum when count is 0.
        if (!m_source.Read(text, 10)) return Fail(HexError::ShortRecord);
        if (!IsHexText(text, 10)) return Fail(HexError::NotHexDigit);
        uint8_t count = HexByte(text);
        uint32_t address = static_cast<uint32_t>(HexByte(text + 2)) << 8 | HexByte(text + 4);
        uint8_t type = HexByte(text + 6);
        if (type > kStartLinear) return Fail(HexError::BadType);
        int allowed = AllowedCount(type);
        if (allowed >= 0 && count != allowed) return Fail(HexError::BadCount);
        if (type != kData && type != kEndOfFile && address != 0) return Fail(HexError::BadAddress);

        // One of the count + 1 pairs is already in, so count pairs remain. A count of 255 reads
        // 510 more and fills text to its last character.
        size_t more = 2u * count;
        if (!m_source.Read(text + 10, more)) return Fail(HexError::ShortRecord);
        if (!IsHexText(text + 10, static_cast<int>(more))) return Fail(HexError::NotHexDigit);
        uint8_t bytes[256];
        // The record's bytes, checksum included, must add up to 0 modulo 256. For :0100000041BE
        // that is 0x01 + 0x41 + 0xBE = 0x100, which truncates to 0.
        uint8_t sum = static_cast<uint8_t>(count + (address >> 8) + address + type);
        for (size_t i = 0; i <= count; ++i) {
            bytes[i] = HexByte(text + 8 + 2 * i);
            sum = static_cast<uint8_t>(sum + bytes[i]);
        }
        if (sum != 0) return Fail(HexError::BadChecksum);

        switch (type) {
            case kData: return Data(address, bytes, count);
            case kEndOfFile: *end = true; return true;
            case kSegment: m_base = (static_cast<uint32_t>(bytes[0]) << 8 | bytes[1]) << 4; return true;
            // A value of 0x0800 makes the base 0x08000000, where the segment form above would make
            // it 0x8000.
            case kLinear: m_base = (static_cast<uint32_t>(bytes[0]) << 8 | bytes[1]) << 16; return true;
            default: return true;  // start addresses are not used
        }
    }

    bool Data(uint32_t address, const uint8_t* bytes, uint8_t count) {
        if (count == 0) return true;
        uint64_t linear = uint64_t(m_base) + address;
        // The 64-bit sum cannot wrap. Sixteen bytes at 0xFFFFFFF0 end at exactly 0x100000000 and
        // pass; seventeen fail.
        if (linear + count > 0x100000000ull) return Fail(HexError::BeyondAddressSpace);
        // A gap or a step back closes the open run. After 16 bytes at 0x100, a record at 0x110
        // extends the run and one at 0x120 starts another.
        if (!m_current.bytes.empty() && uint64_t(m_current.start) + m_current.bytes.size() != linear) Keep();
        if (m_current.bytes.empty()) {
            m_current.start = static_cast<uint32_t>(linear);
            m_current.bytes.reserve(1024);
        }
        m_current.bytes.insert(m_current.bytes.end(), bytes, bytes + count);
        return true;
    }

    void Keep() {
        if (!m_current.bytes.empty()) m_blocks.push_back(std::move(m_current));
        // A moved-from vector has no promised contents, so the reset is what makes Data's empty
        // test reliable.
        m_current = HEXBLOCK{};
    }

    HexSource m_source;
    HexReadResult* m_result;
    uint32_t m_recordLine = 0;
    // Stays in force for the data records that follow, until another segment or linear record
    // replaces it.
    uint32_t m_base = 0;
    HEXBLOCK m_current;
    std::vector<HEXBLOCK> m_blocks;
};

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

}  // namespace

const char* HexErrorText(HexError error) {
    switch (error) {
        case HexError::None: return "no error";
        case HexError::CannotOpen: return "cannot open the file";
        case HexError::NoEndRecord: return "no end-of-file record";
        case HexError::ShortRecord: return "record cut short";
        case HexError::NotHexDigit: return "not a hexadecimal digit";
        case HexError::BadType: return "unknown record type";
        case HexError::BadCount: return "wrong byte count";
        case HexError::BadAddress: return "wrong address field";
        case HexError::BadChecksum: return "bad checksum";
        case HexError::BeyondAddressSpace: return "data beyond 0xFFFFFFFF";
    }
    return "?";
}

bool ParseIntelHex(FILE* file, std::vector<HEXBLOCK>* blocks, HexReadResult* result) {
    HexReadResult local;
    if (result == nullptr) result = &local;
    *result = HexReadResult{};
    blocks->clear();
    return HexParser(file, result).Run(blocks);
}

bool ReadIntelHex(const char* path, std::vector<HEXBLOCK>* blocks, HexReadResult* result) {
    // Binary mode leaves line ends as they are; the parser skips a '\r' between records like other
    // text.
    std::unique_ptr<FILE, FileCloser> file(path != nullptr ? std::fopen(NativePath(path).c_str(), "rb") : nullptr);
    if (!file) {
        blocks->clear();
        if (result != nullptr) *result = HexReadResult{HexError::CannotOpen, 0, false};
        return false;
    }
    return ParseIntelHex(file.get(), blocks, result);
}

DOWNLOADBLOCK* MakeDownloadList(const std::vector<HEXBLOCK>& blocks) {
    DOWNLOADBLOCK* head = nullptr;
    try {
        for (const HEXBLOCK& block : blocks) {
            // The copy stays owned here until the push has returned. If the push throws, this
            // frees the copy and the handler frees the blocks already listed.
            std::unique_ptr<uint8_t[]> copy(new uint8_t[block.bytes.size()]);
            std::memcpy(copy.get(), block.bytes.data(), block.bytes.size());
            PushDownloadBlock(&head, copy.get(), static_cast<uint32_t>(block.bytes.size()), block.start, 1);
            copy.release();
        }
    } catch (...) {
        FreeDownloadBlocks(head);
        throw;
    }
    return head;
}

DOWNLOADBLOCK* ReadIntelHexFile(const char* path) {
    std::vector<HEXBLOCK> blocks;
    if (!ReadIntelHex(path, &blocks, nullptr)) return nullptr;
    return MakeDownloadList(blocks);
}

// Must stay a strict less-than, since std::stable_sort requires that equal starts compare false
// both ways.
bool CompareHexBlocks(const HEXBLOCK& a, const HEXBLOCK& b) { return a.start < b.start; }

int IsHexText(const char* text, int n) {
    for (int i = 0; i < n; ++i) {
        if (HexDigit(text[i]) < 0) return 0;
    }
    return 1;
}
