#include <gtest/gtest.h>

#include <cstring>

#include "session/CDbgTarget.h"
#include "session/DeviceLines.h"

TEST(CallClassifier, RecognisesCallsOnly) {
    struct Case { uint32_t word; uint32_t size; } cases[] = {
        {0xF800F000u, 4},  // BL
        {0x4788u, 2},      // BLX R1
        {0x47F0u, 2},      // BLX LR (R14)
        {0x4770u, 0},      // BX LR
        {0x4F80u, 0},      // LDR R7, [PC, #512]: shares bits with BLX under a loose mask
        {0xE780u, 0},      // B backwards
        {0xD780u, 0},      // BVC
        {0x0000u, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ClassifyCallInstruction(c.word), c.size) << std::hex << c.word;
}
