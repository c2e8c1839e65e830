/*
 * Wraps a driver's raw table of words in typed calls. Each call goes through Function, which asks
 * Word for the entry's slot in the current edition, throws with MissingText when there is none,
 * and otherwise casts the word to the function type the caller names. Arguments and results pass
 * through without checks, so null pointers and odd addresses reach the driver as given. The object
 * holds only the table pointer and the edition, so it is cheap to copy.
 */
#pragma once
// Typed calls into a driver's entry-point table: each entry by name, at the word of the table's
// edition and with the signature it has there.  Calling an entry the edition lacks, or a word the
// driver left empty, throws std::runtime_error instead of jumping to null.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "DriverEntries.h"
#include "session/TargetRecords.h"

namespace hoststandin {

class DriverTable {
public:
    // A default table is not valid: Word gives null for each entry and Function throws, until a
    // real table is assigned.
    DriverTable() = default;
    // The edition must be the one the table was built for. It alone decides which slot an entry is
    // read from and which signature is used, and nothing here can verify it against the table. The
    // table is borrowed and must outlive this object.
    DriverTable(DBGDRVFUNCS* table, int edition) : table_(table), edition_(edition) {}

    DBGDRVFUNCS* table() const { return table_; }
    int edition() const { return edition_; }
    bool valid() const { return table_ != nullptr; }
    // The entry's word, or null when the edition has no such entry.
    DRVWORD Word(Entry entry) const;
    // False for a null table, an entry outside the edition and an empty word alike; MissingText
    // tells the three apart.
    bool Has(Entry entry) const { return Word(entry) != nullptr; }
    // Why an entry cannot be called: not in the edition, or its word empty.
    std::string MissingText(Entry entry) const;

    // F must be the entry's C form in this edition. The cast is unchecked, so a wrong type
    // compiles and then passes arguments or reads the result wrongly. Where the editions differ,
    // choose F by edition as ExitDebug and GetLocals do.
    template <class F>
    F Function(Entry entry) const {
        DRVWORD w = Word(entry);
        // The message is built only on failure, from the same lookup that gave null, so it names
        // the reason that applies.
        if (w == nullptr) throw std::runtime_error(MissingText(entry));
        return reinterpret_cast<F>(w);
    }

