/*
 * Turns paths with backslashes into POSIX form and offers Win32-style directory and path calls on
 * top of stat, chdir and getcwd. Paths from callers go through NativePath first. FullPath resolves
 * by text alone, so the file need not exist and symbolic links are not followed.
 */
#include "platform/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

std::string NativePath(const char* path) {
    if (path == nullptr) return {};
    std::string result(path);
    for (char& c : result) {
        if (c == '\\') c = '/';
    }
    return result;
}

bool FileExists(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    struct stat st {};
    return stat(NativePath(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

BOOL SetCurrentDirectoryA(const char* path) {
    if (path == nullptr || path[0] == '\0') return FALSE;
    return chdir(NativePath(path).c_str()) == 0 ? TRUE : FALSE;
}

namespace {

std::string CurrentDirectory() {
    std::vector<char> buffer(256);
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()) != nullptr) return buffer.data();
        // ERANGE means the buffer was too small, so it grows from 256 to 512 and on; another error
        // gives an empty string.
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
}

DWORD CopyOut(const std::string& text, DWORD size, char* buffer) {
    // For "/tmp" a size of 4 copies nothing and returns 5, the bytes needed with the terminator; a
    // size of 5 copies the text and returns 4, its length.
    if (buffer == nullptr || text.size() >= size) return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

}  // namespace

DWORD GetCurrentDirectoryA(DWORD size, char* buffer) {
    std::string cwd = CurrentDirectory();
    if (cwd.empty()) return 0;
    return CopyOut(cwd, size, buffer);
}

std::string FullPath(const char* fileName) {
    std::string path = NativePath(fileName);
    if (path.empty()) return {};
    if (path[0] != '/') {
        std::string cwd = CurrentDirectory();
        if (cwd.empty()) return {};
        path = cwd + "/" + path;
    }
    // Noted now, because splitting drops the empty part behind a final slash.
    bool trailingSlash = path.size() > 1 && path.back() == '/';
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        if (part == "..") {
            // At the root ".." has nothing to remove, so "/a/../../b" becomes "/b".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        start = end + 1;
    }
    std::string result;
    for (const std::string& part : parts) result += "/" + part;
    if (result.empty()) return "/";
    if (trailingSlash) result += '/';
    return result;
}

DWORD GetFullPathNameA(const char* fileName, DWORD size, char* buffer, char** filePart) {
    std::string full = FullPath(fileName);
    if (full.empty()) return 0;
    DWORD result = CopyOut(full, size, buffer);
    // CopyOut returns the bare length only when it has copied; otherwise filePart stays untouched,
    // as the buffer holds no path to point into.
    if (result == full.size() && filePart != nullptr) {
        size_t slash = full.rfind('/');
        *filePart = slash + 1 < full.size() ? buffer + slash + 1 : nullptr;
    }
    return result;
}
