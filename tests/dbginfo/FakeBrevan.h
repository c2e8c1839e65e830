#pragma once
// A scripted "Brevan.dll" for the manager's tests: every word it fills records its call and
// answers what the test put into the state.  The test reaches the state through the export
// "FakeBrevanStateOf" of the same loaded library.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbginfo/BrevanInterface.h"

struct FakeBrevanState {
    std::vector<std::string> calls;
    // What GetDbgInfoInterface found in the host's words, and whether it was called.
    DBGINFOFUNCS seen = {};
    int interfaceCalls = 0;
    DBGINFOCALLBACKS* callbacks = nullptr;
    DBGINFOCALLBACKS callbacksAtInit = {};
    uint32_t* outArea = nullptr;
    // Answers.
    int initResult = 1;
    DBGINFOHANDLE openResult = 0x5150;
    uint32_t openFailure = 0;   // written to the out-area when Open fails
    uint32_t result = 0;        // the answer of every word that returns a number
    const char* sourceFile = nullptr;
    VYXIVARITEM* variable = nullptr;
    VYXIVARLIST* locals = nullptr;
    bool leaveWordsEmpty = false;  // fill no word (a library that offers nothing)
};

using PFN_FAKEBREVANSTATE = FakeBrevanState* (*)();

// A library-made item: calloc'ed texts and a location record marked as the library's.
inline VYXIVARITEM* MakeFakeBrevanItem(const char* name, const char* type) {
    auto* item = static_cast<VYXIVARITEM*>(std::calloc(1, sizeof(VYXIVARITEM)));
    VarListInit(&item->children);
    item->name = strdup(name);
    item->type = strdup(type);
    item->value = static_cast<char*>(std::calloc(1, 64));
    item->address = strdup("0x20000000");
    item->location = static_cast<VYXIVARLOCATION*>(std::calloc(1, sizeof(VYXIVARLOCATION)));
    item->location->libraryMade = 1;
    item->location->address = 0x20000000;
    return item;
}

inline void FreeFakeBrevanItem(VYXIVARITEM* item) {
    if (!item) return;
    while (VYXIVARITEM* child = VarListRemoveHead(&item->children)) FreeFakeBrevanItem(child);
    VarListFree(&item->children);
    std::free(item->name);
    std::free(item->type);
    std::free(item->value);
    std::free(item->address);
    std::free(item->location);
    std::free(item);
}
