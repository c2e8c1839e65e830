/*
 * Routes each simulated load and store to the bank that serves its address, through a two-level
 * table that is filled in as banks are appended. Core accesses outside the system registers try
 * FastRead or FastWrite first and fall back to the bank's virtual accessor. SysTick accesses run
 * between hooks, while controller accesses run under the controller's lock and their stores end
 * with RegistersChanged. Block accessors share that lock but request no fault, and the register
 * accessors give the controller raw access with neither lock nor notification. Banks must be
 * appended in order of precedence, because a later one never takes over an address already served.
 */
#include "simulator/CMembankMap.h"

#include <algorithm>

#include "core/CNVIC.h"
#include "core/SysTick.h"
#include "core/SystemRegisters.h"

namespace {
constexpr uint32_t kEnableWords = 4 * kNvicWords;  // bytes in each of the enable ranges
// With unsigned arithmetic, address - base <= kLastWordOffset is a complete range test: an address
// below base wraps to a huge offset and fails.
constexpr uint32_t kLastWordOffset = kEnableWords - 4;
constexpr uint32_t kClearToSet = 0x80;  // clear-enable and clear-pending sit 0x80 above their set registers

// Half-open ranges, with the sum in 64 bits so that a block reaching the top of memory does not
// wrap: 0xFFFFFFF0 plus 0x20 is 0x100000010, not 0x10. An empty block overlaps nothing.
bool Overlaps(uint32_t address, uint64_t length, uint32_t start, uint32_t end) {
    return length != 0 && address < end && uint64_t{address} + length > start;
}
}  // namespace

// 1024 regions of 4 MiB cover the 32-bit space. pages_ is sized from regions_, so regions_ must
// stay declared before it; its arrays stay null until MapBank splits a region.
CMembankMap::CMembankMap() : regions_(size_t{1} << (32 - kRegionShift), nullptr), pages_(regions_.size()) {
    banks_.reserve(16);
}

CMembankMap::~CMembankMap() = default;

bool CMembankMap::AddBank(uint32_t start, uint32_t size, uint32_t attribute) {
    std::unique_ptr<CMembank> bank = CreateMembank(start, size, attribute, littleEndian_);
    // Tested before the move, which leaves bank null.
    bool created = bank != nullptr;
    AppendBank(std::move(bank));
    return created;
}

// A null bank still takes a slot, so indexes follow the order of the calls. The raw pointer stays
// good when banks_ grows, since only the owning pointers move.
void CMembankMap::AppendBank(std::unique_ptr<CMembank> bank) {
    CMembank* b = bank.get();
    banks_.push_back(std::move(bank));
    if (b != nullptr) MapBank(b);
    // The new bank may overlap a range for which FindDirectSpan already gave out a span, and
    // shared ranges must not be served that way.
    InvalidateDirectSpans();
}

// An entry only changes while no earlier bank touches its range: an empty entry becomes the new
// bank when it covers the whole range, else Split.  An entry naming a bank keeps it (that bank
// was added first and covers the range), and Split stays.
void CMembankMap::MapBank(CMembank* bank) {
    uint32_t start = bank->Start();
    // An empty bank serves no address, and with start 0 the end - 1 below would wrap.
    if (bank->Size() == 0) return;
    uint64_t end = uint64_t{start} + bank->Size();  // exclusive; Allocate keeps it within 2^32
    // For example, 0x5800 bytes at 0x20000000 lie in region 128 alone and do not fill it, so the
    // region is split: pages 0 to 4 name the bank and page 5, covered only in part, becomes Split
    // and is resolved by Walk.
    for (uint64_t r = start >> kRegionShift; r <= (end - 1) >> kRegionShift; ++r) {
        uint64_t regionStart = r << kRegionShift, regionEnd = (r + 1) << kRegionShift;
        CMembank*& region = regions_[r];
        if (region != nullptr && region != Split()) continue;
        if (region == nullptr) {
            if (start <= regionStart && end >= regionEnd) {
                region = bank;
                continue;
            }
            // The trailing () zeroes the array, so each page starts as held by no bank.
            pages_[r].reset(new CMembank*[kPagesPerRegion]());
            region = Split();
        }
        // Clipped to this region; otherwise the masked page index below would wrap round and mark
        // pages for addresses of a neighbouring region.
        uint64_t from = std::max<uint64_t>(start, regionStart), to = std::min(end, regionEnd);
        for (uint64_t p = from >> kPageShift; p <= (to - 1) >> kPageShift; ++p) {
            uint64_t pageStart = p << kPageShift, pageEnd = (p + 1) << kPageShift;
            CMembank*& page = pages_[r][p & (kPagesPerRegion - 1)];
            if (page == nullptr) page = start <= pageStart && end >= pageEnd ? bank : Split();
        }
    }
}

