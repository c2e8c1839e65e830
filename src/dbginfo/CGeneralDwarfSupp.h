#pragma once
// The debug-information manager of edition 2: forwards to the library "Brevan.dll" and answers
// SFR names itself with driver-made items.
#include "dbginfo/BrevanInterface.h"
#include "dbginfo/CDbgInfoManager.h"
#include "platform/DynamicLibrary.h"
#include "platform/Edition.h"

#if TAVRIK_EDITION == 2

class CGeneralDwarfSupp : public CDbgInfoManager {
public:
    CGeneralDwarfSupp();
    ~CGeneralDwarfSupp() override;
    CGeneralDwarfSupp(const CGeneralDwarfSupp&) = delete;
    CGeneralDwarfSupp& operator=(const CGeneralDwarfSupp&) = delete;

    void LoadFile(const char* path) override;
    void AttachFile(uint32_t handle) override;
    int IsLoaded() override;
    uint32_t GetNearestLine(uint32_t address) override;
    uint32_t GetLine(uint32_t address) override;
    VYXIVARITEM* GetVariable(CDbgTarget* target, const char* name, uint32_t scope) override;
    void* GetLocals(CDbgTarget* target, uint32_t argument) override;
    int FormatValue(CDbgTarget* target, VYXIVARITEM* item, uint32_t hex) override;
    int SetValue(CDbgTarget* target, const char* text, void* location) override;
    void FreeItem(VYXIVARITEM* item) override;
    const char* GetSourceFile(uint32_t address) override;
    void PublishLines() override;
    void Notify(uint32_t word) override;
    uint32_t GetLineRange(uint32_t address) override;
    void BuildCallStack(CDbgTarget* target, uint32_t first, uint32_t second) override;
    int IsFunctionChanged(uint32_t argument) override;
    void SelectFrame(CDbgTarget* target, uint32_t frame) override;
    uint32_t GetFrameCount() override;
    RETURNADDRESS GetReturnAddress() override;
    uint32_t GetSymbolAddress(const char* name) override;
    int GetSymbolName(uint32_t address, char* buffer, uint32_t size) override;
    void SetSourcePath(const char* folder) override;

    bool HasLibrary() const { return m_module != nullptr; }
    const DBGINFOFUNCS& Functions() const { return m_functions; }

private:
    // The library's function in a word, when the library is there and filled it.
    template <typename F>
    F Word(uint32_t word) const {
        return m_module ? DbgInfoWord<F>(m_functions, word) : nullptr;
    }
    // The same, only while a file is loaded.
    template <typename F>
    F LoadedWord(uint32_t word) const {
        return m_loaded ? Word<F>(word) : nullptr;
    }

    HMODULE m_module = nullptr;
    DBGINFOFUNCS m_functions = {};
    DBGINFOHANDLE m_loaded = 0;
    uint32_t m_outArea[kDbgInfoOutAreaWords] = {};
};

#endif

// Each hexadecimal digit shifts the value left by 4 and adds the digit; other characters are skipped.
// Both editions' SetValue read hexadecimal texts with it.
uint32_t ParseHexDigits(const char* text);
