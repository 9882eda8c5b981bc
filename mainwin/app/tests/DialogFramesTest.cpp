// The program's dialogs on small screens under a window manager (openbox on screens of
// 1366 x 768, 1024 x 600 and 640 x 480): each opens from the main window as a user opens it,
// with its whole frame, title bar included, on the screen; its command buttons on the screen
// without scrolling, and every other button reachable by scrolling its body, never by moving
// the window. One run per screen size opens the dialogs in turn.
#include "MainWinTestSupport.h"

#include "DialogEntries.h"
#include "ProgramEntries.h"
#include "WindowFrame.h"
#include "WindowManagerRun.h"
#include "fomKavrel.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

using namespace mainwin_test;

namespace {

class DialogFrames : public MainWinTest {
protected:
    void SetUp() override
    {
        MainWinTest::SetUp();
        if (HasFatalFailure()) return;
        saved_ = DialogEntries();
        FillDialogEntries(W());
        // A printer to print on, so that the print dialog opens.
        DialogEntries().CurrentPrinterName = [] { return std::string("Office"); };
        const int32_t did = Folder("photos");
        for (const char* n : {"a.jpg", "b.jpg", "c.jpg"})
            Picture(std::string("photos\\") + n, 40, 30, qRgb(200, 0, 0), qRgb(0, 0, 200));
        emit W().ctlFolderList->Click(did, true);
        ASSERT_EQ(W().ctlPicList->ItemCount, 3);
        for (int32_t i = 0; i < 3; ++i) FL_PicAnalize(W().ctlPicList->Item(i).FID);
    }
    void TearDown() override
    {
        DialogEntries() = saved_;
        MainWinTest::TearDown();
    }

    DialogEntryPoints saved_;
};

class DialogFramesOnAWindowManager : public DialogFrames {};

std::string Text(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

QRect GlobalRect(const QWidget* w) { return {w->mapToGlobal(QPoint(0, 0)), w->size()}; }

// The scroll area of the window that holds the widget, if any.
QScrollArea* ScrollingAncestor(const QWidget* w, const QWidget* window)
{
    for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p)) return area;
    return nullptr;
}

// The shown modal window other than `under` and its owners.
QWidget* ShownModal(const QWidget* under)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || !w->isModal() || w == under) continue;
        bool owner = false;
        for (const QWidget* p = under; p && !owner; p = p->parentWidget()) owner = p->window() == w;
        if (!owner) return w;
    }
    return nullptr;
}

// Calls f with the next modal window that shows over `under` (none: the main window).
QTimer* WhenShown(const QWidget* under, std::function<void(QWidget*)> f)
{
    auto* t = new QTimer;
    t->setInterval(10);
    QObject::connect(t, &QTimer::timeout, [t, under, f = std::move(f)] {
        QWidget* w = ShownModal(under);
        if (!w) return;
        t->stop();
        f(w);
    });
    t->start();
    return t;
}

// A dialog as the user opens it, and the one it opens in turn from its button, if any.
struct Opening {
    const char* name;
    QAction* fomKavrel::*item;
    const char* nestedButton; // the object name of the button that opens a second dialog
};

const Opening kOpenings[] = {
    {"file-search", &fomKavrel::mnuEditFileSearch, nullptr},
    {"keyword-search", &fomKavrel::mnuEditSearch, nullptr},
    {"picture-search", &fomKavrel::mnuEditPicSearch, nullptr},
    {"rename", &fomKavrel::mnuToolRename, nullptr},
    {"conversion", &fomKavrel::mnuToolPicConv, nullptr},
    {"html", &fomKavrel::mnuToolHtml, "cmdColor0"},
    {"print", &fomKavrel::mnuFilePrint, nullptr}, // its preview: print/tests, with templates to show
    {"printer-setup", &fomKavrel::mnuFilePrintSetup, nullptr},
    {"keyword-setup", &fomKavrel::mnuToolKeyWord, nullptr},
    {"keyword-edit", &fomKavrel::mnuFileKeyEdit, nullptr},
    {"memo-edit", &fomKavrel::mnuFileMemoEdit, nullptr},
    {"programs", &fomKavrel::mnuToolProgram, nullptr},
    {"file-types", &fomKavrel::mnuToolPicType, nullptr},
    {"options", &fomKavrel::mnuToolOption, nullptr},
    {"version", &fomKavrel::mnuVersion, nullptr},
};

} // namespace

