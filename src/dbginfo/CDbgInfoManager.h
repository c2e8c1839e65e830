/*
 * Defines the virtual interface through which a session loads a debug file and then asks about
 * lines, symbols, variables and the call stack. The edition macro picks one of two class layouts,
 * so a method can differ between builds in its slot, its arguments and its item type. The calls
 * that need a target receive it as an argument, because the class holds no data of its own.
 */
#pragma once
// The abstract debug-information manager: everything source-level reaches the session through it.
#include <cstdint>

#include "platform/Edition.h"

// Forward declarations are enough because only pointers to these types appear below, which keeps
// both editions' item layouts out of this header.
class CDbgTarget;
struct VYXIVARITEM;
struct DWVARITEM;
struct DWVARLOCATION;

// Two addresses answered together by GetReturnAddress; both 0 when there is none.
struct RETURNADDRESS {
    // The edition 2 implementation gets one address from its library and stores it in both fields,
    // so 0x8000 comes back as {0x8000, 0x8000}.
    uint32_t first;
    uint32_t second;
};

// An implementation must override each pure method before it can be created. Callers and
// implementations have to be built with the same edition value, otherwise a call lands in the
// wrong slot.
class CDbgInfoManager {
public:
    // Slot order is part of the design; keep it.
#if TAVRIK_EDITION == 2
    virtual ~CDbgInfoManager();                                                             // 0
    // Returns no result, so callers learn the outcome from IsLoaded.
    virtual void LoadFile(const char* path) = 0;                                            // 1
    virtual void AttachFile(uint32_t handle) = 0;                                           // 2
    virtual int IsLoaded() = 0;                                                             // 3
    virtual uint32_t GetNearestLine(uint32_t address) = 0;                                  // 4
    virtual uint32_t GetLine(uint32_t address) = 0;                                         // 5
    // In this edition the caller hands the item back through FreeItem; the other layout has no
    // such method.
    virtual VYXIVARITEM* GetVariable(CDbgTarget* target, const char* name, uint32_t scope) = 0;  // 6
    virtual void* GetLocals(CDbgTarget* target, uint32_t argument) = 0;                     // 7
    virtual int FormatValue(CDbgTarget* target, VYXIVARITEM* item, uint32_t hex) = 0;       // 8
    // The untyped pointer is cast to VYXIVARLOCATION by CGeneralDwarfSupp, so passing any other
    // record would be misread.
    virtual int SetValue(CDbgTarget* target, const char* text, void* location) = 0;        // 9
    virtual void FreeItem(VYXIVARITEM* item) = 0;                                           // 10
    virtual const char* GetSourceFile(uint32_t address) = 0;                                // 11
    virtual void PublishLines() = 0;                                                        // 12
    // Has an empty default body, as SetSourcePath does, so overriding either is optional.
    virtual void Notify(uint32_t word);                                                     // 13
    virtual uint32_t GetLineRange(uint32_t address) = 0;                                    // 14
    virtual void BuildCallStack(CDbgTarget* target, uint32_t first, uint32_t second) = 0;   // 15
    virtual int IsFunctionChanged(uint32_t argument) = 0;                                   // 16
    virtual void SelectFrame(CDbgTarget* target, uint32_t frame) = 0;                       // 17
    virtual uint32_t GetFrameCount() = 0;                                                   // 18
    virtual RETURNADDRESS GetReturnAddress() = 0;                                           // 19
    virtual uint32_t GetSymbolAddress(const char* name) = 0;                                // 20
    virtual int GetSymbolName(uint32_t address, char* buffer, uint32_t size) = 0;           // 21
    virtual void SetSourcePath(const char* folder);                                         // 22
#else
    virtual ~CDbgInfoManager();                                                             // 0
    virtual void LoadFile(const char* path) = 0;                                            // 1
    virtual void AttachFile(uint32_t handle) = 0;                                           // 2
    virtual int IsLoaded() = 0;                                                             // 3
    virtual uint32_t GetNearestLine(uint32_t address) = 0;                                  // 4
    virtual uint32_t GetLine(uint32_t address) = 0;                                         // 5
    // Items stay the manager's: GetVariable's until it is deleted, GetLocals' list until the
    // next GetLocals that finds a function.
    virtual DWVARITEM* GetVariable(CDbgTarget* target, const char* name) = 0;               // 6
    virtual void* GetLocals(CDbgTarget* target) = 0;                                        // 7
    virtual int FormatValue(CDbgTarget* target, DWVARITEM* item, uint32_t hex) = 0;         // 8
    // Returns nothing in this edition, so a failed write cannot be seen from the call.
    virtual void SetValue(CDbgTarget* target, const char* text, DWVARLOCATION* location) = 0;  // 9
    virtual const char* GetSourceFile(uint32_t address) = 0;                                // 10
    virtual void PublishLines() = 0;                                                        // 11
    // FreeItem and Notify are absent from this layout, so from here on the slots are two lower
    // than in edition 2: this method is 12 here and 14 there.
    virtual uint32_t GetLineRange(uint32_t address) = 0;                                    // 12
    virtual void BuildCallStack(CDbgTarget* target, uint32_t first, uint32_t second) = 0;   // 13
    virtual int IsFunctionChanged() = 0;                                                    // 14
    virtual void SelectFrame(CDbgTarget* target, uint32_t frame) = 0;                       // 15
    virtual uint32_t GetFrameCount() = 0;                                                   // 16
    virtual RETURNADDRESS GetReturnAddress() = 0;                                           // 17
    virtual uint32_t GetSymbolAddress(const char* name) = 0;                                // 18
    virtual int GetSymbolName(uint32_t address, char* buffer, uint32_t size) = 0;           // 19
#endif
};
