/*
 * Turns input text into commands, tokens and numbers in separate steps. SplitCommands leaves
 * quotes and escapes in place, because Tokenize needs them to group and unescape. Tokens keep
 * their offsets so that RestAfter can return the original text with its spacing.
 */
#include "HostCommandLine.h"

#include <cerrno>
#include <cstdlib>

namespace hoststandin {

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

bool Tokenize(const std::string& command, std::vector<Token>* tokens, std::string* error) {
    tokens->clear();
    size_t i = 0;
    while (i < command.size()) {
        if (IsBlank(command[i])) {
            ++i;
            continue;
        }
        Token t;
        t.begin = i;
        if (command[i] == '"') {
            t.quoted = true;
            ++i;
            bool closed = false;
            while (i < command.size()) {
                char c = command[i++];
                // Other backslashes are kept as they are, so "a\b" stays three characters.
                if (c == '\\' && i < command.size() && (command[i] == '"' || command[i] == '\\')) {
                    t.text += command[i++];
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    t.text += c;
                }
            }
            if (!closed) {
                if (error) *error = "unterminated quote";
                return false;
            }
        } else {
            while (i < command.size() && !IsBlank(command[i])) t.text += command[i++];
        }
        t.end = i;
        tokens->push_back(std::move(t));
    }
    return true;
}

std::vector<std::string> SplitCommands(const std::string& text) {
    std::vector<std::string> commands;
    std::string current;
    bool quoted = false;
    auto flush = [&] {
        size_t first = current.find_first_not_of(" \t\r");
        if (first != std::string::npos && current[first] != '#') commands.push_back(current.substr(first));
        current.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Copies an escaped pair whole, so an escaped quote does not end the quoted part and
        // expose a later ";".
        if (quoted && c == '\\' && i + 1 < text.size()) {
            current += c;
            current += text[++i];
            continue;
        }
        if (c == '"') quoted = !quoted;
        if (c == '\n' || (!quoted && c == ';')) {
            flush();
            // A newline ends the command even inside quotes, so the next line starts unquoted.
            quoted = false;
            continue;
        }
        current += c;
    }
    flush();
    return commands;
}

bool ParseU32(const std::string& text, uint32_t* value) {
    // strtoull itself would skip leading blanks and accept a sign, turning "-1" into a huge value.
    if (text.empty() || text[0] == '-' || text[0] == '+' || IsBlank(text[0])) return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    // errno catches values beyond 64 bits, the last test those beyond 32; "12x" fails because end
    // stops at the x.
    if (errno != 0 || end == text.c_str() || *end != '\0' || v > 0xFFFFFFFFull) return false;
    *value = static_cast<uint32_t>(v);
    return true;
}

std::string RestAfter(const std::string& command, const std::vector<Token>& tokens, size_t index) {
    if (index + 1 >= tokens.size()) return {};
    if (index + 2 == tokens.size() && tokens[index + 1].quoted) return tokens[index + 1].text;
    // Quotes and inner spacing survive here, since the text is cut from the command itself.
    return command.substr(tokens[index + 1].begin);
}

}  // namespace hoststandin
