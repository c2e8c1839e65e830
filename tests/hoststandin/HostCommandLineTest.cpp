/*
 * Checks how a typed line becomes a command: a script is split into commands, a command into
 * tokens, and a token into a number where one is needed. RestAfter works from both the line and
 * its tokens to recover an argument that contains blanks.
 */
#include <gtest/gtest.h>

#include "HostCommandLine.h"

using namespace hoststandin;

// Quotes keep blanks inside one token, and a backslash inside them lets a quote or backslash stand
// for itself. An empty pair of quotes still makes a token, unlike plain blanks.
TEST(HostCommandLine, Tokenize) {
    struct Case {
        const char* command;
        std::vector<std::string> tokens;
    } cases[] = {
        {"call ParseNumber 0x1F", {"call", "ParseNumber", "0x1F"}},
        {"  call\tRun  ", {"call", "Run"}},
        {"call ExecuteCommand \" g , main \"", {"call", "ExecuteCommand", " g , main "}},
        {"echo \"a \\\"b\\\" \\\\ c\"", {"echo", "a \"b\" \\ c"}},
        {"x \"\"", {"x", ""}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::vector<Token> tokens;
        std::string error;
        ASSERT_TRUE(Tokenize(c.command, &tokens, &error)) << c.command;
        std::vector<std::string> texts;
        for (const Token& t : tokens) texts.push_back(t.text);
        EXPECT_EQ(texts, c.tokens) << c.command;
    }
    std::vector<Token> tokens;
    std::string error;
    EXPECT_FALSE(Tokenize("call \"open", &tokens, &error));
    EXPECT_FALSE(error.empty());
}

TEST(HostCommandLine, SplitCommands) {
    EXPECT_EQ(SplitCommands("interface; call Four35;enter\nleave"),
              (std::vector<std::string>{"interface", "call Four35", "enter", "leave"}));
    // A semicolon inside quotes does not split, and the quotes stay in the command for Tokenize to
    // handle later.
    EXPECT_EQ(SplitCommands("call ExecuteCommand \"g ; main\"; quit"),
              (std::vector<std::string>{"call ExecuteCommand \"g ; main\"", "quit"}));
    EXPECT_EQ(SplitCommands("# a comment\n\n   \ninterface\n  # another"), (std::vector<std::string>{"interface"}));
    // The escaped quote does not close the string, so the first semicolon still belongs to it.
    EXPECT_EQ(SplitCommands("x \"a\\\"; b\"; y"), (std::vector<std::string>{"x \"a\\\"; b\"", "y"}));
}

// A leading 0x means hexadecimal and a leading 0 octal, so "017" is 15. Signs, blanks, trailing
// characters and values over 32 bits are refused rather than cut or wrapped.
TEST(HostCommandLine, ParseU32) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t value;
    } cases[] = {
        {"0", true, 0}, {"31", true, 31}, {"0x1F", true, 31}, {"017", true, 15}, {"0xFFFFFFFF", true, 0xFFFFFFFFu},
        {"0x100000000", false, 0}, {"-1", false, 0}, {"+1", false, 0}, {"", false, 0}, {"12a", false, 0},
        {"0x", false, 0}, {" 1", false, 0},
    };
    for (const Case& c : cases) {
        uint32_t v = 0;
        EXPECT_EQ(ParseU32(c.text, &v), c.ok) << c.text;
        // The value after a failure is not checked, so callers should not rely on it.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(HostCommandLine, RestAfterKeepsTheLineAsWritten) {
    struct Case {
        const char* command;
        const char* rest;
    } cases[] = {
        {"call ExecuteCommand g , main", "g , main"},
        {"call ExecuteCommand   \" g , main \"", " g , main "},
        {"call ExecuteCommand \"a\" b", "\"a\" b"},
        {"call ExecuteCommand", ""},
    };
    for (const Case& c : cases) {
        std::vector<Token> tokens;
        ASSERT_TRUE(Tokenize(c.command, &tokens, nullptr));
        // The index names the last token to skip, here the entry name. A rest that is one quoted
        // token loses its quotes; with more behind it, as in "a" b, the line is kept as written.
        EXPECT_EQ(RestAfter(c.command, tokens, 1), c.rest) << c.command;
    }
}
