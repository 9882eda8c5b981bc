// The help that ships with both programs: every page there and linked, its copy into the
// program folder, and the help window that shows it.
#include "modHelpCtrl.h"

#include "FormTestSupport.h"
#include "SystemServices.h"
#include "TestDrive.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <regex>
#include <set>

namespace {

// The targets of a page's links, as written.
std::vector<std::string> Links(const std::string& page)
{
    static const std::regex href(R"re(href="([^"]*)")re");
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), href); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1].str());
    return out;
}

// A link's target as a name among the help files ("Help/x.html", "Kavrel.HLP").
std::string Resolve(const std::string& from, const std::string& link)
{
    const std::filesystem::path folder = std::filesystem::path(from).parent_path();
    return (folder / link).lexically_normal().generic_string();
}

bool IsPage(const std::string& name)
{
    return name.ends_with(".html") || name.ends_with(".HLP");
}

// The help window showing the file, if one is shown.
QTextBrowser* HelpWindowOf(const std::string& host)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QTextBrowser*>(w); b && b->isVisible() && b->source() == QUrl::fromLocalFile(QString::fromStdString(host)))
            return b;
    return nullptr;
}

struct BoxScope {
    BoxScope() { old = platform::SetMessageBoxService(&box); }
    ~BoxScope() { platform::SetMessageBoxService(old); }
    platform::ScriptedMessageBox box;
    platform::MessageBoxService* old = nullptr;
};

} // namespace

TEST(Help, EveryPageIsReachableFromAContentsPageAndEveryLinkLeadsToAPage)
{
    const std::vector<std::string> files = DefaultHelpFiles();
    const std::set<std::string> names(files.begin(), files.end());
    ASSERT_TRUE(names.count("Kavrel.HLP"));
    ASSERT_TRUE(names.count("Retouch.HLP"));

    std::set<std::string> reached;
    std::deque<std::string> next = {"Kavrel.HLP", "Retouch.HLP"};
    while (!next.empty()) {
        const std::string page = next.front();
        next.pop_front();
        if (!reached.insert(page).second) continue;
        const std::string text = DefaultHelpFile(page);
        ASSERT_FALSE(text.empty()) << page;
        // What the window reads: UTF-8, said so, and a title for its caption.
        EXPECT_TRUE(QString::fromUtf8(text).toUtf8().toStdString() == text) << page << " is not UTF-8";
        EXPECT_NE(text.find("<meta charset=\"utf-8\">"), std::string::npos) << page;
        EXPECT_NE(text.find("<title>"), std::string::npos) << page;
        for (const std::string& link : Links(text)) {
            const std::string target = Resolve(page, link);
            EXPECT_TRUE(names.count(target)) << page << " links to " << link;
            if (names.count(target) && IsPage(target)) next.push_back(target);
        }
    }
    for (const std::string& name : files) {
        if (!IsPage(name)) continue;
        EXPECT_TRUE(reached.count(name)) << name << " is reached from no contents page";
    }
}

TEST(Help, InstallCopiesWhatIsMissingAndKeepsWhatIsThere)
{
    TestDrive t('T');
    const std::vector<std::string> files = DefaultHelpFiles();
    EXPECT_EQ(InstallDefaultHelp(t.Win("prog")), static_cast<int32_t>(files.size()));
    for (const std::string& name : files) EXPECT_EQ(t.Get("prog\\" + name), DefaultHelpFile(name)) << name;
    EXPECT_TRUE(t.Exists("prog\\Help\\kv_viewer.html"));

    // A page the user edited stays; a page gone comes back; nothing else is written.
    t.Put("prog\\Kavrel.HLP", "<html><title>mine</title></html>");
    std::filesystem::remove(t.Host("prog\\Help\\rt_tool.html"));
    EXPECT_EQ(InstallDefaultHelp(t.Win("prog")), 1);
    EXPECT_EQ(t.Get("prog\\Kavrel.HLP"), "<html><title>mine</title></html>");
    EXPECT_EQ(t.Get("prog\\Help\\rt_tool.html"), DefaultHelpFile("Help/rt_tool.html"));
    EXPECT_EQ(InstallDefaultHelp(t.Win("prog")), 0);

    EXPECT_EQ(DefaultHelpFile("no-such-page.html"), "");
    EXPECT_EQ(DefaultHelpFile(""), "");
    EXPECT_EQ(DefaultHelpFile("Help"), "") << "a folder is no page";
}

TEST(Help, AFolderThatCannotBeWrittenGetsNothing)
{
    TestDrive ro('R', true);
    EXPECT_EQ(InstallDefaultHelp(ro.Win("prog")), -1);
    EXPECT_FALSE(ro.Exists("prog\\Kavrel.HLP"));
    EXPECT_EQ(InstallDefaultHelp(""), -1);
}