// The order of banks_ decides who serves a shared address. Null is a normal result here, for the
// part of a split page that no bank covers.
CMembank* CMembankMap::Walk(uint32_t address) const {
    for (const auto& bank : banks_)
        if (bank && bank->Contains(address)) return bank.get();
    return nullptr;
}

int CMembankMap::FindBank(uint32_t address) const {
    CMembank* bank = BankFor(address);
    // Needed before the search: an empty slot also holds a null pointer and would be taken for a
    // match.
    if (bank == nullptr) return -1;
    for (size_t i = 0; i < banks_.size(); ++i)
        if (banks_[i].get() == bank) return static_cast<int>(i);
    return -1;
}

void CMembankMap::ClearBanks() {
    // Declared outside the if so that the lock, once taken, lasts through both the clearing and
    // RegistersChanged. Without a controller it stays empty.
    std::unique_lock<std::recursive_mutex> guard;
    if (pNvic_ != nullptr) guard = pNvic_->LockRegisters();
    for (auto& bank : banks_)
        if (bank && bank->Attribute() != kBankReadOnly) bank->Clear();
    if (pNvic_ != nullptr) pNvic_->RegistersChanged();
}

DirectSpan CMembankMap::FindDirectSpan(uint32_t address) {
    DirectSpan span;
    // Stamped before the first return, so that a refusal carries its generation too.
    span.generation = DirectSpanGeneration();
    if (InSystemRegisters(address)) return span;
    CMembank* bank = BankFor(address);
    if (bank == nullptr || bank->Size() == 0) return span;
    const uint8_t* bytes = bank->DirectBytes();
    if (bytes == nullptr) return span;
    uint64_t start = bank->Start(), end = start + bank->Size();
    // An earlier bank overlapping this one serves its part: keep to the page table's view by
    // refusing a span that any other bank overlaps.
    for (const auto& other : banks_) {
        if (!other || other.get() == bank || other->Size() == 0) continue;
        uint64_t os = other->Start(), oe = os + other->Size();
        if (os < end && oe > start) return span;
    }
    // A bank that straddles the system registers is cut to the side holding the address: below
    // them the span stops at SysTick's CTRL, above them it starts at the end of the controller
    // region. Accesses between the two must go through the accessors to get their side effects.
    if (address < kSysTickCtrl && end > kSysTickCtrl && start < kSysTickCtrl) end = kSysTickCtrl;
    if (address >= kControllerRegionEnd && start < kControllerRegionEnd && end > kControllerRegionEnd)
        start = kControllerRegionEnd;
    // start may have been moved up, so the pointer moves by the same amount and the first byte
    // still belongs to span.start.
    span.bytes = bytes + (start - bank->Start());
    // Read-only memory refuses (with a message) what the program stores there.
    if (bank->Attribute() != kBankReadOnly) span.writable = bank->Data() + (start - bank->Start());
    span.start = static_cast<uint32_t>(start);
    span.size = static_cast<uint32_t>(end - start);
    return span;
}

// Only requests the exception; the access itself still completes, a read with 0 and a write
// without effect. With no controller attached nothing is reported.
void CMembankMap::Unmapped() {
    if (pNvic_ != nullptr) pNvic_->RequestException(kExceptionMemManage, 4);
}

