// Keyboard only, with the program's real dialogs: after each dialog, menu or help window opened
// and closed with keys, the pane that had the keys has them again, draws itself focused, and F2
// renames there.
#include "MainWinTestSupport.h"

#include "DialogEntries.h"
#include "HostServices.h"
#include "PrinterBackend.h"
#include "ProgramEntries.h"
#include "TestTime.h"
#include "fomKavrel.h"
#include "modHelpCtrl.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextBrowser>

using namespace mainwin_test;

namespace {

class DialogFocus : public MainWinTest {
protected:
    void SetUp() override
    {
        MainWinTest::SetUp();
        if (HasFatalFailure()) return;
        saved_ = DialogEntries();
        FillDialogEntries(W());
        // A printer to print on, so that the print dialog opens; the machine's own print
        // service is never asked.
        DialogEntries().CurrentPrinterName = [] { return std::string("Office"); };
        SetPrinterBackend(&printers_);
        const std::string folder = platform::WinPath(platform::DataHome());
        ASSERT_GE(InstallDefaultHelp(folder), 0);
        savedHelp_ = AppHelpFile;
        AppHelpFile = folder + "\\Kavrel.HLP";
        const int32_t did = Folder("photos");
        for (const char* n : {"a.jpg", "b.jpg", "c.jpg"})
            Picture(std::string("photos\\") + n, 40, 30, qRgb(200, 0, 0), qRgb(0, 0, 200));
        emit T().Click(did, true);
        ASSERT_EQ(L().ItemCount, 3);
        for (int32_t i = 0; i < 3; ++i) FL_PicAnalize(L().Item(i).FID);
    }
    void TearDown() override
    {
        for (QTextBrowser* b : W().findChildren<QTextBrowser*>()) b->close();
        SetPrinterBackend(nullptr);
        DialogEntries() = saved_;
        AppHelpFile = savedHelp_;
        MainWinTest::TearDown();
    }
    ctlPicList& L() { return *W().ctlPicList; }
    // Where the keys are, for a failure's message.
    static std::string Keys()
    {
        const QWidget* f = QApplication::focusWidget();
        const QWindow* w = QGuiApplication::focusWindow();
        return std::string("keys: ") + (f ? f->metaObject()->className() + std::string(" ") + f->objectName().toStdString() +
                                                " in " + f->window()->objectName().toStdString()
                                          : "none") +
               ", window " + (w ? w->objectName().toStdString() + (w->isVisible() ? " shown" : " hidden") : "none");
    }
    ctlFolderList& T() { return *W().ctlFolderList; }

    // Opens a menu of the menu bar with Alt and its key, then the item with its key; the dialog
    // or window that opens is closed with Esc as soon as it shows.
    void OpenAndCloseWithKeys(Qt::Key menu, Qt::Key item)
    {
        // The dialog or the help window that shows is closed with Esc.
        bool closed = false;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [this, &closed] {
            QWidgetList windows = QApplication::topLevelWidgets();
            for (QTextBrowser* b : W().findChildren<QTextBrowser*>()) windows.push_back(b);
            for (QWidget* w : windows) {
                const bool dialog = qobject_cast<QDialog*>(w) && w->isModal();
                // Esc reaches the help window once it has the keys, as a person presses it there.
                const bool help = qobject_cast<QTextBrowser*>(w) && w->isActiveWindow();
                if (w->isVisible() && (dialog || help)) {
                    QTest::keyClick(w, Qt::Key_Escape);
                    closed = true;
                    return;
                }
            }
        });
        QWidget* keys = QApplication::focusWidget();
        ASSERT_NE(keys, nullptr) << "no widget has the keys";
        QTest::keyClick(keys, menu, Qt::AltModifier);
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr);
        closer.start(10);
        QTest::keyClick(popup, item);
        ASSERT_TRUE(QTest::qWaitFor([&closed] { return closed; }, testtime::EventMs())) << "nothing opened to close";
        closer.stop();
        // The window system gives the keys back a moment after the window closed: waited for, and
        // the test then looks where they went (they may never come back, and a test of eight
        // dialogs still ends well inside its time).
        static_cast<void>(QTest::qWaitFor(
            [keys] { return QApplication::focusWidget() == keys && keys->isActiveWindow(); }, testtime::MarginMs()));
    }

    DialogEntryPoints saved_;
    ScriptedPrinterBackend printers_{{[] {
                                          ScriptedPrinter p;
                                          p.Name = "Office";
                                          p.Papers = {{9, 2100, 2970, "A4"}};
                                          return p;
                                      }()},
                                     "Office"};
    std::string savedHelp_;
};

