/*
 * Feeds Intel HEX text to the reader and compares the blocks, the error code and, in some rows,
 * the failing line. Rec builds records whose checksum is right, Cases mixes them with literal
 * records into a table, and RecordTable passes each row through a temporary file. Every row goes
 * to both entry points: ReadIntelHex fills a vector sorted by rising address, while
 * ReadIntelHexFile returns a linked list that the test must hand back to FreeDownloadBlocks. The
 * later tests cover list order, missing files, the committed firmware images and the digit check.
 */
#include "session/IntelHex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace {

// One record with a correct checksum (bytes after the header: the record's data).
std::string Rec(uint8_t type, uint16_t address, const std::vector<uint8_t>& data) {
    // The cast keeps the low byte of the total, so the whole address adds just its low half and
    // the shift brings in the high half. For type 0, address 0x0010 and data 01 A2 B3 C4 the sum
    // starts at 0x14 and is 0x2E after the data.
    uint8_t sum = static_cast<uint8_t>(data.size() + (address >> 8) + address + type);
    char text[16];
    // The count field has two digits, so data may hold at most 255 bytes. The header is then nine
    // characters and its terminator, the longest text the buffer takes.
    std::snprintf(text, sizeof text, ":%02X%04X%02X", static_cast<unsigned>(data.size()), address, type);
    std::string record = text;
    for (uint8_t b : data) {
        std::snprintf(text, sizeof text, "%02X", b);
        record += text;
        sum = static_cast<uint8_t>(sum + b);
    }
    // Negating the sum makes all bytes of the record add up to 0 modulo 256: 0x2E gives D2, the
    // checksum of the lower-case record in the table.
    std::snprintf(text, sizeof text, "%02X\n", static_cast<uint8_t>(-sum) & 0xFF);
    return record + text;
}

// Values count up and wrap after 0xFF, so a shifted or swapped byte fails the comparison.
// Bytes(255, 1) runs from 1 to 255.
std::vector<uint8_t> Bytes(size_t n, uint8_t first) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

const std::string kEof = ":00000001FF\n";

struct Expected {
    uint32_t start;
    std::vector<uint8_t> bytes;
};

// Lines count from 1, which leaves 0 free to mean that the row does not check the line.
struct Case {
    const char* name;
    std::string text;
    HexError error;  // None: well-formed
    // Empty for a failing text: the test then demands that the reader hands back no blocks at all,
    // not even those read before the error.
    std::vector<Expected> blocks;
    uint32_t line = 0;  // failing line, when checked
};

