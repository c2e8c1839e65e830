/*
 * Parses INI text into a vector of lines, each keeping its original text beside the trimmed name
 * and value, and answers lookups and edits by scanning that vector. A section is no object of its
 * own: it runs from its header line to the next header or the end, and FindSection, SectionEnd and
 * FindKey supply the indices that the other methods work with. Edits replace, insert or erase
 * whole lines, and Text joins what is there.
 */
#include "platform/IniDocument.h"

#include <cstddef>

namespace {

constexpr size_t npos = std::string::npos;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Folds only A to Z, so the bytes of non-ASCII characters must match exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != npos; }

}  // namespace

IniDocument::Line IniDocument::ParseLine(std::string text) {
    Line line;
    std::string_view t = Trim(text);
    if (t.empty()) {
        line.kind = Kind::Blank;
    } else if (t.front() == ';') {
        line.kind = Kind::Comment;
    } else if (t.front() == '[') {
        line.kind = Kind::Section;
        // For "[ Main ] x" the bracket is at 7, so the six characters after "[" are trimmed to
        // "Main" and the tail is ignored. Without "]" the rest of the line is the name.
        size_t close = t.find(']');
        line.name = std::string(Trim(t.substr(1, close == npos ? npos : close - 1)));
    } else {
        line.kind = Kind::Entry;
        // Only the first "=" splits, so "a=b=c" gives the key "a" and the value "b=c". Without
        // one, substr takes the whole line as the key and the value stays empty.
        size_t equals = t.find('=');
        line.hasEquals = equals != npos;
        line.name = std::string(Trim(t.substr(0, equals)));
        if (line.hasEquals) line.value = std::string(Trim(t.substr(equals + 1)));
    }
    // Moved last, because t is a view into this string; name and value are copies by now.
    line.text = std::move(text);
    return line;
}

IniDocument::IniDocument(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        m_byteOrderMark = true;
        text.remove_prefix(3);
    }
    size_t firstBreak = text.find('\n');
    // The first line break decides for the whole document: if it is CRLF, Text writes CRLF after
    // every line, even one that was read with a bare LF.
    if (firstBreak != npos && firstBreak > 0 && text[firstBreak - 1] == '\r') m_lineEnd = "\r\n";
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        m_lines.push_back(ParseLine(std::string(raw)));
        // Text that ends in a line break leaves nothing to parse after it, so "a\nb" and "a\nb\n"
        // both give two lines. Text() then ends the last line in either case.
        if (end == npos) break;
        text.remove_prefix(end + 1);
    }
}

std::string IniDocument::Text() const {
    std::string text = m_byteOrderMark ? "\xEF\xBB\xBF" : "";
    for (const Line& line : m_lines) {
        text += line.text;
        text += m_lineEnd;
    }
    return text;
}

size_t IniDocument::FindSection(std::string_view section) const {
    section = Trim(section);
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == Kind::Section && SameName(m_lines[i].name, section)) return i;
    }
    return npos;
}

size_t IniDocument::SectionEnd(size_t sectionLine) const {
    size_t i = sectionLine + 1;
    while (i < m_lines.size() && m_lines[i].kind != Kind::Section) ++i;
    return i;
}

// The section index must be a found one. npos + 1 wraps to 0, which would search the lines above
// the first section, so callers test for npos first.
size_t IniDocument::FindKey(size_t sectionLine, std::string_view key) const {
    key = Trim(key);
    size_t end = SectionEnd(sectionLine);
    for (size_t i = sectionLine + 1; i < end; ++i) {
        if (m_lines[i].kind == Kind::Entry && SameName(m_lines[i].name, key)) return i;
    }
    return npos;
}

bool IniDocument::Find(std::string_view section, std::string_view key, std::string* value) const {
    size_t s = FindSection(section);
    if (s == npos) return false;
    size_t k = FindKey(s, key);
    if (k == npos) return false;
    // Written only on success, so a default the caller put there survives a missing key.
    if (value != nullptr) *value = m_lines[k].value;
    return true;
}

