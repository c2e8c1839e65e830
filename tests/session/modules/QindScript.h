#pragma once
// The scripted SFR library for session tests: the test sets what "GetInterface" and lookup answer
// through QindScriptState() and counts lookups and releases.
#include <string>
#include <vector>

struct QindScript {
    int interfaceResult = 1;        // what "GetInterface" returns
    bool fillLookup = true;         // false: the lookup word stays empty
    bool describe = true;           // false: lookup answers null
    bool nullGroups = false;        // descriptor word 1 null
    bool nullLines = false;         // descriptor word 2 null
    std::vector<std::string> groups;
    std::vector<std::vector<std::string>> lines;  // per group
    std::vector<std::string> devices;             // the names lookup was asked for
    int released = 0;
    int outstanding = 0;            // descriptors handed out and not yet released
};

extern "C" QindScript* QindScriptState();
using PFN_QindScriptState = QindScript* (*)();
