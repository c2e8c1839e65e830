#include "script/CInitScriptFile.h"

#include <cstring>

#include "platform/Paths.h"
#include "session/HostInterface.h"

namespace {
// A script is a small C file; anything past this is not read.
constexpr size_t kMaxScript = 4u << 20;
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
    while ((n = fread(chunk, 1, sizeof chunk, m_state->file)) > 0 && m_state->text.size() < kMaxScript) {
        // Each chunk counts up to its first NUL byte.
        m_state->text.append(chunk, strnlen(chunk, n));
    }
}

CInitScriptFile::~CInitScriptFile() {
    if (m_state->file) fclose(m_state->file);
}
