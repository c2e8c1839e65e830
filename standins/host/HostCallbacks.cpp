/*
 * Receives the driver's calls into the host and records them in the current session's call log.
 * Texts are copied during the call, while tables, items and access pointers are logged as bare
 * addresses. The answers given back come from the same log or are fixed here. Without a current
 * session nothing is recorded.
 */
#include "HostCallbacks.h"

#include <cstring>

#include "HostSession.h"

namespace hoststandin {

namespace {

std::string Copy(const char* text) { return text ? text : ""; }

template <class F>
void Record(F&& f) {
    // The lambda runs while the log's lock is held, so it must not call the log again.
    if (HostSession* s = HostSession::Current()) s->log().Update(f);
}

// Copies with memcpy, so the record needs no alignment; index 1 reads bytes 4 to 7.
uint32_t ReadWord(const void* record, size_t index) {
    uint32_t w;
    std::memcpy(&w, static_cast<const unsigned char*>(record) + index * sizeof(uint32_t), sizeof w);
    return w;
}

// Copies what the SFR-name callback handed back, within the bounds the tables have.
std::vector<SfrGroup> ReadSfrTables(char** lines, char** groups) {
    std::vector<SfrGroup> found;
    if (groups == nullptr) return found;
    // The bound is tested before the pointer is read, because a full table of 128 groups has no
    // closing null.
    for (size_t g = 0; g < kSfrMaxGroups && groups[g] != nullptr; ++g) {
        SfrGroup group{groups[g], {}};
        if (lines != nullptr) {
            // Blocks have a fixed size, so group 2 starts at lines[256] however few lines the
            // groups before it use.
            char** block = lines + g * kSfrBlockWords;
            for (size_t i = 0; i < kSfrBlockWords && block[i] != nullptr; ++i) group.lines.push_back(block[i]);
        }
        found.push_back(std::move(group));
    }
    return found;
}

}  // namespace

int HostService(uint32_t code, void* argument) {
    HostSession* s = HostSession::Current();
    if (s == nullptr) return 0;
    ServiceCall call;
    call.code = code;
    call.argument = argument;
    int result = 1;
    switch (code) {
        case kServiceRegisterWindow:
            if (argument) {
                call.words[0] = ReadWord(argument, 0);
                call.words[1] = ReadWord(argument, 1);
            }
            break;
        case kServiceProgress:
            if (argument) {
                const auto* p = static_cast<const ProgressRecord*>(argument);
                call.words[0] = p->state;
                call.words[1] = p->position;
                call.words[2] = p->word2;
                call.words[3] = p->maximum;
                call.text = Copy(p->text);
            }
            break;
        case kServiceInitScript:
            call.text = Copy(static_cast<const char*>(argument));
            result = s->log().Answers().initScriptResult;
            break;
        case kServiceRegisterSymbols:
            if (argument) {
                *static_cast<HostSymbolTable**>(argument) =
                    s->log().Answers().giveSymbolTable ? s->symbolTable() : nullptr;
            }
            break;
        default:
            // An unknown code is answered with 0 but still logged below.
            result = 0;
            break;
    }
    // Answers() has released the log's lock by now. Calling it inside this lambda would lock the
    // same non-recursive mutex twice.
    s->log().Update([&](HostCalls& c) { c.services.push_back(std::move(call)); });
    return result;
}

void HostRefreshView(uint32_t view) {
    Record([&](HostCalls& c) { c.viewRefreshes.push_back(view); });
}

void HostSourceLines(const char* file, uint32_t line, uint32_t address) {
    Record([&](HostCalls& c) { c.sourceLines.push_back({Copy(file), line, address}); });
}

void HostSfrService(void* callback, uint32_t flags) {
    HostSession* s = HostSession::Current();
    if (s == nullptr) return;
    SfrServiceCall call;
    call.flags = flags;
    if (callback != nullptr) {
        char** lines = nullptr;
        char** groups = nullptr;
        // Called before the log is locked, so the callback may itself use host functions that
        // record. Both tables stay null if it sets nothing, which gives an empty group list.
        reinterpret_cast<SfrNamesCallback>(callback)(s->device().name, &lines, &groups);
        call.calledBack = true;
        call.groups = ReadSfrTables(lines, groups);
    }
    s->log().Update([&](HostCalls& c) { c.sfrServices.push_back(std::move(call)); });
}

void HostAddCallStackLine(const char* text, uint32_t frame) {
    Record([&](HostCalls& c) { c.callStack.push_back({Copy(text), frame}); });
}

int HostClearCallStack() {
    // Stays 0 when there is no session to supply an answer.
    int result = 0;
    Record([&](HostCalls& c) {
        c.callStack.clear();
        ++c.callStackClears;
        result = c.answers.clearCallStackResult;
    });
    return result;
}

void HostShowPosition(uint32_t address) {
    Record([&](HostCalls& c) { c.shownPositions.push_back(address); });
}

void HostUnusedWord() {}

void HostDriverPathChanged(const char* path) {
    Record([&](HostCalls& c) { c.pathNotifications.emplace_back(0, Copy(path)); });
}

void HostDebugFileChanged(const char* path) {
    Record([&](HostCalls& c) { c.pathNotifications.emplace_back(1, Copy(path)); });
}

void HostAgdiOptionText(const char* text) {
    Record([&](HostCalls& c) { c.agdiOptionTexts.push_back(Copy(text)); });
}

void HostPeripheralDialogs(void* table) {
    Record([&](HostCalls& c) { c.peripheralDialogTables.push_back(table); });
}

void HostPeripheralMenu(void* item) {
    Record([&](HostCalls& c) { c.peripheralMenuItems.push_back(item); });
}

int HostAddSymbol(const char* name, void* access) {
    Record([&](HostCalls& c) { c.symbolsAdded.push_back({Copy(name), access}); });
    // Reports success even when no session was there to record the symbol.
    return 1;
}

int HostRemoveSymbol(const char* name) {
    Record([&](HostCalls& c) { c.symbolsRemoved.push_back(Copy(name)); });
    return 1;
}

}  // namespace hoststandin
