#pragma once
// Edition 1's init-script runner: the script is compiled in memory with the Tiny C Compiler and
// its main run, in a script host process of the driver's own; the eleven functions it may call
// come back to the driver, which runs them on the script target.
#include <cstddef>
#include <memory>
#include <string>

#include "script/CInitScriptFile.h"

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
    bool m_haveCompiler = false;  // the script host is there
};

// The script host program (beside the driver library unless a test set another); a script may
// run this long before it is ended.
std::string ScriptHostPath();
void SetScriptHostPath(const char* path);
constexpr int kScriptTimeoutSeconds = 60;

// The eleven functions offered to scripts, in registration order.
struct SCRIPTFUNCTION {
    const char* name;
    void (*address)();
};
const SCRIPTFUNCTION* ScriptFunctions(size_t* count);

// The four steps at the end of an edition-1 target's Reset: run the target options' script, if any.
void RunInitScriptOnReset(CDbgTarget* target);
// The same without the message: 0 when a named script failed, else 1.
int RunTargetInitScript(CDbgTarget* target);
