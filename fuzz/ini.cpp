// INI text from outside: the first three lines name a section, a key and a value to write, the rest
// is the file.  Whatever the text, reading must not fail and a written value must read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/IniDocument.h"

namespace {

std::string_view TakeLine(std::string_view& data) {
    size_t end = data.find('\n');
    std::string_view line = data.substr(0, end);
    data.remove_prefix(end == std::string_view::npos ? data.size() : end + 1);
    return line;
}

std::string_view Trim(std::string_view text) {
    const char* blanks = " \t\r\n\v\f";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    std::string_view data(reinterpret_cast<const char*>(bytes), size);
    std::string_view section = TakeLine(data);
    std::string_view key = TakeLine(data);
    std::string_view value = TakeLine(data);

    IniDocument document(data);
    for (const std::string& name : document.SectionNames()) {
        document.KeyNames(name);
        document.SectionEntries(name);
    }
    std::string found;
    document.Find(section, key, &found);

    if (document.SetValue(section, key, value)) {
        IniDocument reread(document.Text());
        if (!reread.Find(section, key, &found) || found != Trim(value)) std::abort();
        reread.DeleteKey(section, key);
        reread.DeleteSection(section);
        if (IniDocument(reread.Text()).Find(section, key, nullptr)) std::abort();
    }
    return 0;
}