const struct {
    const char* name;
    Qt::Key menu;
    Qt::Key item;
} kDialogs[] = {
    {"keyword search", Qt::Key_T, Qt::Key_W}, {"batch rename", Qt::Key_T, Qt::Key_N},
    {"print", Qt::Key_F, Qt::Key_P},          {"picture search", Qt::Key_T, Qt::Key_P},
    {"HTML", Qt::Key_T, Qt::Key_H},           {"batch conversion", Qt::Key_T, Qt::Key_C},
    {"options", Qt::Key_T, Qt::Key_O},        {"help", Qt::Key_H, Qt::Key_H},
};

} // namespace

TEST_F(DialogFocus, TheListGetsTheKeysBackAfterEachDialogAndF2RenamesThere)
{
    L().picPicList->setFocus();
    QTest::keyClick(L().picPicList, Qt::Key_Right); // b.jpg, selected
    ASSERT_EQ(L().CrntFID(), L().Item(1).FID);
    for (const auto& c : kDialogs) {
        SCOPED_TRACE(c.name);
        OpenAndCloseWithKeys(c.menu, c.item);
        EXPECT_TRUE(W().isActiveWindow()) << Keys();
        EXPECT_EQ(QApplication::focusWidget(), L().picPicList);
        EXPECT_TRUE(L().IsForcus()) << "the list draws itself with the keys";
        EXPECT_FALSE(T().IsForcus());
        EXPECT_TRUE(W().mnuFileRename->isEnabled());
        EXPECT_EQ(L().CrntFID(), L().Item(1).FID);
    }
    W().grab().save(FormShotPath("mainwin-keys-back-to-the-list"));
    // F2 renames the current file in place; Esc leaves the name as it was, the keys with the list.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    EXPECT_EQ(L().EditIdx, 1);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(qobject_cast<QPlainTextEdit*>(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(L().EditIdx, -1);
    EXPECT_EQ(QApplication::focusWidget(), L().picPicList);
}

TEST_F(DialogFocus, TheTreeGetsTheKeysBackAfterEachDialog)
{
    L().picPicList->setFocus();
    QTest::keyClick(L().picPicList, Qt::Key_Right);
    T().setFocus();
    ASSERT_EQ(QApplication::focusWidget(), T().DrawingSurface());
    QTest::keyClick(T().DrawingSurface(), Qt::Key_Down);
    const int32_t row = T().CurrentIndex();
    for (const auto& c : kDialogs) {
        SCOPED_TRACE(c.name);
        OpenAndCloseWithKeys(c.menu, c.item);
        EXPECT_TRUE(W().isActiveWindow());
        EXPECT_EQ(QApplication::focusWidget(), T().DrawingSurface());
        EXPECT_TRUE(T().IsForcus()) << "the tree marks its row as the one with the keys";
        EXPECT_FALSE(L().IsForcus());
        EXPECT_EQ(T().CurrentIndex(), row);
        EXPECT_EQ(W().mnuFileRename->isEnabled(), (T().CreateCheck() & 4) != 0);
    }
    W().grab().save(FormShotPath("mainwin-keys-back-to-the-tree"));
}