std::unique_lock<std::recursive_mutex> CMembankMap::ControllerLock(uint32_t address, uint64_t length) const {
    if (pNvic_ != nullptr && Overlaps(address, length, kControllerRegionStart, kControllerRegionEnd))
        return pNvic_->LockRegisters();
    // An empty lock that callers hold like a real one; WriteBlock tells the two apart with
    // owns_lock.
    return {};
}

uint32_t CMembankMap::ReadWord(uint32_t address) {
    CMembank* bank = BankFor(address);
    if (bank == nullptr) return Unmapped(), 0;
    uint32_t fast;
    if (!InSystemRegisters(address)) {
        // Declined when the access runs past the bank's end or the bank has accessors of its own.
        // value starts at 0 so that an accessor that stores nothing reads as 0.
        if (bank->FastRead(address, 4, &fast)) return fast;
        uint32_t value = 0;
        bank->ReadWord(address, &value);
        return value;
    }
    uint32_t value = 0;
    if (IsSysTickRegister(address)) {
        bank->ReadWord(address, &value);
        // Runs after the fetch, so the program still receives the COUNTFLAG that its read clears.
        AfterSysTickProgramRead(*this, address);
        return value;
    }
    auto guard = ControllerLock(address, 4);
    bank->ReadWord(address, &value);
    return value;
}

// Same paths as ReadWord. The result is zero-extended, so a signed load has to extend it in the
// caller.
uint32_t CMembankMap::ReadHalfword(uint32_t address) {
    CMembank* bank = BankFor(address);
    if (bank == nullptr) return Unmapped(), 0;
    uint32_t fast;
    if (!InSystemRegisters(address)) {
        if (bank->FastRead(address, 2, &fast)) return fast;
        uint16_t value = 0;
        bank->ReadHalfword(address, &value);
        return value;
    }
    uint16_t value = 0;
    if (IsSysTickRegister(address)) {
        bank->ReadHalfword(address, &value);
        AfterSysTickProgramRead(*this, address);
        return value;
    }
    auto guard = ControllerLock(address, 2);
    bank->ReadHalfword(address, &value);
    return value;
}

uint32_t CMembankMap::ReadByte(uint32_t address) {
    CMembank* bank = BankFor(address);
    if (bank == nullptr) return Unmapped(), 0;
    // Left unset when FastRead returns false, so it is used only on success.
    uint32_t fast;
    if (!InSystemRegisters(address)) {
        if (bank->FastRead(address, 1, &fast)) return fast;
        uint8_t value = 0;
        bank->ReadByte(address, &value);
        return value;
    }
    uint8_t value = 0;
    if (IsSysTickRegister(address)) {
        bank->ReadByte(address, &value);
        AfterSysTickProgramRead(*this, address);
        return value;
    }
    auto guard = ControllerLock(address, 1);
    bank->ReadByte(address, &value);
    return value;
}

// A program's word store into the controller's registers: the set registers merge, the clear
// registers clear bits of the matching set register, ICSR sets and clears pending bits and STIR
// pends an interrupt.  The clear registers themselves and STIR are never written.
void CMembankMap::ControllerWord(CMembank* bank, uint32_t address, uint32_t value) {
    // Looks up the target's own bank, since the matching set register need not lie in the bank
    // that was written. A target without a bank is dropped and requests no fault.
    auto merge = [this](uint32_t target, uint32_t bits, bool set) {
        CMembank* t = BankFor(target);
        if (t == nullptr) return;
        uint32_t current = 0;
        t->ReadWord(target, &current);
        t->WriteWord(target, set ? current | bits : current & ~bits);
    };
    if (address - kNvicIser <= kLastWordOffset || address - kNvicIspr <= kLastWordOffset) {
        merge(address, value, true);
    } else if (address - kNvicIcer <= kLastWordOffset || address - kNvicIcpr <= kLastWordOffset) {
        // Storing 0x2 at kNvicIcer + 4 clears bit 1 of the word at kNvicIser + 4, which disables
        // interrupt 33; zero bits in the value change nothing.
        merge(address - kClearToSet, value, false);
    } else if (address == kScbIcsr) {
        // Bits other than the pending ones keep the value read here. Each clear is applied before
        // its set, so a store with both leaves the exception pending.
        uint32_t icsr = 0;
        bank->ReadWord(address, &icsr);
        if (value & kIcsrNmiPendSet) icsr |= kIcsrNmiPendSet;
        if (value & kIcsrPendSvClr) icsr &= ~kIcsrPendSvSet;
        if (value & kIcsrPendSvSet) icsr |= kIcsrPendSvSet;
        if (value & kIcsrPendStClr) icsr &= ~kIcsrPendStSet;
        if (value & kIcsrPendStSet) icsr |= kIcsrPendStSet;
        bank->WriteWord(address, icsr);
    } else if (address == kNvicStir) {
        // For 37 this sets bit 5 of the second pending word. Numbers beyond the last interrupt are
        // ignored.
        uint32_t id = value & 0x1FF;
        if (id < kExceptionCount - kExceptionFirstInterrupt) merge(kNvicIspr + 4 * (id / 32), 1u << (id % 32), true);
    } else {
        bank->WriteWord(address, value);
    }
}

