#pragma once
// Text copies of the DWARF model, kept in large blocks that live as long as their reader: one
// allocation per block rather than one per string.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class DwarfStringPool {
public:
    // A NUL-terminated copy of length bytes of text.
    const char* Copy(const char* text, size_t length);
    // A copy under the "/cygdrive/" rule: /cygdrive/c/work/a.c becomes c:/work/a.c (the prefix
    // compared without regard to case); other texts are copied unchanged.
    const char* CopyPath(const char* text, size_t length);
    // True when the text needs CopyPath's rewrite.
    static bool IsCygdrivePath(const char* text, size_t length);
    void Clear();
    size_t BytesHeld() const { return m_held; }

private:
    char* Allocate(size_t bytes);

    static constexpr size_t kBlockSize = 16 * 1024;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char* m_next = nullptr;
    size_t m_left = 0;
    size_t m_held = 0;
};
