// The print windows are modal over the main window: while the print dialog, its preview or the
// printer setup is open, what a person does to the main window (a click on its menu bar, a
// double click on a folder of the tree, a key) comes to nothing, so that the files the dialog
// offers stay those of the list as it opened. The input goes through the window system, as a
// person's does; once the windows are closed, the same input reaches the main window again.
#include "MainWinTestSupport.h"

#include "CatalogueState.h"
#include "DialogEntries.h"
#include "DialogFrameCheck.h"
#include "PrinterBackend.h"
#include "ProgramEntries.h"
#include "fomKavrel.h"
#include "modPTemp.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QPushButton>
#include <QWindow>

#include <algorithm>
#include <string>

using namespace mainwin_test;

namespace {

// Counts the presses, double clicks and keys that reach any widget of one window.
class InputCount : public QObject {
public:
    explicit InputCount(const QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    ~InputCount() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        const QEvent::Type t = e->type();
        if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonDblClick && t != QEvent::KeyPress &&
            t != QEvent::ShortcutOverride)
            return false;
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == window_) ++count;
        return false;
    }

private:
    const QWidget* window_;
};

class PrintWindowsModal : public MainWinTest {
protected:
    void SetUp() override
    {
        MainWinTest::SetUp();
        if (HasFatalFailure()) return;
        saved_ = DialogEntries();
        FillDialogEntries(W());
        DialogEntries().CurrentPrinterName = [] { return std::string("Office"); };
        ScriptedPrinter office;
        office.Name = "Office";
        office.Papers = {PaperInfoRec{9, 2100, 2970, "A4"}};
        backend_.Scripts().push_back(office);
        SetPrinterBackend(&backend_);
        Settings.Printer.DeviceName = "Office";
        savedPTemp_ = PTempPath;
        x_.Dir("PTemp");
        PTempPath = x_.Win("PTemp\\");
        ASSERT_EQ(InstallDefaultPTemps(PTempPath), 4);

        const int32_t photos = Folder("photos");
        for (const char* n : {"a.jpg", "b.jpg", "c.jpg"})
            Picture(std::string("photos\\") + n, 40, 30, qRgb(200, 0, 0), qRgb(0, 0, 200));
        // The tree with the test drive's folders; photos opened there with a double click.
        W().ctlFolderList->Init();
        WindowFor(800, 600);
        QTest::lastMouseTimestamp += 1000;
        QTest::mouseClick(Win(), Qt::LeftButton, Qt::NoModifier, DriveRow(true));
        QTest::lastMouseTimestamp += 1000;
        QTest::mouseDClick(Win(), Qt::LeftButton, Qt::NoModifier,
                           TreeRow([&](const FolderListRec& r) { return r.DID == photos; }));
        ASSERT_EQ(L().ItemCount, 3);
        for (int32_t i = 0; i < 3; ++i) FL_PicAnalize(L().Item(i).FID);
        // b.jpg selected, the keys with the list.
        L().picPicList->setFocus();
        QTest::keyClick(L().picPicList, Qt::Key_Right);
        ASSERT_EQ(QApplication::focusWidget(), L().picPicList);
    }
    void TearDown() override
    {
        SetPrinterBackend(nullptr);
        PTempPath = savedPTemp_;
        DialogEntries() = saved_;
        MainWinTest::TearDown();
    }
    ctlPicList& L() { return *W().ctlPicList; }
    QWindow* Win() { return W().windowHandle(); }

    // Where a person clicks the ファイル menu's title, in the main window.
    QPoint FileMenuTitle()
    {
        QMenuBar* bar = W().menuBar();
        return bar->mapTo(&W(), bar->actionGeometry(W().mnuFile->menuAction()).center());
    }
    // A point of a row of the tree, in the main window: the middle of its caption, or of its
    // expand mark (rows of 16 pixels; a row of level d has its mark in column d - 1 and its
    // caption in column d + 1, columns of 16).
    QPoint TreeRow(const std::function<bool(const FolderListRec&)>& which, bool mark = false)
    {
        ctlFolderList& t = *W().ctlFolderList;
        const std::vector<FolderListRec>& table = t.RowTable();
        for (int32_t i = 0; i < t.RowCount(); ++i) {
            if (!which(table[static_cast<size_t>(i)])) continue;
            int32_t level = 0;
            for (int32_t parent = table[static_cast<size_t>(i)].ParentID; parent >= 0; ++level) {
                const auto up = std::find_if(table.begin(), table.end(), [&](const FolderListRec& r) { return r.RowID == parent; });
                parent = up == table.end() ? -1 : up->ParentID;
            }
            return t.DrawingSurface()->mapTo(&W(), QPoint((mark ? level - 1 : level + 1) * 16 + 8, (i - t.TopIndex()) * 16 + 8));
        }
        ADD_FAILURE() << "no such row in the tree";
        return {};
    }
    QPoint DriveRow(bool mark = false)
    {
        const std::string drive = platform::DriveForPeople(x_.Win());
        return TreeRow([&](const FolderListRec& r) { return r.Caption.rfind(drive, 0) == 0; }, mark);
    }