void CMembankMap::WriteWord(uint32_t address, uint32_t value) {
    CMembank* bank = BankFor(address);
    if (bank == nullptr) return Unmapped();
    if (!InSystemRegisters(address)) {
        // FastWrite also declines a read-only bank, which leaves the refusal and its message to
        // the bank's own accessor.
        if (!bank->FastWrite(address, 4, value)) bank->WriteWord(address, value);
        return;
    }
    if (IsSysTickRegister(address)) {
        // Taken before the store, which replaces the old content; the second hook needs this
        // result.
        uint32_t before = BeforeSysTickProgramWrite(*this, address);
        bank->WriteWord(address, value);
        AfterSysTickProgramWrite(*this, address, before);
        return;
    }
    auto guard = ControllerLock(address, 4);
    ControllerWord(bank, address, value);
    // guard is still held, so the controller takes in the registers as this store left them.
    if (pNvic_ != nullptr) pNvic_->RegistersChanged();
}

void CMembankMap::WriteHalfword(uint32_t address, uint32_t value) {
    CMembank* bank = BankFor(address);
    if (bank == nullptr) return Unmapped();
    if (!InSystemRegisters(address)) {
        if (!bank->FastWrite(address, 2, value)) bank->WriteHalfword(address, value);
        return;
    }
    if (IsSysTickRegister(address)) {
        uint32_t before = BeforeSysTickProgramWrite(*this, address);
        bank->WriteHalfword(address, value);
        AfterSysTickProgramWrite(*this, address, before);
        return;
    }
    auto guard = ControllerLock(address, 2);
    bank->WriteHalfword(address, value);
    if (pNvic_ != nullptr) pNvic_->RegistersChanged();
}

void CMembankMap::WriteByte(uint32_t address, uint32_t value) {
    CMembank* bank = BankFor(address);
    if (bank == nullptr) return Unmapped();
    if (!InSystemRegisters(address)) {
        // Only the low 8 bits are kept: 0x1FF stores 0xFF.
        if (!bank->FastWrite(address, 1, value)) bank->WriteByte(address, value);
        return;
    }
    if (IsSysTickRegister(address)) {
        uint32_t before = BeforeSysTickProgramWrite(*this, address);
        bank->WriteByte(address, value);
        AfterSysTickProgramWrite(*this, address, before);
        return;
    }
    auto guard = ControllerLock(address, 1);
    bank->WriteByte(address, value);
    if (pNvic_ != nullptr) pNvic_->RegistersChanged();
}

int CMembankMap::ReadBlock(uint32_t address, void* buffer, uint32_t* length) {
    if (length == nullptr) return 0;
    CMembank* bank = BankFor(address);
    if (bank == nullptr) {
        *length = 0;
        return 0;
    }
    // Uses the requested length, before the bank cuts it, so a block that starts below the
    // controller region but reaches into it is locked too.
    auto guard = ControllerLock(address, *length);
    // No SysTick hook runs, so viewing CTRL through a block does not clear COUNTFLAG.
    return bank->ReadBlock(address, buffer, length);
}

