#pragma once
// The call-frame information of .debug_frame: common information entries by section offset and
// frame description entries in section order, with the two lookups the unwinder needs.
// Instruction pointers point into the reader's .debug_frame buffer; nothing is copied.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct DWCIE {
    uint32_t offset = 0;           // of its length field in .debug_frame (its key)
    uint8_t version = 0;
    std::string augmentation;      // kept, not interpreted
    uint32_t codeAlignment = 0;
    int32_t dataAlignment = 0;
    uint32_t returnAddressRegister = 0;
    const uint8_t* instructions = nullptr;
    uint32_t instructionsLength = 0;
};

struct DWFDE {
    uint32_t cieOffset = 0;
    uint32_t initialLocation = 0;
    uint32_t addressRange = 0;
    const uint8_t* instructions = nullptr;  // null when it has none
    uint32_t instructionsLength = 0;
};

class CDwarfFrameTable {
public:
    CDwarfFrameTable();
    ~CDwarfFrameTable();
    CDwarfFrameTable(const CDwarfFrameTable&) = delete;
    CDwarfFrameTable& operator=(const CDwarfFrameTable&) = delete;

    // Reads .debug_frame; an entry whose length or fields run past its end, or past the
    // section's, ends the parse (the entries before it stay).
    void Parse(const uint8_t* data, uint32_t size, bool bigEndian);

    void FreeTables();
    void Clear();  // empties the CIE map
    void SetCie(const DWCIE& cie);
    void AddFde(const DWFDE& fde);
    // The CIE at that offset; one that names none gets an empty CIE stored there, so the answer is
    // never null.
    DWCIE* FindCie(uint32_t offset);
    // The first FDE in section order whose [initialLocation, initialLocation + addressRange) holds
    // the address, or null.
    const DWFDE* FindFde(uint32_t address) const;

    size_t CieCount() const;
    size_t FdeCount() const;
    // The byte order the section was read in; the instructions' operands follow it.
    bool BigEndian() const { return m_bigEndian; }

private:
    struct Tables {
        std::map<uint32_t, DWCIE> cies;
        std::vector<DWFDE> fdes;
    };
    std::unique_ptr<Tables> m_tables;
    bool m_bigEndian = false;
};
