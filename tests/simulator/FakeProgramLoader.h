#pragma once
// A program-file loader table that serves programs described in memory, installed in
// g_FileLoader for as long as it lives.  It counts opens and closes so tests see which files a
// target keeps open.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "session/FileLoader.h"

namespace simtest {

struct FakeSegment {
    uint32_t type = kSegmentLoadable;
    uint32_t address = 0;
    std::vector<uint8_t> bytes;
    bool failRead = false;
};

struct FakeProgram {
    bool littleEndian = true;
    std::vector<FakeSegment> segments;
};

// A byte image that grows as it is written; words and halfwords in the given byte order.
struct Image {
    explicit Image(bool littleEndian = true) : littleEndian(littleEndian) {}
    bool littleEndian;
    std::vector<uint8_t> bytes;
    Image& Put16(uint32_t offset, uint16_t value);
    Image& Put32(uint32_t offset, uint32_t value);
    // Thumb code: each entry a halfword, in order from offset.
    Image& Code(uint32_t offset, std::initializer_list<uint16_t> halfwords);
};

class FakeProgramLoader {
public:
    FakeProgramLoader();
    ~FakeProgramLoader();
    FakeProgramLoader(const FakeProgramLoader&) = delete;
    FakeProgramLoader& operator=(const FakeProgramLoader&) = delete;

    void Add(const std::string& path, FakeProgram program) { programs_[path] = std::move(program); }
    int opens() const { return opens_; }
    int closes() const { return closes_; }
    int openNow() const { return opens_ - closes_; }

private:
    static LOADERHANDLE Open(const char* path);
    static void Close(LOADERHANDLE h);
    static void Info(LOADERHANDLE h, FILELOADERHEADER* header);
    static void Segment(LOADERHANDLE h, uint32_t index, FILELOADERSEGMENT* segment);
    static uint8_t Read(LOADERHANDLE h, uint32_t offset, void* buffer, uint32_t size, uint32_t* read);
    static const FakeProgram* ProgramOf(LOADERHANDLE h);

    static FakeProgramLoader* current_;
    FILELOADERFUNCS saved_;
    std::map<std::string, FakeProgram> programs_;
    std::vector<std::string> handles_;  // handle - 1 indexes the path
    int opens_ = 0;
    int closes_ = 0;
};

}  // namespace simtest
