/*
 * Feeds description text to the parser from memory and checks both outcomes. Good text becomes
 * devices holding groups holding lines, which FindDevice then searches by name. Bad text gives an
 * empty list and a message that names the offending line.
 */
#include <gtest/gtest.h>

#include <string>

#include "SfrDescriptions.h"

namespace {

using qind::ParseSfrDescriptions;

TEST(SfrDescriptions, DevicesGroupsAndLines) {
    // The text mixes what the parser must tolerate: a comment, a CRLF ending, a blank line inside
    // a group, blanks around a line and a tab after the keyword.
    const std::string text =
        "# comment\r\n"
        "device DEV1\n"
        "group <io_cpu>A\n"
        "  R1 (0x1) [rw]  \n"
        "\n"
        "R2 (0x2)\n"
        "group <io_cpu>B\n"
        "device DEV2\n"
        "group\tG\n"
        "X (3)";  // no final newline
    // The old text must be gone after a successful parse, so callers can test the string for
    // emptiness.
    std::string error = "stale";
    auto devices = ParseSfrDescriptions(text, &error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].name, "DEV1");
    ASSERT_EQ(devices[0].groups.size(), 2u);
    EXPECT_EQ(devices[0].groups[0].name, "<io_cpu>A");
    EXPECT_EQ(devices[0].groups[0].lines, (std::vector<std::string>{"R1 (0x1) [rw]", "R2 (0x2)"}));
    EXPECT_TRUE(devices[0].groups[1].lines.empty());
    EXPECT_EQ(devices[1].groups[0].name, "G");
    EXPECT_EQ(devices[1].groups[0].lines, std::vector<std::string>{"X (3)"});
    // The result points into the vector itself, so it is good only while devices is left
    // unchanged. Case is ignored, but the whole name must match: "DEV" finds nothing.
    EXPECT_EQ(qind::FindDevice(devices, "dev2"), &devices[1]);
    EXPECT_EQ(qind::FindDevice(devices, "DEV"), nullptr);
    EXPECT_EQ(qind::FindDevice(devices, nullptr), nullptr);
}

TEST(SfrDescriptions, MalformedFilesNameTheLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"R1 (0x1)\n", "line 1: register line outside a group"},
        {"device D\nR1 (0x1)\n", "line 2: register line outside a group"},
        {"group G\n", "line 1: group before any device"},
        {"device D\ngroup \n", "line 2: group without a name"},
        {"device\n", "line 1: device without a name"},
        {"devices D\n", "line 1: register line outside a group"},  // not the keyword
        {"device  \t\n", "line 1: device without a name"},
        {"device D\n\ndevice d\n", "line 3: device described twice"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_TRUE(ParseSfrDescriptions(c.text, &error).empty()) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    // The error pointer may be null, and empty text is no error.
    EXPECT_TRUE(ParseSfrDescriptions("", nullptr).empty());
}

}  // namespace
