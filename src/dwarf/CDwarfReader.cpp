/*
 * Opens a program file through g_FileLoader, copies its .debug_ sections into memory and hands
 * them to the parsers; line and source lookups are then answered from the parsed model and line
 * table. LoadFile and AttachFile both end in Load, which empties the reader, takes over the
 * handle, reads the file header and then runs LoadSections. That order matters because several
 * parsers ask BigEndian(), which looks at the header.
 */
#include "dwarf/CDwarfReader.h"

#include <cstring>
#include <new>

#include "session/HostInterface.h"

namespace {

// The two characters after ".debug_" of each slot.
const char kSlotKeys[kDwarfSectionSlots][3] = {"ab", "ar", "fr", "in", "li", "lo", "ma", "pu", "ra", "st"};

}  // namespace

// The frame table is made here because Frames() dereferences it even before a load; ResetModel
// swaps in a new one instead of leaving it null. The rules are held by reference and must outlive
// the reader.
CDwarfReader::CDwarfReader(const DwarfKindRules& rules, CDbgTarget* target)
    : m_rules(rules),
      m_target(target),
      m_model(rules),
      m_lines(rules),
      m_frameTable(std::make_unique<CDwarfFrameTable>()) {
    DwVarListInit(&m_localItems);
}

CDwarfReader::~CDwarfReader() {
    // The handle starts as kLoaderFailure, so a reader that never got a file closes nothing.
    if (!IsLoaderFailure(m_fileHandle) && g_FileLoader.close != nullptr) g_FileLoader.close(m_fileHandle);
    // Every item of GetVariable's trees is kept here by itself; the locals own their trees.
    for (DWVARITEM* item : m_issuedItems) FreeDwVarItem(item);
    FreeLocalItems();
    // The sections, the model and every container go with their members.
}

// Only two characters after the prefix are compared: ".debug_info" gives 'i' and 'n', hence slot
// 3. The index found is the slot itself, so kSlotKeys must keep the order of DwarfSectionSlot.
int CDwarfReader::SectionSlot(const char* name) {
    // Ruling out a NUL at name[7] also makes name[8] readable in the loop.
    if (name == nullptr || std::strncmp(name, ".debug_", 7) != 0 || name[7] == '\0') return -1;
    for (uint32_t slot = 0; slot < kDwarfSectionSlots; ++slot)
        if (name[7] == kSlotKeys[slot][0] && name[8] == kSlotKeys[slot][1]) return int(slot);
    return -1;
}

const FILELOADERSECTION* CDwarfReader::Section(uint32_t slot) const {
    return slot < kDwarfSectionSlots && m_sections[slot] ? &m_sections[slot]->record : nullptr;
}

const uint8_t* CDwarfReader::SectionData(uint32_t slot) const {
    return slot < kDwarfSectionSlots ? m_sectionData[slot].get() : nullptr;
}

// Bytes are stored only in a slot that already has its record, so the record needs no test of its
// own here.
uint32_t CDwarfReader::SectionSize(uint32_t slot) const {
    return SectionData(slot) != nullptr ? m_sections[slot]->record.size : 0;
}

// A reader that loads again starts from an empty model: the earlier one points into the section
// buffers that the new load replaces.
void CDwarfReader::ResetModel() {
    FreeLocalItems();
    ForgetIssuedEntries();
    m_expandedPointers.clear();
    m_callStack.clear();
    m_currentScope = nullptr;
    m_functionChanged = 1;
    m_selectedFrame = 0;
    m_lastStackPointer = 0;
    m_model.Clear();
    m_lines.Clear();
    m_locEntries.clear();
    m_locListIndex.clear();
    m_frameTable = std::make_unique<CDwarfFrameTable>();
    // The buffers go after the model is cleared, so it is never left pointing at freed bytes.
    for (auto& s : m_sections) s.reset();
    for (auto& d : m_sectionData) d.reset();
}

void CDwarfReader::Load(LOADERHANDLE handle) {
    // Emptying comes first, so a load that fails leaves no sections behind and IsLoaded answers 0.
    ResetModel();
    // Attaching the handle already held loads it again rather than closing it under the reader.
    if (!IsLoaderFailure(m_fileHandle) && m_fileHandle != handle && g_FileLoader.close != nullptr)
        g_FileLoader.close(m_fileHandle);
    m_fileHandle = handle;
    if (!IsLoaderFailure(m_fileHandle)) {
        m_fileInfo = std::make_unique<FILELOADERHEADER>();
        if (g_FileLoader.info != nullptr) g_FileLoader.info(m_fileHandle, m_fileInfo.get());
    }
    LoadSections();
}

void CDwarfReader::LoadFile(const char* path) {
    Load(path != nullptr && g_FileLoader.open != nullptr ? g_FileLoader.open(path) : kLoaderFailure);
}

