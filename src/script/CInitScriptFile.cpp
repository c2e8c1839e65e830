/*
 * Loads an init script into memory as the object is built, leaving the outcome in the state that
 * IsOpen, IsTooLarge and GetText report.
 */
#include "script/CInitScriptFile.h"

#include <cstring>

#include "platform/Paths.h"
#include "script/ScriptProtocol.h"
#include "session/HostInterface.h"

namespace {
// A script is a small C file; a larger file is refused rather than cut.
constexpr size_t kMaxScript = scriptproto::kMaxScript;
}

CInitScriptFile::CInitScriptFile(const char* path) : m_state(std::make_unique<INITSCRIPTSTATE>()) {
    snprintf(m_state->path, sizeof m_state->path, "%s", path ? path : "");
    m_state->file = m_state->path[0] ? fopen(NativePath(m_state->path).c_str(), "rb") : nullptr;
    if (!m_state->file) {
        PrintToOutputWindow("Could not open Init Script: \"%s\"! ", m_state->path);
        return;
    }
    char chunk[256];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, m_state->file)) > 0) {
        // Each chunk counts up to its first NUL byte.
        const size_t keep = strnlen(chunk, n);
        // The text never exceeds kMaxScript, so the subtraction cannot wrap; a script of exactly
        // that size is accepted.
        if (keep > kMaxScript - m_state->text.size()) {
            m_state->tooLarge = true;
            m_state->text.clear();
            PrintToOutputWindow("Init script %s is larger than %u bytes: not run\n", m_state->path,
                                static_cast<unsigned>(kMaxScript));
            // The file stays open here, so IsOpen still gives 1 for a refused script and callers
            // must ask IsTooLarge as well.
            return;
        }
        m_state->text.append(chunk, keep);
    }
}

CInitScriptFile::~CInitScriptFile() {
    if (m_state->file) fclose(m_state->file);
}
