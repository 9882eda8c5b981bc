// The editor's help: its start copies the help into the program folder, and Help >
// トピックの検索 and the toolbar's "?" open it at the editor's contents.
#include "RetouchWindowTest.h"

#include "FormTestSupport.h"
#include "HostFile.h"
#include "HostServices.h"
#include "modHelpCtrl.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

#include <functional>
#include <optional>

using namespace retouch_test;

namespace {

class Help : public WindowTest {
protected:
    // The old value is read in the initialiser list, before the body replaces it; the destructor
    // needs it to restore the environment for later tests.
    Help() : oldHome_(platform::host::GetEnv("KAVREL_HOME"))
    {
        // A first start: a program folder of its own, still empty.
        platform::host::SetEnv("KAVREL_HOME", drive.Host("prog"));
    }
    ~Help() override
    {
        // The variable and AppHelpFile both outlive the fixture, so they are reset here to keep
        // this test's folder out of the next one.
        platform::host::SetEnv("KAVREL_HOME", oldHome_.value_or(""));
        AppHelpFile.clear();
    }

private:
    std::optional<std::string> oldHome_;
};

TEST_F(Help, TheStartCopiesTheHelpAndBothCommandsShowTheEditorsContents)
{
    auto win = Opened();
    win->show();
    EXPECT_EQ(AppHelpFile, drive.Win("prog\\Retouch.HLP"));
    for (const std::string& name : DefaultHelpFiles()) EXPECT_TRUE(drive.Exists("prog\\" + name)) << name;

    const QUrl contents = QUrl::fromLocalFile(QString::fromStdString(drive.Host("prog\\Retouch.HLP")));
    // Looks the help up afresh at each call. A text browser can be a child of the editor and still
    // a window of its own, so isWindow() passes over browsers embedded in other widgets.
    const auto shown = [&]() -> QTextBrowser* {
        for (QTextBrowser* b : win->findChildren<QTextBrowser*>())
            if (b->isVisible() && b->isWindow()) return b;
        return nullptr;
    };
    const std::vector<std::pair<const char*, std::function<void()>>> commands = {
        {"menu", [&] { win->mnuHelpTopic->trigger(); }},
        {"toolbar", [&] { QTest::mouseClick(win->cmdButton[28], Qt::LeftButton); }},
    };
    for (const auto& [how, run] : commands) {
        run();
        QTextBrowser* help = shown();
        ASSERT_NE(help, nullptr) << how;
        EXPECT_EQ(help->source(), contents) << how;
        EXPECT_EQ(help->windowTitle().toStdString(), "レタッチツール ヘルプ") << how;
        EXPECT_TRUE(help->toPlainText().contains(QStringLiteral("フィルタ"))) << how;
        formtest::SaveShot(help, std::string("retouch-help-") + how);
        // Leaves the contents page on purpose: the toolbar command runs next with the help still
        // open, and must bring it back to the contents.
        help->setSource(QUrl::fromLocalFile(QString::fromStdString(drive.Host("prog\\Help\\rt_filter.html"))));
        EXPECT_EQ(help->windowTitle().toStdString(), "フィルタ - レタッチツール ヘルプ") << how;
    }
    shown()->close();
    // The streamed front() is evaluated only when the expectation fails, so it is not called on an
    // empty list.
    EXPECT_TRUE(Texts().empty()) << Texts().front();
}

} // namespace
