// The LEB128 decoders and the bounds-checked cursor every parser reads through.
#include <gtest/gtest.h>

#include <vector>

#include "dwarf/DwarfCursor.h"
#include "dwarf/Leb128.h"

namespace {

// `count` is the number of bytes consumed. `maxLength` is kept apart from the buffer size so a
// limit can fall inside the data: {0x85, 0x01} with limit 1 gives 5 from one byte.
struct LebCase {
    std::vector<uint8_t> bytes;
    uint32_t maxLength;
    uint64_t value;
    uint32_t count;
};

TEST(Leb128, Unsigned) {
    // Each byte adds its low seven bits, lowest group first: {0x80, 0x01} is 0 + (1 << 7) = 128.
    // Bits past the 64th are dropped but their bytes still count, hence 12 for the longest case.
    const LebCase cases[] = {
        {{0x02}, 8, 2, 1},
        {{0x7F}, 8, 127, 1},
        {{0x80, 0x01}, 8, 128, 2},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 8, 0xFFFFFFFFu, 5},
        {{0x80, 0x80}, 2, 0, 2},  // cut at maxLength
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, 10, 0x8000000000000000ull, 10},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, 12, ~0ull, 12},
        {{0x85, 0x01}, 1, 5, 1},
        {{0x12}, 0, 0, 0},
    };
    for (const LebCase& c : cases) {
        // A start value that no case expects, so a decoder that leaves `count` unwritten fails,
        // even at limit 0.
        uint32_t count = 99;
        EXPECT_EQ(ReadUleb128(c.bytes.data(), c.maxLength, &count), c.value) << c.bytes.size();
        EXPECT_EQ(count, c.count);
    }
}

TEST(Leb128, Signed) {
    // Bit 6 of the last byte is the sign: 0x7E is 126 - 128 = -2, while 0x3F stays 63 and 0x40
    // becomes -64.
    const struct {
        std::vector<uint8_t> bytes;
        int64_t value;
    } cases[] = {
        {{0x7E}, -2},
        {{0x81, 0x7F}, -127},
        {{0x80, 0x7F}, -128},
        {{0xFF, 0x7E}, -129},
        {{0x81, 0x01}, 129},
        {{0x80, 0x80, 0x80, 0x80, 0x78}, -0x80000000ll},
        {{0x3F}, 63},
        {{0x40}, -64},
    };
    for (const auto& c : cases) {
        uint32_t count = 0;
        EXPECT_EQ(ReadSleb128(c.bytes.data(), uint32_t(c.bytes.size()), &count), c.value);
        EXPECT_EQ(count, c.bytes.size());
    }
    uint32_t count = 7;
    const uint8_t one = 0x7E;
    EXPECT_EQ(ReadSleb128(&one, 0, &count), 0);
    EXPECT_EQ(count, 0u);
}

TEST(DwarfCursor, ReadsInByteOrderAndFailsAtTheEnd) {
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    DwarfCursor le(bytes, sizeof bytes);
    EXPECT_EQ(le.U16(), 0x0201u);
    EXPECT_EQ(le.U32(), 0x06050403u);
    EXPECT_TRUE(le.Ok());
    // Reading exactly to the end is no failure; only the next read is.
    EXPECT_TRUE(le.AtEnd());
    EXPECT_EQ(le.U8(), 0u);  // past the end: 0, and the cursor stays failed
    EXPECT_FALSE(le.Ok());

    DwarfCursor be(bytes, sizeof bytes, true);
    EXPECT_EQ(be.U32(), 0x01020304u);
    EXPECT_EQ(be.U32(), 0u);  // only two bytes left
    EXPECT_FALSE(be.Ok());
    // The failed read also moves the cursor to the end, so the two leftover bytes are not offered
    // again.
    EXPECT_TRUE(be.AtEnd());
}

TEST(DwarfCursor, LebAndTextStayInsideTheRange) {
    const uint8_t bytes[] = {0x80, 0x80, 'a', 'b'};  // a LEB cut by the end, text without NUL
    DwarfCursor leb(bytes, 2);
    EXPECT_EQ(leb.Uleb(8), 0u);
    EXPECT_TRUE(leb.Ok());  // cut by the range, as by maxLength
    EXPECT_EQ(leb.Offset(), 2u);
    // With no byte left at all, the same call now fails.
    leb.Uleb(8);
    EXPECT_FALSE(leb.Ok());

    DwarfCursor text(bytes + 2, 2);
    EXPECT_EQ(text.CString(), nullptr);
    EXPECT_FALSE(text.Ok());

    DwarfCursor big(bytes, sizeof bytes);
    EXPECT_EQ(big.Bytes(0xFFFFFFFFFFFFFFFFull), nullptr);  // no length wraps the offset
    EXPECT_FALSE(big.Ok());

    DwarfCursor outer(bytes, sizeof bytes);
    DwarfCursor inner = outer.Sub(3);
    EXPECT_TRUE(outer.Ok());
    EXPECT_EQ(inner.Size(), 3u);
    // The sub-range is clamped to what remains, while the failure is recorded on `outer`.
    DwarfCursor rest = outer.Sub(5);  // only one byte left
    EXPECT_FALSE(outer.Ok());
    EXPECT_EQ(rest.Size(), 1u);
}

}  // namespace
