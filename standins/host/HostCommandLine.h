#pragma once
// Splitting the host program's input: lines into commands (";" outside quotes), commands into
// tokens (blanks separate, double quotes group, backslash escapes a quote or a backslash).
#include <cstdint>
#include <string>
#include <vector>

namespace hoststandin {

struct Token {
    std::string text;
    bool quoted = false;
    size_t begin = 0;  // offsets in the command
    size_t end = 0;
};

// False with a message on an unterminated quote.
bool Tokenize(const std::string& command, std::vector<Token>* tokens, std::string* error);
// Commands separated by ";" or newlines outside quotes; blank ones and "#" comments dropped.
std::vector<std::string> SplitCommands(const std::string& text);
// Decimal, "0x" hexadecimal or leading-0 octal, the whole text, within 32 bits.
bool ParseU32(const std::string& text, uint32_t* value);
// The command after a token: the unquoted text when the rest is one quoted token, else the rest
// with leading blanks dropped.
std::string RestAfter(const std::string& command, const std::vector<Token>& tokens, size_t index);

}  // namespace hoststandin
