/*
 * Turns one Thumb instruction into a text line. Disassemble decodes into record_, then
 * BuildMnemonic must run before PrintOperands, because the printers read mnemonic_. The record
 * outlives the call, so the order of calls affects the conditions shown.
 */
#include "disasm/CM3Disasm.h"

#include <cstring>

#include "core/Decoder.h"
#include "disasm/MnemonicTable.h"
#include "disasm/OperandNames.h"

CM3Disasm::CM3Disasm() { InitDecodedInstr(record_); }

namespace {
// Bytes 00 BF give 0xBF00 when little-endian and 0x00BF otherwise.
uint32_t Halfword(const uint8_t* b, bool littleEndian) {
    return littleEndian ? (b[0] | uint32_t(b[1]) << 8) : (b[1] | uint32_t(b[0]) << 8);
}
}  // namespace

int CM3Disasm::Disassemble(uint32_t address, const uint32_t* code, uint32_t size, char* text,
                           uint32_t, int littleEndian) {
    if (text) text[0] = '\0';
    if (!code || !text || (size != 2 && size != 4)) return 0;
    address_ = address;
    // The bytes in target memory order; the first halfword always ends up in bits 15:0, as the
    // core fetches it, whatever the target's byte order.
    uint8_t bytes[4];
    // Four bytes are read even for size 2, so code must point at a whole word.
    std::memcpy(bytes, code, sizeof bytes);
    Line line;
    if (size == 2) {
        uint32_t word = Halfword(bytes, littleEndian != 0);
        DecodeThumb16(record_, address, word, 0);
        line.Append("%08X    0x%04X        ", address, word);
    } else {
        uint32_t word = Halfword(bytes, littleEndian != 0) | Halfword(bytes + 2, littleEndian != 0) << 16;
        DecodeThumb32(record_, address, word, 0);
        line.Append("%08X    0x%08X    ", address, word);
    }
    BuildMnemonic();
    PrintOperands(line);
    // Line holds at most 255 characters, so the copy with its terminator fits kDisasmTextSize.
    std::memcpy(text, line.c_str(), line.size() + 1);
    return 1;
}

void CM3Disasm::BuildMnemonic() {
    std::memset(mnemonic_, 0, sizeof mnemonic_);
    snprintf(mnemonic_, sizeof mnemonic_, "%s%s%s%s", GetMnemonic(record_.opcode),
             (record_.flags & kFlagS) ? "S" : "", GetConditionName(InstrCondition(record_)),
             record_.wide ? ".W" : "");
}

void CM3Disasm::PrintOperands(Line& out) const {
    uint32_t form = record_.displayForm < kDisplayFormCount ? record_.displayForm : DF_NONE;
    OperandPrinter print = OperandPrinterTable[form];
    (this->*print)(out);
}

void CM3Disasm::FormatRegisterList(uint32_t list, Line& out) {
    // Higher bits would leave a comma after the last register. With 0x4011 the text is "R0 ,R4
    // ,R14 ".
    list &= 0xFFFFu;
    for (uint32_t i = 0; i < 16; ++i) {
        if (!(list >> i & 1u)) continue;
        out.Append("R%d ", static_cast<int>(i));
        if (list >> (i + 1)) out.Append(",");
    }
}
