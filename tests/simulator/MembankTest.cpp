/*
 * Checks the memory banks and the map that picks one for an address: which class a bank gets,
 * which addresses it covers and what happens at its edges. Most tests fill a local CMembankMap and
 * go through it; a few call a bank directly to see the success value that the map's word reads do
 * not return. Block accesses mostly set up or inspect contents, while byte, halfword and word
 * accesses show alignment, permission and byte order. Messages are caught by an OutputCapture
 * declared before the call.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "core/SystemRegisters.h"
#include "platform/Edition.h"
#include "simulator/CMembankMap.h"
#include "simulator/CRAMMembank.h"
#include "support/OutputCapture.h"

namespace {

// ReadBlock writes back how many bytes it delivered, and the result shrinks to that. A range cut
// by the bank's end gives a shorter vector, an unmapped address an empty one.
std::vector<uint8_t> Bytes(CMembankMap& map, uint32_t address, uint32_t length) {
    std::vector<uint8_t> out(length, 0xEE);
    uint32_t n = length;
    map.ReadBlock(address, out.data(), &n);
    out.resize(n);
    return out;
}

// The two editions differ in the line feed at the end of the message.
const char* PermissionText() {
    return kEdition == 2 ? "No Write permission in the Address 0x%08X !\n" : "No Write permission in the Address 0x%08X !";
}

std::string Permission(uint32_t address) {
    char text[64];
    snprintf(text, sizeof text, PermissionText(), address);
    return text;
}

TEST(Membank, FactoryPicksTheClassByAttribute) {
    OutputCapture out;
    auto system = CreateMembank(0xE000E000, 0x1000, kBankSystem, 1);
    auto ram = CreateMembank(0x20000000, 0x100, kBankRam, 1);
    auto user = CreateMembank(0x60000000, 0x100, kBankUser, 1);
    auto rom = CreateMembank(0, 0x100, kBankReadOnly, 1);
    // The user bank is left out, because it may be null here.
    ASSERT_TRUE(system && ram && rom);
    // Only the RAM attribute gives a CRAMMembank; read-only memory gets the plain class, which
    // matters for alignment and for the refusal message.
    EXPECT_EQ(dynamic_cast<CRAMMembank*>(system.get()), nullptr);
    EXPECT_NE(dynamic_cast<CRAMMembank*>(ram.get()), nullptr);
    EXPECT_EQ(dynamic_cast<CRAMMembank*>(rom.get()), nullptr);
    EXPECT_EQ(rom->Attribute(), kBankReadOnly);
    // Edition 1 has no user regions.
    EXPECT_EQ(user != nullptr, kEdition == 2);
    // An unknown attribute gives null, without a message.
    EXPECT_EQ(CreateMembank(0, 0x100, 4, 1), nullptr);
    EXPECT_TRUE(out.lines.empty());
}

TEST(Membank, StartIsRoundedDownAndTheSizeKept) {
    CMembankMap map;
    map.AddBank(0x20000002, 0x100, kBankRam);
    // The end moves down with the start: 0x20000000 + 0x100 makes 0x200000FF the last address,
    // although the range asked for reached 0x20000101.
    EXPECT_EQ(map.GetBank(0)->Start(), 0x20000000u);
    EXPECT_EQ(map.FindBank(0x20000000), 0);
    EXPECT_EQ(map.FindBank(0x200000FF), 0);
    EXPECT_EQ(map.FindBank(0x20000100), -1);
    EXPECT_EQ(map.FindBank(0x1FFFFFFF), -1);
}

// Ranges are checked in 64 bits: nothing near the top of the address space wraps.
TEST(Membank, RangesPastTheTopOfTheAddressSpaceAreRefused) {
    struct Case {
        uint32_t start, size;
        bool accepted;
    } cases[] = {
        {0xFFFFF000, 0x1000, true},      // ends exactly at the top
        {0xFFFFF000, 0x1001, false},
        {0xFFFFFFFC, 0xFFFFFFFF, false},
        {0xFFFFFFFE, 0x3, true},         // rounded down: ends at the top
        {0xFFFFFFFE, 0x5, false},
        {0x80000000, 0x80000001, false},
        {0x20000000, 0, true},           // empty: serves nothing
    };
    for (const Case& c : cases) {
        OutputCapture out;
        CMembankMap map;
        EXPECT_EQ(map.AddBank(c.start, c.size, kBankRam), c.accepted) << std::hex << c.start << " " << c.size;
        // A refused bank still takes a slot, so that bank indices follow the order of the AddBank
        // calls.
        EXPECT_EQ(map.GetCount(), 1);  // an empty slot when refused
        EXPECT_EQ(out.lines.size(), c.accepted ? 0u : 1u);
        // A range that wrapped past the top would cover address 0.
        EXPECT_EQ(map.FindBank(0), -1);
        // The sum wraps in 32 bits: for 0xFFFFF000 + 0x1000 this asks for address 0. For the empty
        // bank it is the start itself, which the bank does not serve.
        EXPECT_EQ(map.FindBank(c.start + c.size), -1) << "the address after the bank";
        if (!c.accepted) {
            char text[128];
            snprintf(text, sizeof text, "Memory range 0x%08X + 0x%08X passes the end of the address space !\n",
                     c.start, c.size);
            EXPECT_EQ(out.lines.at(0), text);
        }
    }
}

TEST(Membank, LastBytesOfTheAddressSpace) {
    CMembankMap map;
    ASSERT_TRUE(map.AddBank(0xFFFFF000, 0x1000, kBankRam));
    map.WriteByte(0xFFFFFFFF, 0xA5);
    EXPECT_EQ(map.ReadByte(0xFFFFFFFF), 0xA5u);
    map.WriteWord(0xFFFFFFFC, 0x11223344);
    EXPECT_EQ(map.ReadWord(0xFFFFFFFC), 0x11223344u);
    // A RAM word starting two bytes before the top: two bytes come from the bank, no wrap to 0.
    EXPECT_EQ(map.ReadWord(0xFFFFFFFE), 0x1122u);
    map.WriteWord(0xFFFFFFFE, 0xAABBCCDD);
    // The store at 0xFFFFFFFE placed DD and CC in the last two bytes; AA and BB had no place and
    // were dropped.
    EXPECT_EQ(map.ReadWord(0xFFFFFFFC), 0xCCDD3344u);
    // Eight bytes remain from 0xFFFFFFF8 to the top.
    EXPECT_EQ(Bytes(map, 0xFFFFFFF8, 32).size(), 8u);
    std::array<uint8_t, 32> block{};
    EXPECT_EQ(map.WriteBlock(0xFFFFFFF8, block.data(), 32), 1);
    EXPECT_EQ(map.ReadWord(0xFFFFFFFC), 0u);
}

TEST(Membank, FirstBankAddedWinsWhereRangesOverlap) {
    // Small banks inside one page, a bank across a 4 MiB region boundary, and overlaps both ways.
    CMembankMap map;
    map.AddBank(0x20000100, 0x100, kBankRam);  // 0
    map.AddBank(0x20000000, 0x1000, kBankRam);  // 1: hidden under 0 where they overlap
    map.AddBank(0x203FF000, 0x3000, kBankRam);  // 2: crosses 0x20400000
    // Edition 1 makes no user bank, so slot 3 stays empty there and the cases expect -1 where
    // edition 2 finds it.
    map.AddBank(0x20000000, 0x800000, kBankUser);  // 3: a large bank under all of them
    map.AddBank(0x30000000, 0x10, 9);           // 4: empty slot
    map.AddBank(0x00000000, 0x100000, kBankReadOnly);  // 5
    struct Case {
        uint32_t address;
        int bank;
    } cases[] = {
        {0x20000000, 1}, {0x200000FF, 1}, {0x20000100, 0}, {0x200001FF, 0}, {0x20000200, 1},
        {0x20000FFF, 1}, {0x20001000, kEdition == 2 ? 3 : -1}, {0x203FEFFF, kEdition == 2 ? 3 : -1},
        {0x203FF000, 2}, {0x20400000, 2}, {0x20401FFF, 2}, {0x20402000, kEdition == 2 ? 3 : -1},
        {0x207FFFFF, kEdition == 2 ? 3 : -1}, {0x20800000, -1}, {0x30000000, -1}, {0x000FFFFF, 5},
        {0x00100000, -1}, {0xFFFFFFFF, -1},
    };
    EXPECT_EQ(map.GetCount(), 6);
    for (const Case& c : cases) EXPECT_EQ(map.FindBank(c.address), c.bank) << std::hex << c.address;

    // The same banks added the other way round: the large one hides everything.
    CMembankMap reversed;
    // Index 0 is returned even inside the small bank, because the order of adding decides, not the
    // size.
    reversed.AddBank(0x20000000, 0x800000, kBankRam);
    reversed.AddBank(0x20000100, 0x100, kBankRam);
    EXPECT_EQ(reversed.FindBank(0x20000180), 0);
}

// A plain bank rounds words and halfwords down to their alignment; a RAM bank takes them at any
// byte.  Both report a word cut at the bank's end.
TEST(Membank, AlignmentByBankClass) {
    CMembankMap map;
    map.AddBank(0x20000000, 0x100, kBankRam);
    // The plain class is needed here. Edition 1 has no user regions, so a system bank away from
    // the system addresses takes its place.
    map.AddBank(0x60000000, 0x100, kEdition == 2 ? kBankUser : kBankSystem);
    for (uint32_t base : {0x20000000u, 0x60000000u}) {
        uint8_t bytes[8] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
        map.WriteBlock(base, bytes, 8);
    }
    // From offset 1 the RAM bank reads 11 12 13 14. The plain bank goes back to offset 0 and reads
    // 10 11 12 13.
    EXPECT_EQ(map.ReadWord(0x20000001), 0x14131211u);
    EXPECT_EQ(map.ReadWord(0x60000001), 0x13121110u);
    EXPECT_EQ(map.ReadHalfword(0x20000003), 0x1413u);
    EXPECT_EQ(map.ReadHalfword(0x60000003), 0x1312u);
    map.WriteWord(0x20000003, 0xA3A2A1A0);
    map.WriteWord(0x60000003, 0xA3A2A1A0);
    EXPECT_EQ(Bytes(map, 0x20000000, 8), (std::vector<uint8_t>{0x10, 0x11, 0x12, 0xA0, 0xA1, 0xA2, 0xA3, 0x17}));
    EXPECT_EQ(Bytes(map, 0x60000000, 8), (std::vector<uint8_t>{0xA0, 0xA1, 0xA2, 0xA3, 0x14, 0x15, 0x16, 0x17}));
    // RAM takes B0 B1 at offsets 5 and 6, between A1 and 17. The plain bank rounds 5 down to 4, so
    // 16 and 17 survive above them.
    map.WriteHalfword(0x20000005, 0xB1B0);
    map.WriteHalfword(0x60000005, 0xB1B0);
    EXPECT_EQ(map.ReadWord(0x20000004), 0x17B1B0A1u);
    EXPECT_EQ(map.ReadWord(0x60000004), 0x1716B1B0u);
}

TEST(Membank, WordPastTheEndOfASmallBank) {
    auto bank = CreateMembank(0x20000000, 6, kBankSystem, 1);
    uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    bank->WriteBlock(0x20000000, bytes, 6);
    // Preset to ones, so that the expected 0x0605 also proves that the missing upper bytes are
    // returned as zero.
    uint32_t word = 0xFFFFFFFF;
    // A cut read reports 0 but still delivers the bytes that exist.
    EXPECT_EQ(bank->ReadWord(0x20000004, &word), 0);
    EXPECT_EQ(word, 0x0605u);
    auto ram = CreateMembank(0x20000000, 6, kBankRam, 1);
    ram->WriteBlock(0x20000000, bytes, 6);
    // Offset 2 is the last one where a word fits: it takes bytes 2 to 5 of the six.
    EXPECT_EQ(ram->ReadWord(0x20000002, &word), 1);
    EXPECT_EQ(word, 0x06050403u);
    EXPECT_EQ(ram->ReadWord(0x20000003, &word), 0);
    EXPECT_EQ(word, 0x060504u);
    EXPECT_EQ(ram->ReadWord(0x20000004, &word), 0);
    EXPECT_EQ(word, 0x0605u);
    uint16_t half = 0;
    EXPECT_EQ(ram->ReadHalfword(0x20000005, &half), 0);
    EXPECT_EQ(half, 0x06u);
    // Writes past the end keep the part inside and never touch the spare bytes' neighbours.
    EXPECT_EQ(ram->WriteWord(0x20000004, 0xDDCCBBAA), 1);
    // A cut write reports 1, unlike a cut read. AA and BB land at offsets 4 and 5, and the spare
    // byte at offset 6 keeps its zero.
    EXPECT_EQ(ram->Data()[4], 0xAA);
    EXPECT_EQ(ram->Data()[5], 0xBB);
    EXPECT_EQ(ram->Data()[6], 0);
}

TEST(Membank, BigEndianTargetStoresTheImageInItsOrder) {
    for (uint32_t attribute : {kBankRam, kBankSystem}) {
        CMembankMap map;
        // Must come before AddBank, since a bank takes its byte order when it is made.
        map.SetLittleEndian(0);
        map.AddBank(0x20000000, 0x100, attribute);
        map.WriteWord(0x20000010, 0x12345678);
        EXPECT_EQ(Bytes(map, 0x20000010, 4), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78}));
        EXPECT_EQ(map.ReadWord(0x20000010), 0x12345678u);
        // The halfword at the lower address is the upper half of the word, the reverse of a
        // little-endian target.
        EXPECT_EQ(map.ReadHalfword(0x20000010), 0x1234u);
        EXPECT_EQ(map.ReadByte(0x20000013), 0x78u);
        map.WriteHalfword(0x20000020, 0xABCD);
        EXPECT_EQ(Bytes(map, 0x20000020, 2), (std::vector<uint8_t>{0xAB, 0xCD}));
        EXPECT_EQ(map.ReadHalfword(0x20000020), 0xABCDu);
        // The bank keeps the byte order it was made with.
        map.SetLittleEndian(1);
        EXPECT_EQ(map.ReadWord(0x20000010), 0x12345678u);
        EXPECT_EQ(map.GetBank(0)->IsLittleEndian(), 0u);
    }
}

TEST(Membank, SimulatedWritesToReadOnlyMemoryAreRefusedWithAMessage) {
    CMembankMap map;
    map.AddBank(0, 0x1000, kBankReadOnly);
    uint8_t image[4] = {1, 2, 3, 4};
    // Block writes skip the permission check that the single stores below run into.
    EXPECT_EQ(map.WriteBlock(0x100, image, 4), 1);  // the loader may write it
    struct Case {
        int width;
        uint32_t address;
    } cases[] = {{4, 0x102}, {2, 0x101}, {1, 0x103}};
    for (const Case& c : cases) {
        // A new capture for each case, so that exactly one line is expected. The message must show
        // the address as asked, for example 0x102, not rounded to the word.
        OutputCapture out;
        if (c.width == 4) map.WriteWord(c.address, 0xFFFFFFFF);
        if (c.width == 2) map.WriteHalfword(c.address, 0xFFFF);
        if (c.width == 1) map.WriteByte(c.address, 0xFF);
        ASSERT_EQ(out.lines.size(), 1u);
        EXPECT_EQ(out.lines[0], Permission(c.address));
        EXPECT_EQ(map.ReadWord(0x100), 0x04030201u);
    }
    // A RAM bank holding the read-only attribute refuses silently.
    OutputCapture out;
    // Made directly, because the factory would give this attribute the plain class, which does
    // print a message.
    auto quiet = std::make_unique<CRAMMembank>(1);
    quiet->Allocate(0x20000000, 0x10, kBankReadOnly);
    EXPECT_EQ(quiet->WriteWord(0x20000000, 1), 0);
    EXPECT_EQ(quiet->WriteHalfword(0x20000000, 1), 0);
    EXPECT_TRUE(out.lines.empty());
}

TEST(Membank, BlocksAreCutAtTheEndOfTheirBank) {
    CMembankMap map;
    map.AddBank(0x20000000, 0x100, kBankRam);
    map.AddBank(0x20000100, 0x100, kBankRam);  // adjacent: never receives the overflow
    std::vector<uint8_t> data(100, 0x5A);
    // From 0xF0 the bank has room for 16 of the 100 bytes. The write is cut there and still
    // reports 1.
    EXPECT_EQ(map.WriteBlock(0x200000F0, data.data(), 100), 1);
    EXPECT_EQ(map.ReadByte(0x200000FF), 0x5Au);
    EXPECT_EQ(map.ReadByte(0x20000100), 0u);
    std::vector<uint8_t> buffer(100, 0xEE);
    // Goes in as the size wanted and comes back as the size delivered.
    uint32_t length = 100;
    EXPECT_EQ(map.ReadBlock(0x200000F0, buffer.data(), &length), 1);
    EXPECT_EQ(length, 16u);
    EXPECT_EQ(buffer[15], 0x5A);
    EXPECT_EQ(buffer[16], 0xEE);  // past the cut: untouched
    length = 8;
    // An unmapped block fails and sets the length to 0, so a caller that looks at the length alone
    // sees no data.
    EXPECT_EQ(map.ReadBlock(0x30000000, buffer.data(), &length), 0);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(map.WriteBlock(0x30000000, data.data(), 8), 0);
    EXPECT_EQ(map.WriteBlock(0x20000000, nullptr, 8), 0);
    EXPECT_EQ(map.ReadBlock(0x20000000, buffer.data(), nullptr), 0);
}

TEST(Membank, UnmappedCoreAccessesReadZeroWithoutAController) {
    // No controller is attached to this map, so there is nowhere to request a fault; the access
    // must cope without one.
    CMembankMap map;
    EXPECT_EQ(map.ReadWord(0x10), 0u);
    map.WriteWord(0x10, 1);  // lost, no crash
    EXPECT_EQ(map.ReadByte(0x10), 0u);
}

TEST(Membank, ClearBanksKeepsReadOnlyMemory) {
    CMembankMap map;
    map.AddBank(0, 0x100, kBankReadOnly);
    map.AddBank(0x20000000, 0x200000, kBankRam);  // large: replaced by fresh pages
    map.AddBank(0xE000E000, 0x1000, kBankSystem);
    uint32_t one = 1;
    // Written as blocks, because a word store to address 0 would be refused. The two RAM addresses
    // are the first and last words of the bank, so both ends of the fresh pages are checked.
    for (uint32_t a : {0x0u, 0x20000000u, 0x201FFFFCu, 0xE000ED08u}) map.WriteBlock(a, &one, 4);
    map.ClearBanks();
    EXPECT_EQ(map.ReadWord(0), 1u);
    EXPECT_EQ(map.ReadWord(0x20000000), 0u);
    EXPECT_EQ(map.ReadWord(0x201FFFFC), 0u);
    EXPECT_EQ(map.ReadWord(0xE000ED08), 0u);
}

// The set-enable registers merge, the clear-enable registers clear bits of them.
TEST(Membank, EnableRegistersMergeAndClear) {
    CMembankMap map;
    map.AddBank(0xE000E000, 0x1000, kBankSystem);
    map.WriteWord(kNvicIser, 0x4);
    map.WriteWord(kNvicIser, 0x1);
    EXPECT_EQ(map.ReadWord(kNvicIser), 0x5u);
    map.WriteWord(kNvicIcer, 0x4);
    EXPECT_EQ(map.ReadWord(kNvicIser), 0x1u);
    EXPECT_EQ(map.ReadWord(kNvicIcer), 0u);  // never written
    // The last of the eight set-enable words, with its top bit: the upper edge of the merging
    // range.
    map.WriteWord(kNvicIser + 0x1C, 0x80000000);
    map.WriteWord(kNvicIcer + 0x1C, 0x80000000);
    EXPECT_EQ(map.ReadWord(kNvicIser + 0x1C), 0u);
    map.WriteWord(kNvicIser + 0x20, 7);  // past the last set-enable word: plain
    map.WriteWord(kNvicIser + 0x20, 8);
    // Merging would have given 7 | 8 = 0xF.
    EXPECT_EQ(map.ReadWord(kNvicIser + 0x20), 8u);

    // Blocks: every byte in either range merges, however long or short the block.
    uint32_t words[2] = {0xF0, 0x0F};
    map.WriteBlock(kNvicIser, words, 8);
    // The block adds to what the word stores left: 0x01 | 0xF0 = 0xF1.
    EXPECT_EQ(map.ReadWord(kNvicIser), 0xF1u);
    EXPECT_EQ(map.ReadWord(kNvicIser + 4), 0x0Fu);
    uint32_t clear[2] = {0x01, 0x03};
    map.WriteBlock(kNvicIcer, clear, 8);
    // 0xF1 without bit 0 is 0xF0, and 0x0F without bits 0 and 1 is 0x0C.
    EXPECT_EQ(map.ReadWord(kNvicIser), 0xF0u);
    EXPECT_EQ(map.ReadWord(kNvicIser + 4), 0x0Cu);
    EXPECT_EQ(map.ReadWord(kNvicIcer + 4), 0u);
    uint8_t one = 0x02;
    // One byte at offset 1 sets bit 9 of the word and leaves its neighbours alone: 0xF0 becomes
    // 0x2F0.
    map.WriteBlock(kNvicIser + 1, &one, 1);
    EXPECT_EQ(map.ReadWord(kNvicIser), 0x2F0u);
    map.WriteBlock(kNvicIcer + 1, &one, 1);
    EXPECT_EQ(map.ReadWord(kNvicIser), 0xF0u);
    // A block from below the range into it: plain bytes first, then merged ones.
    uint8_t span[8] = {9, 9, 9, 9, 0x01, 0, 0, 0};
    // The first four bytes replace the word below the range; the 0x01 after them merges into 0xF0.
    map.WriteBlock(kNvicIser - 4, span, 8);
    EXPECT_EQ(map.ReadWord(kNvicIser - 4), 0x09090909u);
    EXPECT_EQ(map.ReadWord(kNvicIser), 0xF1u);
}

}  // namespace
