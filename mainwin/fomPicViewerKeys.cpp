// The viewer's keys, mouse and popup menu, and the commands behind them.
#include "fomPicViewer.h"

#include "MainWindowSeams.h"
#include "PictureBox.h"
#include "SystemServices.h"
#include "modClipBoard.h"
#include "modFileListCtrl.h"
#include "modMoveDelSub.h"
#include "modSettings.h"
#include "modShiftCtrl.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

// Defined in fomPicViewer.cpp and not declared in the header, so it is declared here for
// mnuPropaty_Click.
void OpenViewerPropaty(int32_t FID);

namespace {

// Other modifiers, such as the keypad's, are dropped, so a comparison with exactly vbCtrlMask is
// not upset by them.
uint32_t ShiftOf(Qt::KeyboardModifiers m)
{
    uint32_t s = 0;
    if (m & Qt::ShiftModifier) s |= platform::vbShiftMask;
    if (m & Qt::ControlModifier) s |= platform::vbCtrlMask;
    if (m & Qt::AltModifier) s |= platform::vbAltMask;
    return s;
}

// Any further button gives 0, which picPic_Click does not take for the right button.
int32_t ButtonOf(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}

// Hourglass on the window while a command runs, the normal pointer afterwards.
class WaitPointer {
public:
    explicit WaitPointer(QWidget* w) : w_(w) { w_->setCursor(Qt::WaitCursor); }
    // The destructor brings the pointer back on every way out of a command. Copying is disabled
    // because a copy's end would restore it too early.
    ~WaitPointer() { w_->unsetCursor(); }
    WaitPointer(const WaitPointer&) = delete;
    WaitPointer& operator=(const WaitPointer&) = delete;

private:
    QWidget* w_;
};

} // namespace

