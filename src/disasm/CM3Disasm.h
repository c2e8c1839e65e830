#pragma once
// The Cortex-M3 disassembler: decodes with the core's decoder into a record of its own and
// prints it with the operand printer the record's display form names.  The record keeps its
// IT-block state, so lines requested in address order from an IT instruction on carry the
// block's conditions.
#include <cstdint>

#include "core/DecodedInstr.h"
#include "disasm/CDisasm.h"
#include "disasm/LineText.h"

class CM3Disasm : public CDisasm {
public:
    using Line = LineText<kDisasmTextSize>;
    using OperandPrinter = void (CM3Disasm::*)(Line&) const;

    CM3Disasm();
    int Disassemble(uint32_t address, const uint32_t* code, uint32_t size, char* text,
                    uint32_t reserved, int littleEndian) override;
    int Reserved2(uint32_t, uint32_t) override { return 0; }

    // "R%d " for each set bit 0-15, "," after every entry but the last.
    static void FormatRegisterList(uint32_t list, Line& out);

    static const OperandPrinter OperandPrinterTable[kDisplayFormCount];

protected:
    // The mnemonic with its S, condition and ".W" suffixes, from the decoded record.
    void BuildMnemonic();
    // Appends the operand printer's text for the decoded record (form 0 for a form past the table).
    void PrintOperands(Line& out) const;

    uint32_t address_ = 0;
    char mnemonic_[16] = {};
    DECODEDINSTR record_;

private:
#define TAVRIK_PRINTER(n) void PrintFormat##n(Line& out) const;
    TAVRIK_PRINTER(0) TAVRIK_PRINTER(1) TAVRIK_PRINTER(2) TAVRIK_PRINTER(3) TAVRIK_PRINTER(4)
    TAVRIK_PRINTER(5) TAVRIK_PRINTER(6) TAVRIK_PRINTER(7) TAVRIK_PRINTER(8) TAVRIK_PRINTER(9)
    TAVRIK_PRINTER(10) TAVRIK_PRINTER(11) TAVRIK_PRINTER(12) TAVRIK_PRINTER(13) TAVRIK_PRINTER(14)
    TAVRIK_PRINTER(15) TAVRIK_PRINTER(16) TAVRIK_PRINTER(17) TAVRIK_PRINTER(18) TAVRIK_PRINTER(19)
    TAVRIK_PRINTER(20) TAVRIK_PRINTER(21) TAVRIK_PRINTER(22) TAVRIK_PRINTER(23) TAVRIK_PRINTER(24)
    TAVRIK_PRINTER(25) TAVRIK_PRINTER(26) TAVRIK_PRINTER(27) TAVRIK_PRINTER(28) TAVRIK_PRINTER(29)
    TAVRIK_PRINTER(30) TAVRIK_PRINTER(31) TAVRIK_PRINTER(32) TAVRIK_PRINTER(33) TAVRIK_PRINTER(34)
    TAVRIK_PRINTER(35) TAVRIK_PRINTER(36) TAVRIK_PRINTER(37) TAVRIK_PRINTER(38) TAVRIK_PRINTER(39)
    TAVRIK_PRINTER(40) TAVRIK_PRINTER(41)
#if TAVRIK_EDITION == 2
    TAVRIK_PRINTER(42) TAVRIK_PRINTER(43)
#endif
#undef TAVRIK_PRINTER

    // Shared tails of several printers.
    char Sign() const { return (record_.flags & kFlagU) ? '+' : '-'; }
    void PrintShifted(Line& out, bool threeRegisters) const;
};