std::vector<Case> Cases() {
    auto b16 = Bytes(16, 0x00), c16 = Bytes(16, 0x10), d16 = Bytes(16, 0x80);
    auto b32 = b16;
    b32.insert(b32.end(), c16.begin(), c16.end());
    auto full = Bytes(255, 1);
    std::vector<uint8_t> tenFull;
    std::string tenRecords;
    // Record i starts at i * 255, exactly where the one before ended, so the result is one block
    // of 2550 bytes. The last start, 2295, still fits the 16-bit address field.
    for (int i = 0; i < 10; ++i) {
        tenRecords += Rec(0, static_cast<uint16_t>(i * 255), full);
        tenFull.insert(tenFull.end(), full.begin(), full.end());
    }
    // Type 4 gives the upper 16 bits: 0x0800 becomes 0x08000000. Type 2 is shifted by four bits:
    // 0x1000 becomes 0x10000, and offset 0x10 makes 0x10010. Joining goes by the full address, so
    // 16 bytes at 0xFFF0 continue into 0x10000. Sixteen bytes at 0xFFFFFFF0 end on the last 32-bit
    // address and pass; at 0xFFFFFFF8 they would run eight bytes past it.
    return {
        {"contiguous records join, a gap starts a block",
         Rec(0, 0x0000, b16) + Rec(0, 0x0010, c16) + Rec(0, 0x0100, d16) + kEof, HexError::None,
         {{0x0000, b32}, {0x0100, d16}}},
        {"extended linear address", Rec(4, 0, {0x08, 0x00}) + Rec(0, 0x0000, b16) + kEof, HexError::None,
         {{0x08000000, b16}}},
        {"extended segment address", Rec(2, 0, {0x10, 0x00}) + Rec(0, 0x0010, b16) + kEof, HexError::None,
         {{0x00010010, b16}}},
        {"start addresses are read and not used",
         Rec(3, 0, {0, 0, 0x01, 0x00}) + Rec(5, 0, {0x08, 0, 0, 0x79}) + Rec(0, 0x20, b16) + kEof, HexError::None,
         {{0x20, b16}}},
        {"a segment crossing joins the block before it",
         Rec(0, 0xFFF0, b16) + Rec(4, 0, {0x00, 0x01}) + Rec(0, 0x0000, c16) + kEof, HexError::None,
         {{0xFFF0, b32}}},
        {"only an end-of-file record", kEof, HexError::None, {}},
        {"lower-case digits, blanks and CR/LF between records, text after the end",
         "junk\r\n" + std::string(":0400100001a2b3c4d2\r\n  ") + kEof + "garbage :zz", HexError::None,
         {{0x10, {0x01, 0xA2, 0xB3, 0xC4}}}},
        {"blocks are sorted by address", Rec(0, 0x0100, d16) + Rec(0, 0x0000, b16) + kEof, HexError::None,
         {{0x0000, b16}, {0x0100, d16}}},
        {"a data record without bytes makes no block", Rec(0, 0x0400, {}) + Rec(0, 0x0010, b16) + kEof,
         HexError::None, {{0x10, b16}}},
        {"a full 255-byte record", Rec(0, 0x0000, full) + kEof, HexError::None, {{0, full}}},
        {"ten full records grow one block", tenRecords + kEof, HexError::None, {{0, tenFull}}},
        {"data up to the last address", Rec(4, 0, {0xFF, 0xFF}) + Rec(0, 0xFFF0, b16) + kEof, HexError::None,
         {{0xFFFFFFF0, b16}}},

        {"empty file", "", HexError::NoEndRecord, {}},
        {"no end-of-file record", Rec(0, 0, b16), HexError::NoEndRecord, {}},
        {"checksum off by one", ":0400100001A2B3C4D3\n" + kEof, HexError::BadChecksum, {}, 1},
        {"end record with a bad checksum", ":00000001FE\n", HexError::BadChecksum, {}},
        {"record type 6", ":00000006FA\n" + kEof, HexError::BadType, {}},
        {"end record with data", ":01000001AA54\n" + kEof, HexError::BadCount, {}},
        {"linear address with three bytes", Rec(4, 0, {0, 1, 2}) + kEof, HexError::BadCount, {}},
        {"linear address at a nonzero address", Rec(4, 2, {0, 1}) + kEof, HexError::BadAddress, {}},
        {"segment address with one byte", Rec(2, 0, {1}) + kEof, HexError::BadCount, {}},
        {"start address with two bytes", Rec(5, 0, {1, 2}) + kEof, HexError::BadCount, {}},
        {"start segment at a nonzero address", Rec(3, 4, {0, 0, 1, 0}) + kEof, HexError::BadAddress, {}},
        {"header cut short at the end", ":1000000001", HexError::ShortRecord, {}},
        {"data cut short at the end", ":10000000000102", HexError::ShortRecord, {}},
        {"odd number of data digits runs into the next line", ":0200000001029\n" + kEof, HexError::NotHexDigit,
         {}, 1},
        {"non-hexadecimal header", ":1G000000" + std::string(34, '0') + "\n" + kEof, HexError::NotHexDigit, {}},
        {"non-hexadecimal checksum", ":0400100001A2B3C4X4\n" + kEof, HexError::NotHexDigit, {}},
        {"the failing record's line is reported", Rec(0, 0, b16) + "\r\n" + ":0400100001A2B3C4D3\n" + kEof,
         HexError::BadChecksum, {}, 3},
        {"data past the last address", Rec(4, 0, {0xFF, 0xFF}) + Rec(0, 0xFFF8, b16) + kEof,
         HexError::BeyondAddressSpace, {}},
    };
}

TEST(IntelHex, RecordTable) {
    TempDir dir;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::string path = dir.Write("image.hex", c.text);
        std::vector<HEXBLOCK> blocks{HEXBLOCK{1, {1}}};  // stale content must go
        HexReadResult result;
        bool ok = ReadIntelHex(path.c_str(), &blocks, &result);
        EXPECT_EQ(ok, c.error == HexError::None);
        EXPECT_EQ(result.error, c.error) << HexErrorText(result.error);
        // Depends on the first character alone, not on success: the row that begins with junk
        // reads well yet must report false here.
        EXPECT_EQ(result.startsLikeHex, !c.text.empty() && c.text[0] == ':');
        if (c.line != 0) {
            EXPECT_EQ(result.line, c.line);
        }
        // The loop below indexes both vectors by the same i, so the sizes must agree first. A
        // mismatch ends the whole test, and later rows do not run.
        ASSERT_EQ(blocks.size(), c.blocks.size());
        for (size_t i = 0; i < blocks.size(); ++i) {
            EXPECT_EQ(blocks[i].start, c.blocks[i].start) << i;
            EXPECT_EQ(blocks[i].bytes, c.blocks[i].bytes) << i;
        }
        // The list form: null exactly when there is nothing to download.
        DOWNLOADBLOCK* list = ReadIntelHexFile(path.c_str());
        // An end record alone reads well but still gives null, as a failed read does, so the
        // pointer cannot tell the two apart.
        EXPECT_EQ(list != nullptr, !c.blocks.empty());
        FreeDownloadBlocks(list);
    }
}

