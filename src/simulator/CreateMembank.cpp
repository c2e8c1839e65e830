/*
 * Picks the memory bank class for an attribute and allocates the bank. An attribute that fits no
 * case, or a failed allocation, gives null, so the result must be checked.
 */
#include "platform/Edition.h"
#include "simulator/CMembank.h"
#include "simulator/CRAMMembank.h"

std::unique_ptr<CMembank> CreateMembank(uint32_t start, uint32_t size, uint32_t attribute,
                                        uint32_t littleEndian) {
    std::unique_ptr<CMembank> bank;
    if (attribute == kBankRam)
        bank = std::make_unique<CRAMMembank>(littleEndian);
    else if (attribute == kBankSystem || attribute == kBankReadOnly ||
             (attribute == kBankUser && kEdition == 2))
        bank = std::make_unique<CMembank>(littleEndian);
    if (bank && !bank->Allocate(start, size, attribute)) bank.reset();
    return bank;
}
