// The download dialog exists in edition 2 only.
#include "platform/Edition.h"
#if TAVRIK_EDITION == 2

#include "session/CDownCodeDlg.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/Paths.h"
#include "platform/ScriptedPresenter.h"
#include "resources/DownCodeDialog.h"
#include "support/TempDir.h"

namespace {

using Answer = ScriptedPresenter::DialogAnswer;
using Kind = ScriptedPresenter::Kind;

// Gives each test a folder for the settings file and a presenter that answers from a queue and
// logs what was shown. The folder lasts for the whole test, so what one run of the dialog saves is
// what the next one offers.
class CDownCodeDlgTest : public testing::Test {
protected:
    // One run of the dialog with the answers given; its end code.
    int Show(std::initializer_list<Answer> answers) {
        // Queued before the dialog runs, as nothing can answer while DoModal is busy. A dialog
        // that finds no answer left ends with IDCANCEL, so Show({}) stands for a cancelled one.
        for (const Answer& a : answers) presenter->QueueDialogAnswer(a);
        // A fresh request for every run: what a second dialog offers can then come only from the
        // settings file.
        request = DOWNCODEREQUEST{};
        CDownCodeDlg dialog(&request, dir.Path().c_str());
        return dialog.DoModal();
    }
    std::string Ini() const { return TempDir::Read(dir.File("DbgDownCode.ini")); }
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        // Caption and type are checked here, so every test that compares messages covers them as
        // well.
        for (const auto& shown : presenter->Shows(Kind::MessageBox)) {
            EXPECT_EQ(shown.caption, "Pelmora");
            EXPECT_EQ(shown.type, MB_OK | MB_ICONEXCLAMATION);
            texts.push_back(shown.text);
        }
        return texts;
    }

    TempDir dir;
    std::shared_ptr<ScriptedPresenter> presenter = std::make_shared<ScriptedPresenter>();
    // Declared after presenter because members are built in order and this one needs the pointer;
    // it is also destroyed first.
    ScopedPresenter scoped{presenter};
    DOWNCODEREQUEST request;
};

constexpr int kType = IDC_DOWNCODE_FILETYPE, kStart = IDC_DOWNCODE_STARTADDR, kFile = IDC_DOWNCODE_FILENAME;

TEST_F(CDownCodeDlgTest, FirstShowOffersBinaryAtZero) {
    EXPECT_EQ(Show({}), IDCANCEL);
    auto dialogs = presenter->Shows(Kind::Dialog);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].caption, "DownLoad code from file");
    // The logged text has one line for each label and value. The file field is still empty and
    // adds no line.
    EXPECT_EQ(dialogs[0].text, "File Type:\nBinary File\nStart Addr:\n0x0\nSelect File:\n");
    // Cancel leaves no settings behind.
    EXPECT_FALSE(FileExists(dir.File("DbgDownCode.ini").c_str()));
}

TEST_F(CDownCodeDlgTest, ChoicesAreKeptAndOfferedAgain) {
    // An answer holds the button, then the texts typed by control id, then the list entries
    // picked. No type is picked here, so it stays at 0.
    ASSERT_EQ(Show({{IDOK, {{kStart, "0x08000000"}, {kFile, "C:\\prj\\app.bin"}}, {}}}), IDOK);
    EXPECT_EQ(request.fileType, 0u);
    EXPECT_EQ(request.startAddress, 0x08000000u);
    EXPECT_EQ(request.file, "C:\\prj\\app.bin");
    EXPECT_EQ(request.flag, 0u);
    EXPECT_EQ(Ini(), "[DownCode]\nFileType=0\nFileName=C:\\prj\\app.bin\nStartAddress=0x08000000\n");

    // Empties the log, so that index 0 below is the dialog about to be shown.
    presenter->ClearLog();
    EXPECT_EQ(Show({}), IDCANCEL);
    EXPECT_EQ(presenter->Shows(Kind::Dialog)[0].text,
              "File Type:\nBinary File\nStart Addr:\n0x08000000\nSelect File:\nC:\\prj\\app.bin\n");

    // An ELF file: the start address is kept as typed, and the next dialog shows the type.
    ASSERT_EQ(Show({{IDOK, {{kFile, "/prj/app.elf"}}, {{kType, 2}}}}), IDOK);
    EXPECT_EQ(request.fileType, 2u);
    EXPECT_EQ(Ini(), "[DownCode]\nFileType=2\nFileName=/prj/app.elf\nStartAddress=0x08000000\n");
    presenter->ClearLog();
    Show({});
    EXPECT_EQ(presenter->Shows(Kind::Dialog)[0].text,
              "File Type:\nDebug File(axf,elf)\nStart Addr:\n0x08000000\nSelect File:\n/prj/app.elf\n");
}