    // F2, a click on the ファイル menu, Alt+F and a double click on the test drive's folder, all
    // through the window system to the main window; what each opened is noted and closed.
    void Touch()
    {
        QTest::keyClick(Win(), Qt::Key_F2);
        if (L().EditIdx >= 0) {
            opened_.push_back("rename");
            QTest::keyClick(Win(), Qt::Key_Escape);
        }
        QTest::lastMouseTimestamp += 1000;
        QTest::mouseClick(Win(), Qt::LeftButton, Qt::NoModifier, FileMenuTitle());
        if (QWidget* menu = QApplication::activePopupWidget()) {
            opened_.push_back("menu");
            menu->close();
        }
        QTest::keyClick(Win(), Qt::Key_F, Qt::AltModifier);
        if (QWidget* menu = QApplication::activePopupWidget()) {
            opened_.push_back("menu by key");
            menu->close();
        }
        QTest::lastMouseTimestamp += 1000;
        QTest::mouseDClick(Win(), Qt::LeftButton, Qt::NoModifier, DriveRow());
    }

    // While the window is open: it is the modal one, and nothing of the above reaches the main
    // window nor changes what it shows.
    void ExpectTheMainWindowTakesNoInput(QWidget* open, const char* name)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(QApplication::activeModalWidget(), open);
        EXPECT_TRUE(open->isModal());
        opened_.clear();
        {
            InputCount reached(&W());
            Touch();
            EXPECT_EQ(reached.count, 0);
        }
        EXPECT_TRUE(opened_.empty()) << opened_.front();
        EXPECT_EQ(L().ItemCount, 3) << "the list still shows the folder the dialog's files came from";
        EXPECT_EQ(L().EditIdx, -1);
    }

    // Opens a window by `opening` (returning once it has closed) and, while it shows, checks
    // the main window and runs `inside` before closing it as its close box does.
    void WhileOpen(const char* name, const std::function<void()>& opening, const QWidget* over,
                   const std::function<void(QWidget*)>& inside = {})
    {
        bool shown = false;
        QTimer* watch = wmtest::WhenShown(over, [&](QWidget* w) {
            shown = true;
            ExpectTheMainWindowTakesNoInput(w, name);
            if (inside) inside(w);
            wmtest::CloseShown(w);
        });
        opening();
        delete watch;
        EXPECT_TRUE(shown) << name << ": no window showed";
    }

    ScriptedPrinterBackend backend_{{}, "Office"};
    DialogEntryPoints saved_;
    std::string savedPTemp_;
    std::vector<std::string> opened_;
};

} // namespace

TEST_F(PrintWindowsModal, TheMainWindowTakesNoInputWhileAPrintWindowIsOpen)
{
    // The print dialog, and from it the preview and the printer setup.
    WhileOpen("print", [&] { W().mnuFilePrint->trigger(); }, &W(), [&](QWidget* dialog) {
        SaveFormShot(dialog->grab().toImage(), "print-modal-dialog");
        for (const char* button : {"cmdPreView", "cmdPrintSetup"}) {
            auto* b = dialog->findChild<QPushButton*>(QString::fromLatin1(button));
            ASSERT_NE(b, nullptr) << button;
            WhileOpen(button, [b] { b->click(); }, dialog);
            // Back in the print dialog: still the modal one.
            ExpectTheMainWindowTakesNoInput(dialog, "print again");
        }
    });
    // The printer setup from the main window's menu.
    WhileOpen("printer setup", [&] { W().mnuFilePrintSetup->trigger(); }, &W());

    // Nothing open: the same input reaches the main window. Its menu opens, F2 renames, the
    // double click opens the drive's folder.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&W()));
    opened_.clear();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    Touch();
    EXPECT_EQ(opened_, (std::vector<std::string>{"rename", "menu", "menu by key"}));
    EXPECT_EQ(L().ItemCount, 0) << "the double click opened the drive's folder";
}
