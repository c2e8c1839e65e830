// The operand printers, one per display form.  Each starts with the mnemonic text (form 0 with
// the bare name) and appends the operands in the display's fixed spacing.
#include "disasm/CM3Disasm.h"
#include "disasm/MnemonicTable.h"
#include "disasm/OperandNames.h"

namespace {
// Register numbers and signed amounts print with "%d".
int N(uint32_t v) { return static_cast<int>(v); }
}  // namespace

#define TAVRIK_PRINTER_ENTRY(n) &CM3Disasm::PrintFormat##n,
// PrintOperands indexes this table with displayForm, so entry n must stay PrintFormat n. A new
// form needs a larger kDisplayFormCount, a declaration in the class and an entry here, all under
// the same edition condition; an entry left out at the end would be a null member pointer, which
// PrintOperands calls without a test.
const CM3Disasm::OperandPrinter CM3Disasm::OperandPrinterTable[kDisplayFormCount] = {
    TAVRIK_PRINTER_ENTRY(0) TAVRIK_PRINTER_ENTRY(1) TAVRIK_PRINTER_ENTRY(2) TAVRIK_PRINTER_ENTRY(3)
    TAVRIK_PRINTER_ENTRY(4) TAVRIK_PRINTER_ENTRY(5) TAVRIK_PRINTER_ENTRY(6) TAVRIK_PRINTER_ENTRY(7)
    TAVRIK_PRINTER_ENTRY(8) TAVRIK_PRINTER_ENTRY(9) TAVRIK_PRINTER_ENTRY(10) TAVRIK_PRINTER_ENTRY(11)
    TAVRIK_PRINTER_ENTRY(12) TAVRIK_PRINTER_ENTRY(13) TAVRIK_PRINTER_ENTRY(14) TAVRIK_PRINTER_ENTRY(15)
    TAVRIK_PRINTER_ENTRY(16) TAVRIK_PRINTER_ENTRY(17) TAVRIK_PRINTER_ENTRY(18) TAVRIK_PRINTER_ENTRY(19)
    TAVRIK_PRINTER_ENTRY(20) TAVRIK_PRINTER_ENTRY(21) TAVRIK_PRINTER_ENTRY(22) TAVRIK_PRINTER_ENTRY(23)
    TAVRIK_PRINTER_ENTRY(24) TAVRIK_PRINTER_ENTRY(25) TAVRIK_PRINTER_ENTRY(26) TAVRIK_PRINTER_ENTRY(27)
    TAVRIK_PRINTER_ENTRY(28) TAVRIK_PRINTER_ENTRY(29) TAVRIK_PRINTER_ENTRY(30) TAVRIK_PRINTER_ENTRY(31)
    TAVRIK_PRINTER_ENTRY(32) TAVRIK_PRINTER_ENTRY(33) TAVRIK_PRINTER_ENTRY(34) TAVRIK_PRINTER_ENTRY(35)
    TAVRIK_PRINTER_ENTRY(36) TAVRIK_PRINTER_ENTRY(37) TAVRIK_PRINTER_ENTRY(38) TAVRIK_PRINTER_ENTRY(39)
    TAVRIK_PRINTER_ENTRY(40) TAVRIK_PRINTER_ENTRY(41)
#if TAVRIK_EDITION == 2
    TAVRIK_PRINTER_ENTRY(42) TAVRIK_PRINTER_ENTRY(43)
#endif
};
#undef TAVRIK_PRINTER_ENTRY

// Uses the table name instead of mnemonic_, so no S, condition or ".W" suffix appears. Records
// with a form past the table end up here too.
void CM3Disasm::PrintFormat0(Line& out) const { out.Append("%s", GetMnemonic(record_.opcode)); }

void CM3Disasm::PrintFormat1(Line& out) const {
    out.Append("%s  R%d , #0x%08X", mnemonic_, N(record_.rd), record_.op1);
}

