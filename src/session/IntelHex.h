#pragma once
// The driver's own Intel HEX reader: a file of records becomes blocks of contiguous bytes, sorted
// by address, for the target's block download.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "session/TargetRecords.h"

// One run of contiguous bytes of the image.
struct HEXBLOCK {
    uint32_t start = 0;
    std::vector<uint8_t> bytes;
};

enum class HexError : uint8_t {
    None,
    CannotOpen,
    NoEndRecord,        // the text ended before an end-of-file record
    ShortRecord,        // a record cut off by the end of the text
    NotHexDigit,
    BadType,            // a record type above 5
    BadCount,           // a byte count the record type does not allow
    BadAddress,         // an address field the record type does not allow
    BadChecksum,
    BeyondAddressSpace, // data running past 0xFFFFFFFF
};

struct HexReadResult {
    HexError error = HexError::None;
    uint32_t line = 0;           // the failing record's line (1 for the first)
    bool startsLikeHex = false;  // the text's first character is ':'
};

// What went wrong, in a few words ("bad checksum").
const char* HexErrorText(HexError error);

// Reads the records of the stream.  True with the blocks sorted by start address (none for a file
// of only an end-of-file record); false with no blocks when the text is not well-formed Intel HEX.
bool ParseIntelHex(FILE* file, std::vector<HEXBLOCK>* blocks, HexReadResult* result);
bool ReadIntelHex(const char* path, std::vector<HEXBLOCK>* blocks, HexReadResult* result);

// A download list holding a copy of each block (owned), pushed in ascending order so that the
// list runs from the highest address down.  Null for no blocks.
DOWNLOADBLOCK* MakeDownloadList(const std::vector<HEXBLOCK>& blocks);
// The file's blocks as a download list; null when the file does not open, is not well-formed
// Intel HEX or holds no data.
DOWNLOADBLOCK* ReadIntelHexFile(const char* path);

// a's start address is below b's.
bool CompareHexBlocks(const HEXBLOCK& a, const HEXBLOCK& b);
// 1 when each of the n characters is a hexadecimal digit (n < 1 gives 1).
int IsHexText(const char* text, int n);