std::vector<std::string> IniDocument::SectionNames() const {
    std::vector<std::string> names;
    // A repeated section is listed once per header, although Find reads only the first.
    for (const Line& line : m_lines) {
        if (line.kind == Kind::Section) names.push_back(line.name);
    }
    return names;
}

std::vector<std::string> IniDocument::KeyNames(std::string_view section) const {
    std::vector<std::string> keys;
    size_t s = FindSection(section);
    if (s == npos) return keys;
    size_t end = SectionEnd(s);
    for (size_t i = s + 1; i < end; ++i) {
        if (m_lines[i].kind == Kind::Entry) keys.push_back(m_lines[i].name);
    }
    return keys;
}

std::vector<std::string> IniDocument::SectionEntries(std::string_view section) const {
    std::vector<std::string> entries;
    size_t s = FindSection(section);
    if (s == npos) return entries;
    size_t end = SectionEnd(s);
    for (size_t i = s + 1; i < end; ++i) {
        const Line& line = m_lines[i];
        if (line.kind != Kind::Entry) continue;
        // "a=" and "a" both have an empty value; hasEquals keeps them apart in the result.
        entries.push_back(line.hasEquals ? line.name + "=" + line.value : line.name);
    }
    return entries;
}

bool IniDocument::SetValue(std::string_view section, std::string_view key, std::string_view value) {
    // Trimmed before the checks, so a line break at either end of a name is dropped, not refused.
    // The value is checked untrimmed, and any line break in it is refused.
    section = Trim(section);
    key = Trim(key);
    // A line break would make the rest a line of its own; "]" or "=" would change what the line is.
    if (HasLineBreak(section) || section.find(']') != npos || HasLineBreak(key) ||
        key.find('=') != npos || (!key.empty() && (key.front() == '[' || key.front() == ';')) ||
        HasLineBreak(value)) {
        return false;
    }
    size_t s = FindSection(section);
    if (s == npos) {
        // Sets the new section off with one blank line, unless the document is empty or already
        // ends in one.
        if (!m_lines.empty() && m_lines.back().kind != Kind::Blank) m_lines.push_back(ParseLine(""));
        m_lines.push_back(ParseLine("[" + std::string(section) + "]"));
        m_lines.push_back(ParseLine(std::string(key) + "=" + std::string(value)));
        return true;
    }
    size_t k = FindKey(s, key);
    // The line is rebuilt, so spacing around "=" goes: "Port = 1" set to 2 becomes "Port=2".
    if (k != npos) {
        // The key keeps its spelling in the file.
        m_lines[k] = ParseLine(m_lines[k].name + "=" + std::string(value));
        return true;
    }
    // After the section's last non-blank line, so that blank lines stay between sections.
    size_t at = SectionEnd(s);
    while (at > s + 1 && m_lines[at - 1].kind == Kind::Blank) --at;
    // With the header at 3, an entry at 4, a blank at 5 and the next header at 6, the search
    // starts at 6, steps back to 5 and inserts before the blank.
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at),
                   ParseLine(std::string(key) + "=" + std::string(value)));
    return true;
}

void IniDocument::DeleteKey(std::string_view section, std::string_view key) {
    size_t s = FindSection(section);
    if (s == npos) return;
    size_t k = FindKey(s, key);
    // Only the first match goes; a later duplicate in the section then becomes the one Find
    // returns.
    if (k != npos) m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(k));
}

void IniDocument::DeleteSection(std::string_view section) {
    // Searches afresh after each erase, since the indices behind the erased range have shifted.
    // Each pass removes at least the header, so the loop ends.
    for (size_t s = FindSection(section); s != npos; s = FindSection(section)) {
        m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(s),
                      m_lines.begin() + static_cast<std::ptrdiff_t>(SectionEnd(s)));
    }
}
