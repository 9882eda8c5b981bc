// What the files of the folder tree share: the row and bar sizes, the system colours and key
// codes the tree uses, the noting of open rows, and the drawing surface (its Qt events handed to
// the control's handlers). Private to foldertree/; one copy for a unity batch of these files.
#pragma once

#include "ctlFolderList.h"

#include "SystemColors.h"
#include "modTreePicture.h"

#include <QColor>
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
#include <QWidget>

#include <cstdint>
#include <vector>

// Each file uses some of the helpers; the rest stay unused there by design.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"

namespace {

// Width of the vertical bar and height of the horizontal one.
constexpr int32_t kBar = 16;
// Row height and column width: those of the first tree picture.
constexpr int32_t kH = kTreePictureSize;
constexpr int32_t kW = kTreePictureSize;

constexpr int32_t kSysWindow = platform::SysColorValue(platform::kColorWindow);
constexpr int32_t kSysWindowText = platform::SysColorValue(platform::kColorWindowText);
constexpr int32_t kSysHighlight = platform::SysColorValue(platform::kColorHighlight);
constexpr int32_t kSysHighlightText = platform::SysColorValue(platform::kColorHighlightText);
constexpr int32_t kSysGrayText = platform::SysColorValue(platform::kColorGrayText);

// Virtual-key codes of the keys the tree acts on.
enum : int32_t {
    vbKeyReturn = 13, vbKeySpace = 32, vbKeyPageUp = 33, vbKeyPageDown = 34, vbKeyEnd = 35, vbKeyHome = 36,
    vbKeyLeft = 37, vbKeyUp = 38, vbKeyRight = 39, vbKeyDown = 40, vbKeyDelete = 46, vbKeyApps = 93,
    vbKeyNumpad0 = 96,
};

QColor SysColor(int32_t color)
{
    const uint32_t v = platform::ResolveColor(color);
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
}

// An open folder or virtual-folder row adds its ID to the matching list.
void NoteOpen(const FolderListRec& r, std::vector<int32_t>& DIDs, std::vector<int32_t>& VFIDs)
{
    if (!r.Opn) return;
    if (r.DID >= 0)
        DIDs.push_back(r.DID);
    else if (r.VFID >= 0)
        VFIDs.push_back(r.VFID);
}

} // namespace

#pragma GCC diagnostic pop

// The drawing surface: shows the backing image and hands the mouse, the keys and the focus to
// the control's handlers.
class TreeSurface : public QWidget {
public:
    TreeSurface(ctlFolderList* tree, QWidget* parent) : QWidget(parent), tree_(tree)
    {
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAcceptDrops(true);
    }

    void Detach() { tree_ = nullptr; }

protected:
    bool event(QEvent* e) override { return tree_ ? QWidget::event(e) : false; }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), SysColor(kSysWindow));
        p.drawImage(0, 0, tree_->Surface);
    }
    static int32_t ButtonBits(Qt::MouseButtons b)
    {
        return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) | (b & Qt::MiddleButton ? 4 : 0);
    }
    static int32_t ShiftBits(Qt::KeyboardModifiers m)
    {
        return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        // The window system delivers the second press of a double-click as a press too; it is
        // part of the double-click, not a press of its own (it would toggle an expand mark back).
        const QPoint at = e->position().toPoint();
        const QStyleHints* hints = QGuiApplication::styleHints();
        const bool second = lastPress_ && !lastWasSecond_ && e->button() == lastButton_ &&
                            e->timestamp() - lastTime_ < static_cast<ulong>(hints->mouseDoubleClickInterval()) &&
                            (at - lastAt_).manhattanLength() <= hints->mouseDoubleClickDistance();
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
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (rect().contains(e->position().toPoint())) tree_->picFolderList_Click();
    }
    // The second press of a double-click is no press: Qt's own handler would run the press
    // handler again and toggle an expand mark twice.
    void mouseDoubleClickEvent(QMouseEvent*) override { tree_->picFolderList_DblClick(); }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        const QPointF p = e->position();
        tree_->picFolderList_MouseMove(ButtonBits(e->buttons()), ShiftBits(e->modifiers()), static_cast<float>(p.x()),
                                       static_cast<float>(p.y()));
    }
    // Drop actions as effects (1 copy, 2 move, 4 link) and back.
    static Qt::DropAction Action(int32_t effect)
    {
        return effect == 1 ? Qt::CopyAction : effect == 2 ? Qt::MoveAction : effect == 4 ? Qt::LinkAction : Qt::IgnoreAction;
    }
    void Over(QDropEvent* e, int32_t state)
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
            e->ignore();
            return;
        }
        e->setDropAction(Action(effect));
        e->accept();
    }
    void dragEnterEvent(QDragEnterEvent* e) override { Over(e, 0); }
    void dragMoveEvent(QDragMoveEvent* e) override { Over(e, 2); }
    void dragLeaveEvent(QDragLeaveEvent*) override
    {
        int32_t effect = 0;
        tree_->picFolderList_OLEDragOver(nullptr, effect, 0, 0, 0, 0, 1);
    }
    void dropEvent(QDropEvent* e) override
    {
        int32_t effect = DropEffect(e->possibleActions());
        const QPointF p = e->position();
        tree_->picFolderList_OLEDragDrop(e->mimeData(), effect, ButtonBits(e->buttons()), ShiftBits(e->modifiers()),
                                        static_cast<float>(p.x()), static_cast<float>(p.y()));
        if (effect == 0) {
            e->ignore();
            return;
        }
        e->setDropAction(Action(effect));
        e->accept();
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        const int32_t code = KeyCode(e);
        if (code < 0) {
            QWidget::keyPressEvent(e);
            return;
        }
        tree_->picFolderList_KeyDown(code, ShiftBits(e->modifiers()));
    }
    void focusInEvent(QFocusEvent* e) override
    {
        // Back from our own popup menu: the focus never left as far as the tree is concerned.
        if (e->reason() == Qt::PopupFocusReason && tree_->FocusFlg) return;
        tree_->picFolderList_GotFocus();
    }
    void focusOutEvent(QFocusEvent* e) override
    {
        if (e->reason() == Qt::PopupFocusReason) return;
        tree_->picFolderList_LostFocus();
    }

private:
    // The virtual-key code of a key, -1 for keys the tree leaves alone.
    static int32_t KeyCode(const QKeyEvent* e)
    {
        const int k = e->key();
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

    ctlFolderList* tree_;
    bool lastPress_ = false;
    bool lastWasSecond_ = false;
    Qt::MouseButton lastButton_ = Qt::NoButton;
    ulong lastTime_ = 0;
    QPoint lastAt_;
};
