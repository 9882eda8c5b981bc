// The folder tree's drawing surface (TreeSurface.h).
#include "TreeSurface.h"

#include "TreeMetrics.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>

namespace {

// One bit per button, so several held buttons add up: left and right together give 1 | 2 = 3. A
// press passes the single button that changed, while moves and drags pass the buttons held at that
// moment.
int32_t ButtonBits(Qt::MouseButtons b)
{
    return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) | (b & Qt::MiddleButton ? 4 : 0);
}

int32_t ShiftBits(Qt::KeyboardModifiers m)
{
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

// Drop effects (1 copy, 2 move, 4 link) as a drop action.
Qt::DropAction Action(int32_t effect)
{
    // Takes one effect, not a set: a combination such as 3 (copy and move) matches no case and
    // becomes IgnoreAction.
    return effect == 1 ? Qt::CopyAction : effect == 2 ? Qt::MoveAction : effect == 4 ? Qt::LinkAction : Qt::IgnoreAction;
}

// The virtual-key code of a key, -1 for keys the tree leaves alone.
int32_t KeyCode(const QKeyEvent* e)
{
    const int k = e->key();
    // Digits differ by where they were typed: 5 on the keypad gives 96 + 5 = 101, in the main row
    // 48 + 5 = 53.
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return (e->modifiers() & Qt::KeypadModifier) ? vbKeyNumpad0 + (k - Qt::Key_0) : 48 + (k - Qt::Key_0);
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return 65 + (k - Qt::Key_A);
    switch (k) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return vbKeyReturn;
    case Qt::Key_Space: return vbKeySpace;
    case Qt::Key_PageUp: return vbKeyPageUp;
    case Qt::Key_PageDown: return vbKeyPageDown;
    case Qt::Key_End: return vbKeyEnd;
    case Qt::Key_Home: return vbKeyHome;
    case Qt::Key_Left: return vbKeyLeft;
    case Qt::Key_Up: return vbKeyUp;
    case Qt::Key_Right: return vbKeyRight;
    case Qt::Key_Down: return vbKeyDown;
    case Qt::Key_Delete: return vbKeyDelete;
    case Qt::Key_Menu: return vbKeyApps;
    default: return -1;
    }
}

} // namespace

int32_t DropEffect(Qt::DropActions action)
{
    // The result is a set when several actions are offered: copy, move and link together give 1 |
    // 2 | 4 = 7.
    return (action & Qt::CopyAction ? 1 : 0) | (action & (Qt::MoveAction | Qt::TargetMoveAction) ? 2 : 0) |
           (action & Qt::LinkAction ? 4 : 0);
}

TreeSurface::TreeSurface(TreeSurfaceInput* tree, QWidget* parent) : QWidget(parent), tree_(tree)
{
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends moves only while a button is down, and the control would not hear
    // of a pointer that merely passes over.
    setMouseTracking(true);
    // Qt no longer clears the background, so paintEvent has to cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(true);
}

// Every handler below uses tree_ unchecked. After Detach this gate keeps events from being
// dispatched to them and reports them as not handled.
bool TreeSurface::event(QEvent* e) { return tree_ ? QWidget::event(e) : false; }

void TreeSurface::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The fill comes first because the image may be smaller than the widget; what it leaves
    // uncovered shows the window colour.
    p.fillRect(rect(), SysColor(kSysWindow));
    p.drawImage(0, 0, tree_->SurfaceImage());
}

void TreeSurface::mousePressEvent(QMouseEvent* e)
{
    // The window system delivers the second press of a double-click as a press too; it is
    // part of the double-click, not a press of its own (it would toggle an expand mark back).
    const QPoint at = e->position().toPoint();
    const QStyleHints* hints = QGuiApplication::styleHints();
    // A second press must use the same button, come within the interval and stay near the first.
    // lastWasSecond_ stops chains: of three quick presses the first and third reach the control
    // and only the second is dropped.
    const bool second = lastPress_ && !lastWasSecond_ && e->button() == lastButton_ &&
                        e->timestamp() - lastTime_ < static_cast<ulong>(hints->mouseDoubleClickInterval()) &&
                        (at - lastAt_).manhattanLength() <= hints->mouseDoubleClickDistance();
    // Remembered before the return below, so a dropped press is on record when the next one is
    // judged.
    lastPress_ = true;
    lastWasSecond_ = second;
    lastButton_ = e->button();
    lastTime_ = e->timestamp();
    lastAt_ = at;
    if (second) return;
    const QPointF p = e->position();
    tree_->picFolderList_MouseDown(ButtonBits(e->button()), ShiftBits(e->modifiers()), static_cast<float>(p.x()),
                                   static_cast<float>(p.y()));
}

