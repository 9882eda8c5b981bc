#include "fomDebug.h"

#include "CatalogueIndexLink.h"
#include "FormSettingsLink.h"
#include "FormTestSupport.h"
#include "HostServices.h"
#include "InputBox.h"
#include "SystemServices.h"
#include "clsLogCtrl.h"
#include "modStdLib.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <cstdio>
#include <fstream>
#include <optional>

namespace {

using platform::ScriptedMessageBox;

QString U(const char* s) { return QString::fromUtf8(s); }

// The fixture clock's starting time as the log prints it, with the blank before the entry.
const std::string kStamp = "2002/03/04 15:06:07 ";

// The log file's text, "" when there is none.
std::string LogText() { return ReadTextFile(fomDebug::LogFilePath(), ""); }
bool LogExists() { return IsFileExist(fomDebug::LogFilePath()); }

class DebugTest : public ::testing::Test {
protected:
    // Each setter returns the service it replaces, which is kept for TearDown. The log is switched
    // off before its file is deleted, so a test starts with no file and nothing writing one.
    void SetUp() override
    {
        oldSettings_ = SetFormSettings(&settings_);
        oldClock_ = platform::SetClock(&clock_);
        RunLog().LogReStart("Kavrel.log", 0, 100); // the log off, as the program starts by default
        std::remove(LogHost().c_str());
        oldIndex_ = SetCatalogueIndex(&index_);
        oldBox_ = platform::SetMessageBoxService(&box_);
        oldInput_ = SetInputBoxService(&input_);
    }
    void TearDown() override
    {
        SetFormSettings(oldSettings_);
        platform::SetClock(oldClock_);
        RunLog().LogReStart("Kavrel.log", 0, 100);
        std::remove(LogHost().c_str());
        SetCatalogueIndex(oldIndex_);
        platform::SetMessageBoxService(oldBox_);
        SetInputBoxService(oldInput_);
    }

    // The log file as a host path with a forward slash, for deleting it directly; the form names
    // the same file with a backslash.
    static std::string LogHost() { return platform::DataHome() + "/Kavrel.log"; }

