#pragma once
// An init script read from its file: the path, the open file and the text.
#include <cstdio>
#include <memory>
#include <string>

struct INITSCRIPTSTATE {
    char path[260];
    FILE* file = nullptr;  // null when opening failed; open until the holder is destroyed
    std::string text;
    bool tooLarge = false;  // refused: only its beginning would have run
};

class CInitScriptFile {
public:
    explicit CInitScriptFile(const char* path);
    virtual ~CInitScriptFile();
    CInitScriptFile(const CInitScriptFile&) = delete;
    CInitScriptFile& operator=(const CInitScriptFile&) = delete;

    virtual int Run(class CDbgTarget* target) = 0;

    int IsOpen() const { return m_state->file != nullptr ? 1 : 0; }
    // The file was larger than a script may be; its text is then empty.
    bool IsTooLarge() const { return m_state->tooLarge; }
    const char* GetPath() const { return m_state->path; }
    const std::string& GetText() const { return m_state->text; }

private:
    std::unique_ptr<INITSCRIPTSTATE> m_state;
};