// The window opens at the contents with the page's title as its caption, its links lead to the
// pages, and asked again it is back at the contents.
TEST(Help, TheWindowShowsTheContentsAndFollowsItsLinks)
{
    TestDrive t('T');
    ASSERT_GT(InstallDefaultHelp(t.Win("prog")), 0);
    BoxScope box;
    const struct {
        const char* file;
        const char* title;
        const char* page;
        const char* pageTitle;
    } cases[] = {{"Kavrel.HLP", "Kavrel ヘルプ", "Help/kv_viewer.html", "ビュアー - Kavrel ヘルプ"},
                 {"Retouch.HLP", "レタッチツール ヘルプ", "Help/rt_filter.html", "フィルタ - レタッチツール ヘルプ"}};
    for (const auto& c : cases) {
        const std::string host = t.Host(std::string("prog\\") + c.file);
        ShowHelp(nullptr, t.Win(std::string("prog\\") + c.file));
        QTextBrowser* w = HelpWindowOf(host);
        ASSERT_NE(w, nullptr) << c.file;
        EXPECT_EQ(w->windowTitle().toStdString(), c.title);
        EXPECT_TRUE(w->toPlainText().contains(QStringLiteral("目次"))) << c.file;
        formtest::SaveShot(w, std::string("help-") + c.file);

        w->setSource(QUrl::fromLocalFile(QString::fromStdString(t.Host(std::string("prog\\") + c.page))));
        EXPECT_EQ(w->windowTitle().toStdString(), c.pageTitle);
        EXPECT_TRUE(w->toPlainText().contains(QStringLiteral("目次へ戻る"))) << c.page;
        formtest::SaveShot(w, std::string("help-") + std::filesystem::path(c.page).stem().string());

        ShowHelp(nullptr, t.Win(std::string("prog\\") + c.file));
        EXPECT_EQ(HelpWindowOf(host), w) << "the same window, back at the contents";
        EXPECT_EQ(w->windowTitle().toStdString(), c.title);
        w->close();
    }
    EXPECT_TRUE(box.box.Calls().empty());
}

// The help window closes with Esc and with Ctrl+W, as the programs' other windows do.
TEST(Help, EscAndCtrlWCloseTheWindow)
{
    TestDrive t('T');
    ASSERT_GT(InstallDefaultHelp(t.Win("prog")), 0);
    BoxScope box;
    const std::string host = t.Host("prog\\Kavrel.HLP");
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {{"Esc", Qt::Key_Escape, Qt::NoModifier}, {"Ctrl+W", Qt::Key_W, Qt::ControlModifier}};
    for (const auto& c : cases) {
        ShowHelp(nullptr, t.Win("prog\\Kavrel.HLP"));
        QPointer<QTextBrowser> w = HelpWindowOf(host);
        ASSERT_TRUE(w) << c.name;
        ASSERT_TRUE(QTest::qWaitForWindowActive(w)) << c.name;
        QTest::keyClick(w, c.key, c.modifiers);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(w) << c.name;
        EXPECT_EQ(HelpWindowOf(host), nullptr) << c.name;
        // Only those keys: a plain W leaves it open.
        ShowHelp(nullptr, t.Win("prog\\Kavrel.HLP"));
        w = HelpWindowOf(host);
        ASSERT_TRUE(w) << c.name;
        QTest::keyClick(w, Qt::Key_W);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(w && w->isVisible()) << c.name;
        if (w) w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(box.box.Calls().empty());
}

// A new help window opens inside the screen's free area wherever its owner stands: centred over
// an owner in the middle, pushed back inside by an owner near the screen's corner.
TEST(Help, TheWindowOpensInsideTheScreen)
{
    TestDrive t('T');
    ASSERT_GT(InstallDefaultHelp(t.Win("prog")), 0);
    BoxScope box;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    const struct {
        const char* where;
        QPoint ownerCentre;
        bool centred;
    } cases[] = {{"middle", area.center(), true}, {"bottom right", area.bottomRight() - QPoint(40, 40), false},
                 {"top left", area.topLeft() + QPoint(40, 40), false}};
    for (const auto& c : cases) {
        QWidget owner;
        owner.resize(200, 150);
        QRect ownerPlace(QPoint(0, 0), owner.size());
        ownerPlace.moveCenter(c.ownerCentre);
        owner.move(ownerPlace.topLeft());
        owner.show();
        const std::string host = t.Host("prog\\Kavrel.HLP");
        ShowHelp(&owner, t.Win("prog\\Kavrel.HLP"));
        QTextBrowser* w = HelpWindowOf(host);
        ASSERT_NE(w, nullptr) << c.where;
        EXPECT_TRUE(area.contains(w->frameGeometry())) << c.where;
        if (c.centred) {
            EXPECT_LE((w->frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(), 2) << c.where;
        }
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(box.box.Calls().empty());
}