    FormSettingsStandIn settings_;
    platform::FakeClock clock_{QDateTime(QDate(2002, 3, 4), QTime(15, 6, 7))};
    CatalogueIndexStandIn index_;
    ScriptedMessageBox box_;
    ScriptedInputBox input_;
    FormSettingsLink* oldSettings_ = nullptr;
    platform::Clock* oldClock_ = nullptr;
    CatalogueIndexLink* oldIndex_ = nullptr;
    platform::MessageBoxService* oldBox_ = nullptr;
    InputBoxService* oldInput_ = nullptr;
};

// The stored mode is the index of the option to switch on, so mode 2 checks optErrorLog[2].
// Filling in the form must not count as a change, or opening it would already write to the log.
TEST_F(DebugTest, CaptionsAndLoading)
{
    settings_.SetLogOutMode(2);
    settings_.SetLogMaxLines(250);
    fomDebug f;
    f.show();
    EXPECT_EQ(f.windowTitle(), "Kavrel Debug Window");
    EXPECT_EQ(f.Frame1->title(), "ErrorLog");
    EXPECT_EQ(f.Label1->text(), U("&Mode："));
    const char* modes[] = {"None", "Error", "Worning", "All"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f.optErrorLog[i]->text(), modes[i]);
    EXPECT_EQ(f.Label2->text(), U("LogLines："));
    EXPECT_EQ(f.cmdLogLines->text(), "&Edit");
    EXPECT_EQ(f.cmddOpenLogFile->text(), "&Open");
    EXPECT_EQ(f.Frame2->title(), "DataBase Check");
    EXPECT_EQ(f.cmdDB_File->text(), "&File");
    EXPECT_EQ(f.cmdDB_FileRes->text(), "restoration");
    EXPECT_EQ(f.cmdDB_Folder->text(), "Fol&der");
    EXPECT_EQ(f.cmdDB_FolderRes->text(), "restoration");
    EXPECT_EQ(f.cmdExit->text(), "E&xit");
    // With neither flag set, Enter in a Qt dialog does not press a button.
    for (auto* b : f.findChildren<QPushButton*>()) {
        EXPECT_FALSE(b->isDefault());
        EXPECT_FALSE(b->autoDefault());
    }
    EXPECT_FALSE(f.isModal());
    EXPECT_TRUE(f.optErrorLog[2]->isChecked());
    EXPECT_EQ(f.lblLogLines->text(), "250");
    EXPECT_FALSE(LogExists()); // opening writes nothing
    formtest::SaveShot(&f, "fomDebug");
    f.cmdExit->click();
    EXPECT_FALSE(f.isVisible());
}

// Mode 7 has no option, so the form opens with none checked, and the first click still stores its
// index and restarts the log.
TEST_F(DebugTest, ModeOutsideTheOptionsSwitchesNoneOn)
{
    settings_.SetLogOutMode(7);
    fomDebug f;
    for (auto* o : f.optErrorLog) EXPECT_FALSE(o->isChecked());
    f.optErrorLog[3]->click();
    EXPECT_EQ(settings_.LogOutMode(), 3);
    EXPECT_EQ(LogText(), kStamp + "○:ログ設定変更(全情報)\r\n");
}

// A change is logged under the new mode. Switching to 0 therefore leaves no line, while going from
// 0 to 2 does.
TEST_F(DebugTest, ChangingTheMode)
{
    fomDebug f;
    f.show();
    EXPECT_TRUE(f.optErrorLog[0]->isChecked());
    f.optErrorLog[1]->click(); // the log goes on at faults only
    EXPECT_EQ(settings_.LogOutMode(), 1);
    const std::string one = kStamp + "○:ログ設定変更(障害のみ)\r\n";
    EXPECT_EQ(LogText(), one);
    // One second on, so a line wrongly written by the repeated click would differ from the first,
    // and the later change is stamped 15:06:08.
    clock_.Advance(1000);
    f.optErrorLog[1]->click(); // already on: nothing
    EXPECT_EQ(LogText(), one);
    f.optErrorLog[0]->click(); // off: nothing more is written
    EXPECT_EQ(settings_.LogOutMode(), 0);
    EXPECT_EQ(LogText(), one);
    // Goes to the log directly, showing that mode 0 took effect in the logger and not only in the
    // settings.
    RunLog().Output(3, "x");
    EXPECT_EQ(LogText(), one);
    f.optErrorLog[2]->click();
    EXPECT_EQ(LogText(), one + "2002/03/04 15:06:08 ○:ログ設定変更(障害と警告)\r\n");
}

// An answer is rounded to a whole number, halves to even, and then has to lie from 1 to 1000. So
// 1000.5 becomes 1000 and is taken, while 1000.6 becomes 1001 and is dropped. Cancel and text that
// is no number keep the old limit.
TEST_F(DebugTest, LineLimitAnswers)
{
    struct Case {
        std::optional<std::string> answer;
        int32_t lines; // the limit afterwards; the log restarts only when it changed from 100
    };
    const Case cases[] = {
        {"12.5", 12}, {"13.5", 14}, {"12.4", 12}, {"1000", 1000}, {" 1 ", 1},
        {"0", 100},   {"1001", 100}, {"abc", 100}, {"", 100},     {std::nullopt, 100}, {"-5", 100},
        {"100", 100},  // the current limit again: no restart
        {"99.5", 100}, // the nearest whole number, 100, is the current limit too
        {"1000.5", 1000}, {"1000.6", 100},
    };
    // Each case starts again from limit 100, no file and a new form that reads these settings.
    // Mode 1 is needed for a restart to leave its line in the log.
    for (const auto& c : cases) {
        settings_.SetLogOutMode(1);
        settings_.SetLogMaxLines(100);
        std::remove(LogHost().c_str());
        fomDebug f;
        input_.Answer(c.answer);
        f.cmdLogLines->click();
        const auto what = c.answer.value_or("(cancel)");
        EXPECT_EQ(settings_.LogMaxLines(), c.lines) << what;
        EXPECT_EQ(f.lblLogLines->text(), QString::number(c.lines)) << what;
        // A new limit restarts the log, which marks it; the same limit leaves the log alone.
        EXPECT_EQ(LogText(), c.lines != 100 ? kStamp + "○:ログ設定変更(障害のみ)\r\n" : "") << what;
        // A refused answer is dropped without a message.
        EXPECT_TRUE(box_.Calls().empty()) << what;
    }
    ASSERT_FALSE(input_.Calls().empty());
    EXPECT_EQ(input_.Calls()[0].prompt, "1 - 1000");
    EXPECT_EQ(input_.Calls()[0].title, "LogMaxLines");
    EXPECT_EQ(input_.Calls()[0].defaultText, "100");
}

// The two checks read their results differently: the file check reports an error for -1 but OK for
// 1, while the folder check reports 2 as an error and shows the number.
TEST_F(DebugTest, IndexChecks)
{
    struct Case {
        int32_t fileResult, folderResult;
        const char* fileMessage;
        int32_t fileStyle;
        const char* folderMessage;
        int32_t folderStyle;
    };
    const Case cases[] = {
        {0, 0, "OK", platform::vbOKOnly, "OK", platform::vbOKOnly},
        {-1, -1, "Error!", platform::vbExclamation, "Error! (-1)", platform::vbExclamation},
        {1, 2, "OK", platform::vbOKOnly, "Error! (2)", platform::vbExclamation},
    };
    fomDebug f;
    for (const auto& c : cases) {
        // A new box per case, so calls 0 and 1 are this case's file and folder messages.
        ScriptedMessageBox box;
        platform::SetMessageBoxService(&box);
        index_.fileCheckResult = c.fileResult;
        index_.folderCheckResult = c.folderResult;
        f.cmdDB_File->click();
        f.cmdDB_Folder->click();
        ASSERT_EQ(box.Calls().size(), 2u);
        EXPECT_EQ(box.Calls()[0].text, c.fileMessage);
        EXPECT_EQ(box.Calls()[0].style, c.fileStyle);
        EXPECT_EQ(box.Calls()[0].title, "Kavrel");
        EXPECT_EQ(box.Calls()[1].text, c.folderMessage);
        EXPECT_EQ(box.Calls()[1].style, c.folderStyle);
        EXPECT_EQ(box.Calls()[1].title, "Kavrel");
        // The local box ends with this round, so the fixture's own goes back in first.
        platform::SetMessageBoxService(&box_);
    }
    // Checking alone must not rebuild an index.
    EXPECT_EQ(index_.fileResets + index_.folderResets, 0);
    f.cmdDB_FileRes->click();
    f.cmdDB_FolderRes->click();
    EXPECT_EQ(index_.fileResets, 1);
    EXPECT_EQ(index_.folderResets, 1);
    EXPECT_TRUE(box_.Calls().empty()); // rebuilds say nothing
}

// The button opens the log only if the file exists; without it the click does nothing.
TEST_F(DebugTest, OpenTheLogFile)
{
    const std::string host = platform::DataHome() + "/Kavrel.log";
    std::remove(host.c_str());
    fomDebug f;
    std::vector<std::pair<std::string, int32_t>> opened;
    // Stands in for the real opener and records the path and style, so no outside program starts.
    f.OpenFile = [&](std::string_view file, int32_t style) {
        opened.emplace_back(std::string(file), style);
        return 1;
    };
    f.cmddOpenLogFile->click();
    EXPECT_TRUE(opened.empty());
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before the click.
    std::ofstream(host) << "2002/03/04 15:06:07 情:Kavrel起動\r\n";
    f.cmddOpenLogFile->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, fomDebug::LogFilePath());
    EXPECT_EQ(opened[0].second, 1);
    // A backslash plus the ten characters of Kavrel.log make 11.
    EXPECT_EQ(opened[0].first.substr(opened[0].first.size() - 11), "\\Kavrel.log");
    std::remove(host.c_str());
}

} // namespace
