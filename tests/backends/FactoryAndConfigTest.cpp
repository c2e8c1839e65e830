// The back-end factory and the driver configurations behind ConfigXDI.
#include <gtest/gtest.h>

#include <memory>

#include "BackendFixture.h"
#include "backends/AgdiRecords.h"
#include "backends/CAGDIAgent.h"
#include "backends/CJDIAgent.h"
#include "backends/CRDIAgent.h"
#include "backends/XdiConfigInfo.h"
#include "session/Exports.h"
#include "session/SessionSteps.h"

using namespace backendtest;
using fakeboard::BoardCall;

namespace {

class Factory : public HardwareTest {};

TEST_F(Factory, MakesAnAgentPerHardwareKindAndNothingElse) {
    // The factory's kind values are not the numbers ConfigXDI takes: 0, 1 and 2 select a
    // configuration there but give no agent here.
    for (uint32_t kind : {0u, 1u, 2u, 3u, 7u, 0xFFFFFFFFu}) EXPECT_EQ(CreateHardwareTarget(kind), nullptr) << kind;
    struct Case {
        uint32_t kind;
        const char* driver;
    };
    for (const Case& c : {Case{kKindRDI, "RdiBoard.dll"}, Case{kKindJDI, "JdiBoard.dll"}, Case{kKindAGDI, "AgdiBoard.dll"}}) {
        UseDriver(c.driver);
        std::unique_ptr<CDbgTarget> target(CreateHardwareTarget(c.kind));
        ASSERT_NE(target, nullptr) << c.kind;
        // The class is checked by dynamic_cast, since a base pointer that is not null would also
        // pass for an agent of the wrong kind. The last branch stands for AGDI.
        const bool right = c.kind == kKindRDI   ? dynamic_cast<CRDIAgent*>(target.get()) != nullptr
                           : c.kind == kKindJDI ? dynamic_cast<CJDIAgent*>(target.get()) != nullptr
                                                : dynamic_cast<CAGDIAgent*>(target.get()) != nullptr;
        EXPECT_TRUE(right) << c.kind;
    }
}

// A load failure does not show in the factory's result. The caller still gets an agent it must
// delete, and learns of the failure from Initialize returning 0 and from the output text.
TEST_F(Factory, AnAgentWhoseDriverDoesNotLoadStillComesBack) {
    std::snprintf(options.driverPath, sizeof options.driverPath, "%s", "/nonexistent.dll");
    for (uint32_t kind : {kKindRDI, kKindJDI, kKindAGDI}) {
        std::unique_ptr<CDbgTarget> target(CreateHardwareTarget(kind));
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->Initialize(&g_HostInfo), 0);
    }
    // The output is not cleared between the three kinds, so each message is searched for in the
    // joined text.
    EXPECT_NE(Output().find("Load RDI Agent DLL Failed!"), std::string::npos);
    EXPECT_NE(Output().find("Loading JDI Agent DLL Failed!\r\n"), std::string::npos);
    EXPECT_NE(Output().find("Loading AGDI Agent DLL Failed!"), std::string::npos);
}

// The host's configuration record, filled as the host does.
struct ConfigRecord {
    XDICONFIGINFO info{};
    char deviceText[16] = "-DCFG";
    char deviceName[16] = "TVKCFG";
    char* texts[2] = {deviceText, deviceName};
    char folder[16] = "/cfgproject";

    explicit ConfigRecord(const char* driver) {
        std::snprintf(info.driverPath, sizeof info.driverPath, "%s", DriverPath(driver).c_str());
        std::snprintf(info.optionText, sizeof info.optionText, "%s", "-old");
        info.agdiWord = 0x5A5A;
        info.deviceTexts = texts;
        info.projectFolder = folder;
    }
};

TEST_F(Factory, ConfigXdiRunsTheConfigurationOfEachKind) {
    {
        UseDriver("RdiBoard.dll");
        ConfigRecord record("RdiBoard.dll");
        // Mode 9 still configures an RDI driver here and a JDI driver below. For AGDI the mode
        // matters: 0 and 1 configure, 2 does not.
        EXPECT_NE(ConfigXDI(0, 9, &record.info), 0);
        auto calls = Calls("WinRDI_Config");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].args, (std::vector<uint64_t>{0, 0}));
    }
    {
        UseDriver("JdiBoard.dll");
        ConfigRecord record("JdiBoard.dll");
        EXPECT_NE(ConfigXDI(1, 9, &record.info), 0);
        EXPECT_EQ(board->Noted("jdi.configure"), "-old");
        // These are the same host words the JDI agent hands over at construction, so configuring
        // alone already passes them to the driver.
        EXPECT_EQ(board->Noted("jdi.hostWords"), "1,17185,12");
        EXPECT_TRUE(Calls("init").empty()) << "configuring is not connecting";
    }
    {
        UseDriver("AgdiBoard.dll");
        ConfigRecord record("AgdiBoard.dll");
        EXPECT_NE(ConfigXDI(2, 0, &record.info), 0);
        std::vector<uint64_t> codes;
        // The first argument of DllUv3Cap is the request code, so the list shows which requests
        // were made and in what order.
        for (const BoardCall& c : Calls("DllUv3Cap")) codes.push_back(c.args[0]);
        if (kEdition == 2) {
            // Edition 2 asks code 12 first. When the driver accepts it, code 11 carries the device
            // name, device text, project folder and options in one request, and the older codes
            // are not used.
            EXPECT_EQ(codes, (std::vector<uint64_t>{12, 11}));
            EXPECT_EQ(board->Noted("cap11.deviceName"), "TVKCFG");
            EXPECT_EQ(board->Noted("cap11.deviceText"), "-DCFG");
            EXPECT_EQ(board->Noted("cap11.projectFolder"), "/cfgproject");
            EXPECT_EQ(board->Noted("cap11.optionText"), "-old");
        } else {
            // Edition 1 does not ask code 12 and goes straight to the older sequence 2, 109, 1.
            EXPECT_EQ(codes, (std::vector<uint64_t>{2, 109, 1}));
        }
        EXPECT_STREQ(record.info.optionText, "-configured") << "the driver's text comes back";
    }
}

