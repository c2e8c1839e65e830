// The command line: "g", a comma and a symbol runs to that symbol.
#include <cctype>
#include <string>

#include "dbginfo/CDbgInfoManager.h"
#include "session/DriverEntries.h"
#include "session/HostInterface.h"
#include "session/Session.h"
#include "session/SessionSteps.h"

// Takes "g" in either case, optional blanks, a comma and the remaining text as one symbol: "G ,
// main " is trimmed to "G , main" and yields "main". The result is 0 for another form or a missing
// target or manager, and 1 otherwise, even when the symbol is unknown.
intptr_t ExecuteCommandLine(const char* line) {
    std::string text(line);
    // The skipping loops around the comma test only for a blank, so tabs are turned into blanks
    // first.
    for (char& c : text)
        if (c == '\t') c = ' ';
    size_t b = 0, e = text.size();
    while (b < e && isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    text = text.substr(b, e - b);

    std::string symbol;
    bool form = false;
    if (!text.empty() && (text[0] == 'g' || text[0] == 'G')) {
        size_t i = 1;
        while (i < text.size() && text[i] == ' ') ++i;
        if (i < text.size() && text[i] == ',') {
            ++i;
            while (i < text.size() && text[i] == ' ') ++i;
            symbol = text.substr(i);
            // A bare "g," has no symbol and is reported as an unknown command.
            form = !symbol.empty();
        }
    }
    if (!form || !g_pDbgTarget || !g_pDbgInfo) {
        PrintToCommandWindow("Unkonw Command %s \r\n", line);
        return 0;
    }
    uint32_t address = g_pDbgInfo->GetSymbolAddress(symbol.c_str());
    if (address == 0xFFFFFFFFu) {
        PrintToCommandWindow("unkown symbol for g, command\r\n");
    } else {
        // Thumb functions have odd addresses; the breakpoint goes on the instruction itself.
        DrvRunToAddress(address & ~1u);
    }
    return 1;
}