namespace {
// The saturating adds and subtracts take Rm before Rn (Rd = Rm +/- Rn); the record holds them
// as every other three-register form does.
bool RmFirst(uint32_t opcode) {
#if TAVRIK_EDITION == 2
    return opcode == OP_QADD || opcode == OP_QSUB || opcode == OP_QDADD || opcode == OP_QDSUB;
#else
    (void)opcode;
    return false;
#endif
}
}  // namespace

// Usually op2 is the first source and op1 the second: rd 0, op2 1 and op1 2 print "R0 , R1 , R2".
// For the four opcodes RmFirst names, the same record prints "R0 , R2 , R1".
void CM3Disasm::PrintFormat2(Line& out) const {
    bool rmFirst = RmFirst(record_.opcode);
    out.Append("%s  R%d , R%d , R%d", mnemonic_, N(record_.rd), N(rmFirst ? record_.op1 : record_.op2),
               N(rmFirst ? record_.op2 : record_.op1));
}

void CM3Disasm::PrintFormat3(Line& out) const {
    // RRX always rotates by one bit, so it has no amount to print.
    if (record_.opcode == OP_RRX)
        out.Append("%s  R%d , R%d", mnemonic_, N(record_.rd), N(record_.op2));
    else
        out.Append("%s  R%d , R%d , #0x%08X", mnemonic_, N(record_.rd), N(record_.op2), record_.op1);
}

void CM3Disasm::PrintFormat4(Line& out) const {
    out.Append("%s  R%d , R%d", mnemonic_, N(record_.rd), N(record_.op1));
}

// The single register comes from op1, not from rd.
void CM3Disasm::PrintFormat5(Line& out) const { out.Append("%s  R%d", mnemonic_, N(record_.op1)); }

// Prints the computed address instead of the offset, so the result depends on address_ as well as
// on the record.
void CM3Disasm::PrintFormat6(Line& out) const {
    uint32_t target;
    if (record_.opcode == OP_CBZ || record_.opcode == OP_CBNZ) {
        // CBZ and CBNZ only branch forward, from the instruction's address plus 4 without
        // alignment: at 0x08000102 an op1 of 0x10 gives 0x08000116.
        target = address_ + 4 + record_.op1;
    } else {
        // PC-relative addressing uses the PC rounded down to a word: at 0x08000102 the base is
        // 0x08000104, so an op1 of 0x10 gives 0x08000114 with kFlagU and 0x080000F4 without it.
        uint32_t base = (address_ & ~3u) + 4;
        target = (record_.flags & kFlagU) ? base + record_.op1 : base - record_.op1;
    }
    out.Append("%s  R%d , 0x%X", mnemonic_, N(record_.rd), target);
}

// Each list entry ends in a space of its own, so list 0x0003 prints "{ R0 ,R1  }" with two spaces
// before the brace.
void CM3Disasm::PrintFormat7(Line& out) const {
    out.Append("%s  { ", mnemonic_);
    FormatRegisterList(record_.op1, out);
    out.Append(" }");
}

void CM3Disasm::PrintFormat8(Line& out) const {
    out.Append("%s%s  %s%s", mnemonic_, (record_.flags & kFlagCpsDisable) ? "ID" : "IE",
               (record_.flags & kFlagCpsI) ? "I" : "", (record_.flags & kFlagCpsF) ? "F" : "");
}

void CM3Disasm::PrintFormat9(Line& out) const { out.Append("%s  #0x%08X", mnemonic_, record_.op1); }

void CM3Disasm::PrintFormat10(Line& out) const {
    char pattern[4] = {};
    uint32_t n = 0;
    // Starts at 1 because the block's first instruction always follows the condition and has no
    // letter. At most three letters are written, which keeps the last byte of pattern as
    // terminator. With itLeft 3, itElseMask 2 and rd 0 the loop yields "ET", and the line reads
    // "ITET EQ".
    for (uint32_t p = 1; p < record_.itLeft && p < 4; ++p)
        pattern[n++] = (record_.itElseMask >> p & 1u) ? 'E' : 'T';
    out.Append("%s%s %s", mnemonic_, pattern, GetConditionName(record_.rd));
}