TEST_F(CDownCodeDlgTest, StartAddressIsUsedForBinaryFilesOnly) {
    CDownCodeDlg dialog(&request, dir.Path().c_str());
    dialog.OnInitDialog();
    // Asks for the controls anew each time, because the enabled state follows the chosen type. A
    // control that is not found counts as disabled.
    auto startEnabled = [&] {
        for (const DialogControl& c : dialog.Controls())
            if (c.id == kStart) return c.enabled;
        return false;
    };
    EXPECT_TRUE(startEnabled());
    dialog.SelectItem(kType, 1);
    EXPECT_FALSE(startEnabled());
    // The choice reaches the request at once, without OK being pressed.
    EXPECT_EQ(request.fileType, 1u);
    dialog.SelectItem(kType, 0);
    EXPECT_TRUE(startEnabled());
    // The entries run from 0 to 2, so 3 is ignored and the earlier choice of 0 stands.
    dialog.SelectItem(kType, 3);  // no such entry
    EXPECT_EQ(request.fileType, 0u);
}

TEST_F(CDownCodeDlgTest, RefusedInputKeepsTheDialogOpen) {
    // Each first answer must be refused with its message. "08" fails because a leading 0 means
    // octal, which has no digit 8. Line breaks are refused because the settings file keeps one key
    // per line: "a.bin\nFileType=1" would add a second FileType line.
    struct Case {
        const char* name;
        Answer first;
        const char* message;
    } cases[] = {
        {"no file", {IDOK, {{kStart, "0x0"}}, {}}, "You have not select file!"},
        {"binary without start address", {IDOK, {{kFile, "a.bin"}, {kStart, ""}}, {}}, "The start address is empty!"},
        {"start address not a number", {IDOK, {{kFile, "a.bin"}, {kStart, "flash"}}, {}},
         "The start address is not a number!"},
        {"start address with a bad digit", {IDOK, {{kFile, "a.bin"}, {kStart, "08"}}, {}},
         "The start address is not a number!"},
        {"start address too large", {IDOK, {{kFile, "a.bin"}, {kStart, "0x100000000"}}, {}},
         "The start address is not a number!"},
        {"line feed in the file name", {IDOK, {{kFile, "a.bin\nFileType=1"}, {kStart, "0"}}, {}},
         "The file name must not contain a line break!"},
        {"carriage return in the file name", {IDOK, {{kFile, "a.hex\r"}}, {{kType, 1}}},
         "The file name must not contain a line break!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        presenter->ClearLog();
        // The second answer proves that the dialog stayed open: had the refused OK closed it, the
        // result would be IDOK.
        EXPECT_EQ(Show({c.first, {IDCANCEL, {}, {}}}), IDCANCEL);
        // Comparing the whole list also shows that a single message appeared.
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
        EXPECT_FALSE(FileExists(dir.File("DbgDownCode.ini").c_str()));
    }
    // Put right in the same dialog, it closes.
    presenter->ClearLog();
    // The second answer changes only the address. The file name typed with the first one is still
    // in the dialog, so OK now succeeds.
    EXPECT_EQ(Show({{IDOK, {{kFile, "a.bin"}, {kStart, "x"}}, {}}, {IDOK, {{kStart, "0x200"}}, {}}}), IDOK);
    EXPECT_EQ(Messages().size(), 1u);
    EXPECT_EQ(request.startAddress, 0x200u);
}

TEST_F(CDownCodeDlgTest, NonBinaryTypesNeedNoStartAddress) {
    // With type 1 an empty address passes the check, counts as 0 and is saved as "0x0".
    ASSERT_EQ(Show({{IDOK, {{kStart, ""}, {kFile, "app.hex"}}, {{kType, 1}}}}), IDOK);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(request.fileType, 1u);
    EXPECT_EQ(request.startAddress, 0u);
    EXPECT_EQ(Ini(), "[DownCode]\nFileType=1\nFileName=app.hex\nStartAddress=0x0\n");
}

TEST_F(CDownCodeDlgTest, BrowseOffersTheFilterOfTheChosenType) {
    presenter->QueueChosenFile("/prj/app.hex");
    presenter->QueueChosenFile("");  // cancelled: the file stays
    // The type is picked in the same answer that presses the button, so the filter must already
    // follow the new type.
    ASSERT_EQ(Show({{IDC_DOWNCODE_BROWSE, {}, {{kType, 1}}}, {IDC_DOWNCODE_BROWSE, {}, {{kType, 2}}}, {IDOK, {}, {}}}),
              IDOK);
    auto chosen = presenter->Shows(Kind::ChooseFile);
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0].caption, "Hex File (*.hex)|*.hex;|All Files (*.*)|*.*||");
    EXPECT_EQ(chosen[1].caption, "Elf File (*.elf,*.axf)|*.elf;*axf;|All Files (*.*)|*.*||");
    EXPECT_EQ(request.file, "/prj/app.hex");
    // Cancelling the file choice undoes nothing else: type 2 stays, together with the file from
    // the first choice.
    EXPECT_EQ(request.fileType, 2u);
}

