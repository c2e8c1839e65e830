#pragma once
// One open ELF32 ARM program file.  Open() validates every table against the file before it
// answers anything, so the queries below never read outside the file or the tables they keep.
#include <cstdint>
#include <memory>
#include <vector>

struct ElfSegment {
    uint32_t type, offset, vaddr, paddr, fileSize, memSize, flags, align;
};

struct ElfSection {
    uint32_t name, type, flags, addr, offset, size, link, info, align, entrySize;
};

struct ElfSymbol {
    uint32_t value = 0;
    uint32_t size = 0;
    const char* name = "";  // never null; valid while the image lives
    uint32_t nameLength = 0;
    uint8_t info = 0;
    uint8_t other = 0;
    uint16_t sectionIndex = 0;
};

class ElfImage {
public:
    // Null for a missing or unreadable file, anything but a valid ELF32 ARM file, or a table,
    // segment or section that lies outside the file.
    static std::unique_ptr<ElfImage> Open(const char* path);
    ~ElfImage();
    ElfImage(const ElfImage&) = delete;
    ElfImage& operator=(const ElfImage&) = delete;

    bool littleEndian() const { return littleEndian_; }
    uint32_t entry() const { return entry_; }
    const std::vector<ElfSegment>& segments() const { return segments_; }
    const std::vector<ElfSection>& sections() const { return sections_; }

    // Null when the file has no section-name table or the name lies outside it.
    const char* SectionName(uint32_t index) const;
    uint32_t SymbolCount() const { return symbolCount_; }
    bool Symbol(uint32_t index, ElfSymbol& out) const;
    // All or nothing: false when [offset, offset + size) is not inside the file.
    bool Read(uint64_t offset, void* buffer, uint32_t size) const;

private:
    ElfImage() = default;
    bool Load();
    bool ReadTable(uint64_t offset, uint64_t size, std::vector<uint8_t>& out) const;
    uint16_t U16(const uint8_t* p) const;
    uint32_t U32(const uint8_t* p) const;

    int fd_ = -1;
    uint64_t fileSize_ = 0;
    bool littleEndian_ = true;
    uint32_t entry_ = 0;
    std::vector<ElfSegment> segments_;
    std::vector<ElfSection> sections_;
    std::vector<char> sectionNames_;  // NUL appended, so every name inside ends
    std::vector<uint8_t> symbols_;
    uint32_t symbolStride_ = 16;
    uint32_t symbolCount_ = 0;
    std::vector<char> symbolNames_;   // NUL appended
};
