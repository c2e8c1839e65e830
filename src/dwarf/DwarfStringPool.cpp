#include "dwarf/DwarfStringPool.h"

#include <cctype>
#include <cstring>

namespace {
const char kCygdrive[] = "/cygdrive/";
constexpr size_t kCygdriveLength = sizeof kCygdrive - 1;
}  // namespace

char* DwarfStringPool::Allocate(size_t bytes) {
    if (bytes > m_left) {
        // Texts longer than a block get a block of their own; the current block stays in use.
        const size_t size = bytes > kBlockSize / 4 ? bytes : kBlockSize;
        m_blocks.emplace_back(new char[size]);
        m_held += size;
        if (size != kBlockSize) return m_blocks.back().get();
        m_next = m_blocks.back().get();
        m_left = size;
    }
    char* p = m_next;
    m_next += bytes;
    m_left -= bytes;
    return p;
}

const char* DwarfStringPool::Copy(const char* text, size_t length) {
    char* copy = Allocate(length + 1);
    if (length != 0) std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

bool DwarfStringPool::IsCygdrivePath(const char* text, size_t length) {
    if (text == nullptr || length < kCygdriveLength) return false;
    for (size_t i = 0; i < kCygdriveLength; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != kCygdrive[i]) return false;
    return true;
}

const char* DwarfStringPool::CopyPath(const char* text, size_t length) {
    if (!IsCygdrivePath(text, length)) return Copy(text, length);
    // From the "/" before the drive letter: "/c/work" becomes "c:/work".  The bare prefix leaves
    // "/" alone, whose rewrite would empty it: the copy is then the empty text.
    const char* rest = text + kCygdriveLength - 1;
    const size_t restLength = length - (kCygdriveLength - 1);
    if (restLength < 2) return Copy("", 0);
    char* copy = const_cast<char*>(Copy(rest, restLength));
    copy[0] = copy[1];
    copy[1] = ':';
    return copy;
}

void DwarfStringPool::Clear() {
    m_blocks.clear();
    m_next = nullptr;
    m_left = 0;
    m_held = 0;
}