TEST_F(DialogFrames, OnAWindowManagerEveryDialogLiesOnTheScreen)
{
    if (wmtest::OnWindowManager()) GTEST_SKIP() << "the run on the window manager's screen";
    for (const QSize size : {QSize(1366, 768), QSize(1024, 600), QSize(640, 480)}) {
        const wmtest::Run r = wmtest::RunOnWindowManager("DialogFramesOnAWindowManager.*", size);
        if (!r.available) GTEST_SKIP() << "no Xvfb with openbox on this machine";
        EXPECT_EQ(r.exitCode, 0) << size.width() << "x" << size.height() << "\n" << r.output;
        EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
    }
}

TEST_F(DialogFramesOnAWindowManager, EveryDialogOpensWithItsFrameAndButtonsOnTheScreen)
{
    if (!wmtest::OnWindowManager()) GTEST_SKIP() << "run by OnAWindowManagerEveryDialogLiesOnTheScreen";
    // The screen as it is.
    platform::SetScreen(nullptr);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    const std::string size = std::to_string(screen->geometry().width()) + "x" + std::to_string(screen->geometry().height());
    ASSERT_TRUE(wmtest::EventsUntil([&] { return wmtest::Framed(&W()); })) << "the window manager framed no window";
    W().ctlPicList->picPicList->setFocus();
    QTest::keyClick(W().ctlPicList->picPicList, Qt::Key_Right); // b.jpg, selected

    // The frame on the screen, the command buttons in view, every other button reachable by
    // scrolling its body; a picture of the screen for a person to look at.
    const auto check = [&](QWidget* w, const std::string& name) {
        SCOPED_TRACE(name + " (" + w->objectName().toStdString() + ")");
        // Qt learns a window's frame from the window manager a moment after framing, and now and
        // then, with windows shown in quick turn, not at all: the frame is then taken as the one
        // openbox puts around the program's other windows, which it frames alike.
        const auto frame = [&] { return w->geometry().marginsAdded(platform::FrameMarginsOf(w)); };
        const auto inside = [&] { return w->isVisible() && area.contains(frame()); };
        wmtest::EventsUntil([&] { return wmtest::Framed(w); }, 2000);
        EXPECT_TRUE(wmtest::EventsUntil(inside)) << Text(frame()) << " in " << Text(area);
        wmtest::EventsUntil([] { return false; }, 100); // and it stays there
        EXPECT_TRUE(inside()) << Text(frame()) << " in " << Text(area);
        EXPECT_FALSE(platform::FrameMarginsOf(w).isNull()) << "no frame known";
        const QRect client = GlobalRect(w);
        for (QPushButton* b : w->findChildren<QPushButton*>()) {
            if (!b->isVisibleTo(w) || b->window() != w) continue;
            SCOPED_TRACE(b->objectName().toStdString() + " " + b->text().toStdString());
            if (QScrollArea* body = ScrollingAncestor(b, w)) {
                body->ensureWidgetVisible(b, 0, 0);
                QApplication::processEvents();
                const QRect view = GlobalRect(body->viewport());
                EXPECT_TRUE(view.contains(GlobalRect(b))) << Text(GlobalRect(b)) << " in the body's " << Text(view);
            } else {
                EXPECT_TRUE(client.contains(GlobalRect(b))) << Text(GlobalRect(b)) << " in the window's " << Text(client);
            }
            EXPECT_TRUE(area.contains(GlobalRect(b))) << Text(GlobalRect(b)) << " in " << Text(area);
        }
        for (QScrollArea* body : w->findChildren<QScrollArea*>()) {
            body->horizontalScrollBar()->setValue(0);
            body->verticalScrollBar()->setValue(0);
        }
        QApplication::processEvents();
        screen->grabWindow(0).save(FormShotPath("frames-" + size + "-" + name));
    };
    const auto close = [](QWidget* w) {
        if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
        else w->close();
    };

    for (const Opening& o : kOpenings) {
        SCOPED_TRACE(o.name);
        bool opened = false;
        QTimer* watch = WhenShown(nullptr, [&](QWidget* w) {
            opened = true;
            check(w, o.name);
            if (o.nestedButton) {
                auto* b = w->findChild<QPushButton*>(QString::fromLatin1(o.nestedButton));
                EXPECT_NE(b, nullptr) << o.nestedButton;
                bool nestedOpened = false;
                QTimer* inner = WhenShown(w, [&](QWidget* n) {
                    nestedOpened = true;
                    check(n, std::string(o.name) + "-" + n->objectName().toStdString());
                    close(n);
                });
                if (b) b->click();
                delete inner;
                EXPECT_TRUE(nestedOpened) << o.nestedButton << " opened nothing";
            }
            close(w);
        });
        (W().*o.item)->trigger();
        delete watch;
        EXPECT_TRUE(opened) << "no dialog showed";
        QApplication::processEvents();
    }
}