    intptr_t EnterDebug() const { return Function<PFN_DRV_INT>(Entry::EnterDebug)(); }
    void DownloadCode() const { Function<PFN_DRV_VOID>(Entry::DownloadCode)(); }
    // Edition 1's entry returns nothing: 0 then.
    intptr_t ExitDebug() const;
    void StepInto() const { Function<PFN_DRV_VOID>(Entry::StepInto)(); }
    void StepOver() const { Function<PFN_DRV_VOID>(Entry::StepOver)(); }
    void Run() const { Function<PFN_DRV_VOID>(Entry::Run)(); }
    intptr_t RunToAddress(uint32_t address) const {
        return Function<PFN_DrvRunToAddress>(Entry::RunToAddress)(address);
    }
    void RunWithoutBreakpoints() const { Function<PFN_DRV_VOID>(Entry::RunWithoutBreakpoints)(); }
    void Stop() const { Function<PFN_DRV_VOID>(Entry::Stop)(); }
    void StepOut() const { Function<PFN_DRV_VOID>(Entry::StepOut)(); }
    void Reset() const { Function<PFN_DRV_VOID>(Entry::Reset)(); }
    void SetProgramCounter(uint32_t pc) const {
        Function<PFN_DrvSetProgramCounter>(Entry::SetProgramCounter)(pc);
    }
    uint32_t GetProgramCounter() const {
        // The driver returns a pointer-wide integer; narrowing keeps the low 32 bits, which hold a
        // target address even if the upper half was sign-extended.
        return static_cast<uint32_t>(Function<PFN_DRV_INT>(Entry::GetProgramCounter)());
    }
    uint64_t GetCycleCount() const { return Function<PFN_DrvGetCycleCount>(Entry::GetCycleCount)(); }
    intptr_t GetCyclesSince(uint32_t start) const {
        return Function<PFN_DrvGetCyclesSince>(Entry::GetCyclesSince)(start);
    }
    intptr_t ReadMemory(void* buffer, uint32_t address, uint32_t length) const {
        // The buffer must hold length bytes, since the driver is told no other size.
        return Function<PFN_DrvReadMemory>(Entry::ReadMemory)(buffer, address, length);
    }
    intptr_t WriteMemory(const void* buffer, uint32_t address, uint32_t length) const {
        return Function<PFN_DrvWriteMemory>(Entry::WriteMemory)(buffer, address, length);
    }
    intptr_t DownloadApplication(const char* path) const {
        return Function<PFN_DrvDownloadApplication>(Entry::DownloadApplication)(path);
    }
    intptr_t DownloadBinaryFile(const char* path, uint32_t address) const {
        return Function<PFN_DrvDownloadBinaryFile>(Entry::DownloadBinaryFile)(path, address);
    }
    intptr_t GetMemoryWindow(MEMWINDOWDESC** out) const {
        // The driver stores a descriptor pointer through out. Nothing here copies or frees what it
        // points to.
        return Function<PFN_DrvGetMemoryWindow>(Entry::GetMemoryWindow)(out);
    }
    void ReadWordText(const uint32_t* address, char* text) const {
        // The address goes by pointer, not by value, and text carries no size, so the caller must
        // supply a buffer large enough for whatever the driver writes.
        Function<PFN_DrvReadWordText>(Entry::ReadWordText)(address, text);
    }
    void WriteWordText(const uint32_t* address, const char* text, char* out) const {
        Function<PFN_DrvWriteWordText>(Entry::WriteWordText)(address, text, out);
    }
    intptr_t UpdateHostInfo(DBGHOSTINFO* info) const {
        return Function<PFN_DrvUpdateHostInfo>(Entry::UpdateHostInfo)(info);
    }
    // Edition 2: operation 1 set, 0 clear; edition 1: the breakpoint's address.
    intptr_t ChangeBreakpoint(uint32_t operationOrAddress, HOSTBREAKPOINT* bp) const {
        // One function type serves both editions, because both take a 32-bit number and a
        // breakpoint. Only the meaning of the number changes, and it is not translated here, so
        // the caller must pass the form that fits edition().
        return Function<PFN_DrvChangeBreakpoint>(Entry::ChangeBreakpoint)(operationOrAddress, bp);
    }
    intptr_t GetLine(uint32_t address) const { return Function<PFN_DRV_U32>(Entry::GetLine)(address); }
    const char* GetSourceFile(uint32_t address) const {
        return Function<PFN_DrvGetSourceFile>(Entry::GetSourceFile)(address);
    }
    intptr_t GetLineRange(uint32_t address) const { return Function<PFN_DRV_U32>(Entry::GetLineRange)(address); }
    intptr_t GetNearestLine(uint32_t address) const {
        return Function<PFN_DRV_U32>(Entry::GetNearestLine)(address);
    }
    intptr_t ParseNumber(const char* text, uint32_t* out) const {
        return Function<PFN_DrvParseNumber>(Entry::ParseNumber)(text, out);
    }
    intptr_t GetSymbolAddress(const char* name, uint32_t* out) const {
        return Function<PFN_DrvGetSymbolAddress>(Entry::GetSymbolAddress)(name, out);
    }
    intptr_t GetSymbolName(uint32_t address, char* buffer, uint32_t size) const {
        // Here the driver is told the buffer's size, unlike in ReadWordText and Disassemble.
        return Function<PFN_DrvGetSymbolName>(Entry::GetSymbolName)(address, buffer, size);
    }
    uint32_t GetInstructionAddress(uint32_t address) const {
        // Narrowed to 32 bits for the same reason as the program counter.
        return static_cast<uint32_t>(Function<PFN_DRV_U32>(Entry::GetInstructionAddress)(address));
    }
    intptr_t Disassemble(uint32_t address, char* text, uint32_t extra) const {
        return Function<PFN_DrvDisassemble>(Entry::Disassemble)(address, text, extra);
    }
    intptr_t GetInstructionSize(uint32_t address) const {
        return Function<PFN_DRV_U32>(Entry::GetInstructionSize)(address);
    }
    double GetElapsedTime() const { return Function<PFN_DrvGetElapsedTime>(Entry::GetElapsedTime)(); }
    // Edition 2's items; null from an edition-1 table, whose items are DWVARITEMs.
    VYXIVARITEM* GetVariable(const char* expression, uint32_t scope = 0) const;
    // Edition 1's form (no scope); null from an edition-2 table.
    DWVARITEM* GetVariableE1(const char* expression) const;
    // Takes edition 2's item type, as returned by GetVariable. A null item is not filtered out but
    // handed to the driver.
    void FreeItem(VYXIVARITEM* item) const { Function<PFN_DrvFreeItem>(Entry::FreeItem)(item); }
    // Edition 1 takes no argument.
    intptr_t GetLocals(uint32_t argument = 0) const;
    intptr_t IsFunctionChanged(uint32_t argument) const {
        return Function<PFN_DRV_U32>(Entry::IsFunctionChanged)(argument);
    }
    intptr_t FormatValue(VYXIVARITEM* item, uint32_t hex) const {
        // This and FormatValueE1 fetch the same entry and differ only in the item type. Neither
        // tests the edition, so the caller must pick the one that matches where the item came
        // from.
        return Function<PFN_DrvFormatValue>(Entry::FormatValue)(item, hex);
    }
    intptr_t FormatValueE1(DWVARITEM* item, uint32_t hex) const {
        return Function<PFN_DrvFormatValueE1>(Entry::FormatValue)(item, hex);
    }
    void SetValue(const char* text, void* location) const {
        Function<PFN_DrvSetValue>(Entry::SetValue)(text, location);
    }
    intptr_t ExecuteCommand(const char* line) const {
        return Function<PFN_DrvExecuteCommand>(Entry::ExecuteCommand)(line);
    }
    void SelectFrame(uint32_t frame) const { Function<PFN_DrvSelectFrame>(Entry::SelectFrame)(frame); }
    void SetCallStackOptions(uint32_t first, uint32_t second) const {
        Function<PFN_DrvSetCallStackOptions>(Entry::SetCallStackOptions)(first, second);
    }
    void NotifyDbgInfo(uint32_t word) const { Function<PFN_DrvNotifyDbgInfo>(Entry::NotifyDbgInfo)(word); }
    // For entries that take nothing and return an integer, chosen at run time. An entry with
    // another signature must not be called through this, as the cast would not match it.
    intptr_t ConstantEntry(Entry entry) const { return Function<PFN_DRV_INT>(entry)(); }

private:
    DBGDRVFUNCS* table_ = nullptr;
    // Only 1 is treated specially; any other value selects the edition 2 words and forms.
    int edition_ = 2;
};

}  // namespace hoststandin