// Shows the offset as held, unlike form 6, which works out the address.
void CM3Disasm::PrintFormat11(Line& out) const {
    out.Append("%s  R%d , [PC , #0x%08X]", mnemonic_, N(record_.rd), record_.op1);
}

void CM3Disasm::PrintFormat12(Line& out) const {
    out.Append("%s  R%d , [R%d , R%d]", mnemonic_, N(record_.rd), N(record_.op2), N(record_.op1));
}

void CM3Disasm::PrintFormat13(Line& out) const {
    out.Append("%s  R%d , [R%d , #0x%08X]", mnemonic_, N(record_.rd), N(record_.op2), record_.op1);
}

void CM3Disasm::PrintFormat14(Line& out) const {
    out.Append("%s  R%d , [SP , #0x%08X]", mnemonic_, N(record_.rd), record_.op1);
}

void CM3Disasm::PrintFormat15(Line& out) const {
    out.Append("%s  R%d , SP , #0x%08X", mnemonic_, N(record_.rd), record_.op1);
}

// The "!" for base writeback belongs to the base register, so it comes directly after the number
// and before the list.
void CM3Disasm::PrintFormat16(Line& out) const {
    out.Append("%s  R%d%s , { ", mnemonic_, N(record_.rd), (record_.flags & kFlagW) ? "!" : "");
    FormatRegisterList(record_.op1, out);
    out.Append(" }");
}

void CM3Disasm::PrintFormat17(Line& out) const {
    // SVC carries a plain number; for other opcodes op1 is an offset from the instruction's
    // address plus 4. The unsigned sum wraps, which makes backward branches work: at 0x08000100 an
    // op1 of 0xFFFFFFF0 gives 0x080000F4.
    uint32_t value = record_.opcode == OP_SVC ? record_.op1 : address_ + 4 + record_.op1;
    out.Append("%s  0x%08X", mnemonic_, value);
}

void CM3Disasm::PrintFormat18(Line& out) const {
    out.Append("%s  R%d , #0x%08X , #0x%08X", mnemonic_, N(record_.rd), record_.op1, record_.op2);
}

void CM3Disasm::PrintFormat19(Line& out) const {
    // The record holds USAT's bit count plus one (what its handler computes with); the
    // instruction's own operand is the encoded count.
    uint32_t saturate = record_.opcode == OP_USAT ? record_.op2 - 1 : record_.op2;
    // The shift is printed even when it is zero, as "LSL #0", unlike the edition 2 output of
    // PrintShifted.
    out.Append("%s  R%d , #0x%08X , R%d , %s #%d", mnemonic_, N(record_.rd), saturate, N(record_.op3),
               (record_.flags & kFlagShiftAsr) ? "ASR" : "LSL", N(record_.op1));
}

void CM3Disasm::PrintFormat20(Line& out) const {
    out.Append("%s  R%d , R%d , #0x%08X , #0x%08X", mnemonic_, N(record_.rd), N(record_.op3),
               record_.op1, record_.op2);
}

