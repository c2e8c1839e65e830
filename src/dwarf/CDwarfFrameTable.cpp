/*
 * Splits the .debug_frame bytes into entries and files each as a CIE keyed by its section offset
 * or an FDE in section order. An FDE's cieOffset is the key to pass to FindCie. Parse adds to
 * whatever the tables already hold, and the records point into the section buffer, so that buffer
 * must outlive them.
 */
#include "dwarf/CDwarfFrameTable.h"

#include "dwarf/DwarfCursor.h"

namespace {
constexpr uint32_t kCieId = 0xFFFFFFFFu;
constexpr uint64_t kAlignmentLebLength = 16;
}  // namespace

CDwarfFrameTable::CDwarfFrameTable() : m_tables(std::make_unique<Tables>()) {}

CDwarfFrameTable::~CDwarfFrameTable() { FreeTables(); }

void CDwarfFrameTable::FreeTables() {
    m_tables->cies.clear();
    m_tables->fdes.clear();
    m_tables->fdes.shrink_to_fit();
}

void CDwarfFrameTable::Clear() { m_tables->cies.clear(); }

void CDwarfFrameTable::SetCie(const DWCIE& cie) { m_tables->cies[cie.offset] = cie; }

void CDwarfFrameTable::AddFde(const DWFDE& fde) { m_tables->fdes.push_back(fde); }

DWCIE* CDwarfFrameTable::FindCie(uint32_t offset) {
    // operator[] inserts on a miss, so a lookup can raise CieCount. Map nodes do not move, so the
    // returned pointer survives later insertions.
    DWCIE& cie = m_tables->cies[offset];  // an empty CIE when none was stored
    cie.offset = offset;
    return &cie;
}

const DWFDE* CDwarfFrameTable::FindFde(uint32_t address) const {
    // The end is summed in 64 bits: 0xFFFFFF00 + 0x200 gives 0x100000100 instead of wrapping, so
    // 0xFFFFFFF0 still matches. A zero range matches nothing.
    for (const DWFDE& f : m_tables->fdes)
        if (f.initialLocation <= address && uint64_t(address) < uint64_t(f.initialLocation) + f.addressRange)
            return &f;
    return nullptr;
}

size_t CDwarfFrameTable::CieCount() const { return m_tables->cies.size(); }
size_t CDwarfFrameTable::FdeCount() const { return m_tables->fdes.size(); }

void CDwarfFrameTable::Parse(const uint8_t* data, uint32_t size, bool bigEndian) {
    m_bigEndian = bigEndian;
    DwarfCursor section(data, size, bigEndian);
    while (!section.AtEnd()) {
        const uint64_t start = section.Offset();
        const uint32_t length = section.U32();
        DwarfCursor e = section.Sub(length);  // the entry after its length field
        if (!section.Ok()) return;
        const uint32_t id = e.U32();
        // In .debug_frame an id of all ones marks a CIE; another value is the offset of the FDE's
        // CIE.
        if (id == kCieId) {
            DWCIE cie;
            cie.offset = static_cast<uint32_t>(start);
            cie.version = e.U8();
            uint64_t n = 0;
            const char* augmentation = e.CString(&n);
            if (augmentation != nullptr) cie.augmentation.assign(augmentation, n);
            cie.codeAlignment = static_cast<uint32_t>(e.Uleb(kAlignmentLebLength));
            cie.dataAlignment = static_cast<int32_t>(e.Sleb(kAlignmentLebLength));
            cie.returnAddressRegister = e.U8();
            if (!e.Ok()) return;
            cie.instructions = e.Here();
            cie.instructionsLength = static_cast<uint32_t>(e.Remaining());
            SetCie(cie);
        } else {
            DWFDE fde;
            fde.cieOffset = id;
            fde.initialLocation = e.U32();
            fde.addressRange = e.U32();
            if (!e.Ok()) return;
            if (!e.AtEnd()) {
                fde.instructions = e.Here();
                // With a length of 20, the id, location and range take 12 bytes and leave 8 of
                // instructions.
                fde.instructionsLength = static_cast<uint32_t>(e.Remaining());
            }
            AddFde(fde);
        }
    }
}