TEST(IntelHex, ListRunsFromTheHighestAddressAndOwnsCopies) {
    TempDir dir;
    // The file order is 0x200, 0x000, 0x100, so a list that merely kept or reversed it would fail.
    std::string path = dir.Write("a.hex", Rec(0, 0x200, {3}) + Rec(0, 0x000, {1}) + Rec(0, 0x100, {2, 2}) + kEof);
    DOWNLOADBLOCK* list = ReadIntelHexFile(path.c_str());
    ASSERT_NE(list, nullptr);
    uint32_t addresses[] = {0x200, 0x100, 0x000};
    uint32_t lengths[] = {1, 2, 1};
    size_t i = 0;
    for (DOWNLOADBLOCK* b = list; b != nullptr; b = b->next, ++i) {
        // Stops a list that is too long before i leaves the two arrays; the count after the loop
        // catches one that is too short.
        ASSERT_LT(i, 3u);
        EXPECT_EQ(b->address, addresses[i]);
        EXPECT_EQ(b->length, lengths[i]);
        EXPECT_EQ(b->owns, 1u);
    }
    EXPECT_EQ(i, 3u);
    FreeDownloadBlocks(list);
}

TEST(IntelHex, MissingFile) {
    TempDir dir;
    std::vector<HEXBLOCK> blocks;
    HexReadResult result;
    EXPECT_FALSE(ReadIntelHex(dir.File("none.hex").c_str(), &blocks, &result));
    EXPECT_EQ(result.error, HexError::CannotOpen);
    EXPECT_EQ(ReadIntelHexFile(dir.File("none.hex").c_str()), nullptr);
    EXPECT_EQ(ReadIntelHexFile(nullptr), nullptr);
}

// The committed firmware: each .hex holds exactly the bytes of its .bin, from the lowest address.
TEST(IntelHex, FirmwareImagesMatchTheirBinaries) {
    namespace fs = std::filesystem;
    int checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(TAVRIK_SOURCE_DIR) / "firmware" / "out")) {
        if (entry.path().extension() != ".hex") continue;
        SCOPED_TRACE(entry.path().string());
        std::vector<HEXBLOCK> blocks;
        HexReadResult result;
        ASSERT_TRUE(ReadIntelHex(entry.path().c_str(), &blocks, &result)) << HexErrorText(result.error);
        ASSERT_FALSE(blocks.empty());
        fs::path binPath = entry.path();
        binPath.replace_extension(".bin");
        std::string bin = TempDir::Read(binPath.string());
        // Blocks come sorted, so the first one holds the lowest address, and offsets into the
        // binary are counted from it.
        uint32_t base = blocks.front().start;
        // Gaps between blocks stay zero here, so the comparison passes only if the binary holds
        // zeros there too.
        std::string image(bin.size(), '\0');
        for (const HEXBLOCK& block : blocks) {
            // Must come before the copy, which would otherwise write past the end of image.
            ASSERT_LE(block.start - base + block.bytes.size(), bin.size());
            std::copy(block.bytes.begin(), block.bytes.end(), image.begin() + (block.start - base));
        }
        // The last block has to end where the binary ends. Without this, trailing zeros missing
        // from the .hex would go unnoticed, since image is filled with zeros to the binary's size.
        EXPECT_EQ(uint64_t(blocks.back().start) - base + blocks.back().bytes.size(), bin.size());
        EXPECT_TRUE(image == bin);
        ++checked;
    }
    // A folder without .hex files would otherwise pass with nothing compared.
    EXPECT_GT(checked, 0);
}

TEST(IntelHex, IsHexText) {
    EXPECT_EQ(IsHexText("09afAF", 6), 1);
    EXPECT_EQ(IsHexText("0g", 2), 0);
    EXPECT_EQ(IsHexText("12:", 2), 1);  // only the first n count
    EXPECT_EQ(IsHexText("", 0), 1);
    // A negative count leaves nothing to check, so the x is not looked at and the answer is yes,
    // as for a count of 0.
    EXPECT_EQ(IsHexText("x", -1), 1);
}

}  // namespace