// Forms 21 and 22: a register shifted by an immediate, with RRX for ROR #0 and no shift text
// for LSL #0 (edition 1 always prints the shift).
void CM3Disasm::PrintShifted(Line& out, bool threeRegisters) const {
    uint32_t type = InstrShiftType(record_);
    if constexpr (kEdition == 2) {
        // This test must come before the one for a zero amount, which would otherwise print RRX as
        // a plain register.
        if (type == SHIFT_ROR && record_.op1 == 0) {
            // Form 21 has one source register: the shifted one.
            if (threeRegisters)
                out.Append("%s  R%d , R%d , R%d , %s", mnemonic_, N(record_.rd), N(record_.op3),
                           N(record_.op2), "RRX");
            else
                out.Append("%s  R%d , R%d , %s", mnemonic_, N(record_.rd), N(record_.op2), "RRX");
            return;
        }
        // ROR has already returned, so only the amount matters here. With rd 0, op3 1 and op2 2,
        // form 22 prints "R0 , R1 , R2"; an LSL amount of 3 would add " , LSL #3" further down.
        if (record_.op1 == 0) {
            if (threeRegisters)
                out.Append("%s  R%d , R%d , R%d", mnemonic_, N(record_.rd), N(record_.op3), N(record_.op2));
            else
                out.Append("%s  R%d , R%d", mnemonic_, N(record_.rd), N(record_.op2));
            return;
        }
    }
    if (threeRegisters)
        out.Append("%s  R%d , R%d , R%d , %s #%d", mnemonic_, N(record_.rd), N(record_.op3),
                   N(record_.op2), GetShiftName(type), N(record_.op1));
    else
        out.Append("%s  R%d , R%d , %s #%d", mnemonic_, N(record_.rd), N(record_.op2), GetShiftName(type),
                   N(record_.op1));
}

void CM3Disasm::PrintFormat21(Line& out) const { PrintShifted(out, false); }

void CM3Disasm::PrintFormat22(Line& out) const { PrintShifted(out, true); }

void CM3Disasm::PrintFormat23(Line& out) const {
    // MLA and MLS have one destination, so rd leads. Other opcodes print op3 before rd, as long
    // multiplies such as SMULL are written with the low half of the result first.
    if (record_.opcode == OP_MLA || record_.opcode == OP_MLS)
        out.Append("%s  R%d , R%d , R%d , R%d", mnemonic_, N(record_.rd), N(record_.op3), N(record_.op2),
                   N(record_.op1));
    else
        out.Append("%s  R%d , R%d , R%d , R%d", mnemonic_, N(record_.op3), N(record_.rd), N(record_.op2),
                   N(record_.op1));
}

void CM3Disasm::PrintFormat24(Line& out) const {
    out.Append("%s  R%d , %s", mnemonic_, N(record_.rd), GetSpecialRegisterName(record_.op1));
}

// Here the special register is the destination, so rd holds its SYSm number and not a core
// register; form 24 takes that number from op1 instead.
void CM3Disasm::PrintFormat25(Line& out) const {
    out.Append("%s  %s , R%d", mnemonic_, GetSpecialRegisterName(record_.rd), N(record_.op1));
}

// op1 is a magnitude and Sign supplies the direction from kFlagU, so an offset of minus 4 prints
// "#-0x00000004". No rd is shown. Form 28 prints the same text, but each form number needs its own
// table entry.
void CM3Disasm::PrintFormat26(Line& out) const {
    out.Append("%s  [ R%d , #%c0x%08X ]", mnemonic_, N(record_.op2), Sign(), record_.op1);
}

void CM3Disasm::PrintFormat27(Line& out) const {
    out.Append("%s  R%d , [ R%d , #%c0x%08X ]", mnemonic_, N(record_.rd), N(record_.op2), Sign(), record_.op1);
}

void CM3Disasm::PrintFormat28(Line& out) const {
    out.Append("%s  [ R%d , #%c0x%08X ]", mnemonic_, N(record_.op2), Sign(), record_.op1);
}

// Forms 29 to 31 differ only in how they show the base update: "!" after the bracket for
// pre-indexed with writeback, no mark for a plain offset, and the offset outside the bracket for
// post-indexed.
void CM3Disasm::PrintFormat29(Line& out) const {
    out.Append("%s  R%d , [ R%d , #%c0x%08X ] !", mnemonic_, N(record_.rd), N(record_.op2), Sign(),
               record_.op1);
}

