// Lines of the disassembler: the column prefix, every display form, the edition's variants.
#include <gtest/gtest.h>

#include <cstring>

#include "DisasmTestSupport.h"

using namespace disasm_test;

namespace {

// Both line lengths must put the text at the same column. The address takes 8 characters and 4
// spaces, then comes either "0x4770" with 8 spaces or a ten-character word with 4, so the text
// starts at offset 26 each time. LongestLineFitsTheHostBuffer counts on the same 26.
TEST(DisasmLine, ColumnsOfSixteenAndThirtyTwoBitLines) {
    CM3Disasm d;
    EXPECT_EQ(Line(d, 0x08000100, 0x4770), "08000100    0x4770        BX  R14");
    // The code column shows the word as fetched: second halfword in the upper half.
    EXPECT_EQ(Line(d, 0x08000102, 0xF84D, 0x4D04), "08000102    0x4D04F84D    STR  R4 , [ R13 , #-0x00000004 ] !");
    // The last halfword of the address space: the address after it wraps to 0 in 32 bits, and the
    // column must still show eight unsigned digits.
    EXPECT_EQ(Line(d, 0xFFFFFFFE, 0x4140), "FFFFFFFE    0x4140        ADCS  R0 , R0");
}

struct FormCase {
    // Ticks the form off in EveryDisplayForm and labels a failure; the comparison itself is made
    // on the text alone.
    uint32_t form;
    // Matters only where the text holds a target worked out from the PC, which reads as the
    // address plus 4. CBZ 0xB108 at 0x100 encodes an offset of 2, so it shows 0x104 + 2 = 0x106.
    uint32_t address;
    // The first halfword alone tells the length: from 0xE800 up it starts a 32-bit instruction, so
    // 0xE7FE is a short B and 0xE842 a wide STREX. Rows for 16-bit instructions leave hw2 at 0.
    uint32_t hw1, hw2;
    const char* e2;  // text after the columns
    const char* e1;  // edition 1, where it differs (nullptr: the same)
};

// One or more lines per display form.
const FormCase kForms[] = {
    {0, 0x100, 0xBF00, 0, "NOP", nullptr},
    {0, 0x100, 0xF3AF, 0x8000, "NOP", nullptr},  // wide, yet form 0 shows the bare name
    {0, 0x100, 0xDE00, 0, "UNDEF", nullptr},
    {0, 0x100, 0xEE00, 0x0A10, "UNDEF", nullptr},  // coprocessor space
    {0, 0x100, 0xF3BF, 0x8F5F, "DMB", nullptr},
    {1, 0x100, 0x2001, 0, "MOVS  R0 , #0x00000001", nullptr},
    {1, 0x100, 0xF04F, 0x0001, "MOV.W  R0 , #0x00000001", nullptr},
    {1, 0x100, 0xF1B0, 0x0F00, "CMP  R0 , #0x00000000", nullptr},
    {1, 0x100, 0xF24A, 0x5055, "MOVW  R0 , #0x0000A555", nullptr},
    {2, 0x100, 0x1888, 0, "ADDS  R0 , R1 , R2", nullptr},
    {2, 0x100, 0xFB01, 0xF002, "MUL  R0 , R1 , R2", nullptr},
    {2, 0x100, 0xFB91, 0xF0F2, "SDIV  R0 , R1 , R2", nullptr},
    {3, 0x100, 0x0088, 0, "LSLS  R0 , R1 , #0x00000002", nullptr},
    {3, 0x100, 0x0FC8, 0, "LSRS  R0 , R1 , #0x0000001F", nullptr},
    {3, 0x100, 0x1008, 0, "ASRS  R0 , R1 , #0x00000020", nullptr},  // imm5 0 means 32
    {3, 0x100, 0xB082, 0, "SUB  R13 , R13 , #0x00000008", nullptr},
    {3, 0x100, 0xEA4F, 0x0031, "RRX.W  R0 , R1", nullptr},
    {3, 0x100, 0xF201, 0x1023, "ADDW  R0 , R1 , #0x00000123", nullptr},
    {4, 0x100, 0x4008, 0, "ANDS  R0 , R1", nullptr},
    {4, 0x100, 0x0000, 0, "MOVS  R0 , R0", nullptr},
    {4, 0x100, 0x4685, 0, "MOV  R13 , R0", nullptr},
    {4, 0x100, 0xFAB1, 0xF081, "CLZ  R0 , R1", nullptr},
    {5, 0x100, 0x4770, 0, "BX  R14", nullptr},
    {5, 0x100, 0x4788, 0, "BLX  R1", nullptr},
    {6, 0x102, 0xA001, 0, "ADR  R0 , 0x108", nullptr},  // from the word-aligned PC
    {6, 0x100, 0xB108, 0, "CBZ  R0 , 0x106", nullptr},
    {6, 0x100, 0xBBF8, 0, "CBNZ  R0 , 0x182", nullptr},
    {6, 0x102, 0xF2AF, 0x0004, "ADR.W  R0 , 0x100", nullptr},  // subtracting
    {7, 0x100, 0xB510, 0, "PUSH  { R4 ,R14  }", nullptr},
    {7, 0x100, 0xBD80, 0, "POP  { R7 ,R15  }", nullptr},
    {7, 0x100, 0xE92D, 0x4FF0, "PUSH.W  { R4 ,R5 ,R6 ,R7 ,R8 ,R9 ,R10 ,R11 ,R14  }", nullptr},
    {8, 0x100, 0xB672, 0, "CPSID  I", nullptr},
    {8, 0x100, 0xB661, 0, "CPSIE  F", nullptr},
    {9, 0x100, 0xBEAB, 0, "BKPT  #0x000000AB", nullptr},
    {10, 0x100, 0xBF08, 0, "IT EQ", nullptr},
    {10, 0x100, 0xBF0C, 0, "ITE EQ", nullptr},
    {10, 0x100, 0xBFB6, 0, "ITET LT", nullptr},
    {10, 0x100, 0xBF1F, 0, "ITTTT NE", nullptr},
    {11, 0x100, 0x4801, 0, "LDR  R0 , [PC , #0x00000004]", nullptr},
    {12, 0x100, 0x5888, 0, "LDR  R0 , [R1 , R2]", nullptr},
    {12, 0x100, 0x5E88, 0, "LDRSH  R0 , [R1 , R2]", nullptr},
    {13, 0x100, 0x6848, 0, "LDR  R0 , [R1 , #0x00000004]", nullptr},
    {13, 0x100, 0x8848, 0, "LDRH  R0 , [R1 , #0x00000002]", nullptr},
    {13, 0x100, 0xE851, 0x0F01, "LDREX  R0 , [R1 , #0x00000004]", nullptr},
    {13, 0x100, 0xF811, 0x0E01, "LDRBT  R0 , [R1 , #0x00000001]", nullptr},
    {14, 0x100, 0x9801, 0, "LDR  R0 , [SP , #0x00000004]", nullptr},
    {15, 0x100, 0xA801, 0, "ADD  R0 , SP , #0x00000004", nullptr},
    {16, 0x100, 0xC90C, 0, "LDMIA  R1! , { R2 ,R3  }", nullptr},
    // LDMIA writes back only when the base is not loaded; STMIA always does.
    {16, 0x100, 0xCA0C, 0, "LDMIA  R2 , { R2 ,R3  }", nullptr},
    {16, 0x100, 0xC20C, 0, "STMIA  R2! , { R2 ,R3  }", nullptr},
    {16, 0x100, 0xE891, 0x000C, "LDMIA.W  R1 , { R2 ,R3  }", nullptr},
    {16, 0x100, 0xE920, 0x0003, "STMDB  R0! , { R0 ,R1  }", nullptr},
    {17, 0x100, 0xE7FE, 0, "B  0x00000100", nullptr},
    {17, 0x100, 0xD0FE, 0, "BEQ  0x00000100", nullptr},
    {17, 0x100, 0xDF05, 0, "SVC  0x00000005", nullptr},
    {17, 0x100, 0xF7FF, 0xFFFE, "BL  0x00000100", nullptr},
    {17, 0x100, 0xF000, 0xB800, "B.W  0x00000104", nullptr},
    {17, 0x100, 0xF43F, 0xAFFE, "BEQ.W  0x00000100", nullptr},
    {18, 0x100, 0xF36F, 0x100B, "BFC  R0 , #0x00000004 , #0x00000008", nullptr},
    {19, 0x100, 0xF301, 0x1007, "SSAT  R0 , #0x00000008 , R1 , LSL #4", nullptr},
    // USAT's operand is the encoded bit count (the record holds it plus one).
    {19, 0x100, 0xF3A1, 0x0088, "USAT  R0 , #0x00000008 , R1 , ASR #2", nullptr},
    {20, 0x100, 0xF3C1, 0x1007, "UBFX  R0 , R1 , #0x00000004 , #0x00000008", nullptr},
    {20, 0x100, 0xF361, 0x100B, "BFI  R0 , R1 , #0x00000004 , #0x00000008", nullptr},
    {21, 0x100, 0xEBB0, 0x0F81, "CMP.W  R0 , R1 , LSL #2", nullptr},
    {21, 0x100, 0xEA6F, 0x0001, "MVN.W  R0 , R1", "MVN.W  R0 , R1 , LSL #0"},
    // RRX shows the one source register it has.
    {21, 0x100, 0xEA10, 0x0F31, "TST.W  R0 , R1 , RRX", "TST.W  R0 , R1 , ROR #0"},
    {21, 0x100, 0xFA0F, 0xF192, "SXTH  R1 , R2 , ROR #8", nullptr},
    {22, 0x100, 0xEB01, 0x00C2, "ADD.W  R0 , R1 , R2 , LSL #3", nullptr},
    {22, 0x100, 0xEB01, 0x0002, "ADD.W  R0 , R1 , R2", "ADD.W  R0 , R1 , R2 , LSL #0"},
    {22, 0x100, 0xEA01, 0x0032, "AND.W  R0 , R1 , R2 , RRX", "AND.W  R0 , R1 , R2 , ROR #0"},
    {22, 0x100, 0xEA51, 0x1052, "ORRS.W  R0 , R1 , R2 , LSR #5", nullptr},
    {23, 0x100, 0xFB01, 0x3002, "MLA  R0 , R1 , R2 , R3", nullptr},
    {23, 0x100, 0xFB01, 0x3012, "MLS  R0 , R1 , R2 , R3", nullptr},
    {23, 0x100, 0xFBA2, 0x0103, "UMULL  R0 , R1 , R2 , R3", nullptr},
    {24, 0x100, 0xF3EF, 0x8009, "MRS  R0 , PSP", nullptr},
    {24, 0x100, 0xF3EF, 0x8015, "MRS  R0 , RSVD", nullptr},
    {25, 0x100, 0xF380, 0x8811, "MSR  BASEPRI , R0", nullptr},
    {25, 0x100, 0xF380, 0x8812, "MSR  BASEPRI_MAX , R0", nullptr},
    {26, 0x100, 0xF890, 0xF008, "PLD  [ R0 , #+0x00000008 ]", nullptr},
    {26, 0x100, 0xF99F, 0xF010, "PLI  [ R15 , #+0x00000010 ]", nullptr},
    {27, 0x100, 0xF8D1, 0x0008, "LDR.W  R0 , [ R1 , #+0x00000008 ]", nullptr},
    {27, 0x100, 0xF85F, 0x0008, "LDR  R0 , [ R15 , #-0x00000008 ]", nullptr},
    {27, 0x100, 0xF8A1, 0x0002, "STRH.W  R0 , [ R1 , #+0x00000002 ]", nullptr},
    {29, 0x100, 0xF84D, 0x4D04, "STR  R4 , [ R13 , #-0x00000004 ] !", nullptr},
    {30, 0x100, 0xF851, 0x0C04, "LDR  R0 , [ R1 , #-0x00000004 ] ", nullptr},
    {31, 0x100, 0xF85D, 0x4B04, "LDR  R4 , [ R13 ] , #+0x00000004", nullptr},
    {32, 0x100, 0xF810, 0xF021, "PLD  [ R0 , R1 , LSL #0x00000002 ]", nullptr},
    {33, 0x100, 0xF851, 0x0022, "LDR.W  R0 , [ R1 , R2 , LSL #0x00000002 ]", nullptr},
    {34, 0x100, 0xE842, 0x1001, "STREX  R0 , R1 , [R2 , #0x00000004]", nullptr},
    {35, 0x100, 0xE8D1, 0x0F4F, "LDREXB  R0 , [ R1 ]", nullptr},
    {36, 0x100, 0xE8C2, 0x1F40, "STREXB  R0 , R1 , [ R2 ]", nullptr},
    {37, 0x100, 0xE8D0, 0xF001, "TBB  [ R0 , R1 ]", nullptr},
    {38, 0x100, 0xE8D0, 0xF011, "TBH  [ R0 , R1 , LSL #1]", nullptr},
    {39, 0x100, 0xE9F2, 0x0102, "LDRD  R0 , R1 , [ R2 , #+0x00000008 ] !", nullptr},
    {40, 0x100, 0xE942, 0x0102, "STRD  R0 , R1 , [ R2 , #-0x00000008 ] ", nullptr},
    {41, 0x100, 0xE8F2, 0x0102, "LDRD  R0 , R1 , [ R2 ] , #+0x00000008", nullptr},
    // DSP encodings: edition 1 does not decode them.
    {42, 0x100, 0xFB11, 0x3002, "SMLABB  R0 , R1 , R2 , R3", "UNDEF"},
    {42, 0x100, 0xFBC2, 0x1093, "SMLALBT  R1 , R0 , R2 , R3", "UNDEF"},
    {43, 0x100, 0xF321, 0x0007, "SSAT16  R0 , #0x00000008 , R1", "SSAT  R0 , #0x00000008 , R1 , ASR #32"},
    {43, 0x100, 0xF3A1, 0x0007, "USAT16  R0 , #0x00000007 , R1", "USAT  R0 , #0x00000007 , R1 , ASR #32"},
    {2, 0x100, 0xFA81, 0xF002, "SADD8  R0 , R1 , R2", "UNDEF"},
    // The saturating forms name Rm first: Rd = Rm +/- Rn.
    {2, 0x100, 0xFA81, 0xF082, "QADD  R0 , R2 , R1", "UNDEF"},
    {2, 0x100, 0xFA81, 0xF0A2, "QSUB  R0 , R2 , R1", "UNDEF"},
    {2, 0x100, 0xFA81, 0xF092, "QDADD  R0 , R2 , R1", "UNDEF"},
    {2, 0x100, 0xFA81, 0xF0B2, "QDSUB  R0 , R2 , R1", "UNDEF"},
    {2, 0x100, 0xFA51, 0xF082, "UXTAB  R0 , R1 , R2", "UNDEF"},
    {22, 0x100, 0xFA51, 0xF0A2, "UXTAB  R0 , R1 , R2 , ROR #16", "UNDEF"},
    {4, 0x100, 0xFA2F, 0xF081, "SXTB16  R0 , R1", "UNDEF"},
};

// Checks two things: that each row prints its expected text, and that no display form is left
// without a row. A form added to the disassembler therefore fails here until kForms has a line for
// it.
TEST(DisasmLine, EveryDisplayForm) {
    bool seen[kDisplayFormCount] = {};
    for (const FormCase& c : kForms) {
        // Each line stands alone: a fresh disassembler has no IT block.
        CM3Disasm d;
        std::string line = Line(d, c.address, c.hw1, c.hw2);
        // The e1 text counts only in an edition 1 build and only where the row gives one. For
        // 0xEA6F 0x0001 edition 1 expects the trailing "LSL #0", while a row with nullptr falls
        // back to e2 in both editions.
        const char* expected = (!kE2 && c.e1) ? c.e1 : c.e2;
        // Only the text after the columns is compared, since the column layout has its own test.
        // std::hex stays set on the stream, hence the std::dec before the form, which then reads
        // as it does in the table.
        EXPECT_EQ(Body(line), expected) << std::hex << c.hw1 << " " << c.hw2 << " form " << std::dec << c.form;
        // The array has kDisplayFormCount entries, so the bound keeps a mistyped form number in a
        // row from writing past its end.
        if (c.form < kDisplayFormCount) seen[c.form] = true;
    }
    // Form 28 comes from no encoding; it is printed from a made-up record below.
    seen[28] = true;
    // EXPECT rather than ASSERT, so one run lists every form that lacks a line.
    for (uint32_t f = 0; f < kDisplayFormCount; ++f) EXPECT_TRUE(seen[f]) << "no line for form " << f;
}

// A disassembler whose record a test fills by hand, for records no encoding produces.
class RecordDisasm : public CM3Disasm {
public:
    // Skips decoding and runs only the printing half on the given record. The result has no
    // address or code column; it starts with the mnemonic.
    std::string Print(const DECODEDINSTR& record, uint32_t address = 0x100) {
        address_ = address;
        record_ = record;
        // Has to follow the record assignment and come before PrintOperands: only PrintOperands is
        // handed the output line, yet the mnemonic is expected at its start.
        BuildMnemonic();
        // Inside the class, Line names a type from the base class, not the helper function that
        // the other tests call.
        Line out;
        PrintOperands(out);
        // The return type makes a std::string copy of the text before the local line goes out of
        // scope.
        return out.c_str();
    }
};

DECODEDINSTR Record(uint32_t opcode, uint32_t form) {
    DECODEDINSTR r;
    // Must come first, as it would overwrite the fields set below. Fields a test does not touch
    // keep its defaults, which is why unset registers print as R0.
    InitDecodedInstr(r);
    r.opcode = opcode;
    r.displayForm = form;
    // Without kCondNone in the condition bits the mnemonic could gain a condition suffix. The
    // other flags start clear, so an offset prints with a minus until kFlagU is set.
    r.flags = kCondNone << kCondShift;
    return r;
}

TEST(DisasmLine, MemoryOperandWithoutTransferRegister) {
    RecordDisasm d;
    DECODEDINSTR r = Record(OP_PLD, 28);
    // op1 is the offset and op2 the number of the base register, giving R3 and 0x10 in the text.
    r.op1 = 0x10;
    r.op2 = 3;
    EXPECT_EQ(d.Print(r), "PLD  [ R3 , #-0x00000010 ]");
    // Or-ing the flag in keeps the condition bits that Record set; a plain assignment would lose
    // them.
    r.flags |= kFlagU;
    EXPECT_EQ(d.Print(r), "PLD  [ R3 , #+0x00000010 ]");
}

TEST(DisasmLine, IndexesOutsideTheTablesStaySafe) {
    RecordDisasm d;
    // An opcode past the table reads as UNDEF, a form past the table as the bare name.
    DECODEDINSTR r = Record(kOpcodeCount + 5, DF_RD_RN_RM);
    // Opcode and form are checked separately: the name falls back to UNDEF, but the valid form
    // still prints its three registers.
    EXPECT_EQ(d.Print(r), "UNDEF  R0 , R0 , R0");
    // Read as a signed number this value is -1, which would pass a plain upper-bound check, so the
    // case catches an index compared as signed.
    r = Record(0xFFFFFFFFu, 0xFFFFFFFFu);
    EXPECT_EQ(d.Print(r), "UNDEF");
    // The first form past the table, so an off-by-one in the bound shows up here.
    r = Record(OP_ADD, kDisplayFormCount);
    // Width and flag setting would normally add ".W" and "S"; the bare-name fallback must leave
    // both out.
    r.wide = 1;
    r.flags |= kFlagS;
    EXPECT_EQ(d.Print(r), "ADD");
    // Special registers past the named ones, IT conditions past 15.
    r = Record(OP_MRS, DF_MRS);
    r.op1 = 0xFFFFFFFFu;
    EXPECT_EQ(d.Print(r), "MRS  R0 , RSVD");
    r = Record(OP_IT, DF_IT);
    r.rd = 99;
    // An IT block holds at most four instructions, so at most three letters may follow "IT"
    // however large the count. With all mask bits set, each of them is an E.
    r.itLeft = 9;
    r.itElseMask = 0xFFFFFFFFu;
    // The condition name comes out empty, which leaves the space after the mnemonic at the end of
    // the line.
    EXPECT_EQ(d.Print(r), "ITEEE ");
}

TEST(DisasmLine, LongestLineFitsTheHostBuffer) {
    // Every field at its widest: a list of all sixteen registers with a conditional, wide,
    // flag-setting mnemonic.
    RecordDisasm d;
    // The opcode must lie inside the edition's table: an index past it prints the short UNDEF, and
    // the line would no longer be a long one.
    DECODEDINSTR r = Record(kE2 ? 129u : uint32_t(OP_LDRSHT), DF_RN_REGLIST);
    r.op1 = 0xFFFFFFFFu;
    r.rd = 0xFFFFFFFFu;
    // Replaces the kCondNone that Record stored, so a condition suffix is printed too. The shift
    // binds tighter than the bitwise or, so only 13 is moved into the condition bits.
    r.flags = kFlagS | kFlagW | 13u << kCondShift;
    r.wide = 1;
    std::string text = d.Print(r);
    // Print leaves out the columns, so their 26 characters are added back. The strict comparison
    // keeps one byte for the terminating zero: a text of 60 characters needs 87 bytes.
    EXPECT_LT(text.size() + 26, kDisasmTextSize);
    // R15 directly before the closing brace shows that the list was neither cut short nor carried
    // on into the bits above 15.
    EXPECT_NE(text.find("R15  }"), std::string::npos) << text;
}

}  // namespace
