/*
 * Opens a 32-bit ARM ELF file and keeps its segments, sections, symbols and name tables in memory
 * for later queries. Open accepts only a regular file, notes its size and hands over to Load,
 * which checks the header, then the section table, the program headers, the section names and the
 * first symbol table. Multi-byte fields go through U16 and U32, which follow the byte order found
 * in the header. The descriptor stays open for the image's life, so Read can still fetch contents
 * on demand.
 */
#include "ElfImage.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t kHeaderSize = 52;
constexpr uint32_t kSegmentEntrySize = 32;
constexpr uint32_t kSectionEntrySize = 40;
constexpr uint32_t kSymbolEntrySize = 16;
constexpr uint16_t kMachineArm = 40;
constexpr uint32_t kSectionNull = 0;
constexpr uint32_t kSectionSymtab = 2;
constexpr uint32_t kSectionNobits = 8;
constexpr uint32_t kSegmentNull = 0;
constexpr uint16_t kExtendedCount = 0xFFFF;  // PN_XNUM and SHN_XINDEX

}  // namespace

ElfImage::~ElfImage() {
    if (fd_ >= 0) close(fd_);
}

std::unique_ptr<ElfImage> ElfImage::Open(const char* path) {
    if (path == nullptr || *path == '\0') return nullptr;
    // The image owns the descriptor from here on, so each early return below closes it.
    std::unique_ptr<ElfImage> image(new ElfImage);
    do {
        // Non-blocking, so that a FIFO or device under the program's name cannot hang the open.
        image->fd_ = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (image->fd_ < 0 && errno == EINTR);
    if (image->fd_ < 0) return nullptr;
    struct stat st;
    if (fstat(image->fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return nullptr;
    image->fileSize_ = static_cast<uint64_t>(st.st_size);
    if (!image->Load()) return nullptr;
    return image;
}

uint16_t ElfImage::U16(const uint8_t* p) const {
    return littleEndian_ ? static_cast<uint16_t>(p[0] | p[1] << 8)
                         : static_cast<uint16_t>(p[1] | p[0] << 8);
}

uint32_t ElfImage::U32(const uint8_t* p) const {
    return littleEndian_ ? (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                            uint32_t(p[3]) << 24)
                         : (uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 |
                            uint32_t(p[0]) << 24);
}

bool ElfImage::Read(uint64_t offset, void* buffer, uint32_t size) const {
    // Subtracting only after the first test avoids an overflowing sum: with a file size of 100 and
    // an offset of 90, a size of 10 passes and 11 fails.
    if (offset > fileSize_ || size > fileSize_ - offset) return false;
    // ReadTable may pass a null pointer from an empty vector, so this test has to come before the
    // null test.
    if (size == 0) return true;
    if (buffer == nullptr) return false;
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < size) {
        // pread leaves the descriptor's file position alone, so concurrent reads do not disturb
        // each other. A short read goes round again for the rest.
        ssize_t n = pread(fd_, out + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // the file shrank under us
        done += static_cast<uint32_t>(n);
    }
    return true;
}

bool ElfImage::ReadTable(uint64_t offset, uint64_t size, std::vector<uint8_t>& out) const {
    // The range is checked before the resize, so a wrong count in the file cannot ask for more
    // memory than the file's own size.
    if (offset > fileSize_ || size > fileSize_ - offset || size > UINT32_MAX) return false;
    out.resize(static_cast<size_t>(size));
    return Read(offset, out.data(), static_cast<uint32_t>(size));
}

bool ElfImage::Load() {
    uint8_t h[kHeaderSize];
    if (fileSize_ < kHeaderSize || !Read(0, h, kHeaderSize)) return false;
    if (h[0] != 0x7F || h[1] != 'E' || h[2] != 'L' || h[3] != 'F') return false;
    if (h[4] != 1) return false;  // ELFCLASS32
    if (h[5] != 1 && h[5] != 2) return false;
    if (h[6] != 1) return false;  // EV_CURRENT
    // Must be set before the first U16 or U32 call below.
    littleEndian_ = h[5] == 1;
    if (U16(h + 18) != kMachineArm || U32(h + 20) != 1) return false;
    entry_ = U32(h + 24);
    const uint32_t phoff = U32(h + 28);
    const uint32_t shoff = U32(h + 32);
    if (U16(h + 40) < kHeaderSize) return false;
    const uint32_t phentsize = U16(h + 42);
    uint32_t phnum = U16(h + 44);
    const uint32_t shentsize = U16(h + 46);
    uint32_t shnum = U16(h + 48);
    uint32_t shstrndx = U16(h + 50);

    // Section headers first: section 0 carries the counts that do not fit the header.
    std::vector<uint8_t> table;
    if (shoff != 0) {
        if (shentsize < kSectionEntrySize) return false;
        uint8_t first[kSectionEntrySize];
        if (!Read(shoff, first, kSectionEntrySize)) return false;
        // With 70000 sections the header's count is 0 and the real one stands in section 0's size
        // field, at byte 20. All three values must be settled before the tables are sized from
        // them.
        if (shnum == 0) shnum = U32(first + 20);
        if (shstrndx == kExtendedCount) shstrndx = U32(first + 24);
        if (phnum == kExtendedCount) phnum = U32(first + 28);
        if (!ReadTable(shoff, uint64_t(shnum) * shentsize, table)) return false;
        sections_.resize(shnum);
        for (uint32_t i = 0; i < shnum; ++i) {
            const uint8_t* e = table.data() + size_t(i) * shentsize;
            ElfSection& s = sections_[i];
            s = {U32(e), U32(e + 4), U32(e + 8), U32(e + 12), U32(e + 16),
                 U32(e + 20), U32(e + 24), U32(e + 28), U32(e + 32), U32(e + 36)};
            // A NOBITS section takes no file space, so its range is not checked. The sum is
            // 64-bit: offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in 32 bits and pass.
            if (s.type != kSectionNull && s.type != kSectionNobits &&
                uint64_t(s.offset) + s.size > fileSize_)
                return false;
        }
    } else {
        shnum = 0;
    }
    // Index 0 means no name table; another value must be a valid index, since loadStrings does not
    // check it.
    if (shstrndx >= shnum && shstrndx != 0) return false;

    if (phnum != 0) {
        if (phentsize < kSegmentEntrySize) return false;
        if (!ReadTable(phoff, uint64_t(phnum) * phentsize, table)) return false;
        segments_.resize(phnum);
        for (uint32_t i = 0; i < phnum; ++i) {
            const uint8_t* e = table.data() + size_t(i) * phentsize;
            ElfSegment& p = segments_[i];
            p = {U32(e), U32(e + 4), U32(e + 8), U32(e + 12),
                 U32(e + 16), U32(e + 20), U32(e + 24), U32(e + 28)};
            if (p.type != kSegmentNull && uint64_t(p.offset) + p.fileSize > fileSize_)
                return false;
        }
    }

    // Reuses table as scratch space, which works only because the headers have already been copied
    // out of it.
    auto loadStrings = [&](uint32_t index, std::vector<char>& out) {
        const ElfSection& s = sections_[index];
        if (s.type == kSectionNobits || s.type == kSectionNull) return true;
        if (!ReadTable(s.offset, s.size, table)) return false;
        out.assign(table.begin(), table.end());
        out.push_back('\0');
        return true;
    };
    if (shstrndx != 0 && !loadStrings(shstrndx, sectionNames_)) return false;

    for (uint32_t i = 0; i < shnum; ++i) {
        const ElfSection& s = sections_[i];
        if (s.type != kSectionSymtab) continue;
        // A table with entries too small to hold a symbol answers no symbols.
        if (s.entrySize >= kSymbolEntrySize) {
            if (!ReadTable(s.offset, s.size, symbols_)) return false;
            symbolStride_ = s.entrySize;
            // Rounds down: 40 bytes at a stride of 16 give 2 symbols, and the last 8 bytes are
            // ignored.
            symbolCount_ = s.size / s.entrySize;
            if (s.link != 0 && s.link < shnum && !loadStrings(s.link, symbolNames_)) return false;
        }
        // Only the first symbol table counts, even when its entries were too small to use.
        break;
    }
    return true;
}

const char* ElfImage::SectionName(uint32_t index) const {
    if (index >= sections_.size()) return nullptr;
    const uint32_t name = sections_[index].name;
    // The size includes the appended NUL: a 10-byte table is held as 11, so offsets 0 to 9 get a
    // name and 10 gets null.
    if (sectionNames_.empty() || name >= sectionNames_.size() - 1) {
        // Offset 0 of an existing table is the empty name; past the table there is none.
        return !sectionNames_.empty() && name == 0 ? sectionNames_.data() : nullptr;
    }
    return sectionNames_.data() + name;
}

bool ElfImage::Symbol(uint32_t index, ElfSymbol& out) const {
    if (index >= symbolCount_) return false;
    const uint8_t* e = symbols_.data() + size_t(index) * symbolStride_;
    const uint32_t name = U32(e);
    out.value = U32(e + 4);
    out.size = U32(e + 8);
    out.info = e[12];
    out.other = e[13];
    out.sectionIndex = U16(e + 14);
    if (name < symbolNames_.size()) {
        out.name = symbolNames_.data() + name;
        out.nameLength = static_cast<uint32_t>(strlen(out.name));  // ends at the appended NUL
    } else {
        out.name = "";
        out.nameLength = 0;
    }
    return true;
}