// Byte by byte, so that any block, however long or short, merges into the set-enable registers
// as a word store would.
void CMembankMap::MergeBlock(CMembank* bank, uint32_t address, const uint8_t* bytes, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
        uint64_t at = uint64_t{address} + i;
        // Ends the block at the bank's last byte or at the top of the address space, whichever
        // comes first.
        if (at > 0xFFFFFFFFu || !bank->Contains(static_cast<uint32_t>(at))) break;
        uint32_t x = static_cast<uint32_t>(at);
        uint8_t b = bytes[i];
        CMembank* target = bank;
        uint32_t to = x;
        // A byte for a clear-enable register is redirected to the set-enable byte 0x80 below it.
        // Without a bank there, that byte alone is skipped.
        if (x - kNvicIcer < kEnableWords) {
            to = x - kClearToSet;
            target = BankFor(to);
            if (target == nullptr) continue;
        }
        if (to - kNvicIser < kEnableWords) {
            uint8_t current = 0;
            uint32_t one = 1;
            target->ReadBlock(to, &current, &one);
            // x == to marks a set. With 0x05 enabled, writing 0x01 gives 0x05 through the set
            // register and 0x04 through the clear register.
            b = x == to ? static_cast<uint8_t>(current | b) : static_cast<uint8_t>(current & ~b);
        }
        target->WriteBlock(to, &b, 1);
    }
}

int CMembankMap::WriteBlock(uint32_t address, const void* buffer, uint32_t length) {
    CMembank* bank = BankFor(address);
    if (bank == nullptr || (buffer == nullptr && length != 0)) return 0;
    auto guard = ControllerLock(address, length);
    // The tested range includes the gap between the two register groups, whose bytes MergeBlock
    // stores unchanged.
    if (Overlaps(address, length, kNvicIser, kNvicIcer + kEnableWords))
        MergeBlock(bank, address, static_cast<const uint8_t*>(buffer), length);
    else
        bank->WriteBlock(address, buffer, length);
    // An owned lock implies a controller, since ControllerLock takes one only when pNvic_ is set.
    if (guard.owns_lock()) pNvic_->RegistersChanged();
    return 1;
}

uint32_t CMembankMap::ReadRegister(uint32_t address) {
    uint32_t value = 0;
    CMembank* bank = BankFor(address);
    if (bank != nullptr && !bank->FastRead(address, 4, &value)) bank->ReadWord(address, &value);
    return value;
}

uint32_t CMembankMap::ReadRegisterByte(uint32_t address) {
    uint8_t value = 0;
    if (CMembank* bank = BankFor(address)) bank->ReadByte(address, &value);
    return value;
}

// Replaces the whole register instead of applying ControllerWord's rules, so the controller can
// clear enable or pending bits by writing the set register directly.
void CMembankMap::WriteRegister(uint32_t address, uint32_t value) {
    CMembank* bank = BankFor(address);
    if (bank != nullptr && !bank->FastWrite(address, 4, value)) bank->WriteWord(address, value);
}

uint8_t* CMembankMap::DirectRegisters(uint32_t address, uint32_t length) {
    CMembank* bank = BankFor(address);
    if (bank == nullptr || !bank->IsDirect() || bank->Attribute() == kBankReadOnly || bank->Data() == nullptr ||
        (bank->IsLittleEndian() != 0) != kHostLittleEndian)
        return nullptr;
    // BankFor found this bank, so address is not below its start and neither this subtraction nor
    // the next can wrap.
    uint32_t offset = address - bank->Start();
    if (length == 0 || bank->Size() - offset < length) return nullptr;
    // Where another bank shares the range, the page table decides who serves each byte.
    for (const auto& other : banks_) {
        // Unlike FindDirectSpan, this refuses only when the requested bytes are shared, not when
        // the overlap lies elsewhere in the bank.
        if (!other || other.get() == bank || other->Size() == 0) continue;
        uint64_t os = other->Start(), oe = os + other->Size();
        if (os < uint64_t{address} + length && oe > address) return nullptr;
    }
    return bank->Data() + offset;
}
