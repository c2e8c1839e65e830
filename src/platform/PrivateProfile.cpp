/*
 * Reads and edits INI files by parsing the whole file into an IniDocument on each call; nothing is
 * kept between calls. Readers hold the process-wide mutex only while loading, then work on their
 * own document and let CopyString or CopyList fit the result into the caller's buffer. The writer
 * holds the mutex from reading the file until the new one is renamed into place, so two writers in
 * this process cannot lose each other's changes.
 */
#include "platform/PrivateProfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/IniDocument.h"
#include "platform/Paths.h"

namespace {

std::mutex& ProfileMutex() {
    static std::mutex* mutex = new std::mutex;  // usable from static destructors too
    return *mutex;
}

// False when the file is missing or unreadable.
bool ReadFile(const std::string& path, std::string* text) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    text->clear();
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text->append(chunk, n);
    // fread returns 0 both at the end and on an error; only ferror tells them apart, so a partly
    // read file is not taken for a whole one.
    bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        // write may accept fewer bytes than asked, so the loop goes on from where it stopped; a
        // call interrupted by a signal is repeated.
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes a temporary file beside the target and renames it over the target.
bool ReplaceFile(std::string path, const std::string& text) {
    struct stat st {};
    bool exists = lstat(path.c_str(), &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        // Replace the file the link names, not the link.
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved) == nullptr) return false;
        path = resolved;
        exists = stat(path.c_str(), &st) == 0;
    }
    static std::atomic<unsigned> counter{0};
    // The process id keeps processes apart and the counter keeps calls within one apart; O_EXCL
    // makes the open fail rather than reuse a file already there.
    std::string temporary = path + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, text);
    // A new file gets 0666 less the umask, so an existing target's permission bits are copied over
    // before the rename.
    if (ok && exists) ok = fchmod(fd, st.st_mode & 07777) == 0;
    // The data is flushed to disk before the rename, so that the target's name does not come to
    // stand for contents not yet written.
    if (ok) ok = fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

// Needs size of at least 1, since size - 1 would wrap at 0. "hello" with size 4 is stored as "hel"
// and returns 3.
DWORD CopyString(const std::string& text, char* buffer, DWORD size) {
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

// A list of NUL-ended strings ended by one more NUL.
DWORD CopyList(const std::vector<std::string>& items, char* buffer, DWORD size) {
    if (size == 1) {
        buffer[0] = '\0';
        return 0;
    }
    size_t pos = 0;
    size_t room = size - 1;  // one byte stays for the list's end
    for (const std::string& item : items) {
        size_t length = std::strlen(item.c_str());  // an embedded NUL ends the item
        if (length + 1 > room) {
            // Room is 0 when the earlier items filled the space exactly; then only the list's
            // closing NUL is added.
            if (room > 0) {
                std::memcpy(buffer + pos, item.data(), room - 1);
                buffer[pos + room - 1] = '\0';
                pos += room;
            }
            buffer[pos] = '\0';  // pos is size - 1 here
            return size - 2;
        }
        std::memcpy(buffer + pos, item.data(), length);
        buffer[pos + length] = '\0';
        pos += length + 1;
        room -= length + 1;
    }
    buffer[pos] = '\0';
    // An empty list still gets two NULs, for callers that look for the pair; size is at least 2
    // here.
    if (pos == 0) buffer[1] = '\0';
    return static_cast<DWORD>(pos);
}

// One pair of matching quotes around the whole value goes.
std::string Unquote(const std::string& value) {
    size_t n = value.size();
    // The length check keeps a lone quote character from matching itself.
    if (n >= 2 && (value[0] == '"' || value[0] == '\'') && value[n - 1] == value[0]) return value.substr(1, n - 2);
    return value;
}

std::string DefaultText(const char* defaultValue) {
    std::string text = defaultValue != nullptr ? defaultValue : "";
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    return text;
}

// Leaves the document untouched on failure, so callers go on with the empty one they constructed.
bool Load(const char* fileName, IniDocument* document) {
    if (fileName == nullptr || fileName[0] == '\0') return false;
    std::string text;
    if (!ReadFile(NativePath(fileName), &text)) return false;
    *document = IniDocument(text);
    return true;
}

}  // namespace

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                               char* buffer, DWORD size, const char* fileName) {
    if (buffer == nullptr || size == 0) return 0;
    IniDocument document;
    bool loaded;
    {
        std::lock_guard<std::mutex> lock(ProfileMutex());
        loaded = Load(fileName, &document);
    }
    // A file that could not be loaded gives an empty list here, not the default value.
    if (section == nullptr) return CopyList(document.SectionNames(), buffer, size);
    if (key == nullptr) return CopyList(document.KeyNames(section), buffer, size);
    std::string value;
    if (loaded && document.Find(section, key, &value)) return CopyString(Unquote(value), buffer, size);
    return CopyString(DefaultText(defaultValue), buffer, size);
}

UINT GetPrivateProfileIntA(const char* section, const char* key, int defaultValue, const char* fileName) {
    char text[64];
    // Null names must be caught here, because the string function would answer them with a list of
    // names.
    if (section == nullptr || key == nullptr) return static_cast<UINT>(defaultValue);
    // The empty default makes a missing key and an empty value look alike: both copy 0 characters
    // and give defaultValue.
    if (GetPrivateProfileStringA(section, key, "", text, sizeof text, fileName) == 0) {
        return static_cast<UINT>(defaultValue);
    }
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<uint32_t>(*p - '0');
    // Unsigned arithmetic makes the wrap well defined: "-1" gives 4294967295 and "4294967297"
    // gives 1. Parsing stops at the first non-digit, so "12px" gives 12 and "0x10" gives 0.
    return negative ? 0u - value : value;
}

BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* fileName) {
    if (section == nullptr || fileName == nullptr || fileName[0] == '\0') return FALSE;
    std::lock_guard<std::mutex> lock(ProfileMutex());
    std::string path = NativePath(fileName);
    std::string before;
    bool exists = ReadFile(path, &before);
    if (!exists) {
        struct stat st {};
        // Going on as if the file were new would replace contents that could not be read.
        if (stat(path.c_str(), &st) == 0) return FALSE;  // there, but not readable
        before.clear();
    }
    IniDocument document(before);
    if (key == nullptr) {
        document.DeleteSection(section);
    } else if (value == nullptr) {
        document.DeleteKey(section, key);
    } else if (!document.SetValue(section, key, value)) {
        return FALSE;
    }
    std::string after = document.Text();
    // Compared with the old text after the same parse and output, so a difference made by that
    // round trip alone does not cause a write.
    if (after == IniDocument(before).Text()) return TRUE;  // nothing changed: leave the file alone
    return ReplaceFile(path, after) ? TRUE : FALSE;
}

DWORD GetPrivateProfileSectionA(const char* section, char* buffer, DWORD size, const char* fileName) {
    if (buffer == nullptr || size == 0) return 0;
    IniDocument document;
    {
        std::lock_guard<std::mutex> lock(ProfileMutex());
        Load(fileName, &document);
    }
    if (section == nullptr) return CopyList({}, buffer, size);
    return CopyList(document.SectionEntries(section), buffer, size);
}
