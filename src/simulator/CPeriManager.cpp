/*
 * Finds the peripheral library named in the device's record, loads it and drives it through its
 * AgsiEntry function. LoadPeripherals publishes the VTR functions in the host status before Load
 * starts the library. Load also creates the menu table that AddMenuItem fills and UpdateWindows
 * walks to refresh dialogs. One shared instance keeps the module, entry and table between these
 * calls.
 */
#include "simulator/CPeriManager.h"

#include <cctype>
#include <cstring>

#include "platform/Edition.h"
#include "session/DeviceLines.h"
#include "session/HostInterface.h"
#include "simulator/CSimCM3Device.h"
#include "simulator/PeriRecords.h"

namespace {
// Counts a terminator, so names and arguments are cut to 259 characters.
constexpr size_t kNameField = 260;

uint32_t ReadVTRForHost(uint32_t index, uint32_t* out) { return AgsiReadVTR(index, out); }
uint32_t WriteVTRForHost(uint32_t index, uint32_t value) { return AgsiWriteVTR(index, value & 0xFF); }
uint32_t SetWatchOnVTRForHost(uint32_t index, AGSICALLBACK callback, uint32_t kind) {
    return AgsiSetWatchOnVTR(index, callback, kind);
}
uint32_t FindVTRForHost(const char* name) {
    if (!IsSimulatorSelected() || !name) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(CSimCM3Device::Instance().FindVTR(name));
}

// Static because the host status keeps a pointer to it after LoadPeripherals returns.
VTRACCESSFUNCS g_VtrAccess = {};

void NewTable(std::unique_ptr<PERIMENUTABLE>& table, AGSIENTRY entry) {
    table = std::make_unique<PERIMENUTABLE>();
    // All ones marks a slot as free: AddMenuItem and UpdateWindows look for 0xFFFFFFFF in word3.
    std::memset(table->items, 0xFF, sizeof table->items);
    table->count = 0;
    table->text[0] = '\0';
    table->entry = entry;
}
}  // namespace

CPeriManager& CPeriManager::Instance() {
    static CPeriManager manager;
    return manager;
}

CPeriManager::CPeriManager() = default;

CPeriManager::~CPeriManager() {
    if (m_module) FreeLibrary(m_module);
}

// For example, SIM PERI.DLL("A1") gives the name PERI.DLL and the argument A1. Both results are
// cleared first, so a line without a blank leaves them empty, and a missing or unclosed quote
// leaves only the argument empty.
void CPeriManager::ParseDeviceLine(const char* line, std::string* name, std::string* argument) {
    name->clear();
    argument->clear();
    if (!line) return;
    const char* blank = strchr(line, ' ');
    if (!blank) return;
    const char* start = blank + 1;
    // The scan skips any white space before the name, tabs included.
    while (std::isspace(static_cast<unsigned char>(*start))) ++start;
    // Name: up to the first "(" (a blank before it stays part of the name), within the field.
    size_t n = strcspn(start, "(");
    if (n > 0 && n < kNameField) name->assign(start, n);
    else if (n >= kNameField) name->assign(start, kNameField - 1);
    // Argument: between the first pair of double quotes after the blank.
    const char* open = strchr(start, '"');
    if (!open) return;
    const char* close = strchr(open + 1, '"');
    if (!close || close == open + 1) return;
    size_t a = static_cast<size_t>(close - open - 1);
    argument->assign(open + 1, a < kNameField ? a : kNameField - 1);
}

// Load appends the name to a fixed folder, so separators, drive colons and any ".." are refused,
// even inside a name such as a..b.dll.
bool CPeriManager::IsPlainFileName(const std::string& name) {
    if (name.empty() || name.size() >= kNameField) return false;
    if (name.find_first_of("/\\:") != std::string::npos) return false;
    return name.find("..") == std::string::npos;
}

void CPeriManager::Load() {
    DEVICERECORD* device = HostDevice();
    if (!device) return;
    const char* key = IsSimulatorSelected() ? "SIM" : "MON";
    int index = FindDeviceLine(device->lines, key);
    if (index < 0) return;
    std::string name, argument;
    ParseDeviceLine(device->lines[index], &name, &argument);
    if (name.empty()) return;
    if (!IsPlainFileName(name)) {
        PrintToOutputWindow("Peripheral library name \"%s\" is not a plain file name: not loaded\n", name.c_str());
        return;
    }
    std::string path = std::string(g_HostInfo.installFolder ? g_HostInfo.installFolder : "") + "peri\\ARM\\" + name;
    // The library imports the driver's Agsi* functions by name.
    MakeOwnExportsGlobal();
    // Imports are resolved during this call, so the exports have to be visible before it.
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) return;
    auto entry = reinterpret_cast<AGSIENTRY>(GetProcAddress(module, "AgsiEntry"));
    if (!entry) {
        // m_module and m_entry are not yet touched, so an earlier library keeps working.
        FreeLibrary(module);
        return;
    }
    // An earlier library stays loaded: the callbacks it registered are still in the AGSI host.
    m_module = module;
    m_entry = entry;
    std::unique_ptr<PERIMENUTABLE> table;
    NewTable(table, entry);
    if (g_HostInfo.periDialogs) g_HostInfo.periDialogs(table.get());
    // The old table is released only after the host has received the new one. Moving the owner
    // does not move the table, so the pointer passed to the host stays valid.
    m_table = std::move(table);
    PERIPHSTARTUP startup{0, g_HostInfo.projectFolder, device->name, argument.c_str(), 0};
    // Comes last because AddMenuItem records items only once m_table is set. startup and the
    // argument text live only until Load returns.
    m_entry(AGSI_ENTRY_START, &startup);
}

void CPeriManager::Reset() {
    if constexpr (kEdition == 1) return;
    if (m_module && m_entry) m_entry(AGSI_ENTRY_RESET, nullptr);
}

void CPeriManager::AddMenuItem(PERIMENUITEM* item) {
    if (!item) return;
    if (g_HostInfo.periMenu) g_HostInfo.periMenu(item);
    if (!m_table) return;
    for (PERIMENUITEM& slot : m_table->items) {
        if (slot.word3 == 0xFFFFFFFFu) {
            // Stored as a copy, so later changes to the caller's item do not reach the table.
            slot = *item;
            break;
        }
    }
    ++m_table->count;
}

void CPeriManager::UpdateWindows() {
    if (!m_table) return;
    for (const PERIMENUITEM& slot : m_table->items) {
        // Slots fill from the front, so the first free one ends the list. Going on would call
        // through a dialog pointer that is only fill bytes.
        if (slot.word3 == 0xFFFFFFFFu) break;
        if (slot.dialog && slot.dialog->update) slot.dialog->update();
    }
}

void LoadPeripherals() {
    if (IsSimulatorSelected()) {
        // Defined ahead of Load, so both names exist when the library starts.
        CSimCM3Device::Instance().DefineVTR("SIN", 0, 2);
        CSimCM3Device::Instance().DefineVTR("SOUT", 0, 2);
    }
    g_VtrAccess = {&AgsiDefineVTR, &ReadVTRForHost, &WriteVTRForHost, &SetWatchOnVTRForHost, &FindVTRForHost,
                   &ReadVTRForHost};
    if (DBGSTATUS* s = HostStatus()) s->vtrAccess = &g_VtrAccess;
    CPeriManager::Instance().Load();
}

void ResetPeripherals() { CPeriManager::Instance().Reset(); }
