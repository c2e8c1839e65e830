#pragma once
// The RDI tool configuration: a tree of named settings the driver reads in memory.  Tables of
// case-insensitive names hashed into power-of-two slot arrays; all memory from the C heap.
#include <cstdint>

#include "session/HostRecords.h"

struct TOOLCONFIG;

struct TOOLCONFIGENTRY {
    char* name;            // upper case; null: the slot is free
    char* value;           // null: none
    TOOLCONFIG* child;     // settings under this name; null: none
};
TAVRIK_CHECK_SIZE(TOOLCONFIGENTRY, 12);

struct TOOLCONFIG {
    uint32_t size;             // slots, a power of two
    TOOLCONFIGENTRY* entries;
    TOOLCONFIG* parent;        // null for the root
};
TAVRIK_CHECK_SIZE(TOOLCONFIG, 12);

constexpr uint32_t kToolConfigGrow = 0xFFFFFFFFu;   // a size meaning: four times as many slots
constexpr uint32_t kToolConfigOverwrite = 0x100u;   // type bit: replace a value already there
constexpr size_t kToolConfigMaxName = 256;

TOOLCONFIG* CreateToolConfigTable(uint32_t size);
TOOLCONFIG* CreateToolConfig(uint32_t size);
void DestroyToolConfig(TOOLCONFIG* table);
void FreeToolConfigTable(TOOLCONFIG* table);

TOOLCONFIGENTRY* FindToolConfigEntry(TOOLCONFIG* table, const char* name);
int StoreToolConfigEntry(TOOLCONFIGENTRY* entry, const char* name, const char* value, TOOLCONFIG* child,
                         uint32_t overwrite);
char* CopyToolConfigName(const char* text, int32_t length, uint32_t upper);
int CompareToolConfigNames(const char* key, const char* stored);
int ResizeToolConfigTable(TOOLCONFIG* table, uint32_t size);
int ReinsertToolConfigEntry(TOOLCONFIG* table, TOOLCONFIGENTRY* old);

TOOLCONFIGENTRY* SetToolConfigValue(TOOLCONFIG* table, const char* path, const char* value, uint32_t overwrite);
TOOLCONFIG* AddToolConfigItemRef(TOOLCONFIG* table, const char* path, uint32_t type, const void* value);
TOOLCONFIG* AddToolConfigItem(TOOLCONFIG* table, const char* path, uint32_t type, uint32_t value);
TOOLCONFIG* AddToolConfigString(TOOLCONFIG* table, const char* path, const char* text);
