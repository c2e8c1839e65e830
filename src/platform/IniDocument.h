#pragma once
// The text of one INI file: "[section]" lines, "key=value" entries, ";" comments.  Section and key
// names compare without regard to ASCII case and are trimmed of blanks; the first of several
// sections or keys with the same name is the one read and written.  Editing keeps every other line
// as it stood.
#include <string>
#include <string_view>
#include <vector>

class IniDocument {
public:
    IniDocument() = default;
    explicit IniDocument(std::string_view text);

    // The text with the document's line ending (that of the file read, else "\n").
    std::string Text() const;

    // The value of the key (trimmed, quotes not removed); false when section or key is missing.
    bool Find(std::string_view section, std::string_view key, std::string* value) const;
    std::vector<std::string> SectionNames() const;
    // The keys of the section in file order; empty when the section is missing.
    std::vector<std::string> KeyNames(std::string_view section) const;
    // The section's entries as "key=value" (trimmed on both sides of "="), lines without "=" as
    // they stand.
    std::vector<std::string> SectionEntries(std::string_view section) const;

    // Replaces the key's value, or adds the key at the end of its section, or the section at the
    // end of the text.  False (nothing changed) for names or values that a line cannot hold.
    bool SetValue(std::string_view section, std::string_view key, std::string_view value);
    void DeleteKey(std::string_view section, std::string_view key);
    // Removes every section of that name with all its lines.
    void DeleteSection(std::string_view section);

private:
    enum class Kind { Blank, Comment, Section, Entry, Other };
    struct Line {
        std::string text;  // as it stands in the file, without its line ending
        Kind kind = Kind::Blank;
        std::string name;  // section name or key
        std::string value;
        bool hasEquals = false;
    };
    static Line ParseLine(std::string text);
    // Index of the first section line with that name, or npos.
    size_t FindSection(std::string_view section) const;
    // One past the last line of the section that starts at the index.
    size_t SectionEnd(size_t sectionLine) const;
    size_t FindKey(size_t sectionLine, std::string_view key) const;

    std::vector<Line> m_lines;
    std::string m_lineEnd = "\n";
    bool m_byteOrderMark = false;
};