// Receives the events of the panel, the surface, the bars and the corner, and the window's own key
// presses from event(). Returning true ends the event there, so a focused part does not act on the
// key as well.
bool fomPicViewer::eventFilter(QObject* watched, QEvent* e)
{
    switch (e->type()) {
    case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(e);
        // Qt reports Shift+Tab as Backtab; both are handled as Tab.
        Form_KeyDown(k->key() == Qt::Key_Backtab ? Qt::Key_Tab : k->key(), ShiftOf(k->modifiers()));
        return true;
    }
    case QEvent::MouseButtonPress:
        if (watched == picPic || watched == picPanel) {
            auto* m = static_cast<QMouseEvent*>(e);
            picPic_MouseDown(ButtonOf(m->button()), ShiftOf(m->modifiers()));
            pressedOnPic_ = watched == picPic;
            // Taken here, so that the panel below never hears a press on the surface.
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (watched == picPic) {
            // A click needs the press and the release on the surface. Dragging off it before
            // letting go does nothing, and neither does a press that began on the panel.
            if (pressedOnPic_ && picPic->rect().contains(static_cast<QMouseEvent*>(e)->position().toPoint())) picPic_Click();
            pressedOnPic_ = false;
            return true;
        }
        break;
    case QEvent::MouseButtonDblClick:
        if (watched == picPic || watched == picPanel) {
            auto* m = static_cast<QMouseEvent*>(e);
            // Qt sends the double click in place of the second press, so button and modifiers are
            // recorded here before picPic_DblClick reads them. pressedOnPic_ is still false from
            // the first release, so the release that follows is no second click.
            picPic_MouseDown(ButtonOf(m->button()), ShiftOf(m->modifiers()));
            picPic_DblClick();
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, e);
}

void fomPicViewer::Form_KeyDown(int key, uint32_t shift)
{
    const bool withShift = shift & platform::vbShiftMask;
    switch (key) {
    case Qt::Key_Up: ScrollUpStep(shift); break;
    case Qt::Key_Down: ScrollDownStep(shift); break;
    case Qt::Key_Left: ScrollLeftStep(shift); break;
    case Qt::Key_Right: ScrollRightStep(shift); break;
    case Qt::Key_PageUp: ScrollPageUp(); break;
    case Qt::Key_PageDown: ScrollPageDown(); break;
    case Qt::Key_Tab:
        // The viewer stays where it is; the main window takes the keys, in the pane that had
        // them (the window's focus widget is the one its activation gives the focus back to).
        if (QWidget* main = MainWindowStatus().Owner()) {
            QWidget* pane = main->focusWidget();
            main->activateWindow();
            main->raise();
            if (pane && pane != main) pane->setFocus(Qt::TabFocusReason);
        }
        break;
    case Qt::Key_Escape:
    case Qt::Key_Backspace:
        // The window is hidden, not closed, so Form_QueryUnload does not run: the wheel hooks stay
        // and the next opening finds the window where it was. The count of 0 stops a load still
        // waiting on the timer.
        FileCount = 0;
        hide();
        ClearPicture();
        break;
    case Qt::Key_Delete: DeleteViewFile(shift); break;
    case Qt::Key_Home: GoIndex(0); break;
    // With an empty list the target is -1, which GoIndex refuses.
    case Qt::Key_End: GoIndex(FileCount - 1); break;
    case Qt::Key_C:
        // Ctrl must be the only modifier for a copy; C alone, or Ctrl+Shift+C, flips between two
        // entries.
        if (shift == platform::vbCtrlMask)
            mnuEditCopy_Click();
        else
            ToggleIndex();
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (withShift)
            PrevPicture();
        else
            NextPicture();
        break;
    case Qt::Key_Menu: ShowViewPopup(); break;
    // A key without a command leaves without the repaint below.
    default: return;
    }
    update();
}

void fomPicViewer::picPic_MouseDown(int32_t button, uint32_t shift)
{
    MouseButton = button;
    MouseShift = shift;
}

void fomPicViewer::picPic_Click()
{
    if (MouseButton == 2) mnuPopup->popup(QCursor::pos());
}

void fomPicViewer::picPic_DblClick()
{
    // Shift reverses the direction, as it does for Space and Enter.
    if (MouseShift & platform::vbShiftMask)
        PrevPicture();
    else
        NextPicture();
}

void fomPicViewer::ShowViewPopup()
{
    // Called from the keyboard, so the menu opens at the middle of the window and not at the
    // pointer.
    mnuPopup->popup(mapToGlobal(QPoint(width() / 2, height() / 2)));
}

// ---------------------------------------------------------------------- moving through the list

void fomPicViewer::NextPicture()
{
    if (FileIndex + 1 >= FileCount) return;
    // PrevIndex is set before the step because ViewPicture compares the two to find which
    // neighbour to load ahead.
    PrevIndex = FileIndex;
    ++FileIndex;
    ViewPicture(FileIndex, -1);
}

void fomPicViewer::PrevPicture()
{
    if (FileIndex <= 0 || FileCount <= 0) return;
    PrevIndex = FileIndex;
    --FileIndex;
    ViewPicture(FileIndex, -1);
}

// A jump follows the same rule as a step: going to a lower index makes ViewPicture load the entry
// before the target.
void fomPicViewer::GoIndex(int32_t target)
{
    if (target == FileIndex || target < 0 || target >= FileCount) return;
    PrevIndex = FileIndex;
    FileIndex = target;
    ViewPicture(FileIndex, -1);
}

void fomPicViewer::ToggleIndex()
{
    if (FileCount <= 0) return;
    // After going from 2 to 7, repeated calls show 2, 7, 2 and so on. The entry just left is
    // passed as the hint and loaded ahead, so flipping back needs no reading.
    if (PrevIndex != FileIndex && PrevIndex >= 0 && PrevIndex < FileCount) {
        std::swap(PrevIndex, FileIndex);
        ViewPicture(FileIndex, PrevIndex);
    } else if (FileIndex + 1 < FileCount) {
        PrevIndex = FileIndex;
        ++FileIndex;
        ViewPicture(FileIndex, PrevIndex);
    }
}

// ---------------------------------------------------------------------- scrolling

void fomPicViewer::StepBar(QScrollBar* bar, int64_t delta)
{
    // A hidden bar belongs to a fitted picture and a disabled one to a direction without overhang;
    // neither may move.
    if (!bar->isEnabled() || !bar->isVisible()) return;
    // 64-bit sums: the clamp decides, never an overflow.
    const int64_t v = int64_t{bar->value()} + delta;
    // A step of 16 from 1190 with maximum 1200 ends at 1200. setValue signals the change, and that
    // redraws the picture.
    if (v <= bar->minimum())
        bar->setValue(bar->minimum());
    else if (v >= bar->maximum())
        bar->setValue(bar->maximum());
    else
        bar->setValue(static_cast<int>(v));
}

void fomPicViewer::ScrollLeftStep(uint32_t shift)
{
    // Shift makes the step a page, which PlaceAxis keeps equal to the visible length. The value is
    // widened before it is negated.
    StepBar(hscPic, -int64_t{shift & platform::vbShiftMask ? hscPic->pageStep() : hscPic->singleStep()});
}

void fomPicViewer::ScrollRightStep(uint32_t shift)
{
    StepBar(hscPic, shift & platform::vbShiftMask ? hscPic->pageStep() : hscPic->singleStep());
}

void fomPicViewer::ScrollUpStep(uint32_t shift)
{
    StepBar(vscPic, -int64_t{shift & platform::vbShiftMask ? vscPic->pageStep() : vscPic->singleStep()});
}

void fomPicViewer::ScrollDownStep(uint32_t shift)
{
    StepBar(vscPic, shift & platform::vbShiftMask ? vscPic->pageStep() : vscPic->singleStep());
}

void fomPicViewer::ScrollPageUp() { StepBar(vscPic, -int64_t{vscPic->pageStep()}); }

void fomPicViewer::ScrollPageDown() { StepBar(vscPic, vscPic->pageStep()); }

// ---------------------------------------------------------------------- popup commands

void fomPicViewer::ApplyModeTicks()
{
    // Gives 0, 1 or 3; a smooth tick without the fit tick adds nothing.
    ViewMode = (mnuViewMode->isChecked() ? 1 : 0) + (mnuViewMode->isChecked() && mnuResizeMode->isChecked() ? 2 : 0);
    // The picture loaded ahead carries the kind of the old mode, so it must not be taken over
    // after the change.
    PreName.clear();
    if (FileCount > 0) ViewPicture(FileIndex, -1);
}

void fomPicViewer::mnuViewMode_Click()
{
    // When the menu is used, Qt has already flipped the tick and calls ViewModeTicked directly. A
    // call from code has to flip it first.
    mnuViewMode->setChecked(!mnuViewMode->isChecked());
    ViewModeTicked();
}

void fomPicViewer::ViewModeTicked()
{
    // Smooth has no meaning without fitting, so both go off together. setChecked does not emit
    // triggered, so the mode is applied once.
    if (!mnuViewMode->isChecked()) mnuResizeMode->setChecked(false);
    ApplyModeTicks();
}

void fomPicViewer::mnuResizeMode_Click()
{
    mnuResizeMode->setChecked(!mnuResizeMode->isChecked());
    ResizeModeTicked();
}

void fomPicViewer::ResizeModeTicked()
{
    // Choosing smooth switches fitting on too, which leads from mode 0 straight to 3.
    if (mnuResizeMode->isChecked()) mnuViewMode->setChecked(true);
    ApplyModeTicks();
}

// A menu choice carries no modifiers, so the state of the Shift key is asked for here.
void fomPicViewer::mnuFileDelete_Click() { DeleteViewFile(IsShiftDown() ? uint32_t{platform::vbShiftMask} : 0u); }

void fomPicViewer::DeleteViewFile(uint32_t shift)
{
    if (FileCount <= 0 || FileIndex < 0 || FileIndex >= FileCount) return;
    bool forGood = Settings.DelMode == 1;
    // Shift picks the opposite of the setting: with DelMode 1 it uses the trash, otherwise it
    // deletes for good.
    if (shift & platform::vbShiftMask) forGood = !forGood;
    const std::vector<std::string> one = {FileNames[static_cast<size_t>(FileIndex)]};
    // The question is the viewer's own, and the viewer keeps the keys after it: the main window
    // never comes in front of it.
    const int32_t removed = forGood ? DeletePathsAsk(one, 1, this) : TrashPathsAsk(one, 1, this);
    const auto keepKeys = [this] {
        activateWindow();
        raise();
        setFocus(Qt::OtherFocusReason);
    };
    // Nothing was removed, so the list and the picture stay as they are and only the focus is
    // taken back.
    if (removed == 0) {
        keepKeys();
        return;
    }
    if (FileCount == 1) {
        FileCount = 0;
        hide();
        return;
    }
    // The following entry moves into the freed place, so FileIndex stays: removing 2 of 0 to 4
    // shows the former 3. If that file was loaded ahead, ViewPicture finds it by name and does not
    // read it again.
    FileNames.erase(FileNames.begin() + FileIndex);
    --FileCount;
    // Removing the last entry leaves the index one past the end, so it goes back by one: from 4 to
    // 3 in a list that now holds 4.
    if (FileIndex > FileCount - 1) FileIndex = FileCount - 1;
    if (PrevIndex > FileCount - 1) PrevIndex = FileCount - 1;
    ViewPicture(FileIndex, -1);
    keepKeys();
}

void fomPicViewer::mnuEditCopy_Click()
{
    if (FileCount <= 0) return;
    // The clipboard copy works on a FID and not on a path; a negative one ends the command without
    // a message.
    const int32_t FID = FL_AddFile(FileNames[static_cast<size_t>(FileIndex)]);
    if (FID < 0) return;
    WaitPointer wait(this);
    if (CopyFileToClipboard(FID) != 0)
        platform::MsgBox("このファイルはクリップボードにコピーできません。", platform::vbExclamation);
}

void fomPicViewer::mnuEditVCopy_Click()
{
    WaitPointer wait(this);
    // Takes the surface and not the file. In natural size the surface holds the visible part
    // alone, as DrawScrolledPart left it.
    if (CopyPicBoxToClipboard(*picPic) != 0) platform::MsgBox("クリップボードにコピーできません。", platform::vbExclamation);
}

void fomPicViewer::mnuPropaty_Click()
{
    if (FileCount <= 0) return;
    const int32_t FID = FL_AddFile(FileNames[static_cast<size_t>(FileIndex)]);
    // The properties are opened by FID as well, and without a valid one nothing is opened or
    // recorded.
    if (FID >= 0) OpenViewerPropaty(FID);
}
