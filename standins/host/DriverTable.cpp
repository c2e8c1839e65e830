/*
 * Resolves an entry to its word through the entry list and the table's edition, and explains a
 * failed lookup. The calls here are those whose C form differs between editions, so each picks the
 * function type by edition before it fetches the word.
 */
#include "DriverTable.h"

namespace hoststandin {

DRVWORD DriverTable::Word(Entry entry) const {
    const uint32_t word = InfoOf(entry).Word(edition_);
    // kNoWord has to be caught before indexing, as it is far past the end of the table.
    if (table_ == nullptr || word == kNoWord) return nullptr;
    return table_->word[word];
}

std::string DriverTable::MissingText(Entry entry) const {
    const EntryInfo& info = InfoOf(entry);
    if (table_ == nullptr) return std::string("no driver table for ") + info.name;
    if (info.Word(edition_) == kNoWord)
        return std::string(info.name) + " is not an entry of edition " + std::to_string(edition_);
    return std::string(info.name) + " (word " + std::to_string(info.Word(edition_)) + ") is not set";
}

intptr_t DriverTable::ExitDebug() const {
    if (edition_ == 1) {
        Function<PFN_DRV_VOID>(Entry::ExitDebug)();
        return 0;
    }
    return Function<PFN_DRV_INT>(Entry::ExitDebug)();
}

VYXIVARITEM* DriverTable::GetVariable(const char* expression, uint32_t scope) const {
    // The edition is tested before the lookup, so the wrong edition gives null and does not throw.
    if (edition_ == 1) return nullptr;
    return Function<PFN_DrvGetVariable>(Entry::GetVariable)(expression, scope);
}

DWVARITEM* DriverTable::GetVariableE1(const char* expression) const {
    if (edition_ != 1) return nullptr;
    return Function<PFN_DrvGetVariableE1>(Entry::GetVariable)(expression);
}

intptr_t DriverTable::GetLocals(uint32_t argument) const {
    if (edition_ == 1) return Function<PFN_DrvGetLocalsE1>(Entry::GetLocals)();
    return Function<PFN_DrvGetLocals>(Entry::GetLocals)(argument);
}

}  // namespace hoststandin
