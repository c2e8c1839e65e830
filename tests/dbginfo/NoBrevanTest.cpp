// The manager when "Brevan.dll" is missing beside the program, or lacks its export.
#include "ManagerFixture.h"
#include "dbginfo/DriverVarItems.h"

// Each folder's program names its suite (NoExportLibrary, NoLibrary).
namespace {
using BREVAN_CASE = ManagerFixture;
}

TEST_F(BREVAN_CASE, EveryOperationGivesTheNothingLoadedAnswer) {
    CGeneralDwarfSupp m;
    EXPECT_FALSE(m.HasLibrary());
    m.LoadFile("app.elf");
    m.SetSourcePath("C:\\src");
    m.PublishLines();
    m.Notify(1);
    m.BuildCallStack(g_pDbgTarget, 63, 20);
    m.SelectFrame(g_pDbgTarget, 1);
    EXPECT_FALSE(m.IsLoaded());
    EXPECT_EQ(m.GetLine(0x100), 0u);
    EXPECT_EQ(m.GetLineRange(0x100), 0u);
    EXPECT_EQ(m.GetNearestLine(0x100), 0u);
    EXPECT_EQ(m.GetSourceFile(0x100), nullptr);
    EXPECT_EQ(m.GetVariable(g_pDbgTarget, "x", 0), nullptr);
    EXPECT_EQ(m.GetLocals(g_pDbgTarget, 0), nullptr);
    EXPECT_EQ(m.IsFunctionChanged(0), 0);
    EXPECT_EQ(m.GetFrameCount(), 1u);
    RETURNADDRESS r = m.GetReturnAddress();
    EXPECT_EQ(r.first, 0u);
    EXPECT_EQ(r.second, 0u);
    EXPECT_EQ(m.GetSymbolAddress("main"), 0xFFFFFFFFu);
    char buffer[8] = "keep";
    EXPECT_EQ(m.GetSymbolName(0x100, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "keep");
    VYXIVARLOCATION location{};
    location.libraryMade = 1;
    EXPECT_EQ(m.SetValue(g_pDbgTarget, "1", &location), 0);
    EXPECT_TRUE(host::g_output.empty());
}

TEST_F(BREVAN_CASE, SfrItemsStillWork) {
    AddSfr("timer0", 0x100);
    PutWord(0x100, 77);
    CGeneralDwarfSupp m;
    VYXIVARITEM* item = m.GetVariable(g_pDbgTarget, "Timer0", 0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(m.FormatValue(g_pDbgTarget, item, 0), 1);
    EXPECT_STREQ(item->value, "77");
    EXPECT_EQ(m.SetValue(g_pDbgTarget, "0x1F", item->location), 1);
    EXPECT_EQ(Word(0x100), 31u);
    // An item that only looks like a driver-made SFR but has no location: nothing to read.
    VYXIVARLOCATION* keep = item->location;
    item->location = nullptr;
    EXPECT_EQ(m.FormatValue(g_pDbgTarget, item, 0), 0);
    item->location = keep;
    m.FreeItem(item);
}