void CDwarfReader::AttachFile(uint32_t handle) {
    // The all-ones value is mapped explicitly because a plain cast need not equal kLoaderFailure
    // if LOADERHANDLE is wider than 32 bits.
    Load(handle == 0xFFFFFFFFu ? kLoaderFailure : LOADERHANDLE(handle));
}

int CDwarfReader::IsLoaded() { return m_sections[kSlotAbbrev] ? 1 : 0; }

void CDwarfReader::LoadSections() {
    if (IsLoaderFailure(m_fileHandle)) return;
    const FILELOADERFUNCS& loader = g_FileLoader;
    if (loader.sectionCount == nullptr || loader.section == nullptr) return;
    const uint32_t count = loader.sectionCount(m_fileHandle);
    // From the last section to the first, so of two with the same slot the lower index stays.
    auto work = std::make_unique<SectionRecord>();
    // The test comes before the decrement: a count of 3 visits 2, 1, 0, and a count of 0 visits
    // nothing.
    for (uint32_t index = count; index-- > 0;) {
        // The record is reused after a section without a slot, so the old name must not survive
        // into this round.
        work->record.name = nullptr;
        loader.section(m_fileHandle, index, &work->record);
        const int slot = SectionSlot(work->record.name);
        if (slot < 0) continue;
        // The record points at its own work member, so the heap object changes owner but must not
        // change address.
        m_sections[slot] = std::move(work);
        // A section of the same slot seen earlier may have left bytes here; they must not be
        // paired with the new record's size if the read below fails.
        m_sectionData[slot].reset();
        const FILELOADERSECTION& s = m_sections[slot]->record;
        // A section that cannot be held or read whole stays in its slot without data.
        std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[s.size != 0 ? s.size : 1]);
        uint32_t got = 0;
        if (data && loader.read != nullptr && loader.read(m_fileHandle, s.offset, data.get(), s.size, &got) != 0 &&
            got == s.size)
            m_sectionData[slot] = std::move(data);
        work = std::make_unique<SectionRecord>();
    }

    auto parse = [this](uint32_t slot, void (CDwarfReader::*parser)(const uint8_t*, uint32_t)) {
        if (m_sectionData[slot]) (this->*parser)(m_sectionData[slot].get(), m_sections[slot]->record.size);
    };
    parse(kSlotAbbrev, &CDwarfReader::ParseAbbrevSection);
    parse(kSlotFrame, &CDwarfReader::ParseFrameSection);
    // Entries are decoded through their abbreviations, so this has to follow the abbreviation
    // parse.
    if (m_sections[kSlotAbbrev]) parse(kSlotInfo, &CDwarfReader::ParseInfoSection);
    parse(kSlotLine, &CDwarfReader::ParseLineSection);
    if (m_rules.parsesLocSection) parse(kSlotLoc, &CDwarfReader::ParseLocSection);
    parse(kSlotPubnames, &CDwarfReader::ParseUnusedSection);
    parse(kSlotRanges, &CDwarfReader::ParseUnusedSection);
}

void CDwarfReader::ParseUnusedSection(const uint8_t*, uint32_t) {}

// No byte order is passed, because abbreviations are read as single bytes and LEB128 numbers.
void CDwarfReader::ParseAbbrevSection(const uint8_t* data, uint32_t size) { m_model.ParseAbbrevSection(data, size); }

void CDwarfReader::ParseFrameSection(const uint8_t* data, uint32_t size) {
    m_frameTable->Parse(data, size, BigEndian());
}

void CDwarfReader::ParseInfoSection(const uint8_t* data, uint32_t size) {
    DwarfSectionBytes str;
    // Without .debug_str bytes the parser gets a default-constructed range.
    if (m_sectionData[kSlotStr]) str = {m_sectionData[kSlotStr].get(), m_sections[kSlotStr]->record.size};
    m_model.ParseInfoSection(data, size, str, BigEndian());
}

void CDwarfReader::ParseLineSection(const uint8_t* data, uint32_t size) { m_lines.ParseLineSection(data, size, BigEndian()); }

uint32_t CDwarfReader::GetLine(uint32_t address) { return m_lines.GetLine(address); }

uint32_t CDwarfReader::GetNearestLine(uint32_t address) { return m_lines.GetNearestLine(address); }

uint32_t CDwarfReader::GetLineRange(uint32_t address) { return m_lines.GetLineRange(address); }

void CDwarfReader::PublishLines() {
    m_lines.PublishLines(m_model.units, HostWord<PFN_HOSTSOURCELINES>(DrvE1::HostSourceLines));
}

// The unit's own name pointer is handed out, not a copy, so it should not be held across another
// load, which clears the model.
const char* CDwarfReader::GetSourceFile(uint32_t address) {
    const DWCOMPUNIT* unit = FindCompUnit(address);
    return unit != nullptr ? unit->name : nullptr;
}

// The mapping is the identity: the size has no effect.
uint32_t CDwarfReader::TranslateTargetAddress(uint32_t address, uint32_t) const { return address; }
