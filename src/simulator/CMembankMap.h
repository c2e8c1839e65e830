#pragma once
// The simulated memory: an ordered list of banks (the first added that holds an address serves
// it), the core's accessors with their fault on unmapped addresses and the write rules of the
// NVIC registers, and the debugger's block accessors, which request no fault.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/CoreMemory.h"
#include "core/RegisterMemory.h"
#include "core/SystemRegisters.h"
#include "simulator/CMembank.h"

class CNVIC;

class CMembankMap final : public CoreMemory, public RegisterMemory {
public:
    CMembankMap();
    CMembankMap(const CMembankMap&) = delete;
    CMembankMap& operator=(const CMembankMap&) = delete;
    ~CMembankMap();

    // Byte order for the banks created afterwards (1 little-endian, 0 big-endian).
    void SetLittleEndian(uint32_t flag) { littleEndian_ = flag; }
    uint32_t GetLittleEndian() const override { return littleEndian_; }
    // Receives the fault requests of unmapped accesses and orders accesses to its registers.
    void SetInterruptController(CNVIC* nvic) { pNvic_ = nvic; }

    // Creates a bank with the map's byte order and appends it (an empty slot when the factory
    // gives none); true when a bank was created.
    bool AddBank(uint32_t start, uint32_t size, uint32_t attribute);
    void AppendBank(std::unique_ptr<CMembank> bank);
    // Index of the bank serving the address, or -1.
    int FindBank(uint32_t address) const;
    int GetCount() const { return static_cast<int>(banks_.size()); }
    CMembank* GetBank(int index) const {
        return index >= 0 && index < GetCount() ? banks_[static_cast<size_t>(index)].get() : nullptr;
    }
    // Zeroes every bank except read-only ones.
    void ClearBanks();

    // The core's accessors: an unmapped address requests MemManage and reads 0.  The NVIC and
    // SysTick registers follow their write rules and the read of SysTick's CTRL clears COUNTFLAG.
    uint32_t ReadWord(uint32_t address) override;
    uint32_t ReadHalfword(uint32_t address) override;
    uint32_t ReadByte(uint32_t address) override;
    void WriteWord(uint32_t address, uint32_t value) override;
    void WriteHalfword(uint32_t address, uint32_t value) override;
    void WriteByte(uint32_t address, uint32_t value) override;
    // The serving bank's store, up to the SysTick and interrupt controller registers (whose
    // accesses follow rules), when the bank reads plainly.
    DirectSpan FindDirectSpan(uint32_t address) override;
    bool IsMapped(uint32_t address) override { return BankFor(address) != nullptr; }

    // The debugger's and loader's accessors: 1 done, 0 when no bank holds the address (no fault).
    // A read is cut at the end of the bank holding its start (length tells how much was read);
    // a write drops what passes that end and is not checked for permission.
    int ReadBlock(uint32_t address, void* buffer, uint32_t* length);
    int WriteBlock(uint32_t address, const void* buffer, uint32_t length);

    // The interrupt controller's side-effect-free register access (called with its lock held).
    uint32_t ReadRegister(uint32_t address) override;
    uint32_t ReadRegisterByte(uint32_t address) override;
    void WriteRegister(uint32_t address, uint32_t value) override;
    // Into a writable bank in the host's byte order; banks added or cleared move the stores.
    uint8_t* DirectRegisters(uint32_t address, uint32_t length) override;

private:
    // Page table: each 4 MiB region is either served whole by one bank, held by none, or split
    // into 4 KiB pages with the same three states; a page that is split between banks is
    // resolved by walking the banks.  Entries are bank pointers, so a lookup is one or two loads.
    static constexpr uint32_t kRegionShift = 22;
    static constexpr uint32_t kPageShift = 12;
    static constexpr uint32_t kPagesPerRegion = 1u << (kRegionShift - kPageShift);
    static CMembank* Split() { return reinterpret_cast<CMembank*>(uintptr_t{1}); }  // never dereferenced

    void MapBank(CMembank* bank);
    CMembank* Walk(uint32_t address) const;
    CMembank* BankFor(uint32_t address) const {
        uint32_t r = address >> kRegionShift;
        CMembank* entry = regions_[r];
        if (entry == Split()) entry = pages_[r][(address >> kPageShift) & (kPagesPerRegion - 1)];
        return entry == Split() ? Walk(address) : entry;
    }
    void Unmapped();
    // Single accesses of the core start inside the region whenever they touch it (the system
    // control space is a plain bank: its words and halfwords are aligned down).
    static bool InControllerRegion(uint32_t address) {
        return address - kControllerRegionStart < kControllerRegionEnd - kControllerRegionStart;
    }
    // The registers with program access rules: SysTick (no lock) and the controller's.
    static bool InSystemRegisters(uint32_t address) {
        return address - kSysTickCtrl < kControllerRegionEnd - kSysTickCtrl;
    }
    std::unique_lock<std::recursive_mutex> ControllerLock(uint32_t address, uint64_t length) const;
    void ControllerWord(CMembank* bank, uint32_t address, uint32_t value);
    void MergeBlock(CMembank* bank, uint32_t address, const uint8_t* bytes, uint32_t length);

    uint32_t littleEndian_ = 1;
    std::vector<std::unique_ptr<CMembank>> banks_;
    CNVIC* pNvic_ = nullptr;
    std::vector<CMembank*> regions_;
    std::vector<std::unique_ptr<CMembank*[]>> pages_;
};
