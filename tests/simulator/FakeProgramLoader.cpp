/*
 * Lets code that loads program files through g_FileLoader read programs held in memory instead.
 * The constructor saves the table and installs static functions, which carry no object and
 * therefore reach the programs through current_; this allows one live loader at a time. Open turns
 * a path into a handle, and the other functions resolve that handle through ProgramOf. Segment
 * reports a made-up file offset that Read later splits back into segment and position.
 */
#include "FakeProgramLoader.h"

#include <algorithm>
#include <cstring>

namespace simtest {

namespace {
// A segment's bytes sit at file offset index << 24.
constexpr uint32_t kSegmentShift = 24;
}  // namespace

// Grows the image when needed, and gaps are filled with zeros. The value 0x1234 is stored as 34 12
// in little-endian order and as 12 34 otherwise.
Image& Image::Put16(uint32_t offset, uint16_t value) {
    if (bytes.size() < offset + 2) bytes.resize(offset + 2);
    bytes[offset + (littleEndian ? 0 : 1)] = static_cast<uint8_t>(value);
    bytes[offset + (littleEndian ? 1 : 0)] = static_cast<uint8_t>(value >> 8);
    return *this;
}

Image& Image::Put32(uint32_t offset, uint32_t value) {
    if (bytes.size() < offset + 4) bytes.resize(offset + 4);
    for (uint32_t i = 0; i < 4; ++i)
        bytes[offset + (littleEndian ? i : 3 - i)] = static_cast<uint8_t>(value >> (8 * i));
    return *this;
}

Image& Image::Code(uint32_t offset, std::initializer_list<uint16_t> halfwords) {
    for (uint16_t h : halfwords) {
        Put16(offset, h);
        offset += 2;
    }
    return *this;
}

FakeProgramLoader* FakeProgramLoader::current_ = nullptr;

// saved_ takes the old table before the body overwrites it. Entries not set here stay cleared.
FakeProgramLoader::FakeProgramLoader() : saved_(g_FileLoader) {
    current_ = this;
    g_FileLoader = {};
    g_FileLoader.open = Open;
    g_FileLoader.close = Close;
    g_FileLoader.info = Info;
    g_FileLoader.segment = Segment;
    g_FileLoader.read = Read;
}

// With current_ null, a late call through one of the static functions finds no program instead of
// a destroyed loader.
FakeProgramLoader::~FakeProgramLoader() {
    g_FileLoader = saved_;
    current_ = nullptr;
}

// Handles count from 1, so 0 is never valid. They are not removed on close, so a closed handle
// still resolves.
const FakeProgram* FakeProgramLoader::ProgramOf(LOADERHANDLE h) {
    if (current_ == nullptr || h == 0 || h > current_->handles_.size()) return nullptr;
    auto it = current_->programs_.find(current_->handles_[h - 1]);
    return it != current_->programs_.end() ? &it->second : nullptr;
}

// The new handle is the list's size after the push: 1 for the first file. Failed opens are not
// counted.
LOADERHANDLE FakeProgramLoader::Open(const char* path) {
    if (current_ == nullptr || path == nullptr || current_->programs_.count(path) == 0) return kLoaderFailure;
    current_->handles_.push_back(path);
    ++current_->opens_;
    return current_->handles_.size();
}

void FakeProgramLoader::Close(LOADERHANDLE h) {
    if (ProgramOf(h) != nullptr) ++current_->closes_;
}

void FakeProgramLoader::Info(LOADERHANDLE h, FILELOADERHEADER* header) {
    const FakeProgram* p = ProgramOf(h);
    if (p == nullptr || header == nullptr) return;
    header->segmentCount = static_cast<uint32_t>(p->segments.size());
    header->littleEndian = p->littleEndian ? 1 : 0;
}

void FakeProgramLoader::Segment(LOADERHANDLE h, uint32_t index, FILELOADERSEGMENT* segment) {
    const FakeProgram* p = ProgramOf(h);
    if (p == nullptr || segment == nullptr || index >= p->segments.size()) return;
    const FakeSegment& s = p->segments[index];
    segment->type = s.type;
    // Segment 2 is reported at 0x02000000. This leaves 24 bits, or 16 MiB, for the bytes of each
    // segment.
    segment->offset = index << kSegmentShift;
    segment->fileSize = static_cast<uint32_t>(s.bytes.size());
    segment->address = s.address;
}

uint8_t FakeProgramLoader::Read(LOADERHANDLE h, uint32_t offset, void* buffer, uint32_t size, uint32_t* read) {
    const FakeProgram* p = ProgramOf(h);
    const uint32_t index = offset >> kSegmentShift;
    if (p == nullptr || index >= p->segments.size() || p->segments[index].failRead) return 0;
    const std::vector<uint8_t>& bytes = p->segments[index].bytes;
    const uint32_t at = offset & ((1u << kSegmentShift) - 1);
    // Cut at the segment's end: 0x40 bytes asked at position 0x10 of a 0x20-byte segment give
    // 0x10. A position at or past the end gives 0 bytes and still succeeds.
    const uint32_t n = at < bytes.size() ? std::min<uint32_t>(size, static_cast<uint32_t>(bytes.size()) - at) : 0;
    if (n != 0) std::memcpy(buffer, bytes.data() + at, n);
    if (read != nullptr) *read = n;
    return 1;
}

}  // namespace simtest