TEST_F(Factory, AgdiConfigurationOfTheOlderDriversGoesThroughTheConfigurationRecord) {
    UseDriver("AgdiBoard.dll");
    // With code 12 answered by 0, edition 2 falls back to the sequence edition 1 uses, after its
    // one extra request.
    board->SetNumber("agdi.cap12", 0);
    for (uint32_t mode : {0u, 1u}) {
        board->ClearTrace();
        ConfigRecord record("AgdiBoard.dll");
        ConfigXDI(2, mode, &record.info);
        std::vector<uint64_t> codes;
        for (const BoardCall& c : Calls("DllUv3Cap")) codes.push_back(c.args[0]);
        // The mode picks the last request: mode 0 ends with code 1 and mode 1 with code 110. The
        // requests before it are the same for both.
        const uint64_t configure = mode == 0 ? 1 : 110;
        if (kEdition == 2) EXPECT_EQ(codes, (std::vector<uint64_t>{12, 2, 109, configure}));
        else EXPECT_EQ(codes, (std::vector<uint64_t>{2, 109, configure}));
        EXPECT_EQ(board->Noted("config.word0"), std::to_string(0x5A5A));
        EXPECT_EQ(board->Noted("config.path"), DriverPath("AgdiBoard.dll"));
        EXPECT_EQ(board->Noted("config.options"), "-old");
        EXPECT_EQ(board->Noted("config.size"), "4096");
        EXPECT_STREQ(record.info.optionText, "-configured");
    }
    // A driver that fills the whole buffer leaves the host's field terminated.
    board->SetText("agdi.newoptions", "fill");
    ConfigRecord record("AgdiBoard.dll");
    ConfigXDI(2, 0, &record.info);
    // A length of size - 1 means the last byte is the terminator and every byte before it holds
    // driver text. One character more would leave the host's string open.
    EXPECT_EQ(strnlen(record.info.optionText, sizeof record.info.optionText), sizeof record.info.optionText - 1);
    // Other modes do not configure.
    board->ClearTrace();
    // Mode 2 makes no request to the driver, not even the opening question.
    ConfigXDI(2, 2, &record.info);
    EXPECT_TRUE(Calls("DllUv3Cap").empty());
}

// Four calls fail in turn, each with one message box, and the expected list follows the order of
// the calls.
TEST_F(Factory, WrongLibrariesForAKindAreReportedInMessageBoxes) {
    UseDriver("AgdiBoard.dll");
    board->SetNumber("agdi.cap12", 0);
    // Code 2 is what tells whether the driver fits the processor: with 5 as its answer the
    // configuration ends in the Cortex-M3 message.
    board->SetNumber("agdi.cap2", 5);
    ConfigRecord agdi("AgdiBoard.dll");
    ConfigXDI(2, 0, &agdi.info);
    // The AGDI library is passed off as kind 1 and then as kind 0, so the driver loads but lacks
    // the entries those kinds look up.
    ConfigRecord jdiWithAgdi("AgdiBoard.dll");
    ConfigXDI(1, 0, &jdiWithAgdi.info);
    ConfigXDI(0, 0, &jdiWithAgdi.info);
    // A module handle of 0xFFFFFFFF counts as a library that did not load. On a 64-bit build the
    // cast widens it with zeros, so it is not the same as an all-ones pointer.
    ConfigureAGDIDriver(reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0xFFFFFFFFu)), 0, &agdi.info);
    std::vector<std::string> texts;
    for (const auto& box : Boxes()) texts.push_back(box.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"The DLL Driver is not for ARM Cortex-m3!!!",
                                               "This is not a JDI implementation!", "It is not a valid RDI driver!",
                                               "Driver for AGDI could not be loaded!"}));
    // Kinds past 2 load and free the library and configure nothing.
    board->ClearTrace();
    EXPECT_NE(ConfigXDI(3, 0, &agdi.info), 0);
    EXPECT_TRUE(board->Trace().empty());
}

TEST_F(Factory, ConfiguringDuringASessionLeavesTheAgentsFolderCopyAlone) {
    UseDriver("AgdiBoard.dll");
    CAGDIAgent agent;
    // This keeps the pointer the agent's constructor stored, not its text. The comparison at the
    // end therefore fails even if the folder were replaced by a new buffer with equal contents.
    char* copy = g_AgdiStartupInfo.projectFolder;
    ASSERT_NE(copy, nullptr);
    ConfigRecord record("AgdiBoard.dll");
    ConfigXDI(2, 0, &record.info);
    EXPECT_EQ(g_AgdiStartupInfo.projectFolder, copy);
}

}  // namespace
