/*
 * Compares the dynamic symbols of the built driver library with what the host expects to find
 * there. A helper runs nm and collects the bare names in a set; one test then allows nothing
 * beyond GetInterface, ConfigXDI and names starting with Agsi, and the other requires the exact
 * Agsi list of the edition. The tests read the library file and never load it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "DriverLibraryPath.h"

namespace {

// The defined dynamic symbols, as nm lists them; false when nm could not run.
bool DefinedDynamicSymbols(const std::string& library, std::set<std::string>* names) {
    // The quotes keep a path with spaces in one piece. Error output is merged into the pipe so
    // that a failure message can show what nm said.
    const std::string command = "nm -D --defined-only '" + library + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    char line[1024];
    std::string output;
    while (std::fgets(line, sizeof line, pipe)) {
        output += line;
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        const size_t space = text.find_last_of(' ');
        // The name is the last field: a line such as "0000000000001130 T GetInterface" gives
        // "GetInterface".
        std::string name = space == std::string::npos ? text : text.substr(space + 1);
        // Cuts a version suffix, so "name@@V1" becomes "name". Without an '@', find gives npos and
        // the whole name stays.
        name = name.substr(0, name.find('@'));
        if (!name.empty()) names->insert(name);
    }
    const int status = pclose(pipe);
    // popen succeeds once the shell starts, so a missing nm shows up here as a non-zero status and
    // not as a null pipe.
    if (status != 0) ADD_FAILURE() << command << " failed:\n" << output;
    return status == 0;
}

}  // namespace

TEST(ExportList, OnlyTheHostFacingFunctions) {
    std::set<std::string> names;
    ASSERT_TRUE(DefinedDynamicSymbols(DriverLibraryPath(), &names));
    EXPECT_EQ(names.count("GetInterface"), 1u);
    EXPECT_EQ(names.count("ConfigXDI"), 1u);
    for (const std::string& name : names) {
        // rfind with position 0 can match only at the start, which makes it a prefix test.
        const bool allowed = name == "GetInterface" || name == "ConfigXDI" || name.rfind("Agsi", 0) == 0;
        EXPECT_TRUE(allowed) << DriverLibraryPath() << " exports " << name;
    }
}

TEST(ExportList, TheAgsiFunctionsOfTheEdition) {
    std::set<std::string> names;
    ASSERT_TRUE(DefinedDynamicSymbols(DriverLibraryPath(), &names));
    std::set<std::string> agsi;
    for (const std::string& name : names)
        if (name.rfind("Agsi", 0) == 0) agsi.insert(name);
    std::set<std::string> expected = {
        "AgsiDefineMenuItem", "AgsiUpdateWindows", "AgsiHandleFocus", "AgsiDefineSFR", "AgsiDefineVTR",
        "AgsiSetWatchOnSFR", "AgsiSetWatchOnVTR", "AgsiSetWatchOnMemory", "AgsiWriteSFR", "AgsiReadSFR",
        "AgsiWriteVTR", "AgsiReadVTR", "AgsiReadMemory", "AgsiWriteMemory", "AgsiCreateTimer", "AgsiSetTimer",
        "AgsiRegisterExecCallBack", "AgsiTriggerInterrupt", "AgsiIsSleeping", "AgsiEnterSleep",
        "AgsiExitSleep", "AgsiIsSimulatorAccess", "AgsiGetStates", "AgsiGetProgramCounter",
        "AgsiGetOldProgramCounter", "AgsiSetProgramCounter", "AgsiIsInInterrupt", "AgsiStopSimulator",
        "AgsiTriggerReset", "AgsiGetExternalClockRate", "AgsiMessage", "AgsiGetSymbolByName",
        "AgsiGetSymbolByValue", "AgsiGetLastMemoryAddress", "AgsiPaFunc", "AgsiCreateUserFrame",
        "AgsiGetCodeAttribute", "AgsiGetInternalClockRate", "AgsiGetTargetKey", "AgsiSetTargetKey",
        "AgsiMemAttr", "AgsiReadCodeCover", "AgsiSetClocksPerState", "AgsiSetExternalClockRate",
        "AgsiSetSFRReadValue", "AgsiDeclareInterrupt", "AgsiGetClockFactor", "AgsiGetClock",
        "AgsiGetLogicalClockFactor", "AgsiGetPhysicalClockRate", "AgsiGetOrvelInterface", "AgsiSetCPIs",
        "AgsiSetStates"};
    // The edition is taken from the library's file name. The size checks guard the list itself: a
    // set drops duplicates, so a name typed twice would leave it one short of 53 or 55.
    if (DriverLibraryPath().find("Tavrik2") != std::string::npos) {
        expected.insert("AgsiStopTimer");
        expected.insert("AgsiTriggerEvent");
        EXPECT_EQ(expected.size(), 55u);
    } else {
        EXPECT_EQ(expected.size(), 53u);
    }
    // Set equality fails both for a missing function and for an extra one.
    EXPECT_EQ(agsi, expected);
}
