#pragma once
// Variable items: lookup by name in the selected frame and the program's globals, the selected
// frame's locals, value texts and writes.  Items are the host's VYXIVARITEM trees; their location
// records carry what formatting and writing need.
#include <string>
#include <unordered_set>
#include <vector>

#include "CallStack.h"
#include "DwarfProgram.h"
#include "dbginfo/VyxiVarItem.h"

class VarItems {
public:
    VarItems(DwarfProgram& program, const TargetAccess& target, const CallStack& stack)
        : m_program(program), m_target(target), m_stack(stack) {
        VarListInit(&m_locals);
    }
    ~VarItems();
    VarItems(const VarItems&) = delete;
    VarItems& operator=(const VarItems&) = delete;

    // A new tree the host frees with Free; null when the name is unknown here.
    VYXIVARITEM* GetVariable(const char* name);
    // The selected frame's parameters and variables (inner names hide outer ones); the list and its
    // trees stay valid until the next call.
    VYXIVARLIST* GetLocals();
    // Writes the item's value text; 0 when it has nothing that can be read.
    int Format(VYXIVARITEM* item, uint32_t hex);
    // Writes the text as the value at the location; 0 when it does not parse or cannot be written.
    int SetValue(const char* text, VYXIVARLOCATION* location);
    // Frees a tree handed out by GetVariable; anything else is left alone.
    void Free(VYXIVARITEM* item);

private:
    struct Tree {
        std::unordered_set<uint32_t> expandedPointers;
        uint32_t items = 0;
    };
    struct Context;

    VYXIVARITEM* FromEntry(Dwarf_Die* entry, Context& context, bool local);
    VYXIVARITEM* Build(const char* name, Dwarf_Die* type, const Location& where, uint32_t bitOffset,
                       uint32_t bitSize, uint32_t frame, int depth, Tree& tree);
    void AddMembers(VYXIVARITEM* item, Dwarf_Die* aggregate, uint32_t base, uint32_t frame, int depth, Tree& tree);
    void AddElements(VYXIVARITEM* item, Dwarf_Die* elementType, const std::vector<uint64_t>& dims, size_t level,
                     uint32_t base, uint64_t elementSize, uint32_t frame, int depth, Tree& tree);
    void FollowPointer(VYXIVARITEM* item, Dwarf_Die* pointer, uint32_t frame, int depth, Tree& tree);
    bool ReadValue(const VYXIVARLOCATION* location, uint64_t* value) const;
    bool FrameRegister(uint32_t frame, uint32_t reg, uint32_t* value) const;
    void FreeLocals();

    DwarfProgram& m_program;
    const TargetAccess& m_target;
    const CallStack& m_stack;
    std::unordered_set<VYXIVARITEM*> m_issued;
    VYXIVARLIST m_locals;
};

// Frees an item tree made here.
void FreeItemTree(VYXIVARITEM* item);