void CM3Disasm::PrintFormat30(Line& out) const {
    out.Append("%s  R%d , [ R%d , #%c0x%08X ] ", mnemonic_, N(record_.rd), N(record_.op2), Sign(),
               record_.op1);
}

void CM3Disasm::PrintFormat31(Line& out) const {
    out.Append("%s  R%d , [ R%d ] , #%c0x%08X", mnemonic_, N(record_.rd), N(record_.op2), Sign(),
               record_.op1);
}

void CM3Disasm::PrintFormat32(Line& out) const {
    out.Append("%s  [ R%d , R%d , LSL #0x%08X ]", mnemonic_, N(record_.op3), N(record_.op2), record_.op1);
}

// The base is op3 and the index op2, whereas the immediate-offset forms keep the base in op2. The
// shift amount prints in hexadecimal, not in decimal as PrintShifted does.
void CM3Disasm::PrintFormat33(Line& out) const {
    out.Append("%s  R%d , [ R%d , R%d , LSL #0x%08X ]", mnemonic_, N(record_.rd), N(record_.op3),
               N(record_.op2), record_.op1);
}

void CM3Disasm::PrintFormat34(Line& out) const {
    out.Append("%s  R%d , R%d , [R%d , #0x%08X]", mnemonic_, N(record_.rd), N(record_.op3), N(record_.op2),
               record_.op1);
}

// With no offset to hold, op1 carries the base register here and in form 36.
void CM3Disasm::PrintFormat35(Line& out) const {
    out.Append("%s  R%d , [ R%d ]", mnemonic_, N(record_.rd), N(record_.op1));
}

void CM3Disasm::PrintFormat36(Line& out) const {
    out.Append("%s  R%d , R%d , [ R%d ]", mnemonic_, N(record_.rd), N(record_.op2), N(record_.op1));
}

// rd is no destination here: it prints inside the bracket as the base, with op1 as the index.
void CM3Disasm::PrintFormat37(Line& out) const {
    out.Append("%s  [ R%d , R%d ]", mnemonic_, N(record_.rd), N(record_.op1));
}

// The shift is fixed text, not taken from the record: the index counts halfwords, so it is doubled
// to give a byte offset.
void CM3Disasm::PrintFormat38(Line& out) const {
    out.Append("%s  [ R%d , R%d , LSL #1]", mnemonic_, N(record_.rd), N(record_.op1));
}

// Forms 39 to 41 repeat forms 29 to 31 for two transferred registers, rd and then op3; keep the
// punctuation of both groups in step.
void CM3Disasm::PrintFormat39(Line& out) const {
    out.Append("%s  R%d , R%d , [ R%d , #%c0x%08X ] !", mnemonic_, N(record_.rd), N(record_.op3),
               N(record_.op2), Sign(), record_.op1);
}

void CM3Disasm::PrintFormat40(Line& out) const {
    out.Append("%s  R%d , R%d , [ R%d , #%c0x%08X ] ", mnemonic_, N(record_.rd), N(record_.op3),
               N(record_.op2), Sign(), record_.op1);
}

void CM3Disasm::PrintFormat41(Line& out) const {
    out.Append("%s  R%d , R%d , [ R%d ] , #%c0x%08X", mnemonic_, N(record_.rd), N(record_.op3),
               N(record_.op2), Sign(), record_.op1);
}

#if TAVRIK_EDITION == 2
// The same operand order as the MLA branch of form 23, but without a test of the opcode, so rd
// always comes first.
void CM3Disasm::PrintFormat42(Line& out) const {
    out.Append("%s  R%d , R%d , R%d , R%d", mnemonic_, N(record_.rd), N(record_.op3), N(record_.op2),
               N(record_.op1));
}

// The immediate stands before the source register, the reverse of form 3.
void CM3Disasm::PrintFormat43(Line& out) const {
    out.Append("%s  R%d , #0x%08X , R%d", mnemonic_, N(record_.rd), record_.op1, N(record_.op2));
}
#endif