TEST_F(CDownCodeDlgTest, EditedSettingsFileIsReadSafely) {
    // Written by hand to get values that the dialog does not offer: type 7 lies outside 0 to 2,
    // and the address line is left out.
    dir.Write("DbgDownCode.ini", "[DownCode]\nFileType=7\nFileName=x.bin\n");
    Show({});
    // An unknown type falls back to binary; a missing start address shows empty.
    EXPECT_EQ(presenter->Shows(Kind::Dialog)[0].text, "File Type:\nBinary File\nStart Addr:\nSelect File:\nx.bin\n");
}

TEST(DownCodeStartAddress, ReadsAsPercentIWholeTextOnly) {
    // The prefix picks the base, so "010" is 8 and "4096" is decimal. Blanks around the number are
    // accepted, but a sign, a line feed or anything left over is not. 4294967295 is the largest
    // value; one more is refused instead of wrapping to 0.
    struct Case {
        const char* text;
        bool ok;
        uint32_t value;
    } cases[] = {
        {"0x0", true, 0},        {"0x08000000", true, 0x08000000}, {"0X1f", true, 0x1F},
        {"4096", true, 4096},    {"010", true, 8},                 {"0", true, 0},
        {" 0x10 ", true, 0x10},  {"0xFFFFFFFF", true, 0xFFFFFFFF}, {"4294967295", true, 0xFFFFFFFF},
        {"", false, 0},          {"0x", false, 0},                 {"08", false, 0},
        {"12abc", false, 0},     {"-1", false, 0},                 {"+1", false, 0},
        {"1 2", false, 0},       {"4294967296", false, 0},         {"0x1\n", false, 0},
    };
    for (const Case& c : cases) {
        // Starts with a value that no case expects, so a parse that reports success without
        // storing its result shows up.
        uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(CDownCodeDlg::ParseStartAddress(c.text, &value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

}  // namespace

#endif
