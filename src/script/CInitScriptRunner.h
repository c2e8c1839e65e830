#pragma once
// Edition 1's init-script runner: compiles the script in memory with the Tiny C Compiler and runs
// its main, with eleven functions that reach the script target.
#include <cstddef>
#include <memory>

#include "script/CInitScriptFile.h"

struct TCCState;
class CDbgTarget;

// The target the script functions act on (set by Run, kept after it).
extern CDbgTarget* g_pScriptTarget;

class CInitScriptRunner : public CInitScriptFile {
public:
    explicit CInitScriptRunner(const char* path);
    ~CInitScriptRunner() override;

    // 1 success, 0 failure (each failure has printed its message).
    int Run(CDbgTarget* target) override;

private:
    struct Compiler;
    void RegisterFunctions();
    std::unique_ptr<Compiler> m_compiler;  // null when making the compiler state failed
};

// The eleven functions offered to scripts, in registration order.
struct SCRIPTFUNCTION {
    const char* name;
    void (*address)();
};
const SCRIPTFUNCTION* ScriptFunctions(size_t* count);

// The four steps at the end of an edition-1 target's Reset: run the target options' script, if any.
void RunInitScriptOnReset(CDbgTarget* target);
