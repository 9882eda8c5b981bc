// The image manager's shutdown: what closing the main window stores, closes, frees and writes.
#include "fomKavrel.h"

#include "IPicList.h"
#include "PicViewerSeam.h"
#include "SystemServices.h"
#include "clsLogCtrl.h"
#include "ctlFolderList.h"
#include "ctlPicList.h"
#include "fomDebug.h"
#include "fomLogo.h"
#include "modDataBase.h"
#include "modDeviceChange.h"
#include "modIconRead.h"
#include "modSettings.h"
#include "modSumCtrl.h"

#include <QApplication>
#include <QCloseEvent>

#include <algorithm>

namespace {

constexpr int32_t kTwipsPerPixel = 15;

// Runs one step of the closing part, where a failure of one must not stop the next.
template <class Fn>
void Unfailing(Fn&& step)
{
    try {
        step();
    } catch (...) {
    }
}

} // namespace

void fomKavrel::mnuFileExit_Click() { Unload(1); }

void fomKavrel::Unload(int32_t UnloadMode)
{
    // A request while the shutdown runs (a signal during the save) changes nothing.
    if (shutDown_) return;
    unloadMode_ = UnloadMode;
    close();
    unloadMode_ = -1;
}

void fomKavrel::closeEvent(QCloseEvent* event)
{
    // A close that is not the program's own is the user's: the close box or the window menu.
    const int32_t mode = unloadMode_ >= 0 ? unloadMode_ : 0;
    unloadMode_ = -1;
    if (!started_ || shutDown_) {
        event->accept();
        return;
    }
    if (Form_QueryUnload(mode) != 0) {
        event->ignore();
        return;
    }
    event->accept();
    if (OnShutDown) OnShutDown();
}

int32_t fomKavrel::Form_QueryUnload(int32_t UnloadMode)
{
    if (shutDown_) return 0;
    Steps.clear();
    if (UnloadMode == 0) {
        ctlSumCtrl& queue = ctlPicList->SumCtrl();
        const int32_t queued = std::max({queue.Waiting(0), queue.Waiting(1), queue.Waiting(2)});
        if (queued > 0) {
            StartStep("Confirm");
            const int32_t answer =
                platform::MsgBox("データベースの登録作業が完了していませんが、終了しても宜しいですか？",
                                 platform::vbOKCancel | platform::vbQuestion | platform::vbDefaultButton2, "");
            // The shutdown may have run meanwhile, from outside (the box runs the message loop).
            if (shutDown_) return 0;
            if (answer != platform::vbOK) return 1;
        }
    }
    shutDown_ = true;
    // An ending copy takes no starts: a start from now on gets its own window, as soon as the
    // catalogue below is saved and released.
    Unfailing([this] {
        if (OnEnding) OnEnding();
    });
    // The exit save is the last: no save of the session's runs after this point.
    StopAutoSave();
    LogoStep("終了処理中・・・");
    UnhookDeviceChange();
    StartStep("UnhookDeviceChange");
    Settings.SpritLeft = picSprit->x();
    StartStep("SpritLeft");
    const int32_t state = isMinimized() ? 1 : isMaximized() ? 2 : 0;
    Settings.MainWin.State = state;
    StartStep("State");
    // The normal-state rectangle, also when the window is maximised or minimised now.
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    if (state != 0) {
        ctlPicList->DelAll();
        setWindowState(Qt::WindowNoState);
        StartStep("DelAll");
    }
    Settings.MainWin.Left = normal.x() * kTwipsPerPixel;
    Settings.MainWin.Top = normal.y() * kTwipsPerPixel;
    Settings.MainWin.Width = normal.width() * kTwipsPerPixel;
    Settings.MainWin.Height = normal.height() * kTwipsPerPixel;
    StartStep("Rectangle");
    Settings.ViewSortKey = ctlPicList->SortKey();
    Settings.ViewSortOrder = ctlPicList->SortOrder();
    StartStep("SortState");
    ctlFolderList->OpenList();
    StartStep("OpenList");

    Unfailing([] { PicViewer().Unload(); });
    StartStep("PicViewer.Unload");
    // The debug window and every properties window (several may be open).
    Unfailing([this] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w == this || !w->isVisible()) continue;
            if (dynamic_cast<fomDebug*>(w) || w->objectName() == QStringLiteral("fomPropaty")) w->close();
        }
    });
    StartStep("CloseWindows");
    Unfailing([this] {
        hide();
        repaint();
    });
    LogoStep("データベース保存中・・・");
    Unfailing([] { ClearSumnailCache(); });
    Unfailing([] { ClearIconCache(); });
    StartStep("ClearCaches");
    Unfailing([] { SaveDataBase(); });
    // A save the user gave up on leaves the old files; the lock goes all the same, or the next
    // start would find the catalogue in use by a program that is gone.
    Unfailing([] {
        if (IsDataBaseLocked()) DataBaseUnlock();
    });
    StartStep("SaveDataBase");
    LogoStep("終了・・・");
    Unfailing([] {
        RunLog().Output(0, "Kavrel終了");
        RunLog().LogEnd();
    });
    StartStep("LogEnd");
    Unfailing([this] { Logo().UnView(); });
    StartStep("UnView");
    return 0;
}
