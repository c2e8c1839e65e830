#pragma once
// The peripheral-library manager: loads the device's peripheral-simulation library from
// "peri\ARM\" under the host's installation folder, hands the host its menu table, starts the
// library and tells it of resets.  One object for the life of the driver library.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/DynamicLibrary.h"
#include "simulator/AgsiInterface.h"

class CPeriManager {
public:
    static CPeriManager& Instance();

    CPeriManager();
    virtual ~CPeriManager();

    void Load();
    void Reset();
    void AddMenuItem(PERIMENUITEM* item);
    void UpdateWindows();

    PERIMENUTABLE* Table() { return m_table.get(); }
    bool HasLibrary() const { return m_module != nullptr && m_entry != nullptr; }

    // The library name and argument of a "SIM"/"MON" line: the text after the first blank up to
    // the first "(", and the text between the first pair of double quotes after that blank.
    static void ParseDeviceLine(const char* line, std::string* name, std::string* argument);
    // A name that is a plain file name (no separators, no "..", no drive), not empty.
    static bool IsPlainFileName(const std::string& name);

private:
    HMODULE m_module = nullptr;
    AGSIENTRY m_entry = nullptr;
    std::unique_ptr<PERIMENUTABLE> m_table;
};

// The last step of entering debug: "SIN"/"SOUT", the host's VTR table, the library.
void LoadPeripherals();
// After the target's reset: AgsiEntry(3, null) (edition 2).
void ResetPeripherals();
