#pragma once
// The messages between the driver and its script host process, which compiles and runs an init
// script with the Tiny C Compiler.  The driver writes the script text; the host sends requests
// for the script functions and gets their results, then its final status.
#include <cstdint>

namespace scriptproto {
// Host -> driver.
constexpr uint8_t kCall = 'C';      // u8 function, u32 a, u32 b -> driver answers u32
constexpr uint8_t kText = 'T';      // u32 length, bytes: text for the output window
constexpr uint8_t kLoad = 'L';      // u32 address, u32 length, bytes: LoadBinary's path -> no answer
constexpr uint8_t kStatus = 'S';    // u32 status, i32 value: the end

// Function numbers of kCall.
enum : uint8_t { WriteByte = 1, WriteWord, WriteDword, ReadByte, ReadWord, ReadDword, WriteReg, ReadReg, Entry };

// Final statuses.
// CompileFailedNoMain: both, reported in that order.
enum : uint32_t { Ran = 0, NoCompiler = 1, CompileFailed = 2, NoMain = 3, MainFailed = 4, CompileFailedNoMain = 5 };

constexpr uint32_t kMaxMessage = 1u << 20;
// The largest script text; a longer script is refused before it is sent.
constexpr uint32_t kMaxScript = 4u << 20;
}  // namespace scriptproto
