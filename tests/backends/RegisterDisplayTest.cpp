// The register display of the JDI and RDI agents: texts, values and changed flags per register.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "BackendFixture.h"
#include "backends/RegisterDisplay.h"

using backendtest::ValueOf;

namespace {

// Checks how core register values become display text, first through the functions that extract
// and name the IT state, then through FillRegisterDisplayItem. The item tests share a Fixture: its
// map plays the live registers, its reader logs the numbers asked for, and its snapshot holds the
// earlier values that decide the changed mark. Items start out filled with 0x5A bytes, so a field
// the call left alone can be told from one it set to zero.
TEST(RegisterDisplay, ITStateTexts) {
    struct Case {
        uint32_t xpsr;
        uint8_t it;
        const char* text;
    };
    const Case cases[] = {
        {0x00000000, 0x00, "Disable"}, {0x00000800, 0x08, "IT EQ"},    {0x00001400, 0x14, "ITT NE"},
        {0x00000C00, 0x0C, "ITE EQ"},  {0x06000400, 0x07, "ITEET EQ"}, {0x0000E000 | 0x800, 0xE8, "IT AL"},
        {0x0000FC00 | 0x06000000, 0xFF, "ITEEE 15"},
    };
    // The IT byte is split in xPSR: bits 15:10 give its upper six bits and bits 26:25 its lower
    // two. 0x06000400 thus yields 1 << 2 | 3 = 0x07.
    for (const Case& c : cases) {
        EXPECT_EQ(ITStateOf(c.xpsr), c.it) << std::hex << c.xpsr;
        EXPECT_EQ(ITStateText(ITStateOf(c.xpsr)), c.text) << std::hex << c.xpsr;
    }
}

struct Fixture {
    // A number missing from the map reads as 0, because operator[] inserts a zero entry.
    std::map<uint32_t, uint32_t> live;
    std::vector<uint32_t> reads;
    bool fail = false;
    CoreRegisterSnapshot snapshot;
    // The lambda captures this, so the reader must not outlive the Fixture. The number is logged
    // before fail is looked at, so refused reads are in the log too.
    RegisterReader Reader() {
        return [this](uint32_t reg, uint32_t* value) {
            reads.push_back(reg);
            if (fail) return false;
            *value = live[reg];
            return true;
        };
    }
    REGITEM Item(uint32_t number, int* result) {
        REGITEM item;
        std::memset(&item, 0x5A, sizeof item);
        *result = FillRegisterDisplayItem(number, &item, snapshot, Reader());
        return item;
    }
};

TEST(RegisterDisplay, ItemsReadTheirRegisterAndCompareWithTheSnapshot) {
    Fixture f;
    f.live = {{3, 0x1234}, {Reg::PC, 0x08000100}, {Reg::MSP, 0x20001000}, {Reg::FAULTMASK, 1}, {Reg::PRIMASK, 0},
              {Reg::CONTROL, 3}, {Reg::BASEPRI, 0x40}, {Reg::XPSR, 0x61000C03}};
    f.snapshot.r[3] = 0x1234;
    f.snapshot.r[Reg::PC] = 0x080000FE;
    // Against the live 0x61000C03 this differs in Z, the IT bits and the exception number, while C
    // and T agree, hence the mixed changed marks among rows read from one register. Snapshot
    // fields left unset are expected to compare as 0.
    f.snapshot.xpsr = 0x21000000;
    f.snapshot.basepri = 0x40;
    struct Case {
        uint32_t number;
        uint32_t reads;
        const char* text;
        // False for rows that give text alone: CONTROL 3 has bits 1 and 0 set, hence PSP and User,
        // and a nonzero exception number means Handler. Value and changed must then keep their
        // fill.
        bool valueWritten;
        uint32_t value;
        uint8_t changed;
    };
    const Case cases[] = {
        {3, 3, "0x00001234", true, 0x1234, 0},
        {Reg::PC, Reg::PC, "0x08000100", true, 0x08000100, 1},
        {Reg::MSP, Reg::MSP, "0x20001000", true, 0x20001000, 1},
        {Reg::FAULTMASK, Reg::FAULTMASK, "1", true, 1, 1},
        {Reg::PRIMASK, Reg::PRIMASK, "0", true, 0, 0},
        {Reg::CONTROL, Reg::CONTROL, "0x03", true, 3, 1},
        {Reg::BASEPRI, Reg::BASEPRI, "0x40", true, 0x40, 0},
        {Reg::ActiveStack, Reg::CONTROL, "PSP", false, 0, 0},
        {Reg::Privilege, Reg::CONTROL, "User", false, 0, 0},
        {Reg::Mode, Reg::XPSR, "Handler", false, 0, 0},
        {Reg::XPSR, Reg::XPSR, "0x61000C03", true, 0x61000C03, 1},
        {Reg::FlagN, Reg::XPSR, "0", true, 0, 0},
        {Reg::FlagZ, Reg::XPSR, "1", true, 1, 1},
        {Reg::FlagC, Reg::XPSR, "1", true, 1, 0},
        {Reg::FlagV, Reg::XPSR, "0", true, 0, 0},
        {Reg::FlagT, Reg::XPSR, "1", true, 1, 0},
        {Reg::ITState, Reg::XPSR, "ITE EQ", true, 0x0C, 1},
        {Reg::ExceptionNumber, Reg::XPSR, "3", true, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        f.reads.clear();
        int result = 0;
        REGITEM item = f.Item(c.number, &result);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(f.reads, std::vector<uint32_t>{c.reads}) << "one fresh read per item";
        EXPECT_STREQ(item.text, c.text);
        if (c.valueWritten) {
            EXPECT_EQ(ValueOf(item), c.value);
            EXPECT_EQ(item.changed, c.changed);
        } else {
            EXPECT_EQ(ValueOf(item), 0x5A5A5A5Au);
            EXPECT_EQ(item.changed, 0x5A);
        }
    }
}

TEST(RegisterDisplay, ItemsWithoutARegisterAndFailedReads) {
    Fixture f;
    int result = 0;
    // These succeed with empty text and leave the value untouched, whereas number 300 below gets a
    // value of 0.
    for (uint32_t number : {Reg::ElapsedTime, Reg::CycleCount}) {
        REGITEM item = f.Item(number, &result);
        EXPECT_EQ(result, 1);
        EXPECT_STREQ(item.text, "");
        EXPECT_EQ(ValueOf(item), 0x5A5A5A5Au);
    }
    REGITEM other = f.Item(300, &result);
    EXPECT_EQ(result, 1);
    EXPECT_STREQ(other.text, "");
    EXPECT_EQ(ValueOf(other), 0u);
    EXPECT_TRUE(f.reads.empty());
    EXPECT_EQ(FillRegisterDisplayItem(0, nullptr, f.snapshot, f.Reader()), 0);

    // A read the driver refused shows nothing and says so.
    f.fail = true;
    REGITEM failed = f.Item(Reg::PC, &result);
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(failed.text, "");
    EXPECT_EQ(ValueOf(failed), 0x5A5A5A5Au);
}

}  // namespace
