#pragma once
// What the driver asked of the host through the service function, the host words after its
// entries and the notifications in the options records, and the answers the host gives.  The
// driver may call from its own threads (edition 1 starts a session on a worker), so every access
// goes through one lock.
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace hoststandin {

// Edition 1's progress record of service 3: {state, position, 0, 100, text}.
struct ProgressRecord {
    uint32_t state;       // 1 open, 3 update, 2 close
    uint32_t position;
    uint32_t word2;
    uint32_t maximum;
    const char* text;
};

struct ServiceCall {
    uint32_t code = 0;
    const void* argument = nullptr;
    std::string text;                 // 9: the init script; 3: the progress text
    uint32_t words[4] = {0, 0, 0, 0};  // 1: group and item count; 3: the record's four numbers
};

struct SourceLine {
    std::string file;
    uint32_t line;
    uint32_t address;
};

struct CallStackLine {
    std::string text;
    uint32_t frame;
};

struct SfrGroup {
    std::string name;
    std::vector<std::string> lines;
};

struct SfrServiceCall {
    uint32_t flags = 0;
    bool calledBack = false;       // the callback was not null and was called
    std::vector<SfrGroup> groups;  // what the callback handed back
};

struct RegisterSymbol {
    std::string name;
    const void* access;
};

// The host's answers, set by whoever drives the session.
struct HostAnswers {
    int initScriptResult = 1;      // service 9
    int clearCallStackResult = 1;  // host word 58 (edition 1's 54)
    bool giveSymbolTable = true;   // service 10 hands over the host's symbol table
};

struct HostCalls {
    HostAnswers answers;
    std::vector<ServiceCall> services;
    std::vector<RegisterSymbol> symbolsAdded;
    std::vector<std::string> symbolsRemoved;
    std::vector<uint32_t> viewRefreshes;
    std::vector<SourceLine> sourceLines;
    std::vector<SfrServiceCall> sfrServices;
    std::vector<CallStackLine> callStack;  // the view as it stands: cleared by the clear function
    uint32_t callStackClears = 0;
    std::vector<uint32_t> shownPositions;
    std::vector<std::pair<int, std::string>> pathNotifications;  // 0 driver path, 1 debug file
    std::vector<std::string> agdiOptionTexts;
    std::vector<const void*> peripheralDialogTables;
    std::vector<const void*> peripheralMenuItems;

    // The service calls with this code, in order.
    std::vector<ServiceCall> ServicesWithCode(uint32_t code) const;
};

class HostCallLog {
public:
    template <class F>
    auto Update(F&& f) {
        std::lock_guard<std::mutex> lock(mutex_);
        return f(calls_);
    }
    HostCalls Snapshot() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    HostAnswers Answers() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_.answers;
    }
    void SetAnswers(const HostAnswers& answers) {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.answers = answers;
    }
    // Forgets the recorded calls, keeps the answers.
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        HostAnswers answers = calls_.answers;
        calls_ = HostCalls{};
        calls_.answers = answers;
    }

private:
    mutable std::mutex mutex_;
    HostCalls calls_;
};

}  // namespace hoststandin