void TreeSurface::mouseReleaseEvent(QMouseEvent* e)
{
    // A press dragged off the surface and released outside makes no click. The call passes neither
    // button nor position, and the release that ends a double-click comes through here as well.
    if (rect().contains(e->position().toPoint())) tree_->picFolderList_Click();
}

void TreeSurface::mouseDoubleClickEvent(QMouseEvent*) { tree_->picFolderList_DblClick(); }

void TreeSurface::mouseMoveEvent(QMouseEvent* e)
{
    const QPointF p = e->position();
    tree_->picFolderList_MouseMove(ButtonBits(e->buttons()), ShiftBits(e->modifiers()), static_cast<float>(p.x()),
                                   static_cast<float>(p.y()));
}

// Shared by entering (state 0) and moving (state 2). The control gets the offered effects in
// effect and overwrites it with the one it takes; 0 means refusal.
void TreeSurface::Over(QDropEvent* e, int32_t state)
{
    int32_t effect = DropEffect(e->possibleActions());
    const QPointF p = e->position();
    tree_->picFolderList_OLEDragOver(e->mimeData(), effect, ButtonBits(e->buttons()), ShiftBits(e->modifiers()),
                                    static_cast<float>(p.x()), static_cast<float>(p.y()), state);
    if (effect == 0) {
        // A file list entering over a row that refuses it: the tree still takes the drag,
        // or the rows that would take it never hear of the pointer.
        if (state == 0 && e->mimeData() && e->mimeData()->hasFormat(QStringLiteral("text/uri-list"))) {
            e->setDropAction(Qt::IgnoreAction);
            e->accept();
            return;
        }
        // A refused move can simply be ignored: Qt keeps sending moves to a widget that accepted
        // the entering.
        e->ignore();
        return;
    }
    e->setDropAction(Action(effect));
    e->accept();
}

void TreeSurface::dragEnterEvent(QDragEnterEvent* e) { Over(e, 0); }

void TreeSurface::dragMoveEvent(QDragMoveEvent* e) { Over(e, 2); }

void TreeSurface::dragLeaveEvent(QDragLeaveEvent*)
{
    // A leave event has no data and no position, so the control gets a null Data with state 1. The
    // variable only serves the reference parameter; its value afterwards is not read.
    int32_t effect = 0;
    tree_->picFolderList_OLEDragOver(nullptr, effect, 0, 0, 0, 0, 1);
}

void TreeSurface::dropEvent(QDropEvent* e)
{
    int32_t effect = DropEffect(e->possibleActions());
    const QPointF p = e->position();
    tree_->picFolderList_OLEDragDrop(e->mimeData(), effect, ButtonBits(e->buttons()), ShiftBits(e->modifiers()),
                                    static_cast<float>(p.x()), static_cast<float>(p.y()));
    if (effect == 0) {
        e->ignore();
        return;
    }
    // The control's choice is set explicitly, since it may differ from the action Qt proposed; the
    // drag's source is told this action.
    e->setDropAction(Action(effect));
    e->accept();
}

void TreeSurface::keyPressEvent(QKeyEvent* e)
{
    const int32_t code = KeyCode(e);
    if (code < 0) {
        // The base handler ignores the key, which lets it travel on to the parent widget. Keys
        // with a code stay accepted and end here.
        QWidget::keyPressEvent(e);
        return;
    }
    tree_->picFolderList_KeyDown(code, ShiftBits(e->modifiers()));
}

void TreeSurface::focusInEvent(QFocusEvent* e)
{
    // Back from our own popup menu: the focus never left as far as the tree is concerned.
    if (e->reason() == Qt::PopupFocusReason && tree_->IsForcus()) return;
    tree_->picFolderList_GotFocus();
}

void TreeSurface::focusOutEvent(QFocusEvent* e)
{
    // Not reported, so IsForcus stays true while the popup is open; focusInEvent relies on that to
    // stay silent on the way back.
    if (e->reason() == Qt::PopupFocusReason) return;
    tree_->picFolderList_LostFocus();
}
